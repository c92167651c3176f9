#include "dlg/dlg_child.h"

#include <algorithm>

#include "dlg/dlg_element.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"

namespace kestrune {

// A class symbol and the chain-head part.
constexpr std::size_t kMinElementSize = 12;

DlgChild& DlgChildSet::AddNewChild(bool generateID) {
    std::unique_ptr<DlgChild>& child = mChildren.emplace_back(NewChild());
    if (generateID) child->GenerateNewID();
    return *child;
}

DlgChild* DlgChildSet::FindChild(const DlgObjID& id, int* index) const {
    const auto found = std::ranges::find(mChildren, id, [](const auto& child) { return child->GetID(); });
    if (index) *index = found == mChildren.end() ? -1 : static_cast<int>(found - mChildren.begin());
    return found == mChildren.end() ? nullptr : found->get();
}

bool DlgChildSet::RemoveChild(const DlgObjID& id) {
    int index = -1;
    if (!FindChild(id, &index)) return false;
    mChildren.erase(mChildren.begin() + index);
    return true;
}

void DlgChildSet::SortChildrenByIDs(std::span<const DlgObjID> order) {
    std::size_t position = 0;
    for (const DlgObjID& id : order) {
        int index = -1;
        // An identity named twice finds its child already placed, which stays.
        if (!FindChild(id, &index) || static_cast<std::size_t>(index) < position) continue;
        if (static_cast<std::size_t>(index) != position) std::swap(mChildren[index], mChildren[position]);
        ++position;
    }
}

void DlgChildSet::CollectChildIDs(std::set<DlgObjID>& ids) const {
    for (const auto& child : mChildren) ids.insert(child->GetID());
}

bool DlgChildSet::SerializeChildren(MetaStream& stream) {
    int count = GetCount();
    if (!stream.SerializeCount(count, kMinElementSize)) return false;
    if (stream.IsWriting()) {
        for (const auto& child : mChildren)
            if (!WriteDlgElement(*child, stream)) return false;
        return true;
    }
    const MetaClassDescription* childType = GetChildMetaClassDescription();
    if (!stream.Require(childType != nullptr, "A child set of an unregistered kind cannot be read."))
        return false;
    for (int i = 0; i < count; ++i) {
        void* base = nullptr;
        OwnedObject object = ReadDlgElementOf(*childType, TypeOf<DlgChild>(), stream, base);
        if (!object) return false;
        (void)object.release();
        mChildren.emplace_back(static_cast<DlgChild*>(base));
    }
    return true;
}

void Describe(TypeBuilder<DlgChild>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgChainHead>(MemberFlag::kEditorHidden)
        .Member("mName", &DlgChild::mName);
}

void Describe(TypeBuilder<DlgChildSet>& type) {
    type.On(Meta::Serialize,
            [](DlgChildSet& set, MetaStream& stream) { return set.SerializeChildren(stream); });
    type.On(Meta::CollectTyped, [](ObjectRef self, Meta::CollectTypedInfo& info) {
        (void)Meta::CollectTyped.Default(self, info);
        for (const auto& child : static_cast<DlgChildSet*>(self.mpObject)->GetChildren())
            (void)Meta::CollectTyped(DynamicRefTo(*child), info);
        return MetaResult::eDone;
    });
    type.On(Meta::Generate, [](ObjectRef self) {
        (void)Meta::Generate.Default(self);
        for (const auto& child : static_cast<DlgChildSet*>(self.mpObject)->GetChildren())
            (void)Meta::Generate(DynamicRefTo(*child));
        return MetaResult::eDone;
    });
}

}  // namespace kestrune
