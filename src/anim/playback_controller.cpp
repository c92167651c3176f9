#include "anim/playback_controller.h"

#include <climits>
#include <cmath>
#include <utility>

#include "core/console.h"
#include "meta/describe.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

LinkedList<PlaybackController>& GetControllerList() {
    static constinit LinkedList<PlaybackController> list;
    return list;
}

std::uint64_t gLastCreationOrder = 0;
float (*gSceneTimeScaleHook)(const WeakPtr<Scene>&) = nullptr;

// UpdateAll and CompleteAll hold on to controllers while callbacks run; a deletion that a callback asks for
// waits until the outermost of them ends.
int gWalkDepth = 0;

class Walk {
public:
    Walk() { ++gWalkDepth; }
    ~Walk() { --gWalkDepth; }
    Walk(const Walk&) = delete;
};

// How often a step of `overshoot` beyond a range of length `length` wraps: the least count that brings it
// back, as repeated subtraction would find it.
double CountWraps(float overshoot, float length) {
    return std::max(1.0, std::ceil(double{overshoot} / length));
}

}  // namespace

PlaybackController::PlaybackController() : mCreationOrder(++gLastCreationOrder) {
    GetControllerList().PushBack(this);
}

PlaybackController::~PlaybackController() {
    if (PlaybackController* parent = mpParent) DetachFromParent(*parent);
    GetControllerList().Remove(this);
    // The record goes with the controller, or every controller that a script was given would leave one
    // behind, and a table that the engine keeps; a table that a script kept converts to no object, and the
    // unbinding runs the leak check.
    if (mFlags.Has(kScriptHeld)) {
        if (ScriptObject* object = ScriptManager::FindScriptObject(this)) {
            ScriptManager::ReleaseScriptObject(object);
        } else {
            ScriptUnlock();
        }
    }
    ReleaseResources();
    DeleteObjects();
    mPlayingStateCallbacks.Clear();
    mCompletionCallbacks.Clear();
    mEndCallbacks.Clear();
}

const LinkedList<PlaybackController>& PlaybackController::GetAll() {
    return GetControllerList();
}

PlaybackController* PlaybackController::GetRootController() {
    PlaybackController* root = this;
    while (root->mpParent) root = root->mpParent;
    return root;
}

const PlaybackController* PlaybackController::GetRootController() const {
    return const_cast<PlaybackController*>(this)->GetRootController();
}

void PlaybackController::SetParent(PlaybackController* parent) {
    if (PlaybackController* old = mpParent) DetachFromParent(*old);
    mpParent = parent;
    if (parent) parent->mCompletionCallbacks.Add(MakeCallback(this, &PlaybackController::DetachFromParent));
}

void PlaybackController::DetachFromParent(PlaybackController& parent) {
    const Method1<PlaybackController, PlaybackController&> probe(this, &PlaybackController::DetachFromParent);
    parent.mCompletionCallbacks.Remove(probe);
    if (mpParent == &parent) mpParent = nullptr;
}

void PlaybackController::OnParentComplete(PlaybackController&) {
    Complete();
}

void PlaybackController::OnParentPlayingChanged(PlaybackController& parent) {
    SetPlaying(parent.GetParent() ? parent.IsRootPlaying() : parent.mFlags.Has(kPlaying));
}

std::vector<Ptr<PlaybackController>> PlaybackController::CollectControllersOfRoot(
    const PlaybackController& root) {
    std::vector<Ptr<PlaybackController>> found;
    for (PlaybackController& controller : GetControllerList()) {
        if (controller.GetRootController() == &root) found.emplace_back(&controller);
    }
    return found;
}

float PlaybackController::GetTime() const {
    return mFlags.Has(kFollowsParentTime) && mpParent ? mpParent->GetTime() : mTime;
}

float PlaybackController::GetEffectiveContribution(float own) const {
    return mpParent ? own * mpParent->GetContribution() : own;
}

float PlaybackController::GetContribution() const {
    return mFlags.Has(kZeroContribution) ? 0.0f : GetEffectiveContribution(mContribution);
}

void PlaybackController::SetSceneTimeScaleHook(float (*hook)(const WeakPtr<Scene>& scene)) {
    gSceneTimeScaleHook = hook;
}

