// An acting palette class: one acting style of a style guide, its palettes sorted into palette groups. A
// group is one variant of the style (a mood, a stance) with the idles the agent plays while it is in force.
// Ids of palettes and groups come from the class, and reading repairs missing ids, a missing default group
// and palettes whose group is gone.

#pragma once

#include <memory>
#include <vector>

#include "acting/acting_palette.h"
#include "meta/containers/array.h"

namespace kestrune {

class ActingPaletteGroup : public UID::Owner {
public:
    // Into this group's idle: its own time when it has one, else the preference "Style Idle Transition Time",
    // else 0.5.
    [[nodiscard]] float GetIdleTransitionTime(bool& fromPreferences) const;
    // Either may be null. The group that is entered decides when it has a time of its own.
    [[nodiscard]] static float GetTransitionTime(const ActingPaletteGroup* from,
                                                 const ActingPaletteGroup* to);

    String mName = "New Palette Group";
    AnimOrChore mIdle;
    // Stored in the agent's "Talking Idle" while the group's idle plays.
    AnimOrChore mTalkingIdle;
    float mWeight = 1.0f;
    // Negative: none.
    float mIdleTransitionTimeOverride = -1.0f;
    // Kept, copied, stored and loaded; nothing plays them.
    AnimOrChore mTransitionIn;
    AnimOrChore mTransitionOut;
};

class ActingPaletteClass final : public UID::Generator, public UID::Owner, public ActingOverridablePropOwner {
public:
    class PaletteClassStatus;
    // Set whenever the class is stored.
    static constexpr std::uint32_t kStored = 0x1;

    // With one group, "Default".
    ActingPaletteClass();
    // A deep copy, whose palettes take the copy's values as parent.
    ActingPaletteClass(const ActingPaletteClass& other);
    ActingPaletteClass& operator=(const ActingPaletteClass& other);
    ~ActingPaletteClass() override;

    [[nodiscard]] ActingPaletteGroup* FindGroupByID(int id) const;
    [[nodiscard]] ActingPalette* FindPaletteByID(int id) const;
    // Ignoring case.
    [[nodiscard]] ActingPaletteGroup* FindGroupByName(const String& name) const;
    // The first group when the default id names none.
    [[nodiscard]] ActingPaletteGroup* GetDefaultPaletteGroup() const;
    void GetPalettesInGroup(std::vector<ActingPalette*>& out, int groupID) const;
    [[nodiscard]] bool AnyPaletteHasResource() const;
    // A draw by weight; with keep the choice stands for later calls. Null only when every weight is 0.
    ActingPaletteGroup* ChooseGroup(bool keep);

    ActingPalette& AddPalette();
    void RemovePalette(int id);
    ActingPaletteGroup& AddNamedGroup(const String& name);
    // An empty name becomes the first free "New Group N".
    ActingPaletteGroup& AddGroup(const String& name);
    ActingPaletteGroup& AddDefaultGroup();
    // The default group is never removed. The group's palettes go with it, or join the default group; a
    // kept choice of it is dropped.
    void RemoveGroup(int id, bool deletePalettes);
    bool SetDefaultPaletteGroup(int id);

    // The target keeps the ids of groups and palettes and gets a new class id from the generator.
    void CopyInto(ActingPaletteClass& target, UID::Generator& generator,
                  const Handle<PropertySet>& parent) const;

    // Idles at run time. A group id of -1, or one that the class does not hold, means the default group; a
    // null class fades the agent's current idle out. False when the class and group are those of the
    // agent's current idle.
    static bool PlayPaletteClassIdle(const String& agentName, const HandleBase& resource,
                                     ActingPaletteClass* paletteClass, int groupID, int ownerKey);
    // An empty idle fades the current one out. False, changing nothing, for a named idle that cannot be had
    // while one that can plays.
    static bool PlayIdle(const String& agentName, AnimOrChore idle, int ownerKey);
    static bool GetCurrentStatus(const String& agentName, PaletteClassStatus*& out);
    // Ends the idles that the owner (a dialog instance) started, and clears its agents' style keys.
    static void StopIdlesForOwner(int ownerKey);
    static void RemoveFinishedStatuses();
    static void DeleteAllStatuses();
    // The monitor that deletes finished statuses, made at start-up.
    static void InitializeStatuses();
    static void ShutdownStatuses();

    MetaResult Serialize(MetaStream& stream);
    // Every group and palette is tried; only the palettes count in the answer.
    bool LoadDependantResources() const;
    void CollectDependantResources(DependantResources& out) const;

    String mName = "please enter class name";
    std::vector<std::unique_ptr<ActingPalette>> mPalettePtrs;
    std::vector<std::unique_ptr<ActingPaletteGroup>> mPaletteGroupPtrs;
    DCArray<String> mAlternateNames;
    int mDefaultPaletteGroupID = UID::InvalidID;
    Flags mFlags;
    // The group that ChooseGroup keeps; run-time state that every agent of the class shares.
    int mChosenGroupID = UID::InvalidID;

private:
    static void DeleteStatusesOf(const ActingPaletteClass& paletteClass);
    void CopyContentsFrom(const ActingPaletteClass& other);
    // The repairs that follow every read and write. True when one changed something.
    bool Repair();
};

KESTRUNE_REFLECT(class, ActingPaletteGroup);
KESTRUNE_REFLECT(class, ActingPaletteClass);
KESTRUNE_TYPE_NAME(class, ActingPaletteClass::PaletteClassStatus);

// The agent's idle while it talks: the walk animator plays it, a palette class's group sets it.
inline constexpr Symbol kTalkingIdle{"Talking Idle"};
}  // namespace kestrune
