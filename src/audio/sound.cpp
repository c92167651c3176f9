#include "audio/sound.h"

#include "anim/playback_controller.h"
#include "audio/sound_system.h"
#include "language/language_database.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

LinkedList<Sound>& SoundList() {
    static LinkedList<Sound> list;
    return list;
}

// Whether the sounds are in the sound system's step of the frame.
bool gInStep = false;

}  // namespace

// A sound plays any file that the mixer reads, so its kind of resource names no extension of its own.
void Describe(TypeBuilder<Sound>& type) {
    type.Resource("*", "Sound File");
}

Sound::Sound() {
    SoundList().PushBack(this);
}

Sound::~Sound() {
    Stop();
    ForgetController();
}

void Sound::ForgetController() {
    if (!mpController) return;
    mpController->mPlayingStateCallbacks.RemoveAllOf(this);
    mpController->mCompletionCallbacks.RemoveAllOf(this);
    mpController = nullptr;
    mpHold = nullptr;
}

void Sound::SetController(PlaybackController& controller) {
    ForgetController();
    mpController = &controller;
    if (!controller.mFlags.Has(PlaybackController::kCompleted)) {
        mpHold = &controller;
        controller.mCompletionCallbacks.Add(
            std::make_unique<Method1<Sound, PlaybackController&>>(this, &Sound::OnComplete));
    }
    controller.mPlayingStateCallbacks.Add(
        std::make_unique<Method1<Sound, PlaybackController&>>(this, &Sound::OnPlayingState));
    Update();
}

void Sound::OnComplete(PlaybackController&) {
    mpHold = nullptr;
}

void Sound::SetSoundData(const Handle<SoundData>& sound) {
    Stop();
    mhSoundData = sound;
}

void Sound::OnPlayingState(PlaybackController&) {
    Update();
}

platform::SoundGroup Sound::GroupOf(const PlaybackController& controller) {
    if (controller.mFlags.Has(PlaybackController::kVoice)) return platform::SoundGroup::eVoice;
    if (controller.mFlags.Has(PlaybackController::kMusic)) return platform::SoundGroup::eMusic;
    if (controller.mFlags.Has(PlaybackController::kAmbient)) return platform::SoundGroup::eAmbient;
    return platform::SoundGroup::eSfx;
}

void Sound::UpdateChannelGroup() {
    platform::Mixer* mixer = SoundSystem::GetMixer();
    if (!mpController || !mVoice || !mixer) return;
    mixer->SetLooping(mVoice, mpController->mFlags.Has(PlaybackController::kLooping));
    mixer->SetGroup(mVoice, GroupOf(*mpController));
}

void Sound::DrivePanAndPitch(AnimationValueInterfaceBase* pan, AnimationValueInterfaceBase* pitch) {
    mpPanCurve.Set(pan);
    mpPitchCurve.Set(pitch);
}

namespace {

// A float curve's value at the time, or the fallback.
float CurveValue(const AnimatedValueRef& curve, float time, float fallback) {
    AnimationValueInterfaceBase* value = curve.Get();
    if (!value || value->GetValueClassDescription() != FindType<float>()) return fallback;
    value->ComputeValue(time);
    return *static_cast<const float*>(value->GetValuePtr());
}

// Whether the clock that sets the controller's time does not run in reverse, so that a time earlier than the
// last is a jump back.
bool PlaysForward(const PlaybackController& controller) {
    const PlaybackController* clock = &controller;
    while (clock->mFlags.Has(PlaybackController::kFollowsParentTime) && clock->GetParent())
        clock = clock->GetParent();
    return clock->mTimeScale * clock->GetSceneTimeScale() >= 0.0f;
}

// Whether a time was set on the controller, or on a timeline above it, that its sound has not sought to yet.
bool TimeSetExplicitly(const PlaybackController& controller) {
    for (const PlaybackController* timeline = &controller; timeline; timeline = timeline->GetParent()) {
        if (timeline->mFlags.Has(PlaybackController::kTimeSetExplicitly)) return true;
    }
    return false;
}

}  // namespace

