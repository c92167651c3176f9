// The ".chore" resource: a timeline that drives several agents at once. It lists chore agents, each naming a
// scene agent, and chore resources placed in blocks of time; each agent plays the resources whose indices it
// lists. Playing never changes a chore: CreateInstance builds a ChoreInst under a playback controller, which
// owns it.
//
// The chore shares its resources and agents with the instances that play them (std::shared_ptr), so that
// removing one from a playing chore, or unloading the chore, never pulls anything from under an instance.
// For the main thread only.

#pragma once

#include <memory>
#include <vector>

#include "chore/chore_agent.h"
#include "chore/chore_resource.h"
#include "chore/style_guide_ref.h"
#include "core/console.h"
#include "core/range.h"
#include "meta/enum.h"
#include "props/property_set.h"

namespace kestrune {

class Agent;
class ChoreInst;
class ChoreAgentInst;
class PlaybackController;

class ActingPalette;

class Chore {
public:
    // The acting commands of lines and chores; see "chore/acting_command.h".
    struct ActingCommandSequence;
    // One block that an agent plays, as automatic acting reads the timeline.
    struct AgentBlock {
        String mAgentName;
        ChoreResource* mpResource = nullptr;
        ChoreResource::Block mBlock;
    };

    // Bits of AddResource's flags.
    enum : int {
        kAddChoreAgents = 0x1,       // A chore by that name lends this chore its agent names.
        kAttachToChoreAgents = 0x2,  // ... and its agents that this chore has play the resource.
        kReuseResource = 0x8,
    };

    // Named values of a chore's extents, which a property may hold; the engine itself never reads one.
    enum ExtentsMode : int { eLangRes = 1, eSpillout = 2 };
    struct EnumExtentsMode : Enum<ExtentsMode> {};

    static constexpr float kDefaultBlendTime = 0.25f;

    Chore() = default;
    Chore(const Chore&) = delete;
    Chore& operator=(const Chore&) = delete;
    ~Chore();

    // Lookups. Agent and resource names compare without case.
    [[nodiscard]] int FindAgentIndex(const String& name) const;
    [[nodiscard]] ChoreAgent* GetAgent(int index) const;
    // Null for an index outside the chore.
    [[nodiscard]] ChoreResource* GetResource(int index) const;
    [[nodiscard]] int GetResourceIndex(const ChoreResource* resource) const;
    [[nodiscard]] int GetNumResources() const { return static_cast<int>(mResources.size()); }
    [[nodiscard]] int GetNumAgents() const { return static_cast<int>(mAgents.size()); }
    [[nodiscard]] std::shared_ptr<ChoreResource> ShareResource(int index) const;
    [[nodiscard]] std::shared_ptr<ChoreAgent> ShareAgent(int index) const;
    bool FindResourcesByName(const String& name, DArray<int>& out) const;
    [[nodiscard]] int FindAgentIndexForResource(int resourceIndex) const;
    void GetAgentsForResource(const ChoreResource& resource, std::vector<ChoreAgent*>& out) const;
    void GetAgentNames(std::vector<String>& out) const;
    bool FindResourcesAtTime(float time, DArray<int>& out, const MetaClassDescription* type) const;
    [[nodiscard]] bool IsShorterThan(const Chore& other) const { return other.mLength > mLength; }

    // Building and editing
    int AddAgent(const String& name);
    int AddResource(const String& name, int flags);
    void RemoveResource(int index);
    void RemoveAgent(int index);
    void RemoveUnreferencedResources();
    void RemoveResourcesWithoutBlocks();
    void RemoveAutoActResources(const String& agentName);
    void Clear();
    bool RenameResource(const String& oldName, const String& newName);
    // A length of 0 or less recomputes it from the blocks and keys.
    void SetLength(float length);
    void LoadDependantResources();
    // Kept for scripts; they do nothing.
    void ImportChore(float) {}
    void AutoAct(const String&) {}

