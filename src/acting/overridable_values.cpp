#include "acting/overridable_values.h"

#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<ResourceGroups>& type) {
    type.Member("mGroups", &ResourceGroups::mGroups).On(Meta::AddToPanel, Meta::DoNothing);
}

void Describe(TypeBuilder<ActingOverridablePropOwner>& type) {
    type.Refuse(LifeCycle::kAll);
    type.On(Meta::Serialize, &ActingOverridablePropOwner::SerializeValues);
}

ActingOverridablePropOwner::ActingOverridablePropOwner()
    : mpOverridableValues(std::make_unique<PropertySet>()) {}

ActingOverridablePropOwner::ActingOverridablePropOwner(const Handle<PropertySet>& parent)
    : ActingOverridablePropOwner() {
    mpOverridableValues->AddParent(parent);
}

ActingOverridablePropOwner::ActingOverridablePropOwner(const ActingOverridablePropOwner& other)
    : ActingOverridablePropOwner() {
    mpOverridableValues->ImportKeyValues(*other.mpOverridableValues);
}

ActingOverridablePropOwner& ActingOverridablePropOwner::operator=(const ActingOverridablePropOwner& other) {
    if (this != &other) other.CopyOverridableValuesTo(*this, {});
    return *this;
}

ActingOverridablePropOwner::~ActingOverridablePropOwner() = default;

void ActingOverridablePropOwner::AddOverridableParent(const Handle<PropertySet>& parent) {
    if (parent.GetObject() && !mpOverridableValues->IsMyParent(parent))
        mpOverridableValues->AddParent(parent);
}

// The target's levels below keep it as their parent: only its own keys and its parents change.
void ActingOverridablePropOwner::CopyOverridableValuesTo(ActingOverridablePropOwner& target,
                                                         const Handle<PropertySet>& parent) const {
    PropertySet& values = *target.mpOverridableValues;
    const bool parentUsable = parent.GetObject() != nullptr;
    const std::vector<Handle<PropertySet>> formerParents = values.GetParents();
    values.ClearParents();
    values.ClearKeys(true);
    values.ImportKeyValues(*mpOverridableValues, KeyScope::eLocal, false);
    if (parentUsable) {
        target.AddOverridableParent(parent);
    } else {
        for (const Handle<PropertySet>& former : formerParents) target.AddOverridableParent(former);
    }
}

void ActingOverridablePropOwner::CreateOverridableKeys() {
    PropertySet& values = *mpOverridableValues;
    values.CreateKey(kPriorityKey, TypeOf<int>());
    values.CreateKey(kFadeTimeKey, TypeOf<float>());
    values.CreateKey(kPreDelayKey, TypeOf<float>());
    values.CreateKey(kPostDelayKey, TypeOf<float>());
    values.CreateKey(kScaleRangeKey, TypeOf<TRange<float>>());
    values.CreateKey(kContributionRangeKey, TypeOf<TRange<float>>());
    values.CreateKey(kResourceGroupsKey, TypeOf<ResourceGroups>());
}

int ActingOverridablePropOwner::GetPriority() const {
    return mpOverridableValues->Get<int>(kPriorityKey, kActingValueUnset);
}

float ActingOverridablePropOwner::GetFadeTime() const {
    return mpOverridableValues->Get<float>(kFadeTimeKey, 0.25f);
}

float ActingOverridablePropOwner::GetPreDelay() const {
    return mpOverridableValues->Get<float>(kPreDelayKey, kActingValueUnset);
}

float ActingOverridablePropOwner::GetPostDelay() const {
    return mpOverridableValues->Get<float>(kPostDelayKey, kActingValueUnset);
}

// A value of another kind under the key, which a file may hold, counts as none, and one in this set gives
// way: callers take the address.
template <class T>
T* ActingOverridablePropOwner::GetOrCreate(Symbol key) {
    if (T* found = mpOverridableValues->GetKeyValuePtr<T>(key)) return found;
    mpOverridableValues->CreateKey(key, TypeOf<T>());
    return mpOverridableValues->GetKeyValuePtr<T>(key);
}

TRange<float>* ActingOverridablePropOwner::GetScaleRange() {
    return GetOrCreate<TRange<float>>(kScaleRangeKey);
}

TRange<float>* ActingOverridablePropOwner::GetContributionRange() {
    return GetOrCreate<TRange<float>>(kContributionRangeKey);
}

ResourceGroups* ActingOverridablePropOwner::GetResourceGroups() {
    return GetOrCreate<ResourceGroups>(kResourceGroupsKey);
}

void ActingOverridablePropOwner::SetPriority(int priority) {
    mpOverridableValues->Set(kPriorityKey, priority);
}

void ActingOverridablePropOwner::SetFadeTime(float seconds) {
    mpOverridableValues->Set(kFadeTimeKey, seconds);
}

void ActingOverridablePropOwner::SetPreDelay(float seconds) {
    mpOverridableValues->Set(kPreDelayKey, seconds);
}

void ActingOverridablePropOwner::SetPostDelay(float seconds) {
    mpOverridableValues->Set(kPostDelayKey, seconds);
}

MetaResult ActingOverridablePropOwner::SerializeValues(MetaStream& stream) {
    const MetaResult result = Meta::Serialize(*mpOverridableValues, stream);
    if (stream.IsReading()) mpOverridableValues->RemoveUnnamedParents();
    return result;
}

}  // namespace kestrune
