// One item of a chore's timeline: the object that it names (an animation, a sound, a spoken line, a nested
// chore, an agent's own keyed values), the blocks of time in which it plays, and its control animation, whose
// "time" curve maps block time onto the object's own time (as a fraction of mResLength) and whose
// "contribution" curve fades it in and out.
//
// Blocks are kept in order of their start and at least kBlockGap apart. A resource belongs to its chore,
// which shares it with every chore instance that plays it, so a resource that a script removes lives on until
// the last of them ends; mpChore is then null.

#pragma once

#include <memory>

#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "meta/containers/map.h"
#include "props/property_set.h"

namespace kestrune {

class Chore;

class ChoreResource {
public:
    struct Block {
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        bool mbSelected = false;  // Never stored.

        friend bool operator==(const Block&, const Block&) = default;
    };

    enum AAStatus : int { eAANone = 0, eAAGenerated = 1 };

    // Bits of mFlags.
    enum : std::uint32_t {
        kFilterMoverData = 0x1,
        kFilterLipSyncAnimation = 0x2,
        kPlayAsMusic = 0x4,
        kAgentResource = 0x8,
        kBlockingResource = 0x10,
        kPropertyValues = 0x20,
        kTimeSyncOff = 0x80,
        kStyleValues = 0x1000,
    };

    // The kinds of the control curves, in the top byte of a value's flags.
    static constexpr int kTimeCurve = 1;
    static constexpr int kContributionCurve = 2;

    static constexpr float kBlockGap = 1.0f / 60.0f;
    // The shortest block that moving an edge leaves.
    static constexpr float kMinEdgeBlock = 0.05f;
    static constexpr float kDefaultFadeTime = 0.25f;

    ChoreResource();
    // A deep copy: the control animation is copied through its stored form, and the object is shared.
    ChoreResource(const ChoreResource& other);
    ChoreResource& operator=(const ChoreResource&) = delete;
    ~ChoreResource();

    // Settings
    void SetChore(Chore* chore) { mpChore = chore; }
    [[nodiscard]] Chore* GetChore() const { return mpChore; }
    void SetPriority(int priority) { mPriority = priority; }
    void SetNoPose(bool on) { mbNoPose = on; }
    void SetEnabled(bool on) { mbEnabled = on; }
    void SetIsAgentResource(bool on) { mbIsAgentResource = on; }
    void SetFilterMoverData(bool on) { mFlags.Set(kFilterMoverData, on); }
    void SetFilterLipSyncAnimation(bool on) { mFlags.Set(kFilterLipSyncAnimation, on); }
    void SetPlayAsMusic(bool on) { mFlags.Set(kPlayAsMusic, on); }
    void SetTimeSync(bool on) { mFlags.Set(kTimeSyncOff, !on); }
    // A weight below 0.01 takes the group out.
    void SetResourceGroupInclude(const String& group, float weight);

    // The object
    // Points the handle at the name's record (unless embedded), takes the object's length and lets the
    // object add its control curves. False when the object is missing or does not load.
    bool SetResourceName(const String& name);
    // Takes the record out of the cache's lookup, so that the object lives in the chore alone.
    bool SetEmbeddedResourceName(const String& name);
    void ReleaseObject();
    [[nodiscard]] HandleBase GetHandle() const { return mhObject; }
    [[nodiscard]] ObjectRef GetObjectRef() const { return mhObject.GetObjectRef(); }
    void LoadDependantResources();
    [[nodiscard]] bool HasNoAudio() const;
    // The index in the chore; -1 without one.
    [[nodiscard]] int GetIndex() const;
    [[nodiscard]] AnimationValueInterfaceBase* FindControlValue(Symbol name) const;
    [[nodiscard]] KeyframedValue<float>* FindKeyframedControlValue(Symbol name) const;
    // The object's default fade, or kDefaultFadeTime.
    [[nodiscard]] float GetDefaultFadeTime() const;
    // Adds the "time" and "contribution" curves that are missing.
    void EnsureControlCurves();

    // Blocks and their keys. A positive length makes the block scaled; -1 keeps the resource's length.
    // Answers the new block's index, or -1 when it was refused.
    int AddBlock(float start, float fade, int tangentMode, float leadIn, float leadOut, float length,
                 bool rampFromZero, float contribution);
    void KeyBlock(const Block& block, float fade, int tangentMode, float leadIn, float leadOut,
                  bool rampFromZero, float contribution);
    // The "absoluteNode" position and rotation, and a "contribution" that is always 1.
    void PrepareBlockingControls();
    void RekeyBlocks();
    [[nodiscard]] Block* FindBlockAt(float time);
    void RemoveBlockAt(float time);
    void SetBlockSelected(int index, bool selected);
    void DeselectAll();
    void SelectFromTime(float time);
    [[nodiscard]] int GetNumSelectedBlocks() const;
    [[nodiscard]] bool AreKeysInsideBlocks() const;

    // Time edits
    void ShiftTime(float delta);
    void ShiftStarts(float delta, bool selectedOnly);
    void ShiftEnds(float delta, bool selectedOnly);
    void MoveStartsWithKeys(float delta, bool selectedOnly);
    void MoveEndsWithKeys(float delta, bool selectedOnly);
    void MoveSelectedBlocks(float delta, const void* valueDelta, const MetaClassDescription* valueType);

    // Each answers the part of the move that it allows.
    [[nodiscard]] float ClampStartMove(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampEndMove(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampStartMoveLockAudio(float delta, bool selectedOnly) const;
    [[nodiscard]] float ClampEndMoveLockAudio(float delta, bool selectedOnly) const;
    void ClampSelectedKeyMove(float& delta, void* valueDelta, const MetaClassDescription* valueType);

    bool ResizeBlocks(float length, bool selectedOnly);
    // The part of the timeline from `from` to `to` becomes newLength long; what follows moves.
    void RetimeRange(float from, float to, float newLength);
    void LoopSelectedBlocks();
    void SplitSelectedBlocks(float time);
    bool QualifyActiveCameraKeys();
    void CopyFrom(const ChoreResource& other, bool copyAnimation);

    // Stored members
    int mVersion = 0;
    String mResName;
    float mResLength = 2.0f;
    int mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewEmptyGraphs = true;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;
    AAStatus mAAStatus = eAANone;

    // Not stored
    float mSyncTime = 0.0f;
    bool mbMoveClamped = false;

private:
    friend void Describe(TypeBuilder<ChoreResource>& type);

    template <class Visitor>
    void ForEachTakenBlock(bool selectedOnly, Visitor visit);
    // The control animation for an edit of its keys: a packed track takes no edits, so each gives way to its
    // keyframed copy first, as it does for a new key.
    Animation& ControlKeysToEdit();
    [[nodiscard]] float GetChoreLength() const;

    Ptr<Chore> mpChore;
};

KESTRUNE_REFLECT(class, ChoreResource::Block);
KESTRUNE_REFLECT(class, ChoreResource);

// A deep copy of an animation through its stored form, in memory. False, with `to` emptied, when it fails.
bool CopyAnimation(const Animation& from, Animation& to);

// The names of a resource's control values: the time of its object, and its weight in the chore.
inline constexpr Symbol kTimeName{"time"};
inline constexpr Symbol kContributionName{"contribution"};
}  // namespace kestrune