float PlaybackController::GetSceneTimeScale() const {
    const WeakPtr<Scene>& scene = GetScene();
    return gSceneTimeScaleHook && scene.mWeakPointerID ? gSceneTimeScaleHook(scene) : 1.0f;
}

float PlaybackController::GetScaledTimeScale() const {
    return gSceneTimeScaleHook && mScene.mWeakPointerID ? mTimeScale * gSceneTimeScaleHook(mScene)
                                                        : mTimeScale;
}

void PlaybackController::SetTime(float time) {
    if (time > mLength && !mFlags.Has(kLooping)) time = mLength;
    if (time > mLength || time < 0.0f) {
        time = std::fmod(time, mLength);
        if (time < 0.0f) time += mLength;
    }
    if (mPlayRangeStart < mPlayRangeEnd) time = Clamp(time, mPlayRangeStart, mPlayRangeEnd);
    mTime = time;
    if (!std::isfinite(mTime)) {
        Log("Bad time!\n");
        mTime = 0.0f;
    }
}

void PlaybackController::SetLength(float length) {
    mLength = length;
    mPlayRangeStart = 0.0f;
    mPlayRangeEnd = length;
}

void PlaybackController::SetPlayRangeStart(float time) {
    mPlayRangeStart = Min(Max(time, 0.0f), mPlayRangeEnd - kMinPlayRange);
    SetTime(mTime);
}

void PlaybackController::SetPlayRangeEnd(float time) {
    mPlayRangeEnd = Max(Min(time, mLength), mPlayRangeStart + kMinPlayRange);
    SetTime(mTime);
}

Symbol PlaybackController::MakeAnonymousName() {
    static std::uint32_t count = 0;
    return Symbol(fmt::format("anon{:08X}", ++count));
}

void PlaybackController::AddResource(HandleObjectInfo& record) {
    mResources.emplace_back(HandleBase(&record));
}

void PlaybackController::ReleaseResources() {
    // Taken out first, so that the list is empty by the time the locks go.
    const std::vector<HandleLock<void>> released = std::exchange(mResources, {});
}

void PlaybackController::Play() {
    if (!IsRootPlaying()) SetPlayingIfChanged(true);
    mFlags.Set(kStarted);
    mFlags.Clear(kPaused);
}

void PlaybackController::Pause() {
    if (!IsRootPlaying()) SetPlayingIfChanged(true);
    mFlags.Set(kStarted | kPaused);
}

void PlaybackController::Stop() {
    mFlags.Clear(kStarted | kPaused);
    if (IsRootPlaying()) SetPlayingIfChanged(false);
}

// A fade to a target takes the place of a fade in or out, over a time as at once: a fade out left marked
// would end the controller at the target.
void PlaybackController::StartFade(float duration, float from, float to) {
    mFlags.Clear(kFadingIn | kFadingOut);
    if (to != from && duration > 0.0f) {
        mContribution = from;
        mFadeTarget = to;
        mFadeRate = (to - from) / duration;
        mFlags.Set(kFadeActive);
    } else {
        mContribution = to;
        mFlags.Clear(kFadeActive);
    }
}

void PlaybackController::FadeIn(float duration) {
    if (duration > 0.0f) {
        StartFade(duration, 0.0f, GetContribution());
        if (mFlags.Has(kFadeActive)) mFlags.Set(kFadingIn);
    }
    Play();
}

void PlaybackController::FadeOut(float duration) {
    const float contribution = GetContribution();
    if (contribution > 0.0f && duration > 0.0f) {
        StartFade(duration, contribution, 0.0f);
        mFlags.Set(kFadingOut);
    } else {
        Stop();
        Complete();
    }
}

void PlaybackController::CrossFade(PlaybackController* from, PlaybackController* to, float duration,
                                   float target) {
    if (InRange(target, -1.000001f, -0.999999f)) target = from ? from->GetContribution() : 1.0f;
    if (from) from->FadeOut(duration);
    if (to) to->StartFade(duration, to->GetContribution(), target);
}

