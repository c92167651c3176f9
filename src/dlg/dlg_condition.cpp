#include "dlg/dlg_condition.h"

#include <algorithm>

#include "dlg/dlg_element.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"

namespace kestrune {
namespace {

// A class symbol and the identity part.
constexpr std::size_t kMinConditionSize = 12;

template <class Kind>
std::unique_ptr<DlgCondition> CloneValue(const Kind& kind, auto copyMember) {
    auto clone = std::make_unique<Kind>();
    copyMember(*clone, kind);
    return clone;
}

}  // namespace

std::unique_ptr<DlgCondition> DlgConditionRule::Clone() const {
    return CloneValue(*this,
                      [](DlgConditionRule& to, const DlgConditionRule& from) { to.mRule = from.mRule; });
}

std::unique_ptr<DlgCondition> DlgConditionTime::Clone() const {
    return CloneValue(
        *this, [](DlgConditionTime& to, const DlgConditionTime& from) { to.mSeconds = from.mSeconds; });
}

std::unique_ptr<DlgCondition> DlgConditionInput::Clone() const {
    return std::make_unique<DlgConditionInput>();
}

bool DlgConditionSet::RemoveCondition(const DlgObjID& id) {
    const auto found =
        std::ranges::find(mConditions, id, [](const auto& condition) { return condition->GetID(); });
    if (found == mConditions.end()) return false;
    mConditions.erase(found);
    return true;
}

DlgCondition* DlgConditionSet::FindCondition(const DlgObjID& id) const {
    const auto found =
        std::ranges::find(mConditions, id, [](const auto& condition) { return condition->GetID(); });
    return found == mConditions.end() ? nullptr : found->get();
}

void DlgConditionSet::CopyFrom(const DlgConditionSet* other) {
    if (!other || other == this) return;
    ClearConditions();
    for (const auto& condition : other->mConditions) mConditions.push_back(condition->Clone());
}

bool DlgConditionSet::SerializeConditions(MetaStream& stream) {
    int count = GetCount();
    if (!stream.SerializeCount(count, kMinConditionSize)) return false;
    if (stream.IsWriting()) {
        return std::ranges::all_of(
            mConditions, [&](const auto& condition) { return WriteDlgElement(*condition, stream); });
    }
    ClearConditions();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<DlgCondition> condition = ReadDlgElement<DlgCondition>(stream);
        if (!condition) return false;
        mConditions.push_back(std::move(condition));
    }
    return true;
}

void Describe(TypeBuilder<DlgCondition>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgObjIDOwner>(MemberFlag::kEditorHidden);
}

void Describe(TypeBuilder<DlgConditionRule>& type) {
    type.Base<DlgCondition>().Member("mRule", &DlgConditionRule::mRule);
}

void Describe(TypeBuilder<DlgConditionTime>& type) {
    type.Base<DlgCondition>().Member("mSeconds", &DlgConditionTime::mSeconds);
}

void Describe(TypeBuilder<DlgConditionInput>& type) {
    type.Base<DlgCondition>();
}

void Describe(TypeBuilder<DlgConditionSet>& type) {
    type.On(Meta::Serialize,
            [](DlgConditionSet& set, MetaStream& stream) { return set.SerializeConditions(stream); });
    type.On(Meta::Generate, [](DlgConditionSet& set) {
        bool ok = true;
        for (const auto& condition : set.GetConditions())
            ok &= Succeeded(Meta::Generate.Default(DynamicRefTo(*condition)));
        return ok;
    });
    type.On(Meta::AddToPanel, [](DlgConditionSet&) {});
}

}  // namespace kestrune
