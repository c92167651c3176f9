// The dialog clipboard: a full copy of the dialog that a selection was copied from, with the selection sorted
// into groups by class. Every selected folder is a group; every selected node or child that no other selected
// object leads to starts a group of everything selected that hangs from it. A tool's business: nothing in a
// running game copies into it.

#pragma once

#include "dlg/dlg.h"

namespace kestrune {

class DlgClipboard : public Dlg {
public:
    static constexpr std::string_view kResourceName = "_clipboard_dialog__.dlog";

    struct ObjGroup {
        DlgObjID mPrimaryID;
        // The node that owns the primary object as a child; kNull for none and for folders.
        DlgObjID mOwnerID;
        // Empty for folders.
        std::set<DlgObjID> mIDs;
        Handle<Dlg> mhDlg;
    };
    using Groups = DCArray<ObjGroup>;

    // Made on first use; the node-dialog shutdown empties it.
    [[nodiscard]] static DlgClipboard& Get();

    DlgClipboard() = default;
    ~DlgClipboard() override;

    // The record stays.
    void Clear();
    // Empties the clipboard and lets go of its record, for the node-dialog shutdown.
    void Shutdown();
    void Copy(const Handle<Dlg>& source, const std::set<DlgObjID>& ids);
    void TakeInventory(const Handle<Dlg>& source);
    void Dump() const;
    // A cache record by the clipboard's name that points at the clipboard and never deletes it.
    [[nodiscard]] Handle<Dlg> GetHandle();

    // All groups for null.
    [[nodiscard]] int GetNumGroups(const MetaClassDescription* type) const;
    [[nodiscard]] const Groups* GetGroups(const MetaClassDescription* type) const;
    [[nodiscard]] const std::set<DlgObjID>& GetSelectedIDs() const { return mSelectedIDs; }

    [[nodiscard]] bool IsTopLevel(const DlgObjID& id);
    // Depth first over next links and children, each id once.
    void CollectGroupIDs(const DlgObjID& id, const std::set<DlgObjID>& pool, std::vector<DlgObjID>& ids);

private:
    Groups& GroupsOf(const MetaClassDescription* type);
    void ReleaseHandle();

    Handle<Dlg> mhSelf;
    std::set<DlgObjID> mSelectedIDs;
    // In the order in which the classes were first met.
    std::vector<std::pair<const MetaClassDescription*, Groups>> mGroups;
};

// Registered for its name and size alone.
KESTRUNE_REFLECT_OPAQUE(class, DlgClipboard::ObjGroup);

}  // namespace kestrune
