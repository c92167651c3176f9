#include <gmock/gmock.h>

#include "anim/keyframed_value.h"
#include "anim/playback_controller.h"
#include "audio/sound.h"
#include "audio/sound_system.h"
#include "engine/engine_options.h"
#include "language/language_database.h"
#include "support/media_files.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

using testing::FloatNear;

// A second of a tone on the sound system's mixer, which is rendered here instead of on a device.
class SoundTest : public ResourceFixture {
protected:
    static constexpr int kRate = platform::Mixer::kDefaultSampleRate;

    SoundTest() : mSavedOptions(GameEngine::GetOptions()) {
        RegisterLanguageTypes();
        RegisterAudioTypes();
        GameEngine::EngineOptions& options = GameEngine::GetOptions();
        options.mMasterVolume = options.mVoiceVolume = options.mMusicVolume = options.mAmbientVolume =
            options.mSoundVolume = 1.0f;
        mGame.Write("tone.wav", EncodeSoundFile(MakeTone(440.0, 1.0, kRate), 1, kRate, SoundFileKind::eWav));
        EXPECT_TRUE(SoundSystem::Initialize(false));
        mhTone = Handle<SoundData>("tone.wav");
    }
    ~SoundTest() override {
        PlaybackController::CompleteAll();
        SoundSystem::Shutdown();
        GameEngine::GetOptions() = mSavedOptions;
    }

    static platform::Mixer& Mixer() { return *SoundSystem::GetMixer(); }

    // The level of the left side over the next tenth of a second, after the sound step.
    static float Level() {
        SoundSystem::Update();
        std::vector<float> samples(static_cast<std::size_t>(kRate / 10 * platform::Mixer::kChannels));
        Mixer().Render(samples);
        return RootMeanSquare(samples, platform::Mixer::kChannels, 0);
    }

    static constexpr float kToneLevel = 0.5f / 1.41421356f;
    const GameEngine::EngineOptions mSavedOptions;
    Handle<SoundData> mhTone;
};

