#include "acting/acting_palette_class.h"

#include <cmath>

#include "acting/palette_class_status.h"

#include "core/console.h"
#include "core/random.h"
#include "engine/engine_state.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

constexpr Symbol kStyleIdleTransitionTime{"Style Idle Transition Time"};
constexpr float kDefaultIdleTransitionTime = 0.5f;

int SerializeCount(MetaStream& stream, int count) {
    stream.SerializeRaw(count);
    return !stream.HasFailed() && stream.CheckCount(count) ? count : -1;
}

using GroupList = std::vector<std::unique_ptr<ActingPaletteGroup>>;

// A weight that is negative or no number counts as 0, so that it neither is drawn nor takes others' share.
float WeightOf(const ActingPaletteGroup& group) {
    return std::isfinite(group.mWeight) && group.mWeight > 0.0f ? group.mWeight : 0.0f;
}

template <class Sum>
Sum TotalWeight(const GroupList& groups) {
    Sum total = 0;
    for (const std::unique_ptr<ActingPaletteGroup>& group : groups) total += WeightOf(*group);
    return total;
}

// The first group whose running sum passes the fraction of the total. The highest draw lands on the total,
// past every running sum; it takes the last group that has a weight.
template <class Sum>
const ActingPaletteGroup* DrawGroup(const GroupList& groups, Sum total, float fraction) {
    const Sum draw = total * static_cast<Sum>(fraction);
    const double threshold = static_cast<double>(draw) + 1e-6;
    Sum sum = 0;
    const ActingPaletteGroup* lastWeighted = nullptr;
    for (const std::unique_ptr<ActingPaletteGroup>& group : groups) {
        sum += WeightOf(*group);
        if (WeightOf(*group) > 0.0f) lastWeighted = group.get();
        if (static_cast<double>(sum) > threshold) return group.get();
    }
    return lastWeighted;
}

}  // namespace

void Describe(TypeBuilder<ActingPaletteGroup>& type) {
    type.Base<UID::Owner>("Baseclass_UID::Owner")
        .Member("mName", &ActingPaletteGroup::mName)
        .Member("mIdle", &ActingPaletteGroup::mIdle)
        .Member("mTalkingIdle", &ActingPaletteGroup::mTalkingIdle)
        .Member("mWeight", &ActingPaletteGroup::mWeight)
        .Member("mTransitionIn", &ActingPaletteGroup::mTransitionIn)
        .Member("mTransitionOut", &ActingPaletteGroup::mTransitionOut)
        .Member("mIdleTransitionTimeOverride", &ActingPaletteGroup::mIdleTransitionTimeOverride);
}

void Describe(TypeBuilder<ActingPaletteClass>& type) {
    type.Base<UID::Generator>("Baseclass_UID::Generator")
        .Base<UID::Owner>("Baseclass_UID::Owner")
        .Base<ActingOverridablePropOwner>()
        .Member("mName", &ActingPaletteClass::mName)
        .MemberWithoutStorage<DCArray<Ptr<ActingPalette>>>("mPalettePtrs", MemberFlag::kNotSerialized)
        .MemberWithoutStorage<DCArray<Ptr<ActingPaletteGroup>>>("mPaletteGroupPtrs",
                                                                MemberFlag::kNotSerialized)
        .Member("mAlternateNames", &ActingPaletteClass::mAlternateNames)
        .Member("mDefaultPaletteGroupID", &ActingPaletteClass::mDefaultPaletteGroupID)
        .Member("mFlags", &ActingPaletteClass::mFlags);
    type.On(Meta::Serialize, &ActingPaletteClass::Serialize)
        .On(Meta::LoadDependantResources, &ActingPaletteClass::LoadDependantResources);
}

float ActingPaletteGroup::GetIdleTransitionTime(bool& fromPreferences) const {
    fromPreferences = mIdleTransitionTimeOverride < 0.0f;
    if (!fromPreferences) return mIdleTransitionTimeOverride;
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    return preferences ? preferences->Get<float>(kStyleIdleTransitionTime, kDefaultIdleTransitionTime)
                       : kDefaultIdleTransitionTime;
}