    // On every resource, in index order; the clamps pass each answer on to the next resource.
    void ShiftStarts(float delta, bool selectedOnly);
    void ShiftEnds(float delta, bool selectedOnly);
    void MoveStartsWithKeys(float delta, bool selectedOnly);
    void MoveEndsWithKeys(float delta, bool selectedOnly);
    void SplitSelectedBlocks(float time);
    void MoveSelectedBlocks(float delta, const void* valueDelta, const MetaClassDescription* valueType);
    [[nodiscard]] float ClampStartMove(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampEndMove(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampStartMoveLockAudio(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampEndMoveLockAudio(float delta, bool selectedOnly) const;
    void DeselectAll();
    void SelectFromTime(float time);
    // Inserts time at the start: keys, blocks and guides move, and the chore grows.
    void InsertTime(float delta);
    void ClampSelectedKeyMove(float& delta, void* valueDelta, const MetaClassDescription* valueType);

    // Editor settings, kept in mEditorProps.
    [[nodiscard]] bool GetRespectBlocks();
    void SetRespectBlocks(bool on);
    [[nodiscard]] int GetSelectionMode() const;
    void SetSelectionMode(int mode);
    [[nodiscard]] bool GetGuidesEnabled() const;
    void SetGuidesEnabled(bool on);
    [[nodiscard]] bool GetSnapToGuides() const;
    void SetSnapToGuides(bool on);
    [[nodiscard]] bool GetSnapGuidesToKeys() const;
    void SetSnapGuidesToKeys(bool on);
    [[nodiscard]] bool GetMoveKeysPastKeys() const;
    void SetMoveKeysPastKeys(bool on);
    [[nodiscard]] DCArray<float> GetGuides() const;
    void AddGuide(float time);
    // The index is the caller's to check.
    void RemoveGuide(int index);
    [[nodiscard]] float GetGuide(int index) const;
    void SetGuide(int index, float time);
    void ClearGuides();
    void RemoveNegativeGuides();
    [[nodiscard]] PropertySet* GetAutoDirectionProps();
    // The style-guide reference of each agent, made empty on first use; each is refreshed on the way.
    [[nodiscard]] Map<String, StyleGuideRef>* GetStyleGuideRefs();

    // Automatic acting's view of the timeline. The blocks of enabled resources of the agent (every agent for
    // an empty name) whose names have the extension (any for an empty one), in a stable order of start time.
    void CollectAgentBlocks(std::vector<AgentBlock>& out, const String& agentName,
                            const String& extension) const;
    // Blocks of one agent at most maxGap apart become one, which ends where the later of the two ends.
    static void MergeAgentBlocks(const std::vector<AgentBlock>& in, std::vector<AgentBlock>& out,
                                 float maxGap);
    // The "{...}" commands of the spoken lines of the blocks, each at its place in its own block.
    static void ExtractActingCommands(const std::vector<AgentBlock>& in, ActingCommandSequence& out);
    // The keys of the agents' "Style Idle" tracks as palette-class commands of their actors.
    void GetStyleIdleContexts(ActingCommandSequence& out);

    // One look of an agent at a target, from a look command.
    struct LookAtRecord {
        ChoreAgent* mpChoreAgent = nullptr;
        String mTargetAgent;
        String mTargetNode;
        Vector3 mTargetOffset;
        float mStart = 0.0f;
        float mEnd = 0.0f;
    };
    // Look-ats of the actors' look commands (every actor's for an empty name), for agents whose style guides
    // generate look-ats.
    void AutoActLookAts(ActingCommandSequence& sequence, const String& agentName);
    // The target's look-at node and offset, from its properties; "LookHere" when it has none.
    static void FillLookAtRecord(LookAtRecord& record);
    // Looks at one target close together become one; looks at different targets close together cross-fade.
    void PlaceLookAts(Map<String, std::vector<LookAtRecord>>& records, int basePriority, int increment,
                      float fadeTime);

    // Gestures from the palettes of the agent's style guide, placed into the ranges in which the agent may
    // act, with the agent's spoken blocks deciding when a palette that acts while talking or listening is
    // active.
    void AutoActAgentGestures(ChoreAgent& agent, StyleGuideRef* ref, const std::vector<AgentBlock>* lines,
                              const DCArray<TRange<float>>* ranges);
    // Overrides of -1 leave each acting resource's own fade and delays.
    void PlaceAgentGestures(ChoreAgent& agent, ActingPalette& palette, const DCArray<TRange<float>>& ranges,
                            float fadeOverride, float preOverride, float postOverride);
    // The value's key at that time is replaced; an empty value only removes it.
    static void SetAgentStringKey(ChoreAgent& agent, const String& valueName, const String& value, float time,
                                  int newValueFlags);
    static void AddStyleIdleKey(ChoreAgent& agent, const String& paletteClass, const String& group,
                                float time);
    static void AddStyleGuideKey(ChoreAgent& agent, const String& value, float time);
    // Both lists are sorted and without overlaps.
    static void IntersectRanges(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& a,
                                const DCArray<TRange<float>>& b);
    // The gaps between the ranges within the chore's length.
    void GetGaps(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& ranges) const;
    // False, with scale -1, when not even the smallest scale fits, or when the room or the smallest scale is
    // no number.
    static bool FitGestureScale(float& scale, float length, float preDelay, float postDelay,
                                const TRange<float>& scaleRange, float available);
    [[nodiscard]] bool HasStyleGuideRefs();
    void GetAgentsWithStyleGuideRefs(std::vector<ChoreAgent*>& out);

    // Fits the blocks of spoken lines to their lengths in the game's language, once per loaded chore.
    // True when it examined a block; false also when the chore is read again meanwhile, and so deleted.
    bool SynchronizeLanguageResources();
    // The same under the named game language database.
    bool SynchronizeLanguageResources(std::string_view databaseName);
    [[nodiscard]] bool HasNoAudio() const;
    void FindNextLanguageBlock(ChoreResource*& out, float& time) const;

    // Playing. The controller must not be null; it is not started here.
    ChoreInst* CreateInstance(int priority, const Map<String, String>* agentNameMap,
                              PlaybackController& controller);
    // Null when the chore is read again meanwhile, and so deleted.
    [[nodiscard]] std::unique_ptr<ChoreAgentInst> CreateAgentInst(
        const std::shared_ptr<ChoreAgent>& choreAgent, Agent& agent, PlaybackController* controller);
    void AddAgentResourcesToInstance(ChoreAgentInst& agentInst, const ChoreAgent& choreAgent,
                                     PlaybackController* parent);

    // The chore's own record in the cache; null for a chore made in memory.
    [[nodiscard]] HandleObjectInfo* GetHandleInfo() const { return mpHandleInfo; }
    void SetHandleInfo(HandleObjectInfo* record) { mpHandleInfo = record; }
    [[nodiscard]] const std::vector<std::shared_ptr<ChoreResource>>& GetResources() const {
        return mResources;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<ChoreAgent>>& GetAgents() const { return mAgents; }

    String mName;
    bool mbResetNavCamsOnExit = false;
    float mLength = 0.0f;
    int mNumResources = 0;
    int mNumAgents = 0;
    PropertySet mEditorProps;
    bool mbChoreBackgroundFade = false;
    bool mbChoreBackgroundLoop = true;
    bool mbEndPause = false;
    int mRenderDelay = 0;
    String mChoreSceneFile;
    bool mbLanguageSynchronized = false;

private:
    friend void Describe(TypeBuilder<Chore>& type);
    friend MetaResult SerializeChore(Chore& chore, MetaStream& stream);

    void StoreGuides(const DCArray<float>& guides);
    void Release(const std::shared_ptr<ChoreResource>& resource);
    void Release(const std::shared_ptr<ChoreAgent>& agent);

    std::vector<std::shared_ptr<ChoreResource>> mResources;
    std::vector<std::shared_ptr<ChoreAgent>> mAgents;
    // It counts no holder, or the chore would keep itself loaded. The record outlives the chore.
    HandleObjectInfo* mpHandleInfo = nullptr;
    // Set while the chore is being visited, so that a chore that holds itself is visited once.
    mutable bool mbVisiting = false;
    // The last walk over nested chores that reached this one, so that chores that share a nested chore
    // lead a walk into it once.
    mutable std::uint64_t mLastWalk = 0;
};

KESTRUNE_REFLECT(class, Chore);
KESTRUNE_REFLECT_OPAQUE(struct, Chore::LookAtRecord);
KESTRUNE_REFLECT(struct, Chore::EnumExtentsMode);

// The levels of the chore's console lines, which have no channel; warnings and refusals have the lowest.
inline constexpr Channel kChoreNotable = Channel::kNone.AtLevel(1);
inline constexpr Channel kChoreInformation = Channel::kNone.AtLevel(2);

// The editor keys of a chore.
inline constexpr Symbol kRespectBlocksKey{"Respect Blocks"};
inline constexpr Symbol kSelectionModeKey{"Selection Mode"};
inline constexpr Symbol kGuidesEnabledKey{"Guides Enabled"};
inline constexpr Symbol kSnapToGuidesKey{"Snap To Guides"};
inline constexpr Symbol kSnapGuidesToKeysKey{"Snap Guides To Keys"};
inline constexpr Symbol kMoveKeysPastKeysKey{"Move Keys Past Keys"};
inline constexpr Symbol kGuidesKey{"Guides"};
inline constexpr Symbol kChoreAutoDirectionKey{"Chore Auto Direction"};
inline constexpr Symbol kChoreStyleguideRefsKey{"Chore Styleguide Refs"};
inline constexpr Symbol kADAnimFadeKey{"AD Anim Fade"};
inline constexpr Symbol kADAnimPreDelayKey{"AD Anim Pre Delay"};
inline constexpr Symbol kADAnimPostDelayKey{"AD Anim Post Delay"};
inline constexpr Symbol kADAnimGroupKey{"AD Anim Group"};

// The chore types. After RegisterAudioTypes.
void RegisterChoreTypes();

}  // namespace kestrune