// The fade works on the controller's own contribution, so that a parent's weight is not multiplied in again
// every frame. It ends at its target once a step reaches or passes it, and where the clamp to [0, 1] holds it
// at the bound that it moves to, short of a target beyond; a fade down from above 1 goes on from 1. One over
// an endless time has no rate and never gets anywhere.
void PlaybackController::StepFade(float dt) {
    if (mFadeRate == 0.0f) return;
    const float stepped = mContribution + mFadeRate * dt;
    mContribution = Clamp(stepped, 0.0f, 1.0f);
    if (mFadeRate > 0.0f) {
        const bool reached = mContribution >= mFadeTarget;
        if (!reached && stepped < 1.0f) return;
        if (reached) mContribution = mFadeTarget;
        mFlags.Clear(kFadingIn | kFadingOut | kFadeActive);
    } else {
        const bool reached = mContribution <= mFadeTarget;
        if (!reached && stepped > 0.0f) return;
        if (reached) mContribution = mFadeTarget;
        mFlags.Clear(kFadeActive);
        if (mFlags.Has(kFadingOut)) {
            mFlags.Clear(kFadingOut);
            mFlags.Set(kEndReached);
        }
    }
}

void PlaybackController::SetPlaying(bool on) {
    // Held while the callbacks run: a subtitle's begin callbacks may let go of this controller and remove a
    // scene, which deletes the controllers that nothing holds, and the caller goes on in this one.
    const Ptr<PlaybackController> held(this);
    mFlags.Set(kPlaying, on);
    mPlayingStateCallbacks.Call(RefTo(*this));
}

void PlaybackController::SetPlayingIfChanged(bool on) {
    if (IsRootPlaying() != on) SetPlaying(on);
}

void PlaybackController::CallEndCallbacks() {
    if (!GetRootController()->mFlags.Has(kCallbacksSuppressed)) mEndCallbacks.Call(RefTo(*this));
}

void PlaybackController::Complete() {
    SetPlayingIfChanged(false);
    if (!GetRootController()->mFlags.Has(kCallbacksSuppressed)) mCompletionCallbacks.Call(RefTo(*this));
    mFlags.Set(kCompleted);
}

void EndController(Ptr<PlaybackController>& controller) {
    if (const Ptr<PlaybackController> ending = std::exchange(controller, nullptr)) {
        ending->CallEndCallbacks();
        ending->Complete();
    }
}

void PlaybackController::Update(float gameDt, float realDt) {
    if (!mFlags.Has(kPlaying) || mFlags.Has(kExternallyTimed | kPaused)) return;
    // A length that is no number is none: the controller would never reach its end.
    if (!(mLength >= kMinLength)) {
        Log("Playback Controller has zero length!\n");
        CallEndCallbacks();
        Complete();
        return;
    }
    Advance(gameDt, realDt);
}

void PlaybackController::Advance(float gameDt, float realDt) {
    const float dt = mFlags.Has(kTimeSyncDisabled) ? realDt : gameDt;
    const bool ownTime = !(mFlags.Has(kFollowsParentTime) && mpParent);
    const float base = ownTime ? mTime : mpParent->GetTime();
    // Late in a long controller a step can be finer than the time's precision: what rounding left out of the
    // last step is carried into this one, while nobody has set the time since.
    const float carry = ownTime && mTime == mCarriedTime ? mTimeCarry : 0.0f;
    const double exact = static_cast<double>(base) + (mTimeScale * dt * GetSceneTimeScale()) + carry;
    float time = static_cast<float>(exact);
    mTimeCarry = 0.0f;
    if (mFlags.Has(kFadeActive)) StepFade(gameDt);

    const float start = mPlayRangeStart, end = mPlayRangeEnd, range = end - start;
    if (start <= time && time <= end) {
        SetTime(time);
        if (ownTime && mTime == time) {
            mTimeCarry = static_cast<float>(exact - time);
            mCarriedTime = mTime;
        }
        return;
    }

    if (mFlags.Has(kLooping)) {
        // A step that is no number cannot wrap, and a range with no length needs no wrapping.
        if (!std::isfinite(time)) {
            Log("Bad time!\n");
            mTime = 0.0f;
            return;
        }
        if (!(range > 0.0f)) return SetTime(time);
        double wraps = 0.0;
        if (mTimeScale > 0.0f && time > end) {
            wraps = CountWraps(time - end, range);
            time = static_cast<float>(time - wraps * range);
            if (time > end) time -= range, ++wraps;
        } else if (mTimeScale <= 0.0f && time < start) {
            wraps = CountWraps(start - time, range);
            time = static_cast<float>(time + wraps * range);
            if (time < start) time += range, ++wraps;
        }
        mLoops = static_cast<int>(std::min<double>(mLoops + wraps, INT_MAX));
        return SetTime(time);
    }

    if (time > end) {
        SetTime(end);
        mFlags.Set(kEndReached);
        if (mFlags.Has(kEndPause)) mFlags.Set(kPaused);
    } else if (time < start) {
        SetTime(start);
        mFlags.Set(kEndReached);
    }
}

