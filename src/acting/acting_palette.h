// An acting palette: a named set of gestures (its acting resources, each an animation or a chore) and the
// rules by which chores place them: when the palette is active, the delay before the first gesture, the time
// between two, and which resource comes next. A palette owns its resources; their values inherit the
// palette's.

#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "acting/overridable_values.h"
#include "anim/anim_or_chore.h"
#include "core/flags.h"
#include "core/uid.h"
#include "meta/enum.h"

namespace kestrune {

class ActingResource final : public ActingOverridablePropOwner {
public:
    // Set while the resource has been chosen in its palette's current cycle.
    static constexpr std::uint32_t kChosenInCycle = 0x1;

    ActingResource() = default;
    explicit ActingResource(const Handle<PropertySet>& parent) : ActingOverridablePropOwner(parent) {}

    // The animation's name, else the chore's, else empty.
    [[nodiscard]] const String& GetName() const { return mResource.GetName(); }
    void CopyInto(ActingResource& target, const Handle<PropertySet>& parent) const;

    AnimOrChore mResource;
    Flags mChoiceFlags;
};

// What a walk over acting values loads, taken out of them first, since a load may run the loading call, whose
// script may read the style guide again and so delete what the walk came from: each value, and whether its
// failure counts in the walk's answer.
using DependantResources = std::vector<std::pair<AnimOrChore, bool>>;

class ActingPalette final : public ActingOverridablePropOwner, public UID::Owner {
public:
    enum ActiveDuring : int { eAlways = 1, eTalking = 2, eListening = 3 };
    enum EndRelativeTo : int { eBeginning = 1, eEnd = 2 };
    struct EnumActiveDuring : Enum<ActiveDuring> {};
    struct EnumEndRelativeTo : Enum<EndRelativeTo> {};

    // Set whenever the palette is stored.
    static constexpr std::uint32_t kStored = 0x1;

    explicit ActingPalette(int groupID = UID::InvalidID);
    // A deep copy: the resources are copied, and their values take the copy's as parent.
    ActingPalette(const ActingPalette& other);
    ActingPalette& operator=(const ActingPalette&) = delete;
    ~ActingPalette() override;

    void SetDefaults();
    void SetFirstActionDelayDefaults(int activeDuring);

    // The resource's values take the palette's as parent. An empty name gives an empty resource.
    ActingResource* AddResource(const String& fileName);
    // These compare names ignoring case, and act on every resource of that name.
    void RemoveResource(const String& name);
    void RenameResource(const String& oldName, const String& newName);
    [[nodiscard]] ActingResource* FindResource(const String& name) const;
    [[nodiscard]] bool HasResource(const String& name) const { return FindResource(name) != nullptr; }
    // Loads on demand.
    [[nodiscard]] bool HasAvailableResource() const;

    // A random choice that repeats no resource within a cycle, and does not open a cycle with the resource
    // that closed the one before. -1 for a palette without resources. Choosing marks nothing.
    [[nodiscard]] int ChooseResourceIndex();
    void ClearResourceChoices();
    void MarkResourceChosen(int index);

    // The target gets a fresh id from the generator and copies of the resources.
    void CopyInto(ActingPalette& target, UID::Generator& generator, const Handle<PropertySet>& parent) const;

    MetaResult Serialize(MetaStream& stream);
    // Every resource is tried; true when all of them loaded theirs.
    bool LoadDependantResources() const;
    void CollectDependantResources(DependantResources& out) const;

    String mName;
    EnumActiveDuring mActiveDuring;
    TRange<float> mTimeBetweenActions;
    TRange<float> mFirstActionDelayRange;
    // Stored and copied; nothing reads them.
    TRange<float> mSpilloutBufPreRange;
    TRange<float> mSpilloutBufPostRange;
    std::vector<std::unique_ptr<ActingResource>> mResourcePtrs;
    int mGroupMembershipUID = UID::InvalidID;
    Flags mFlags;
    EnumEndRelativeTo mFirstActionEndRel;
    int mLastChosenResource = -1;
};

// Runs the object's dependant load and reports, by the object's name, one that fails.
bool LoadDependantResourcesReported(ObjectRef object);
bool LoadDependantResourcesReported(const AnimOrChore& value);
// Tries each; true when every one that counts loaded its own.
bool LoadDependantResourcesReported(const DependantResources& resources);

KESTRUNE_REFLECT(class, ActingResource);
KESTRUNE_REFLECT(class, ActingPalette);
KESTRUNE_REFLECT(struct, ActingPalette::EnumActiveDuring);
KESTRUNE_REFLECT(struct, ActingPalette::EnumEndRelativeTo);

}  // namespace kestrune
