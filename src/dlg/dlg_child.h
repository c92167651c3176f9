// Children of nodes: named chain heads that start the branches of a choice, an option or a sequencer element.
// A child set owns its children, holds them in order and is stored as a count and the children in the
// element form, each with its own class.

#pragma once

#include <memory>
#include <set>
#include <span>
#include <vector>

#include "dlg/dlg_obj_id.h"
#include "meta/operation.h"

namespace kestrune {

class DlgChild : public DlgChainHead {
public:
    DlgChild() = default;
    DlgChild(const DlgChild&) = default;

    // Identities are copied, not regenerated. The kinds add their own members.
    virtual void CopyFrom(const DlgChild& other) {
        CopyHeadFrom(other);
        mName = other.mName;
    }

    String mName;
};

class DlgChildSet {
public:
    DlgChildSet() = default;
    // A set owns its children; CopyFrom on the node is the copy that the system makes.
    DlgChildSet(const DlgChildSet&) = delete;
    DlgChildSet& operator=(const DlgChildSet&) = delete;
    virtual ~DlgChildSet() = default;

    // The class of the children that the set makes; null until it is registered.
    [[nodiscard]] virtual const MetaClassDescription* GetChildMetaClassDescription() const = 0;

    // A default child of the set's kind, appended last.
    DlgChild& AddNewChild(bool generateID);
    [[nodiscard]] int GetCount() const { return static_cast<int>(mChildren.size()); }
    // The caller keeps the index inside the count.
    [[nodiscard]] DlgChild& GetChild(int index) const { return *mChildren[index]; }
    [[nodiscard]] std::span<const std::unique_ptr<DlgChild>> GetChildren() const { return mChildren; }
    // The index is -1 when no child has the identity.
    [[nodiscard]] DlgChild* FindChild(const DlgObjID& id, int* index = nullptr) const;
    bool RemoveChild(const DlgObjID& id);
    void ClearChildren() { mChildren.clear(); }
    // Children named in the order come first, in that order; the others follow.
    void SortChildrenByIDs(std::span<const DlgObjID> order);
    void CollectChildIDs(std::set<DlgObjID>& ids) const;

    // Reading appends. False, with the stream failed, at the first element that cannot be moved.
    bool SerializeChildren(MetaStream& stream);

protected:
    [[nodiscard]] virtual std::unique_ptr<DlgChild> NewChild() const = 0;

private:
    std::vector<std::unique_ptr<DlgChild>> mChildren;
};

// The set of one kind of child.
template <class Child>
class DlgChildSetOf : public DlgChildSet {
public:
    [[nodiscard]] const MetaClassDescription* GetChildMetaClassDescription() const override {
        return FindType<Child>();
    }
    [[nodiscard]] Child& GetTypedChild(int index) const { return static_cast<Child&>(GetChild(index)); }

protected:
    [[nodiscard]] std::unique_ptr<DlgChild> NewChild() const override { return std::make_unique<Child>(); }
};

KESTRUNE_REFLECT(class, DlgChild);
KESTRUNE_REFLECT(class, DlgChildSet);

}  // namespace kestrune
