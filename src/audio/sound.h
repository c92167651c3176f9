// A sound that plays under a playback controller, which owns it. The controller is its clock and its volume
// knob: the sound starts when the controller plays, pauses with it, seeks when a script sets its time, starts
// again when its time goes back (as a looping chore's does at each pass), is silent at a time past its end,
// and stops when the controller stops or goes. What is heard is the controller's contribution times the
// volume option of the sound's group and the master's; the group follows the controller's flags (voice, else
// music, else ambient, else sfx), and the controller's looping flag makes the sound loop.
//
//     Ptr<PlaybackController> controller = PlaySound(Handle<SoundData>("click.wav"), {.mVolume = 0.5f});
//
// The sound holds its controller until the controller completes, so that a sound that nothing else holds
// plays to its end; then it lets go, and the controller, once nothing holds it, goes with its sound. For the
// main thread only; the mixer is told once a frame, and when the controller starts or stops. A voice that
// starts between two frames' steps waits, paused, for the next, since the device pulls the mix all the
// while: what a script sets on the controller of a sound that it has just played is heard from its first
// sample.

#pragma once

#include <memory>

#include "anim/animated_value.h"
#include "audio/sound_data.h"
#include "core/linked_list.h"
#include "core/ptr.h"
#include "meta/callback.h"
#include "meta/declare.h"
#include "resource/handle.h"

namespace kestrune {

class LanguageResource;
class PlaybackController;

class Sound : public ListNode<Sound> {
public:
    Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();

    // Follows that controller from now on. It must outlive the sound, as it does when it owns it.
    void SetController(PlaybackController& controller);
    [[nodiscard]] PlaybackController* GetController() const { return mpController; }
    // Keeps one lock on the sound data.
    void SetSoundData(const Handle<SoundData>& sound);
    [[nodiscard]] const Handle<SoundData>& GetSoundData() const { return mhSoundData; }

    // A factor on the rate at which it plays.
    void SetPitch(float pitch) { mPitch = pitch; }
    [[nodiscard]] float GetPitch() const { return mPitch; }
    // -1 left to 1 right.
    void SetPan(float pan) { mPan = pan; }
    [[nodiscard]] float GetPan() const { return mPan; }
    // Float values that give the pan and the pitch from now on, as a chore's resource does, at the time of
    // the controller's parent (the timeline that places the sound) or else its own; either may be null.
    void DrivePanAndPitch(AnimationValueInterfaceBase* pan, AnimationValueInterfaceBase* pitch);

    // Follows the controller's state; starts the voice when the controller has begun to play.
    void Update();
    // The group and the looping of the voice, from the controller's flags.
    void UpdateChannelGroup();
    // The mixer's voice; 0 while nothing plays.
    [[nodiscard]] int GetVoice() const { return mVoice; }

    [[nodiscard]] static platform::SoundGroup GroupOf(const PlaybackController& controller);
    // Once a frame, by the sound system.
    static void UpdateAll();
    // Stops every voice; a sound starts again only when its controller plays anew.
    static void ReleaseAll();

private:
    void Stop();
    // The voice to the time, or to its end.
    void Seek(float time);
    void ForgetController();
    void OnPlayingState(PlaybackController& controller);
    void OnComplete(PlaybackController& controller);

    HandleLock<SoundData> mhSoundData;
    PlaybackController* mpController = nullptr;
    // Empty once the controller has completed.
    Ptr<PlaybackController> mpHold;
    float mPitch = 1.0f;
    float mPan = 0.0f;
    AnimatedValueRef mpPanCurve;
    AnimatedValueRef mpPitchCurve;
    int mVoice = 0;
    // Set from the start of a play until the controller stops, so that a sound that has played to its end
    // is not started again while its controller still runs.
    bool mbStarted = false;
    // The controller's time at the last update, by which a jump back is told.
    float mLastTime = 0.0f;
};

KESTRUNE_REFLECT(class, Sound);

// Plays the sound under a new controller of the sound's length and name, with the volume as its
// contribution, started at once or faded in over `mFade` seconds. The controller owns the sound: under the
// empty name when `mbNamed`, so that it can be found again, else under a name of its own. Null when the
// sound does not load.
struct SoundStart {
    float mVolume = 1.0f;
    float mFade = 0.0f;
    // The controller's flags, set before anything else.
    std::uint32_t mFlags = 0;
    bool mbNamed = false;
};
Ptr<PlaybackController> PlaySound(const Handle<SoundData>& sound, const SoundStart& start);

// Plays the sound under a controller that has its own clock, which owns it; null when the sound does not
// load.
Sound* PlaySoundUnder(const Handle<SoundData>& sound, PlaybackController& controller);
// The line's voice under the controller, which becomes a voice controller; null when it has none that loads.
Sound* PlayLineVoice(const LanguageResource& line, PlaybackController& controller);

}  // namespace kestrune
