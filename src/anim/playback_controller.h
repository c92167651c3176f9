// The clock and the weight of everything that plays. A controller holds a time inside a length, a time scale,
// a contribution, a priority, an optional parent whose time and contribution it can follow, the resources
// that it keeps locked and three lists of callbacks. Every frame UpdateAll advances all of them and deletes
// those that no Ptr<PlaybackController> holds, so make a controller with new and hold it before the next
// frame.
//
//     Ptr<PlaybackController> controller = new PlaybackController;
//     controller->SetLength(animation.mLength);
//     controller->Play();
//
// For the main thread only.

#pragma once

#include <cstdint>
#include <vector>

#include "core/linked_list.h"
#include "core/ptr.h"
#include "core/weak_ptr.h"
#include "meta/callback.h"
#include "meta/obj_owner.h"
#include "resource/handle.h"
#include "resource/handle_object_info.h"
#include "resource/resource_classes.h"

namespace kestrune {

class PlaybackController : public ObjOwner, public ListNode<PlaybackController> {
public:
    // Bits of mFlags.
    enum : std::uint32_t {
        kSkipSparseValues = 0x1,  // Values with fewer than two keys are left out when handed on.
        kExternallyTimed = 0x2,   // The update neither advances nor ends it.
        kStarted = 0x4,           // The next update with elapsed time only clears this.
        kEndReached = 0x8,        // The next update runs the end callbacks and completes.
        kPlaying = 0x10,
        kPaused = 0x20,
        kLooping = 0x40,
        kCallbacksSuppressed = 0x80,  // On the root: no end and completion callbacks.
        kFollowsParentTime = 0x100,
        kFadingIn = 0x400,
        kFadingOut = 0x800,  // It ends when the fade does.
        kFadeActive = 0x1000,
        kScriptHeld = 0x2000,
        kCompleted = 0x4000,  // Never cleared.
        kVoice = 0x8000,
        kTimeSyncDisabled = 0x20000,  // Advances by the real frame time.
        kMusic = 0x40000,
        kEndPause = 0x80000,  // At the end it pauses instead of completing.
        kDrift = 0x100000,    // Never reported as leaked.
        kAmbient = 0x200000,
        kTimeSetExplicitly = 0x400000,
        kZeroContribution = 0x800000,
        kTimedText = 0x1000000,
    };

    // Shorter lengths are no lengths.
    static constexpr float kMinLength = 0.0001f;
    // A play range set through SetPlayRangeStart or SetPlayRangeEnd is at least this long.
    static constexpr float kMinPlayRange = 0.05f;

    PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;
    ~PlaybackController() override;

    // The reference count of Ptr<PlaybackController>. Reaching 0 deletes nothing; the next update does.
    void ModifyRefCount(int delta) { mRefCount += delta; }
    [[nodiscard]] int GetRefCount() const { return mRefCount; }
    [[nodiscard]] std::uint64_t GetCreationOrder() const { return mCreationOrder; }

    // The chain
    [[nodiscard]] PlaybackController* GetParent() const { return mpParent; }
    [[nodiscard]] PlaybackController* GetRootController();
    [[nodiscard]] const PlaybackController* GetRootController() const;
    // The parent holds this controller through its completion callbacks until it completes.
    void SetParent(PlaybackController* parent);
    void DetachFromParent(PlaybackController& parent);
    // Handlers for a child's place on its parent's completion and playing-state lists: the child completes
    // with its parent, and plays while the parent's root plays.
    void OnParentComplete(PlaybackController& parent);
    void OnParentPlayingChanged(PlaybackController& parent);
    // In the order of the global list.
    [[nodiscard]] static std::vector<Ptr<PlaybackController>> CollectControllersOfRoot(
        const PlaybackController& root);

    // State
    [[nodiscard]] bool IsRootPlaying() const { return GetRootController()->mFlags.Has(kPlaying); }
    [[nodiscard]] bool IsRootPaused() const { return GetRootController()->mFlags.Has(kPaused); }
    [[nodiscard]] float GetTime() const;
    // The own contribution times that of every parent, or 0 under kZeroContribution.
    [[nodiscard]] float GetContribution() const;

