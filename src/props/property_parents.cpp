// The graph of sets. A child names its parents by handle; a parent knows its children by address, and is
// locked for as long as it has any. No link may close a circle.

#include <algorithm>

#include "core/console.h"
#include "props/ancestor_walk.h"
#include "props/post_load_queue.h"

namespace kestrune {
namespace {

void ReportRefusedParent() {
    Log("Property set parent is already a parent, can't add twice!\n");
}

void ReportTooDistantParent() {
    Log("Property set parent has too many ancestors, can't add!\n");
}

}  // namespace

bool PropertySet::InheritsFrom(const PropertySet& other) const {
    return Walk(KeyScope::eInherited,
                [&](const PropertySet& set) { return &set == &other ? Step::eStop : Step::eGoOn; });
}

// Whether a set has ancestors as far up as a set sees.
bool PropertySet::HasLastGeneration() const {
    return Walk(KeyScope::eInherited, [](const PropertySet&, int generation) {
        return generation == kMaxGenerations ? Step::eStop : Step::eGoOn;
    });
}

bool PropertySet::IsMyParent(const Handle<PropertySet>& handle, KeyScope scope) const {
    const PropertySet* object = handle.GetObject();
    return Walk(scope, [&](const PropertySet& set) {
        return &set == object || std::ranges::count(set.mParentList, handle) ? Step::eStop : Step::eGoOn;
    });
}

std::vector<Handle<PropertySet>> PropertySet::GetParents(KeyScope scope) const {
    std::set<Handle<PropertySet>> parents;
    Walk(scope, [&](const PropertySet& set) {
        for (const Handle<PropertySet>& parent : set.mParentList) {
            if (parent.GetObject()) parents.insert(parent);
        }
        return Step::eGoOn;
    });
    return {parents.begin(), parents.end()};
}

void PropertySet::AddParent(const Handle<PropertySet>& parent, bool notify) {
    PropertySet* set = parent.GetObject();
    if (!set) return;
    if (IsMyParent(parent) || set->InheritsFrom(*this)) return ReportRefusedParent();
    if (set->HasLastGeneration()) return ReportTooDistantParent();

    mParentList.push_back(parent);
    // A logic item hears of no change, so it stays out of its parent's children: the items of every loaded
    // rule and dialog line show the logic set's keys, and each change of that set would visit them all.
    if (!mPropertyFlags.Has(kLogicItem)) set->AddChild(*this, parent);
    if (!notify) return;
    for (const Symbol key : set->GetKeys(KeyScope::eInherited)) NotifyKeyChanged(key);
}

void PropertySet::RegisterWithParents() {
    for (const Handle<PropertySet>& handle : std::vector(mParentList.begin(), mParentList.end())) {
        PropertySet* parent = handle.GetObject();
        if (!parent) {
            if (handle.IsSet() && handle.GetRecord()->IsLoading()) {
                PropertySetPostLoadQueue::Get().WaitForParent(*this);
            }
        } else if (!parent->IsChild(*this) && parent->InheritsFrom(*this)) {
            ReportRefusedParent();
            mParentList.remove(handle);
        } else if (!mPropertyFlags.Has(kLogicItem)) {
            parent->AddChild(*this, handle);
        }
    }
}

void PropertySet::RemoveParent(const Handle<PropertySet>& parent, Overrides overrides) {
    PropertySet* set = parent.GetObject();
    if (!set) return;

    std::vector<Symbol> overriding;
    for (const auto& [key, info] : mKeyMap) {
        if (overrides == Overrides::eRemove && FindOrigin(key) == set) overriding.push_back(key);
    }
    set->RemoveChild(*this);
    mParentList.remove(parent);
    for (const Symbol key : overriding) RemoveKey(key);
    MarkModified(0);
}

void PropertySet::ClearParents() {
    while (!mLinkedParents.empty()) mLinkedParents.back().mpParent->RemoveChild(*this);
    mParentList.clear();
}

void PropertySet::RemoveUnnamedParents() {
    mParentList.remove_if([](const Handle<PropertySet>& parent) {
        return !parent.GetObject() && parent.GetObjectName().empty();
    });
}

PropertySet::ParentLink* PropertySet::FindParentLink(const PropertySet& parent) {
    const auto link = std::ranges::find(mLinkedParents, &parent, &ParentLink::mpParent);
    return link != mLinkedParents.end() ? &*link : nullptr;
}

bool PropertySet::IsChild(const PropertySet& set) const {
    return std::ranges::count(set.mLinkedParents, this, &ParentLink::mpParent) != 0;
}

std::vector<PropertySet*> PropertySet::GetChildren() const {
    std::vector<PropertySet*> children;
    children.reserve(CountChildren());
    for (PropertySet* child : mChildren) {
        if (child) children.push_back(child);
    }
    return children;
}

void PropertySet::AddChild(PropertySet& child, const HandleBase& handleOfThis) {
    if (IsChild(child)) return;
    SetHandleObjectInfo(*handleOfThis.GetRecord());
    if (CountChildren() == 0) mpRecord->ModifyLockCount(+1);
    CloseChildHoles();
    child.mLinkedParents.push_back({this, mChildren.size()});
    mChildren.push_back(&child);
}

void PropertySet::RemoveChild(PropertySet& child) {
    const ParentLink* link = child.FindParentLink(*this);
    if (!link) return;
    mChildren[link->mSlot] = nullptr;
    ++mChildHoles;
    child.mLinkedParents.erase(child.mLinkedParents.begin() + (link - child.mLinkedParents.data()));
    if (CountChildren() == 0) mpRecord->ModifyLockCount(-1);
    CloseChildHoles();
}

void PropertySet::CloseChildHoles() {
    if (mChildWalks > 0 || mChildHoles <= CountChildren()) return;
    std::size_t kept = 0;
    for (PropertySet* child : mChildren) {
        if (!child) continue;
        child->FindParentLink(*this)->mSlot = kept;
        mChildren[kept++] = child;
    }
    mChildren.resize(kept);
    mChildHoles = 0;
}

// This goes by records, because the set may be in its destructor, where its handles no longer yield it.
void PropertySet::DetachChildren() {
    for (PropertySet* child : GetChildren()) {
        RemoveChild(*child);
        child->mParentList.remove_if([&](const HandleBase& handle) {
            return handle.GetRecord() == mpRecord ||
                   (handle.IsSet() && handle.GetRecord()->PeekObject() == this);
        });
        child->MarkModified(0);
    }
}

// When a set is reverted, the one that was loaded in its place inherits its children.
void PropertySet::HandChildrenToSuccessor() {
    if (!mpRecord || !mpRecord->OwnsObject()) return;
    for (PropertySet* child : GetChildren()) {
        RemoveChild(*child);
        child->RegisterWithParents();
    }
}

}  // namespace kestrune