float ActingPaletteGroup::GetTransitionTime(const ActingPaletteGroup* from, const ActingPaletteGroup* to) {
    bool fromPreferences = false;
    if (to && (!from || to->mIdleTransitionTimeOverride >= 0.0f))
        return to->GetIdleTransitionTime(fromPreferences);
    if (from) return from->GetIdleTransitionTime(fromPreferences);
    return ActingPaletteGroup().GetIdleTransitionTime(fromPreferences);
}

ActingPaletteClass::ActingPaletteClass() {
    AddDefaultGroup();
}

ActingPaletteClass::ActingPaletteClass(const ActingPaletteClass& other)
    : UID::Generator(other), UID::Owner(other), ActingOverridablePropOwner(other) {
    CopyContentsFrom(other);
}

ActingPaletteClass& ActingPaletteClass::operator=(const ActingPaletteClass& other) {
    if (this == &other) return *this;
    miNextUniqueID = other.miNextUniqueID;
    miUniqueID = other.miUniqueID;
    ActingOverridablePropOwner::operator=(other);
    CopyContentsFrom(other);
    return *this;
}

ActingPaletteClass::~ActingPaletteClass() {
    DeleteStatusesOf(*this);
}

void ActingPaletteClass::CopyContentsFrom(const ActingPaletteClass& other) {
    mName = other.mName;
    mAlternateNames = other.mAlternateNames;
    mDefaultPaletteGroupID = other.mDefaultPaletteGroupID;
    mChosenGroupID = other.mChosenGroupID;
    mFlags = other.mFlags;
    mPaletteGroupPtrs.clear();
    for (const std::unique_ptr<ActingPaletteGroup>& group : other.mPaletteGroupPtrs)
        mPaletteGroupPtrs.push_back(std::make_unique<ActingPaletteGroup>(*group));
    mPalettePtrs.clear();
    for (const std::unique_ptr<ActingPalette>& palette : other.mPalettePtrs) {
        auto copy = std::make_unique<ActingPalette>(*palette);
        copy->GetOverridableValues().ClearParents();
        copy->AddOverridableParent(GetOverridableHandle());
        mPalettePtrs.push_back(std::move(copy));
    }
}

ActingPaletteGroup* ActingPaletteClass::FindGroupByID(int id) const {
    for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->miUniqueID == id) return group.get();
    }
    return nullptr;
}

ActingPalette* ActingPaletteClass::FindPaletteByID(int id) const {
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->miUniqueID == id) return palette.get();
    }
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::FindGroupByName(const String& name) const {
    for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->mName.IsEqualNoCase(name)) return group.get();
    }
    return nullptr;
}

ActingPaletteGroup* ActingPaletteClass::GetDefaultPaletteGroup() const {
    ActingPaletteGroup* group = FindGroupByID(mDefaultPaletteGroupID);
    return group || mPaletteGroupPtrs.empty() ? group : mPaletteGroupPtrs.front().get();
}

void ActingPaletteClass::GetPalettesInGroup(std::vector<ActingPalette*>& out, int groupID) const {
    out.clear();
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->mGroupMembershipUID == groupID) out.push_back(palette.get());
    }
}

bool ActingPaletteClass::AnyPaletteHasResource() const {
    return std::ranges::any_of(mPalettePtrs,
                               [](const auto& palette) { return palette->HasAvailableResource(); });
}

ActingPaletteGroup* ActingPaletteClass::ChooseGroup(bool keep) {
    if (mChosenGroupID == UID::InvalidID) {
        const float total = TotalWeight<float>(mPaletteGroupPtrs);
        const float fraction = Random::NextFraction();
        // Weights whose sum is beyond the largest float are drawn from in double precision, where each keeps
        // its share; below it, in single precision.
        const ActingPaletteGroup* drawn =
            std::isinf(total) ? DrawGroup(mPaletteGroupPtrs, TotalWeight<double>(mPaletteGroupPtrs), fraction)
                              : DrawGroup(mPaletteGroupPtrs, total, fraction);
        if (drawn) mChosenGroupID = drawn->miUniqueID;
    }
    ActingPaletteGroup* chosen = FindGroupByID(mChosenGroupID);
    if (!keep) mChosenGroupID = UID::InvalidID;
    return chosen;
}

