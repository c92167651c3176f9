#include "dlg/dlg_node.h"

#include <algorithm>

#include "dlg/run/dlg_node_instance.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/typed/containers.h"
#include "meta/typed/enumerations.h"
#include "props/property_set.h"

namespace kestrune {

DlgNode::DlgNode() = default;

DlgNode::~DlgNode() {
    // The kinds' sets go before this part; the map only refers to them.
    mChildSets.clear();
}

int DlgNode::CategoryIndex(int category) {
    const auto found = std::ranges::find(kPropsCategories, category);
    return found == kPropsCategories.end() ? -1 : static_cast<int>(found - kPropsCategories.begin());
}

bool DlgNode::HasProps(int category) const {
    return CategoryIndex(category) >= 0 && mFlags.Has(category);
}

PropertySet* DlgNode::GetProps(int category) {
    const int index = CategoryIndex(category);
    if (index < 0) return nullptr;
    if (!mpProps[index]) mpProps[index] = std::make_unique<PropertySet>();
    mFlags.Set(category);
    return mpProps[index].get();
}

void DlgNode::RemoveProps(int category) {
    const int index = CategoryIndex(category);
    if (index < 0) return;
    mpProps[index].reset();
    mFlags.Clear(category);
}

void DlgNode::InitNew() {
    if (mChainContextTypeID != eCCUnspecified) return;
    const Flags flags = GetClassFlags();
    if (flags.Has(DlgClassFlag::kAction)) {
        SetChainContextTypeID(eCCAction);
    } else if (flags.Has(DlgClassFlag::kData)) {
        SetChainContextTypeID(eCCData);
    }
}

void DlgNode::CopyFrom(const DlgNode& other) {
    mDlgObjID = other.mDlgObjID;
    mPrev.mDlgObjID = other.mPrev.mDlgObjID;
    mPrev.mRequiredCCType = other.mPrev.mRequiredCCType;
    mNext.mDlgObjID = other.mNext.mDlgObjID;
    mNext.mRequiredCCType = other.mNext.mRequiredCCType;
    for (std::size_t i = 0; i < kPropsCategories.size(); ++i) {
        const int category = kPropsCategories[i];
        if (!other.mFlags.Has(category) || !other.mpProps[i]) continue;
        GetProps(category)->ImportKeyValues(*other.mpProps[i], KeyScope::eLocal, true);
    }
    for (const auto& [name, set] : mChildSets) set->ClearChildren();
    for (const auto& [name, otherSet] : other.mChildSets) {
        DlgChildSet* set = FindChildSet(name);
        if (!set) continue;
        for (const auto& child : otherSet->GetChildren()) set->AddNewChild(false).CopyFrom(*child);
    }
    mName = other.mName;
    mFlags = other.mFlags;
    mChainContextTypeID = other.mChainContextTypeID;
}

std::unique_ptr<DlgNodeInstance> DlgNode::CreateInstance(const DlgContext&) const {
    return nullptr;
}

int DlgNode::CollectChildSets(std::vector<DlgChildSet*>&) {
    return 0;
}

DlgChildSet* DlgNode::FindChildSet(Symbol name) const {
    const auto found = mChildSets.find(name);
    return found == mChildSets.end() ? nullptr : found->second;
}

DlgChildSet* DlgNode::FindChildSetForChildClass(const MetaClassDescription& childType) const {
    for (const auto& [name, set] : mChildSets)
        if (set->GetChildMetaClassDescription() == &childType) return set;
    return nullptr;
}

int DlgNode::CollectChildSetsByName(std::vector<DlgChildSet*>& sets) const {
    for (const auto& [name, set] : mChildSets) sets.push_back(set);
    return static_cast<int>(mChildSets.size());
}

DlgChildSet* DlgNode::FindChildInSets(const DlgObjID& id, Symbol& setName) const {
    for (const auto& [name, set] : mChildSets) {
        if (set->FindChild(id)) {
            setName = name;
            return set;
        }
    }
    setName = Symbol();
    return nullptr;
}

DlgChild* DlgNode::FindChild(const DlgObjID& id) const {
    Symbol name;
    DlgChildSet* set = FindChildInSets(id, name);
    return set ? set->FindChild(id) : nullptr;
}

std::vector<DlgChainHead*> DlgNode::CollectChainHeads() {
    std::vector<DlgChainHead*> heads;
    std::vector<DlgChildSet*> sets;
    CollectChildSets(sets);
    for (const DlgChildSet* set : sets)
        for (const auto& child : set->GetChildren()) heads.push_back(child.get());
    return heads;
}

int DlgNode::GetLinkedIDs(std::vector<DlgObjID>& ids) const {
    const std::size_t before = ids.size();
    if (!mNext.mDlgObjID.IsNull()) ids.push_back(mNext.mDlgObjID);
    for (const auto& [name, set] : mChildSets)
        for (const auto& child : set->GetChildren())
            if (!child->GetLinkID().IsNull()) ids.push_back(child->GetLinkID());
    return static_cast<int>(ids.size() - before);
}

int DlgNode::GetOwnedIDs(std::vector<DlgObjID>& ids, bool includeSelf) const {
    const std::size_t before = ids.size();
    if (includeSelf) ids.push_back(mDlgObjID);
    for (const auto& [name, set] : mChildSets)
        for (const auto& child : set->GetChildren()) ids.push_back(child->GetID());
    return static_cast<int>(ids.size() - before);
}

void DlgNode::SetChainContextTypeID(int type) {
    mChainContextTypeID = type;
    mPrev.mRequiredCCType = type;
    mNext.mRequiredCCType = type;
}

bool DlgNode::AdoptChainContextTypeID(int type) {
    if (mChainContextTypeID != eCCUnspecified) return type == mChainContextTypeID;
    SetChainContextTypeID(type);
    return true;
}

void DlgNode::RegisterStateKey(int index, std::string_view text) {
    if (!mStateKeys.contains(index)) mStateKeys[index] = Symbol(mDlgObjID.mID).Concat(text);
}

Symbol DlgNode::GetStateKey(int index) const {
    const auto found = mStateKeys.find(index);
    return found == mStateKeys.end() ? Symbol() : found->second;
}

MetaResult DlgNode::SerializeNode(MetaStream& stream) {
    for (std::size_t i = 0; i < kPropsCategories.size(); ++i) {
        const int category = kPropsCategories[i];
        if (mFlags.Has(category) && (!mpProps[i] || mpProps[i]->GetKeys(KeyScope::eLocal).empty()))
            RemoveProps(category);
    }
    bool ok = Succeeded(Meta::Serialize.Default(*this, stream));
    for (const int category : kPropsCategories) {
        if (!ok || stream.HasFailed()) break;
        if (mFlags.Has(category)) ok = Succeeded(Meta::Serialize(*GetProps(category), stream));
    }
    return ToMetaResult(ok && !stream.HasFailed());
}

bool DlgNodeCriteria::Test(const DlgNode* node) const {
    if (!node) return false;
    int used = 0;
    int met = 0;
    if (!mClassIDs.empty()) {
        ++used;
        met += mClassIDs.contains(node->GetTypeID());
    }
    if (mClassFlags.Get() != 0) {
        ++used;
        const std::uint32_t shared = mClassFlags.Get() & node->GetClassFlags().Get();
        if ((mFlagsThreshold == eAny && shared != 0) ||
            (mFlagsThreshold == eAll && shared == mClassFlags.Get()))
            ++met;
    }
    const ThresholdT threshold = mCriteriaThreshold;
    const bool any = threshold == eAny;
    const bool all = threshold == eAll;
    if (mTestType == eRequired && mDefaultResult == eDefaultToPass) {
        if (any) return !(used > 0 && met == 0);
        return all ? !(used > 0 && met < used) : true;
    }
    if (mTestType == eRequired && mDefaultResult == eDefaultToNotPass) {
        if (any) return met > 0;
        return all && used > 0 && met == used;
    }
    if (mTestType == eForbidden && mDefaultResult == eDefaultToPass) {
        if (any) return met == 0;
        return all ? !(used > 0 && met == used) : true;
    }
    if (mTestType == eForbidden && mDefaultResult == eDefaultToNotPass) {
        if (any) return used > 0 && met == 0;
        return all && used > 0 && met < used;
    }
    return false;
}

void DlgNodeCriteria::CollectMatchingTypeIDs(std::set<int>& typeIDs) const {
    typeIDs.clear();
    for (const auto& info : DlgNodeClassInfo::GetRegistry())
        if (Test(info->mpPrototype.get())) typeIDs.insert(info->mTypeID);
}

void Describe(TypeBuilder<DlgNode>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgObjIDOwner>(MemberFlag::kEditorHidden)
        .Member("mPrev", &DlgNode::mPrev, MemberFlag::kEditorHidden)
        .Member("mNext", &DlgNode::mNext, MemberFlag::kEditorHidden)
        .Member("mName", &DlgNode::mName)
        .Member("mFlags", &DlgNode::mFlags, MemberFlag::kEditorHidden)
        .Member("mChainContextTypeID", &DlgNode::mChainContextTypeID, MemberFlag::kEditorHidden);
    type.On(Meta::Serialize, &DlgNode::SerializeNode).On(Meta::AddToPanel, [](DlgNode&) {
        return MetaResult::eFailed;
    });
}

void Describe(TypeBuilder<DlgNodeCriteria::EnumTestT>& type) {
    DescribeEnum(type,
                 {{"eRequired", DlgNodeCriteria::eRequired}, {"eForbidden", DlgNodeCriteria::eForbidden}});
}

void Describe(TypeBuilder<DlgNodeCriteria::EnumThresholdT>& type) {
    DescribeEnum(type, {{"eAny", DlgNodeCriteria::eAny}, {"eAll", DlgNodeCriteria::eAll}});
}

void Describe(TypeBuilder<DlgNodeCriteria::EnumDefaultResultT>& type) {
    DescribeEnum(type, {{"eDefaultToPass", DlgNodeCriteria::eDefaultToPass},
                        {"eDefaultToNotPass", DlgNodeCriteria::eDefaultToNotPass}});
}

void Describe(TypeBuilder<DlgNodeCriteria>& type) {
    type.Member("mTestType", &DlgNodeCriteria::mTestType)
        .Member("mFlagsThreshold", &DlgNodeCriteria::mFlagsThreshold)
        .Member("mCriteriaThreshold", &DlgNodeCriteria::mCriteriaThreshold)
        .Member("mDefaultResult", &DlgNodeCriteria::mDefaultResult)
        .Member("mClassFlags", &DlgNodeCriteria::mClassFlags)
        .Member("mClassIDs", &DlgNodeCriteria::mClassIDs);
}

}  // namespace kestrune
