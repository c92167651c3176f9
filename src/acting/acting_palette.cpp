#include "acting/acting_palette.h"

#include "core/console.h"
#include "core/random.h"
#include "engine/engine_state.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

constexpr Symbol kFirstDelayKeys[3][2] = {
    {"Default min delay for first always gesture", "Default max delay for first always gesture"},
    {"Default min delay for first talking gesture", "Default max delay for first talking gesture"},
    {"Default min delay for first listening gesture", "Default max delay for first listening gesture"},
};

}  // namespace

void Describe(TypeBuilder<ActingResource>& type) {
    type.Base<ActingOverridablePropOwner>().Member("mResource", &ActingResource::mResource);
}

void Describe(TypeBuilder<ActingPalette::EnumActiveDuring>& type) {
    DescribeEnum(type, {{"always", ActingPalette::eAlways},
                        {"talking", ActingPalette::eTalking},
                        {"listening", ActingPalette::eListening}});
}

void Describe(TypeBuilder<ActingPalette::EnumEndRelativeTo>& type) {
    DescribeEnum(type, {{"beginning", ActingPalette::eBeginning}, {"end", ActingPalette::eEnd}});
}

void Describe(TypeBuilder<ActingPalette>& type) {
    type.Base<ActingOverridablePropOwner>()
        .Base<UID::Owner>("Baseclass_UID::Owner")
        .Member("mName", &ActingPalette::mName)
        .Member("mActiveDuring", &ActingPalette::mActiveDuring)
        .Member("mTimeBetweenActions", &ActingPalette::mTimeBetweenActions)
        .Member("mFirstActionDelayRange", &ActingPalette::mFirstActionDelayRange)
        .Member("mSpilloutBufPreRange", &ActingPalette::mSpilloutBufPreRange)
        .Member("mSpilloutBufPostRange", &ActingPalette::mSpilloutBufPostRange)
        .MemberWithoutStorage<DCArray<Ptr<ActingResource>>>("mResourcePtrs", MemberFlag::kNotSerialized)
        .Member("mGroupMembershipUID", &ActingPalette::mGroupMembershipUID)
        .Member("mFlags", &ActingPalette::mFlags)
        .Member("mFirstActionEndRel", &ActingPalette::mFirstActionEndRel);
    type.On(Meta::Serialize, &ActingPalette::Serialize)
        .On(Meta::LoadDependantResources, &ActingPalette::LoadDependantResources);
}

bool LoadDependantResourcesReported(ObjectRef object) {
    const bool loaded = Succeeded(Meta::LoadDependantResources(object));
    String name;
    if (!loaded && Succeeded(Meta::GetObjectName(object, name)) && !name.empty())
        Log("\"{}\": Failed to load all dependant resources.\n", name);
    return loaded;
}

bool LoadDependantResourcesReported(const AnimOrChore& value) {
    return LoadDependantResourcesReported(RefTo(value));
}

bool LoadDependantResourcesReported(const DependantResources& resources) {
    bool all = true;
    for (const auto& [value, counts] : resources) {
        if (!LoadDependantResourcesReported(value) && counts) all = false;
    }
    return all;
}

void ActingResource::CopyInto(ActingResource& target, const Handle<PropertySet>& parent) const {
    CopyOverridableValuesTo(target, parent);
    target.mResource = mResource;
}

ActingPalette::ActingPalette(int groupID) {
    SetDefaults();
    mGroupMembershipUID = groupID;
}

ActingPalette::ActingPalette(const ActingPalette& other)
    : ActingOverridablePropOwner(other),
      UID::Owner(other),
      mName(other.mName),
      mActiveDuring(other.mActiveDuring),
      mTimeBetweenActions(other.mTimeBetweenActions),
      mFirstActionDelayRange(other.mFirstActionDelayRange),
      mSpilloutBufPreRange(other.mSpilloutBufPreRange),
      mSpilloutBufPostRange(other.mSpilloutBufPostRange),
      mGroupMembershipUID(other.mGroupMembershipUID),
      mFlags(other.mFlags),
      mFirstActionEndRel(other.mFirstActionEndRel),
      mLastChosenResource(other.mLastChosenResource) {
    for (const std::unique_ptr<ActingResource>& resource : other.mResourcePtrs) {
        auto copy = std::make_unique<ActingResource>(*resource);
        copy->GetOverridableValues().ClearParents();
        copy->AddOverridableParent(GetOverridableHandle());
        copy->mChoiceFlags = resource->mChoiceFlags;
        mResourcePtrs.push_back(std::move(copy));
    }
}

ActingPalette::~ActingPalette() = default;

void ActingPalette::SetDefaults() {
    mName = "please enter palette name";
    mActiveDuring.mVal = eTalking;
    mLastChosenResource = -1;
    mTimeBetweenActions = {2.0f, 10.0f};
    if (const PropertySet* preferences = GameEngine::GetPreferenceSet()) {
        mFirstActionDelayRange.min =
            preferences->Get<float>(kFirstDelayKeys[1][0], mFirstActionDelayRange.min);
        mFirstActionDelayRange.max =
            preferences->Get<float>(kFirstDelayKeys[1][1], mFirstActionDelayRange.max);
    }
    mSpilloutBufPreRange = {};
    mSpilloutBufPostRange = {};
    mFirstActionEndRel.mVal = eBeginning;
}