// What is heard is the controller's contribution, its parents' too, times its group's option and the
// master's; the flags choose the group.
TEST_F(SoundTest, TheLevelIsTheContributionTimesTheGroupAndTheMaster) {
    GameEngine::EngineOptions& options = GameEngine::GetOptions();
    options.mMasterVolume = 0.8f;
    options.mVoiceVolume = 0.5f;
    options.mMusicVolume = 0.25f;
    options.mAmbientVolume = 0.75f;
    options.mSoundVolume = 1.0f;
    struct Case {
        std::uint32_t mFlags;
        float mContribution;
        float mParentContribution;  // 0: no parent.
        float mGain;
    };
    const Case cases[] = {
        {PlaybackController::kVoice | PlaybackController::kMusic, 1.0f, 0.0f, 0.5f * 0.8f},
        {PlaybackController::kMusic | PlaybackController::kAmbient, 0.5f, 0.0f, 0.5f * 0.25f * 0.8f},
        {PlaybackController::kAmbient, 1.0f, 0.0f, 0.75f * 0.8f},
        {0, 0.5f, 0.5f, 0.25f * 0.8f},
        {PlaybackController::kZeroContribution, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Ptr<PlaybackController> parent = c.mParentContribution > 0.0f ? new PlaybackController : nullptr;
        Ptr<PlaybackController> controller = new PlaybackController;
        if (parent) {
            parent->mContribution = c.mParentContribution;
            controller->SetParent(parent);
            parent->Play();
        }
        controller->SetLength(1.0f);
        controller->mFlags.Set(c.mFlags);
        controller->mContribution = c.mContribution;
        ASSERT_TRUE(PlaySoundUnder(mhTone, *controller));
        controller->Play();
        EXPECT_THAT(Level(), FloatNear(kToneLevel * c.mGain, 0.01f)) << c.mFlags;

        // The controller's sound goes with it.
        controller = nullptr;
        parent = nullptr;
        PlaybackController::CompleteAll();
        EXPECT_EQ(Mixer().GetVoiceCount(), 0);
    }
}

// The sound starts when its controller plays, pauses with it, seeks when its time is set, loops with it and
// stops with it.
TEST_F(SoundTest, TheSoundFollowsItsController) {
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    Sound* sound = PlaySoundUnder(mhTone, *controller);
    ASSERT_TRUE(sound);
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_EQ(sound->GetVoice(), 0);

    controller->Play();
    EXPECT_THAT(Level(), FloatNear(kToneLevel, 0.01f));
    controller->Pause();
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_TRUE(Mixer().IsPlaying(sound->GetVoice()));
    controller->Play();
    EXPECT_GT(Level(), 0.0f);
    // A controller that comes to name a group takes its playing sound into it.
    controller->mFlags.Set(PlaybackController::kMusic);
    Mixer().SetGroupMuted(platform::SoundGroup::eMusic, true);
    EXPECT_EQ(Level(), 0.0f);
    Mixer().SetGroupMuted(platform::SoundGroup::eMusic, false);
    controller->mFlags.Clear(PlaybackController::kMusic);

    controller->SetTime(0.6f);
    controller->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    SoundSystem::Update();
    EXPECT_NEAR(Mixer().GetPosition(sound->GetVoice()), 0.6, 0.001);
    EXPECT_FALSE(controller->mFlags.Has(PlaybackController::kTimeSetExplicitly));

    // Past its end a looping sound sounds on.
    controller->mFlags.Set(PlaybackController::kLooping);
    for (int i = 0; i < 6; ++i) (void)Level();
    EXPECT_GT(Level(), 0.0f);

    controller->Stop();
    EXPECT_EQ(sound->GetVoice(), 0);
    EXPECT_EQ(Mixer().GetVoiceCount(), 0);
    // A controller that plays again starts its sound from its time.
    controller->SetTime(0.25f);
    controller->Play();
    EXPECT_NEAR(Mixer().GetPosition(sound->GetVoice()), 0.25, 0.001);
}

// A sound longer than ten seconds streams from its file rather than being decoded whole, and plays, seeks and
// stops under its controller as a short one does.
TEST_F(SoundTest, ALongSoundStreamsUnderItsController) {
    mGame.Write("long.wav", EncodeSoundFile(MakeTone(440.0, 12.0, kRate), 1, kRate, SoundFileKind::eWav));
    const Handle<SoundData> hLong("long.wav");
    ASSERT_TRUE(hLong.GetObject());
    EXPECT_FLOAT_EQ(hLong.GetObject()->GetLength(), 12.0f);
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(12.0f);
    Sound* sound = PlaySoundUnder(hLong, *controller);
    ASSERT_TRUE(sound);
    controller->Play();
    SoundSystem::Update();
    ASSERT_NE(sound->GetVoice(), 0);
    const auto level = [] {
        Mixer().Pump();
        return Level();
    };
    EXPECT_THAT(level(), FloatNear(kToneLevel, 0.01f));

    controller->SetTime(11.0f);
    controller->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    SoundSystem::Update();
    EXPECT_NEAR(Mixer().GetPosition(sound->GetVoice()), 11.0, 0.001);
    EXPECT_THAT(level(), FloatNear(kToneLevel, 0.01f));
    controller->Stop();
    EXPECT_EQ(Mixer().GetVoiceCount(), 0);
}

// The sound is heard where its controller's time lies inside it: again once a controller that paused at its
// end is set back, and not at all from a time past its end.
TEST_F(SoundTest, TheSoundIsHeardWhereItsControllersTimeLiesInsideIt) {
    const Ptr<PlaybackController> paused = PlaySound(mhTone, {.mFlags = PlaybackController::kEndPause});
    for (int frame = 0; frame < 12; ++frame) {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        (void)Level();
    }
    ASSERT_TRUE(paused->IsRootPaused());
    EXPECT_EQ(Level(), 0.0f);
    // As a script sets the time.
    paused->SetTime(0.25f);
    paused->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    paused->Play();
    EXPECT_THAT(Level(), FloatNear(kToneLevel, 0.01f));
    paused->Stop();

    const Ptr<PlaybackController> longer = new PlaybackController;
    longer->SetLength(2.0f);
    Sound* sound = PlaySoundUnder(mhTone, *longer);
    ASSERT_TRUE(sound);
    longer->SetTime(1.5f);
    longer->Play();
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_EQ(sound->GetVoice(), 0);
    longer->SetTime(0.5f);
    EXPECT_THAT(Level(), FloatNear(kToneLevel, 0.01f));
    longer->SetTime(1.25f);
    longer->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    EXPECT_EQ(Level(), 0.0f);
}

// A controller that goes on after its sound has played out, as one longer than the sound or one whose sound
// plays faster, hears the sound again in each pass once it is set to loop.
TEST_F(SoundTest, ASoundThatHasPlayedOutIsHeardAgainInEachPassOfALoop) {
    for (const bool faster : {false, true}) {
        SCOPED_TRACE(faster);
        const Ptr<PlaybackController> controller = PlaySound(mhTone, {.mbNamed = true});
        if (faster) {
            controller->GetObject<Sound>()->SetPitch(2.0f);
        } else {
            controller->SetLength(1.5f);
        }
        for (int frame = 0; frame < (faster ? 7 : 12); ++frame) {
            PlaybackController::UpdateAll(0.1f, 0.1f);
            (void)Level();
        }
        ASSERT_EQ(Level(), 0.0f);
        controller->mFlags.Set(PlaybackController::kLooping);
        std::vector<bool> heard;
        for (int frame = 0; frame < 20; ++frame) {
            PlaybackController::UpdateAll(0.1f, 0.1f);
            heard.push_back(Level() > 0.1f);
        }
        EXPECT_GE(std::ranges::count(heard, true), 15) << testing::PrintToString(heard);
        controller->Complete();
    }
}

// A time set on a timeline above the sounds, as a script sets a chore's, is heard by every sound under it,
// also forwards, and its mark goes once they have sought.
TEST_F(SoundTest, SoundsUnderATimelineSeekToTheTimeSetOnIt) {
    const Ptr<PlaybackController> timeline = new PlaybackController;
    timeline->SetLength(1.0f);
    std::vector<Sound*> sounds;
    for (int i = 0; i < 2; ++i) {
        const Ptr<PlaybackController> resource = new PlaybackController;
        resource->SetLength(1.0f);
        resource->mFlags.Set(PlaybackController::kFollowsParentTime);
        resource->SetParent(timeline);
        sounds.push_back(PlaySoundUnder(mhTone, *resource));
        ASSERT_TRUE(sounds.back());
    }
    timeline->Play();
    (void)Level();
    timeline->SetTime(0.6f);
    timeline->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    SoundSystem::Update();
    for (const Sound* sound : sounds) EXPECT_NEAR(Mixer().GetPosition(sound->GetVoice()), 0.6, 0.001);
    EXPECT_FALSE(timeline->mFlags.Has(PlaybackController::kTimeSetExplicitly));
}

// The pan is read from its curve at every step, at the time of the timeline above the controller, and a
// changed curve is heard from the next step.
TEST_F(SoundTest, ThePanFollowsItsCurveAtTheTimeOfTheTimelineAbove) {
    KeyframedValue<float> pan;
    pan.SetValue(0.0f, -1.0f);
    pan.SetValue(1.0f, 1.0f);
    const Ptr<PlaybackController> timeline = new PlaybackController;
    timeline->SetLength(1.0f);
    const Ptr<PlaybackController> resource = new PlaybackController;
    resource->SetLength(1.0f);
    resource->SetParent(timeline);
    Sound* sound = PlaySoundUnder(mhTone, *resource);
    ASSERT_TRUE(sound);
    sound->DrivePanAndPitch(&pan, nullptr);
    timeline->SetTime(1.0f);
    timeline->Play();
    const auto sides = [] {
        SoundSystem::Update();
        std::vector<float> samples(static_cast<std::size_t>(kRate / 10 * platform::Mixer::kChannels));
        Mixer().Render(samples);
        const auto heard = [&](int side) {
            return RootMeanSquare(samples, platform::Mixer::kChannels, side) > 0.1f;
        };
        return std::pair(heard(0), heard(1));
    };
    EXPECT_EQ(sides(), std::pair(false, true));
    pan.mSamples[1].mValue = -1.0f;
    EXPECT_EQ(sides(), std::pair(true, false));
}

// A sound under a timeline that plays backwards plays on as its time falls, also under a controller that
// takes its time from that timeline, as a chore's resource does; and one whose time another clock sets starts
// only once it is heard.
TEST_F(SoundTest, ASoundStartsOnceHeardAndPlaysOnBackwards) {
    for (const bool followsAbove : {false, true}) {
        SCOPED_TRACE(followsAbove);
        const Ptr<PlaybackController> backwards = new PlaybackController;
        backwards->SetLength(1.0f);
        backwards->mTimeScale = -1.0f;
        backwards->SetTime(0.9f);
        Ptr<PlaybackController> own = backwards;
        if (followsAbove) {
            own = new PlaybackController;
            own->SetLength(1.0f);
            own->mFlags.Set(PlaybackController::kFollowsParentTime);
            own->SetParent(backwards);
        }
        Sound* sound = PlaySoundUnder(mhTone, *own);
        ASSERT_TRUE(sound);
        backwards->Play();
        (void)Level();
        const int voice = sound->GetVoice();
        ASSERT_NE(voice, 0);
        for (int frame = 0; frame < 4; ++frame) {
            PlaybackController::UpdateAll(0.1f, 0.1f);
            (void)Level();
        }
        EXPECT_LT(own->GetTime(), 0.6f);
        EXPECT_EQ(sound->GetVoice(), voice);
        backwards->Stop();
    }

    const Ptr<PlaybackController> timed = new PlaybackController;
    timed->SetLength(1.0f);
    timed->mFlags.Set(PlaybackController::kExternallyTimed);
    timed->mContribution = 0.0f;
    Sound* sound = PlaySoundUnder(mhTone, *timed);
    ASSERT_TRUE(sound);
    timed->Play();
    (void)Level();
    EXPECT_EQ(sound->GetVoice(), 0);
    timed->mContribution = 1.0f;
    EXPECT_THAT(Level(), FloatNear(kToneLevel, 0.01f));
}

// A voice that starts between two sound steps waits for the next, so that what is set on its controller
// meanwhile is heard from its first sample.
TEST_F(SoundTest, AVoiceStartedBetweenTheStepsWaitsForTheNext) {
    const Ptr<PlaybackController> controller = PlaySound(mhTone, {});
    ASSERT_TRUE(controller);
    controller->mContribution = 0.5f;
    std::vector<float> samples(static_cast<std::size_t>(kRate / 10 * platform::Mixer::kChannels));
    Mixer().Render(samples);
    EXPECT_EQ(RootMeanSquare(samples, platform::Mixer::kChannels, 0), 0.0f);
    EXPECT_THAT(Level(), FloatNear(kToneLevel * 0.5f, 0.01f));
}

// Sounds made here hang on their controller under names of their own; a line plays its voice as a voice.
TEST_F(SoundTest, ControllersOwnTheirSounds) {
    EXPECT_NE(PlaybackController::MakeAnonymousName(), PlaybackController::MakeAnonymousName());

    const Ptr<PlaybackController> named = PlaySound(mhTone, {.mVolume = 0.5f, .mbNamed = true});
    ASSERT_TRUE(named);
    EXPECT_FLOAT_EQ(named->mLength, 1.0f);
    EXPECT_EQ(named->mName, "tone.wav");
    EXPECT_TRUE(named->GetObject<Sound>());
    EXPECT_THAT(Level(), FloatNear(kToneLevel * 0.5f, 0.01f));

    const Ptr<PlaybackController> faded = PlaySound(mhTone, {.mFade = 1.0f});
    EXPECT_FALSE(faded->GetObject<Sound>());
    EXPECT_TRUE(faded->mFlags.Has(PlaybackController::kFadingIn));
    EXPECT_FALSE(PlaySound(Handle<SoundData>("missing.wav"), {}));

    LanguageResource line;
    const Ptr<PlaybackController> spoken = new PlaybackController;
    EXPECT_FALSE(PlayLineVoice(line, *spoken));
    line.SetVoiceData(mhTone);
    EXPECT_TRUE(PlayLineVoice(line, *spoken));
    EXPECT_TRUE(spoken->mFlags.Has(PlaybackController::kVoice));
}

// A sound that nothing else holds plays to its end, and then goes with its controller.
TEST_F(SoundTest, ASoundHoldsItsControllerUntilItCompletes) {
    const auto IsListed = [](const PlaybackController* controller) {
        return std::ranges::any_of(PlaybackController::GetAll(),
                                   [&](const PlaybackController& listed) { return &listed == controller; });
    };
    PlaybackController* controller = PlaySound(mhTone, {}).Get();
    ASSERT_TRUE(controller);
    for (int frame = 0; frame < 3; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    ASSERT_TRUE(IsListed(controller));
    EXPECT_GT(Level(), 0.0f);
    // The end is reached in the sixth frame and processed in the seventh.
    for (int frame = 0; frame < 4; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    EXPECT_FALSE(IsListed(controller));
    EXPECT_EQ(Level(), 0.0f);

    // A looping one ends when it is completed, even with its callbacks suppressed.
    controller = PlaySound(mhTone, {.mFlags = PlaybackController::kLooping}).Get();
    for (int frame = 0; frame < 8; ++frame) PlaybackController::UpdateAll(0.25f, 0.25f);
    ASSERT_TRUE(IsListed(controller));
    controller->mFlags.Set(PlaybackController::kCallbacksSuppressed);
    controller->Complete();
    Sound::UpdateAll();
    PlaybackController::DeleteUnreferenced();
    EXPECT_FALSE(IsListed(controller));
}

}  // namespace
}  // namespace kestrune
