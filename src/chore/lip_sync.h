// Moves an agent's mouth. It follows the agent's keys "Phoneme Table" and "Phoneme": for the current table
// every phoneme's animation (or chore) plays at once under a controller of its own, all mixed into one
// animation that the agent's animation manager applies, and a change of phoneme only moves contributions:
// the new phoneme fades in over the key's transition time on top of the others, then the previous one drops
// to nothing. A table stays alive while any of its phonemes still shows. For the main thread only.

#pragma once

#include <map>
#include <memory>
#include <vector>

#include "anim/animation.h"
#include "anim/phoneme_key.h"
#include "anim/phoneme_table.h"
#include "anim/playback_controller.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "meta/declare.h"
#include "props/key_bindings.h"

namespace kestrune {

class Agent;

class LipSync final : public Periodic, public WeakPointerID<LipSync> {
public:
    static constexpr int kPriority = 10000;
    static constexpr int kEnteringPriority = 10001;

    // Fills the lip-sync slot of the agent modules.
    static void InstallModule();
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);

    LipSync() = default;
    ~LipSync() override;

    void SetAgent(Agent* agent);
    void OnPhonemeKey(const PhonemeKey& key);
    void SetPhoneme(const String& phoneme);
    void SetTable(const Handle<PhonemeTable>& table);
    void PeriodicCall() override;

    // The phoneme's own contribution in the current table; 0 without one.
    [[nodiscard]] float GetContribution(const String& phoneme) const;
    [[nodiscard]] int GetTableCount() const { return static_cast<int>(mTables.size()); }

    // One phoneme of a table in use, and one table in use.
    struct PhonemeEntry {
        Ptr<PlaybackController> mpController;
        float mElapsed = 0.0f;
        float mStartContribution = 0.0f;
        float mTargetContribution = 0.0f;
        // The phoneme's animation whose values the table mixes; none for a chore.
        TakenObject<Animation> mShown;
    };
    struct TableEntry {
        HandleLock<PhonemeTable> mhTable;
        Animation mAnimation;
        Ptr<PlaybackController> mpMasterController;
        std::map<String, std::unique_ptr<PhonemeEntry>> mPhonemes;
    };

private:
    friend void Describe(TypeBuilder<LipSync>& type);

    // Null also when a load's loading call removed the agent, and this lip sync with it.
    std::unique_ptr<TableEntry> CreateTableEntry(const Handle<PhonemeTable>& table);
    void ApplyTableEntry(TableEntry& entry);
    void DeleteTableEntry(std::unique_ptr<TableEntry> entry);
    static void EndTableEntry(TableEntry& entry);
    // Builds again each table whose animations a script has read again, since their values left the table's
    // mixers with the old objects; a table no longer current only goes. False when a load's loading call
    // removed the agent, and this lip sync with it.
    [[nodiscard]] bool RebuildChangedTables();
    void StartFade(PhonemeEntry& entry, float target);
    static void Drop(PhonemeEntry& entry);
    static float ContributionOf(const PhonemeEntry& entry) { return entry.mpController->GetContribution(); }

    WeakPtr<Agent> mpAgent;
    KeyBindings<LipSync> mKeys{this};
    Ptr<TableEntry> mpCurrentTable;
    PhonemeEntry* mpCurrentEntry = nullptr;
    PhonemeEntry* mpEnteringEntry = nullptr;
    PhonemeEntry* mpLeavingEntry = nullptr;
    // In the order in which their fades began; each at most once.
    std::vector<PhonemeEntry*> mFadingEntries;
    std::map<String, std::unique_ptr<TableEntry>> mTables;
    String mCurrentPhoneme;
    float mTransitionTime = 0.0f;
};

// The animation that shows a phoneme of the table on the agent, under the controller: the phoneme's
// animation, or else the agent instance of its chore, which the controller then owns. Null when it has
// neither for this agent, or when a load's loading call removed the agent.
[[nodiscard]] Animation* GetPhonemeAnimation(const PhonemeTable& table, const String& phoneme, Agent& agent,
                                             PlaybackController& controller);

KESTRUNE_REFLECT(class, LipSync);
KESTRUNE_TYPE_NAME(struct, LipSync::PhonemeEntry);
KESTRUNE_TYPE_NAME(struct, LipSync::TableEntry);

}  // namespace kestrune