ActingPalette& ActingPaletteClass::AddPalette() {
    auto palette = std::make_unique<ActingPalette>(mDefaultPaletteGroupID);
    palette->miUniqueID = GetNextID();
    palette->AddOverridableParent(GetOverridableHandle());
    mPalettePtrs.push_back(std::move(palette));
    return *mPalettePtrs.back();
}

void ActingPaletteClass::RemovePalette(int id) {
    const auto found =
        std::ranges::find(mPalettePtrs, id, [](const auto& palette) { return palette->miUniqueID; });
    if (found != mPalettePtrs.end()) mPalettePtrs.erase(found);
}

ActingPaletteGroup& ActingPaletteClass::AddNamedGroup(const String& name) {
    auto group = std::make_unique<ActingPaletteGroup>();
    group->miUniqueID = GetNextID();
    group->mWeight = 1.0f;
    group->mName = name;
    mPaletteGroupPtrs.push_back(std::move(group));
    return *mPaletteGroupPtrs.back();
}

ActingPaletteGroup& ActingPaletteClass::AddGroup(const String& name) {
    if (!name.empty()) return AddNamedGroup(name);
    for (int number = 1;; ++number) {
        const String candidate = String("New Group ").append(String(number));
        if (!FindGroupByName(candidate)) return AddNamedGroup(candidate);
    }
}

ActingPaletteGroup& ActingPaletteClass::AddDefaultGroup() {
    ActingPaletteGroup& group = AddNamedGroup("Default");
    mDefaultPaletteGroupID = group.miUniqueID;
    return group;
}

void ActingPaletteClass::RemoveGroup(int id, bool deletePalettes) {
    if (id == mDefaultPaletteGroupID) {
        Log("Warning: Removing the default Acting Palette Group is not permitted\n");
        return;
    }
    std::vector<ActingPalette*> members;
    GetPalettesInGroup(members, id);
    const ActingPaletteGroup* fallback = GetDefaultPaletteGroup();
    const int fallbackID = fallback ? fallback->miUniqueID : UID::InvalidID;
    for (ActingPalette* palette : members) {
        if (deletePalettes) {
            RemovePalette(palette->miUniqueID);
        } else {
            palette->mGroupMembershipUID = fallbackID;
        }
    }
    const auto found =
        std::ranges::find(mPaletteGroupPtrs, id, [](const auto& group) { return group->miUniqueID; });
    if (found != mPaletteGroupPtrs.end()) mPaletteGroupPtrs.erase(found);
    // A kept choice of the group that goes would answer no group from then on.
    if (mChosenGroupID == id) mChosenGroupID = UID::InvalidID;
}

bool ActingPaletteClass::SetDefaultPaletteGroup(int id) {
    if (!FindGroupByID(id)) return false;
    mDefaultPaletteGroupID = id;
    return true;
}

// Each palette draws two ids from the target, one as it is added and one as it is copied, so the target's
// generator ends two per palette above the source's.
void ActingPaletteClass::CopyInto(ActingPaletteClass& target, UID::Generator& generator,
                                  const Handle<PropertySet>& parent) const {
    CopyOverridableValuesTo(target, parent);
    target.mPaletteGroupPtrs.clear();
    for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
        target.AddNamedGroup(group->mName) = *group;
    target.miNextUniqueID = miNextUniqueID;
    target.mDefaultPaletteGroupID = mDefaultPaletteGroupID;
    target.mAlternateNames = mAlternateNames;
    target.mName = mName;
    target.mPalettePtrs.clear();
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) {
        ActingPalette& copy = target.AddPalette();
        palette->CopyInto(copy, target, target.GetOverridableHandle());
        copy.miUniqueID = palette->miUniqueID;
    }
    target.miUniqueID = generator.GetNextID();
}