void Sound::Update() {
    if (!mpController) return;
    {
        // The curves are keyed on the timeline that sets the controller's time: its parent's, when it has
        // one.
        const PlaybackController* timeline =
            mpController->GetParent() ? mpController->GetParent() : mpController;
        mPan = CurveValue(mpPanCurve, timeline->GetTime(), mPan);
        mPitch = CurveValue(mpPitchCurve, timeline->GetTime(), mPitch);
    }
    PlaybackController& controller = *mpController;
    // A controller that completes without its callbacks is let go here.
    if (controller.mFlags.Has(PlaybackController::kCompleted)) mpHold = nullptr;
    platform::Mixer* mixer = SoundSystem::GetMixer();
    if (!mixer) return;
    if (!controller.IsRootPlaying()) {
        Stop();
        return;
    }
    const bool paused = controller.IsRootPaused();
    const float time = controller.GetTime();
    // A voice that does not loop starts again from the time when its timeline goes back, as a looping chore
    // does at each pass and a script that sets the time back does, also once it has played to its end; a
    // looping one only once it has played out, as it has when its controller was set to loop after its end.
    if (mbStarted && time < mLastTime && PlaysForward(controller) &&
        (!controller.mFlags.Has(PlaybackController::kLooping) || !mixer->IsPlaying(mVoice)))
        Stop();
    mLastTime = time;
    if (!mbStarted) {
        // A sound whose time another clock sets, as in a chore's block, starts when it is first heard.
        if (controller.mFlags.Has(PlaybackController::kExternallyTimed) &&
            controller.GetContribution() <= 0.0f)
            return;
        mbStarted = true;
        SoundData* sound = mhSoundData.GetObject();
        mVoice = sound ? sound->Play({.mGroup = GroupOf(controller),
                                      .mVolume = controller.GetContribution(),
                                      .mPan = mPan,
                                      .mPitch = mPitch,
                                      .mbLooping = controller.mFlags.Has(PlaybackController::kLooping),
                                      .mbPaused = paused || !gInStep})
                       : 0;
        if (time > 0.0f) Seek(time);
        controller.mFlags.Clear(PlaybackController::kTimeSetExplicitly);
        return;
    }
    if (!mVoice) return;
    mixer->SetVolume(mVoice, controller.GetContribution());
    mixer->SetPan(mVoice, mPan);
    mixer->SetPitch(mVoice, mPitch);
    mixer->SetPaused(mVoice, paused);
    UpdateChannelGroup();
    if (TimeSetExplicitly(controller)) {
        Seek(time);
        controller.mFlags.Clear(PlaybackController::kTimeSetExplicitly);
    }
}

void Sound::Seek(float time) {
    platform::Mixer* mixer = SoundSystem::GetMixer();
    if (!mixer || !mVoice || mixer->Seek(mVoice, time)) return;
    // A time past the end of a sound that does not loop has nothing left to hear: it has played to its end.
    if (!mpController->mFlags.Has(PlaybackController::kLooping)) {
        mixer->Stop(mVoice);
        mVoice = 0;
    }
}

void Sound::Stop() {
    mbStarted = false;
    if (platform::Mixer* mixer = SoundSystem::GetMixer(); mixer && mVoice) mixer->Stop(mVoice);
    mVoice = 0;
}

void Sound::UpdateAll() {
    gInStep = true;
    SoundList().ForEach([](Sound& sound) { sound.Update(); });
    gInStep = false;
    // A time set on a timeline is for every sound under it: the mark goes once all of them have sought.
    SoundList().ForEach([](const Sound& sound) {
        if (!sound.mpController) return;
        for (PlaybackController* timeline = sound.mpController->GetParent(); timeline;
             timeline = timeline->GetParent())
            timeline->mFlags.Clear(PlaybackController::kTimeSetExplicitly);
    });
}

void Sound::ReleaseAll() {
    platform::Mixer* mixer = SoundSystem::GetMixer();
    SoundList().ForEach([mixer](Sound& sound) {
        if (mixer && sound.mVoice) mixer->Stop(sound.mVoice);
        sound.mVoice = 0;
    });
}

Sound* PlaySoundUnder(const Handle<SoundData>& sound, PlaybackController& controller) {
    if (!sound.GetObject()) return nullptr;
    auto playing = std::make_unique<Sound>();
    playing->SetSoundData(sound);
    Sound* added = controller.CreateAnonymous(std::move(playing));
    added->SetController(controller);
    return added;
}

Sound* PlayLineVoice(const LanguageResource& line, PlaybackController& controller) {
    const Handle<SoundData> voice = line.GetVoiceHandle();
    if (!voice.GetObject()) return nullptr;
    controller.mFlags.Set(PlaybackController::kVoice);
    return PlaySoundUnder(voice, controller);
}

Ptr<PlaybackController> PlaySound(const Handle<SoundData>& sound, const SoundStart& start) {
    SoundData* data = sound.GetObject();
    if (!data) return nullptr;
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->mFlags.Set(start.mFlags);
    controller->SetLength(data->GetLength());
    controller->SetName(sound.GetObjectName());
    controller->mContribution = start.mVolume;
    auto playing = std::make_unique<Sound>();
    playing->SetSoundData(sound);
    playing->SetController(*controller);
    if (start.mFade == 0.0f) {
        controller->Play();
    } else {
        controller->FadeIn(start.mFade);
    }
    if (start.mbNamed) {
        controller->AddObject(std::move(playing));
    } else {
        controller->CreateAnonymous(std::move(playing));
    }
    return controller;
}

}  // namespace kestrune