void PlaybackController::UpdateInWalk(float gameDt, float realDt) {
    const float dt = mFlags.Has(kTimeSyncDisabled) ? realDt : gameDt;
    if (!(dt > 0.0f)) return;
    if (mFlags.Has(kStarted)) {
        mFlags.Clear(kStarted);
    } else if (mFlags.Has(kEndReached)) {
        CallEndCallbacks();
        mFlags.Clear(kEndReached);
        // An end callback may have paused it.
        if (!mFlags.Has(kPaused)) Complete();
    } else {
        Update(gameDt, realDt);
    }
}

int PlaybackController::DeleteUnreferencedOnce() {
    int deleted = 0;
    GetControllerList().ForEach([&](PlaybackController& controller) {
        if (controller.mRefCount == 0) {
            delete &controller;
            ++deleted;
        }
    });
    return deleted;
}

void PlaybackController::UpdateAll(float gameDt, float realDt) {
    static bool deletionAsked = false;
    if (gWalkDepth > 0) {
        deletionAsked = true;
        return;
    }
    int deleted = 0;
    {
        const Walk walk;
        GetControllerList().ForEach([&](PlaybackController& controller) {
            controller.UpdateInWalk(gameDt, realDt);
            if (controller.mRefCount == 0) {
                delete &controller;
                ++deleted;
            }
        });
        while (deleted > 0 || std::exchange(deletionAsked, false)) deleted = DeleteUnreferencedOnce();
    }
}

void PlaybackController::CompleteAll() {
    {
        const Walk walk;
        GetControllerList().ForEach([](PlaybackController& controller) {
            controller.CallEndCallbacks();
            controller.Complete();
        });
    }
    DeleteUnreferenced();
}

void PlaybackController::ScriptUnlock() {
    mFlags.Clear(kScriptHeld);
    const bool neverEnds = !mFlags.Has(kCompleted) && mFlags.Has(kPlaying) &&
                           mFlags.Has(kLooping | kPaused) && !mFlags.Has(kFadingOut | kDrift);
    if (!neverEnds) return;
    Log(Channel::kNone.AtLevel(2), "Possibly leaked playback controller \"{}\"\n", mName);
    Stop();
    Complete();
}

void Describe(TypeBuilder<PlaybackController>& type) {
    // A controller is made on the heap and deleted by the update once nothing holds it, so its description
    // makes none: one made in a key of a property set, say, would be deleted under its holder.
    type.Refuse(LifeCycle::kNew | LifeCycle::kConstruct | LifeCycle::kCopy);
    type.Member("mName", &PlaybackController::mName)
        .Member("mRefCount", &PlaybackController::mRefCount)
        .Member("mLength", &PlaybackController::mLength)
        .Member("mTime", &PlaybackController::mTime)
        .Member("mTimeScale", &PlaybackController::mTimeScale)
        .Member("mContribution", &PlaybackController::mContribution)
        .Member("mFlags", &PlaybackController::mFlags)
        .Member("mLoops", &PlaybackController::mLoops)
        .Member("mGroup", &PlaybackController::mGroup)
        .Member("mPriority", &PlaybackController::mPriority);
    type.On(Meta::ScriptLock,
            [](PlaybackController& controller) { controller.mFlags.Set(PlaybackController::kScriptHeld); })
        .On(Meta::ScriptUnlock, &PlaybackController::ScriptUnlock)
        .On(Meta::GetObjectName, [](const PlaybackController& controller, String& name) {
            name = "Controller: " + controller.mName;
        });
    // The count belongs to the holders in memory: a stream neither sets nor keeps it.
    type.On(Meta::Serialize, [](PlaybackController& controller, MetaStream& stream) {
        const int holders = controller.mRefCount;
        const MetaResult result = Meta::Serialize.Default(controller, stream);
        controller.mRefCount = holders;
        return result;
    });
}

}  // namespace kestrune