    // The scene whose time scale applies; the root's counts. The scene layer resolves it.
    [[nodiscard]] const WeakPtr<Scene>& GetScene() const { return GetRootController()->mScene; }
    void SetScene(const WeakPtr<Scene>& scene) { GetRootController()->mScene = scene; }
    [[nodiscard]] float GetSceneTimeScale() const;
    // mTimeScale times the time scale of this controller's own scene.
    [[nodiscard]] float GetScaledTimeScale() const;
    // Filled by the scene layer at start-up. It answers 1 for a scene that is gone.
    static void SetSceneTimeScaleHook(float (*hook)(const WeakPtr<Scene>& scene));

    // Time
    void SetTime(float time);
    void SetLength(float length);
    void SetTimePercent(float fraction) { SetTime(mLength * fraction); }
    void SetPlayRangeStart(float time);
    void SetPlayRangeEnd(float time);
    [[nodiscard]] float GetPlayRangeStart() const { return mPlayRangeStart; }
    [[nodiscard]] float GetPlayRangeEnd() const { return mPlayRangeEnd; }

    void SetPriority(int priority) { mPriority = priority; }
    void SetName(const String& name) { mName = name; }
    void SetGroup(const String& group) { mGroup = group; }

    // Hangs an object on the controller under a name that no other has: "anon" and a number.
    template <class T>
    T* CreateAnonymous(std::unique_ptr<T> object) {
        return AddObject(std::move(object), MakeAnonymousName());
    }
    [[nodiscard]] static Symbol MakeAnonymousName();

    // Keeps the resource, and one lock on it, for as long as the controller lives.
    void AddResource(HandleObjectInfo& record);
    void ReleaseResources();

    // Playing. A controller played this frame advances from the next one on.
    void Play();
    // A paused controller counts as playing.
    void Pause();
    // Runs only the playing-state callbacks.
    void Stop();
    void StartFade(float duration, float from, float to);
    void FadeIn(float duration);
    // Without a duration or a contribution it completes at once, without its end callbacks.
    void FadeOut(float duration);
    // A target of -1 stands for the current weight of `from`.
    static void CrossFade(PlaybackController* from, PlaybackController* to, float duration, float target);

    // Callbacks
    void SetPlaying(bool on);
    void SetPlayingIfChanged(bool on);
    void CallEndCallbacks();
    void Complete();

    // The frame
    void Update(float gameDt, float realDt);
    // Advances every controller and deletes those that nobody holds. Asked for from inside a callback of
    // the pass, it only deletes, once the pass is over.
    static void UpdateAll(float gameDt, float realDt);
    static void DeleteUnreferenced() { UpdateAll(0.0f, 0.0f); }
    // Ends every controller, then deletes those that nobody holds.
    static void CompleteAll();
    [[nodiscard]] static const LinkedList<PlaybackController>& GetAll();

    // What happens when a script lets go: a controller that would never end by itself is stopped, completed
    // and reported.
    void ScriptUnlock();

    // Each callback is called with the controller.
    CallbackList mEndCallbacks;
    CallbackList mCompletionCallbacks;
    CallbackList mPlayingStateCallbacks;

    String mName;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    // Written directly by its users.
    float mContribution = 1.0f;
    Flags mFlags;
    int mLoops = 0;
    String mGroup;
    int mPriority = 0;

private:
    friend void Describe(TypeBuilder<PlaybackController>& type);

    // The own contribution times that of every parent.
    [[nodiscard]] float GetEffectiveContribution(float own) const;
    void StepFade(float dt);
    void Advance(float gameDt, float realDt);
    // Handles one controller of the first walk of UpdateAll.
    void UpdateInWalk(float gameDt, float realDt);
    static int DeleteUnreferencedOnce();

    int mRefCount = 0;
    std::uint64_t mCreationOrder;
    float mPlayRangeStart = 0.0f;
    float mPlayRangeEnd = 0.0f;
    float mFadeRate = 0.0f;
    float mFadeTarget = 0.0f;
    // What rounding left out of the last advance, and the time that advance set.
    float mTimeCarry = 0.0f;
    float mCarriedTime = 0.0f;
    std::vector<HandleLock<void>> mResources;
    Ptr<PlaybackController> mpParent;
    WeakPtr<Scene> mScene{};
};

KESTRUNE_REFLECT(class, PlaybackController);

// End callbacks, then completion, of a controller that its holder lets go first, so that a callback that asks
// for the holder's controller finds none.
void EndController(Ptr<PlaybackController>& controller);

}  // namespace kestrune
