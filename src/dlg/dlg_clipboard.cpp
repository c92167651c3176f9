#include "dlg/dlg_clipboard.h"

#include <unordered_set>

#include "core/console.h"
#include "meta/describe.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {

DlgClipboard& DlgClipboard::Get() {
    // Never destroyed: the cache may hold its record until the very end.
    static auto& clipboard = *new DlgClipboard();
    return clipboard;
}

DlgClipboard::~DlgClipboard() {
    Clear();
    ReleaseHandle();
}

void DlgClipboard::ReleaseHandle() {
    if (!mhSelf.IsSet()) return;
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->RemoveObjectInfo(mhSelf);
    if (HandleObjectInfo* record = mhSelf.GetRecord()) record->ForgetObject();
    mhSelf.Clear();
}

void DlgClipboard::Clear() {
    Dlg::Clear();
    mSelectedIDs.clear();
    mGroups.clear();
}

void DlgClipboard::Shutdown() {
    Clear();
    // The next engine run has a cache of its own.
    ReleaseHandle();
}

void DlgClipboard::Copy(const Handle<Dlg>& source, const std::set<DlgObjID>& ids) {
    // The clipboard opened as a dialog resource is its own source: it already holds that dialog, which
    // emptying it first would lose, so only the selection and its groups change.
    const Dlg* dlg = source.GetObject();
    if (dlg != this) {
        Clear();
        if (!dlg) return;
        CopyFrom(*dlg);
    }
    mSelectedIDs = ids;
    TakeInventory(source);
    Dump();
}

DlgClipboard::Groups& DlgClipboard::GroupsOf(const MetaClassDescription* type) {
    const auto found =
        std::ranges::find(mGroups, type, &std::pair<const MetaClassDescription*, Groups>::first);
    return found != mGroups.end() ? found->second : mGroups.emplace_back(type, Groups()).second;
}

bool DlgClipboard::IsTopLevel(const DlgObjID& id) {
    return !mSelectedIDs.contains(GetPrevID(id)) && !mSelectedIDs.contains(FindChildOwner(id));
}

void DlgClipboard::CollectGroupIDs(const DlgObjID& id, const std::set<DlgObjID>& pool,
                                   std::vector<DlgObjID>& ids) {
    std::unordered_set<DlgObjID> visited;
    std::vector<DlgObjID> stack{id};
    while (!stack.empty()) {
        const DlgObjID each = stack.back();
        stack.pop_back();
        if (!visited.insert(each).second) continue;
        ids.push_back(each);
        // Pushed last to first, so that the next link comes before the children, as a recursion would.
        std::set<DlgObjID> children;
        CollectNodeChildIDs(each, children);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (pool.contains(*child)) stack.push_back(*child);
        if (const DlgObjID next = GetNextID(each); pool.contains(next)) stack.push_back(next);
    }
}

void DlgClipboard::TakeInventory(const Handle<Dlg>& source) {
    mGroups.clear();
    std::set<DlgObjID> remaining = mSelectedIDs;
    for (const DlgObjID& id : mSelectedIDs) {
        if (!FindFolder(id)) continue;
        GroupsOf(&TypeOf<DlgFolder>()).Append({id, DlgObjID::kNull, {}, source});
        remaining.erase(id);
    }
    while (!remaining.empty()) {
        std::vector<DlgObjID> collected;
        for (const DlgObjID& id : remaining) {
            if (!IsTopLevel(id)) continue;
            const MetaClassDescription* type = GetMetaClassDescriptionOf(id);
            // An id that names nothing of the dialog stays unaccounted.
            if (!type) continue;
            if (type->IsDerivedFrom(&TypeOf<DlgNode>())) type = &TypeOf<DlgNode>();
            ObjGroup group{id, FindChildOwner(id), {}, source};
            std::vector<DlgObjID> ids;
            CollectGroupIDs(id, remaining, ids);
            group.mIDs.insert(ids.begin(), ids.end());
            collected.insert(collected.end(), ids.begin(), ids.end());
            GroupsOf(type).Append(std::move(group));
        }
        for (const DlgObjID& id : collected) remaining.erase(id);
        if (collected.empty()) {
            Log("Warning, unable to account for all dialog obj ids during clipboard inventory\n");
            return;
        }
    }
}

void DlgClipboard::Dump() const {
    for (const auto& folder : GetFolders())
        Log("Folder \"{}\"\tnum chain heads: {}\n", folder->mName.AsString(), folder->mNodeChains.GetSize());
    Log("\nDialog Clipboard Contents\n-----------------------------------------\n");
    for (const auto& [type, groups] : mGroups) {
        Log("Object groups beginning with type \"{}\"\n------------------------\n", type->GetTypeName());
        for (const ObjGroup& group : groups) {
            Log("group [primary id: {}]\n----------\n", group.mPrimaryID.mID.AsString());
            for (const DlgObjID& id : group.mIDs) Log("ID: {}\n", id.mID.AsString());
            Log("\n");
        }
        Log("\n");
    }
}

Handle<Dlg> DlgClipboard::GetHandle() {
    if (mhSelf.GetObject()) return mhSelf;
    ReleaseHandle();
    HandleBase record =
        HandleObjectInfo::Create(kResourceName, ObjectRef{static_cast<Dlg*>(this), &TypeOf<Dlg>()});
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) record = cache->AddObjectInfo(record);
    mhSelf = Handle<Dlg>(record);
    return mhSelf;
}

int DlgClipboard::GetNumGroups(const MetaClassDescription* type) const {
    int count = 0;
    for (const auto& [each, groups] : mGroups)
        if (!type || each == type) count += groups.GetSize();
    return count;
}

const DlgClipboard::Groups* DlgClipboard::GetGroups(const MetaClassDescription* type) const {
    const auto found =
        std::ranges::find(mGroups, type, &std::pair<const MetaClassDescription*, Groups>::first);
    return found == mGroups.end() ? nullptr : &found->second;
}

}  // namespace kestrune