void ActingPalette::SetFirstActionDelayDefaults(int activeDuring) {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return;
    if (activeDuring < eAlways || activeDuring > eListening) {
        mFirstActionDelayRange = {};
        return;
    }
    const auto& keys = kFirstDelayKeys[activeDuring - eAlways];
    mFirstActionDelayRange = {preferences->Get<float>(keys[0], 0.0f), preferences->Get<float>(keys[1], 0.0f)};
}

ActingResource* ActingPalette::AddResource(const String& fileName) {
    auto resource = std::make_unique<ActingResource>(GetOverridableHandle());
    resource->mResource.SetByName(fileName);
    mResourcePtrs.push_back(std::move(resource));
    return mResourcePtrs.back().get();
}

void ActingPalette::RemoveResource(const String& name) {
    std::erase_if(mResourcePtrs,
                  [&](const auto& resource) { return resource->GetName().IsEqualNoCase(name); });
}

void ActingPalette::RenameResource(const String& oldName, const String& newName) {
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs) {
        if (resource->GetName().IsEqualNoCase(oldName)) resource->mResource.SetByName(newName);
    }
}

ActingResource* ActingPalette::FindResource(const String& name) const {
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs) {
        if (resource->GetName().IsEqualNoCase(name)) return resource.get();
    }
    return nullptr;
}

bool ActingPalette::HasAvailableResource() const {
    return std::ranges::any_of(mResourcePtrs,
                               [](const auto& resource) { return resource->mResource.HasObject(); });
}

int ActingPalette::ChooseResourceIndex() {
    if (mResourcePtrs.empty()) return -1;
    std::vector<int> candidates;
    for (int pass = 0; pass < 2 && candidates.empty(); ++pass) {
        if (pass == 1) ClearResourceChoices();
        for (int i = 0; i < static_cast<int>(mResourcePtrs.size()); ++i) {
            if (!mResourcePtrs[i]->mChoiceFlags.Has(ActingResource::kChosenInCycle)) candidates.push_back(i);
        }
        if (candidates.size() == mResourcePtrs.size() && candidates.size() > 1)
            std::erase(candidates, mLastChosenResource);
    }
    const int count = static_cast<int>(candidates.size());
    const float draw = static_cast<float>(count) * Random::NextFraction();
    return candidates[std::min(static_cast<int>(draw), count - 1)];
}

void ActingPalette::ClearResourceChoices() {
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs)
        resource->mChoiceFlags.Clear(ActingResource::kChosenInCycle);
}

void ActingPalette::MarkResourceChosen(int index) {
    if (index < 0 || index >= static_cast<int>(mResourcePtrs.size())) return;
    mResourcePtrs[index]->mChoiceFlags.Set(ActingResource::kChosenInCycle);
    mLastChosenResource = index;
}

void ActingPalette::CopyInto(ActingPalette& target, UID::Generator& generator,
                             const Handle<PropertySet>& parent) const {
    CopyOverridableValuesTo(target, parent);
    target.miUniqueID = generator.GetNextID();
    target.mName = mName;
    target.mTimeBetweenActions = mTimeBetweenActions;
    target.mFirstActionDelayRange = mFirstActionDelayRange;
    target.mSpilloutBufPreRange = mSpilloutBufPreRange;
    target.mSpilloutBufPostRange = mSpilloutBufPostRange;
    target.mFirstActionEndRel = mFirstActionEndRel;
    target.mLastChosenResource = mLastChosenResource;
    target.mActiveDuring = mActiveDuring;
    target.mGroupMembershipUID = mGroupMembershipUID;
    target.mResourcePtrs.clear();
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs)
        resource->CopyInto(*target.AddResource(resource->GetName()), target.GetOverridableHandle());
}

// The member-wise block, a raw count, then the resources. Reading appends to the resources there are.
MetaResult ActingPalette::Serialize(MetaStream& stream) {
    if (stream.IsWriting()) mFlags.Set(kStored);
    Meta::Serialize.Default(*this, stream);
    mFlags.Set(kStored);
    int count = static_cast<int>(mResourcePtrs.size());
    stream.SerializeRaw(count);
    if (stream.HasFailed() || !stream.CheckCount(count)) return MetaResult::eFailed;
    if (stream.IsWriting()) {
        for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs)
            Meta::Serialize(*resource, stream);
    } else {
        for (int i = 0; i < count && !stream.HasFailed(); ++i) Meta::Serialize(*AddResource({}), stream);
    }
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs)
        resource->AddOverridableParent(GetOverridableHandle());
    return ToMetaResult(!stream.HasFailed());
}

bool ActingPalette::LoadDependantResources() const {
    DependantResources resources;
    CollectDependantResources(resources);
    return LoadDependantResourcesReported(resources);
}

void ActingPalette::CollectDependantResources(DependantResources& out) const {
    for (const std::unique_ptr<ActingResource>& resource : mResourcePtrs)
        out.emplace_back(resource->mResource, true);
}

}  // namespace kestrune