// The member-wise block, then a raw count and the palettes, then a raw count and the groups. Ids that reading
// draws for new palettes and groups are handed back, so the generator stays as stored.
MetaResult ActingPaletteClass::Serialize(MetaStream& stream) {
    if (stream.IsWriting()) {
        mFlags.Set(kStored);
    } else {
        mPaletteGroupPtrs.clear();
        mDefaultPaletteGroupID = UID::InvalidID;
    }
    Meta::Serialize.Default(*this, stream);
    mFlags.Set(kStored);

    const int paletteCount = SerializeCount(stream, static_cast<int>(mPalettePtrs.size()));
    if (paletteCount < 0) return MetaResult::eFailed;
    if (stream.IsWriting()) {
        for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) Meta::Serialize(*palette, stream);
    } else {
        const int next = miNextUniqueID;
        for (int i = 0; i < paletteCount && !stream.HasFailed(); ++i) Meta::Serialize(AddPalette(), stream);
        miNextUniqueID = next;
    }

    const int groupCount = SerializeCount(stream, static_cast<int>(mPaletteGroupPtrs.size()));
    if (groupCount < 0) return MetaResult::eFailed;
    if (stream.IsWriting()) {
        for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs)
            Meta::Serialize(*group, stream);
    } else {
        const int next = miNextUniqueID;
        for (int i = 0; i < groupCount && !stream.HasFailed(); ++i) Meta::Serialize(AddGroup({}), stream);
        miNextUniqueID = next;
    }
    if (stream.HasFailed()) return MetaResult::eFailed;

    if (Repair()) Log("Updated Acting Palette Class: \"{}\" to most recent version.\n", mName);
    return MetaResult::eDone;
}

bool ActingPaletteClass::Repair() {
    bool updated = false;
    if (mPaletteGroupPtrs.empty()) {
        AddDefaultGroup();
        updated = true;
    }
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) {
        if (palette->miUniqueID >= 1) continue;
        Log("Warning: While serializing ActingPalette \"{}\", unique ID not found.  Updating...\n",
            palette->mName);
        palette->miUniqueID = GetNextID();
        updated = true;
    }
    for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        if (group->miUniqueID >= 1) continue;
        Log("Warning: While serializing ActingPaletteGroup \"{}\", unique ID not found.  Updating...\n",
            group->mName);
        group->miUniqueID = GetNextID();
        updated = true;
    }
    if (!FindGroupByID(mDefaultPaletteGroupID)) {
        const ActingPaletteGroup& first = *mPaletteGroupPtrs.front();
        mDefaultPaletteGroupID = first.miUniqueID;
        Log("ActingPaletteClass::MetaOperation_Serialize: Warning, no default palette group specified in "
            "ActingPaletteClass \"{}\", setting \"{}\" as default.\n",
            mName, first.mName);
        updated = true;
    }
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs) {
        if (FindGroupByID(palette->mGroupMembershipUID)) continue;
        palette->mGroupMembershipUID = mDefaultPaletteGroupID;
        updated = true;
    }
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs)
        palette->AddOverridableParent(GetOverridableHandle());
    return updated;
}

bool ActingPaletteClass::LoadDependantResources() const {
    DependantResources resources;
    CollectDependantResources(resources);
    return LoadDependantResourcesReported(resources);
}

void ActingPaletteClass::CollectDependantResources(DependantResources& out) const {
    for (const std::unique_ptr<ActingPaletteGroup>& group : mPaletteGroupPtrs) {
        for (const AnimOrChore* value : {&group->mIdle, &group->mTransitionIn, &group->mTransitionOut})
            out.emplace_back(*value, false);
    }
    for (const std::unique_ptr<ActingPalette>& palette : mPalettePtrs)
        palette->CollectDependantResources(out);
}

}  // namespace kestrune
