#include <numbers>

#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "audio/sound.h"
#include "audio/sound_system.h"
#include "audio/voice_data.h"
#include "language/language_database.h"
#include "support/media_files.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// A second of a tone, "tone.wav", which every kind of sound by that name falls back to.
class SoundFunctions : public ScriptFixture {
protected:
    SoundFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterAnimationTypes();
        RegisterLanguageTypes();
        RegisterAudioTypes();
        const int rate = platform::Mixer::kDefaultSampleRate;
        mGame.Write("tone.wav", EncodeSoundFile(MakeTone(440.0, 1.0, rate), 1, rate, SoundFileKind::eWav));
        EXPECT_TRUE(SoundSystem::Initialize(false));
        VoiceData voice;
        voice.mLength = 0.5f;
        WriteResource("line.vox", voice);
    }
    ~SoundFunctions() override {
        PlaybackController::CompleteAll();
        SoundSystem::Shutdown();
    }

    static PlaybackController* Newest() { return PlaybackController::GetAll().GetTail(); }

    static PlaybackController* Named(std::string_view name) {
        PlaybackController* found = nullptr;
        PlaybackController::GetAll().ForEach([&](PlaybackController& controller) {
            if (controller.mName == name) found = &controller;
        });
        return found;
    }

    static Sound* SoundOf(const PlaybackController& controller) {
        Sound* found = nullptr;
        controller.ForEachObject<Sound>([&](Sound& sound) { found = &sound; });
        return found;
    }

    // The left side's level over the next tenth of a second of the mix, as the device pulls it.
    static float Heard() {
        platform::Mixer& mixer = *SoundSystem::GetMixer();
        std::vector<float> samples(
            static_cast<std::size_t>(mixer.GetSampleRate() / 10 * platform::Mixer::kChannels));
        mixer.Render(samples);
        return RootMeanSquare(samples, platform::Mixer::kChannels, 0);
    }

    static void RunFrames(int count, float seconds = 0.1f) {
        for (int i = 0; i < count; ++i) {
            PlaybackController::UpdateAll(seconds, seconds);
            SoundSystem::Update();
            ScriptManager::Update(seconds);
        }
    }
};

TEST_F(SoundFunctions, EachPlayMakesAControllerOfTheSound) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"s = SoundPlay('tone.ogg') return ControllerGetLength(s)", {"1"}},
        {"return ControllerFind('tone.dsp') == s, ControllerIsPlaying(s)", {"true", "true"}},
        {"return ControllerGetContribution(SoundPlay('tone', 0.25))", {"0.25"}},
        {"return ControllerGetContribution(AudioPlay('tone', 0.5, 2))", {"0"}},
        {"a = AudioPlay('tone') return ControllerFind('tone.aud') == a", {"true"}},
        {"v = VoicePlay('tone', 1, 'yes') return ControllerFind('tone.vox') == v", {"true"}},
        // A voice never fades in.
        {"return ControllerGetContribution(VoicePlay('tone', 1, 2))", {"1"}},
        {"return SoundPlay('missing'), AudioPlay('missing'), VoicePlay('missing')", {"nil", "nil", "nil"}},
        {"return SoundPlayNoReturn('tone')", {}},
        {"return GetVoiceLength('missing'), GetVoiceLength('line.wav')", {"0", "0.5"}},
    };
    for (const auto& [command, results] : cases) EXPECT_THAT(Run(command), results) << command;
    EXPECT_EQ(SoundSystem::GetMixer()->GetVoiceCount(), 7);

    // Only the voice function sets a group of its own, and only when asked.
    Run("VoicePlay('tone', 1, true)");
    EXPECT_TRUE(Newest()->mFlags.Has(PlaybackController::kVoice));
    for (const char* command : {"VoicePlay('tone', 1, false)", "VoicePlay('tone')", "AudioPlay('tone')"}) {
        Run(command);
        EXPECT_FALSE(Newest()->mFlags.Has(PlaybackController::kVoice)) << command;
        EXPECT_FALSE(Newest()->mFlags.Has(PlaybackController::kFadingIn)) << command;
    }
}

// A voice's file is also the sound that plays it, under one name: asking for the one never keeps the other.
TEST_F(SoundFunctions, TheLengthOfAVoiceAndItsPlayDoNotShutEachOtherOut) {
    const VoicePackets packets = EncodeVoicePackets(MakeTone(440.0, 0.5, 8000), 0, 1);
    VoiceData voice;
    voice.mLength = 0.5f;
    voice.mSampleRate = 8000;
    voice.mPacketSamples = packets.mPacketSamples;
    voice.SetPackets({packets.mPackets.begin(), packets.mPackets.end()});
    WriteResource("speech.vox", voice);

    const std::pair<const char*, std::vector<String>> cases[] = {
        {"return GetVoiceLength('speech'), VoicePlay('speech') ~= nil", {"0.5", "true"}},
        {"return VoicePlay('speech') ~= nil, GetVoiceLength('Speech.vox')", {"true", "0.5"}},
        {"return GetVoiceLength('tone'), VoicePlay('tone') ~= nil", {"0", "true"}},
    };
    for (const auto& [command, results] : cases) {
        EXPECT_THAT(Run(command), results) << command;
        PlaybackController::CompleteAll();
        mCache.FlushAll();
        EXPECT_FALSE(mCache.ResourceExists("speech.vox") || mCache.ResourceExists("tone.vox")) << command;
    }
}

// Only a sound that SoundPlay started can be found again for its pitch.
TEST_F(SoundFunctions, SetPitchReachesOnlyTheSoundsOfSoundPlay) {
    Run("s = SoundPlay('tone') a = AudioPlay('tone') SoundSetPitch(s, 2) SoundSetPitch(a, 3) "
        "SoundSetPitch(5, 1)");
    const PlaybackController* audio = Newest();
    const PlaybackController* sound =
        PlaybackController::GetAll().GetPrev(const_cast<PlaybackController*>(audio));
    EXPECT_FLOAT_EQ(SoundOf(*sound)->GetPitch(), 2.0f);
    EXPECT_FLOAT_EQ(SoundOf(*audio)->GetPitch(), 1.0f);
    // The mixer hears of it in the next sound step: a tenth of a second then plays a fifth of the sound.
    SoundSystem::Update();
    platform::Mixer& mixer = *SoundSystem::GetMixer();
    std::vector<float> samples(
        static_cast<std::size_t>(mixer.GetSampleRate() / 10 * platform::Mixer::kChannels));
    mixer.Render(samples);
    EXPECT_NEAR(mixer.GetPosition(SoundOf(*sound)->GetVoice()), 0.2, 0.001);
    EXPECT_NEAR(mixer.GetPosition(SoundOf(*audio)->GetVoice()), 0.1, 0.001);
}

// The device pulls the mix all through a frame, so a sound that a script plays starts in the frame's sound
// step: what the script sets on it in the meantime is heard from its first sample.
TEST_F(SoundFunctions, WhatAScriptSetsOnASoundThatItPlaysIsHeardFromItsFirstSample) {
    Run("c = SoundPlay('tone')");
    SoundSystem::Update();
    const float full = Heard();
    ASSERT_GT(full, 0.1f);
    Run("ControllerStop(c)");
    const std::pair<const char*, float> cases[] = {
        {"", 1.0f},
        {"ControllerSetVolume(c, 0.5)", 0.5f},
        {"ControllerPause(c)", 0.0f},
        {"ControllerFadeIn(c, 10)", 0.0f},
        // Half of the tenth is left.
        {"ControllerSetTime(c, 0.95)", std::numbers::sqrt2_v<float> / 2.0f},
    };
    for (const auto& [command, level] : cases) {
        Run(fmt::format("c = SoundPlay('tone') {}", command));
        EXPECT_EQ(Heard(), 0.0f) << command;
        SoundSystem::Update();
        EXPECT_NEAR(Heard(), full * level, 0.01f) << command;
        Run("ControllerStop(c)");
    }
}

TEST_F(SoundFunctions, AndWaitReturnsOnceTheSoundHasPlayed) {
    Run("ThreadStart(function() SoundPlayAndWait('tone') played = true end)"
        "ThreadStart(function() VoicePlayAndWait('tone', 1, true) spoken = true end)"
        "ThreadStart(function() AudioPlayAndWait('missing') quick = true end)");
    RunFrames(1);
    EXPECT_THAT(Run("return played, spoken, quick"), ElementsAre("nil", "nil", "true"));
    RunFrames(8);
    EXPECT_THAT(Run("return played"), ElementsAre("nil"));
    RunFrames(5);
    EXPECT_THAT(Run("return played, spoken"), ElementsAre("true", "true"));
    // Their controllers have let go of the sounds' voices.
    EXPECT_EQ(SoundSystem::GetMixer()->GetVoiceCount(), 0);
    // A sound that does not load answers nothing; one faded out at once has ended for who waits.
    EXPECT_THAT(Run("return SoundPlayAndWait('missing')"), ElementsAre());
    Run("ThreadStart(function() AudioPlayAndWait('tone') faded = true end)");
    Run("ControllerFadeOut(ControllerFind('tone.aud'), 0)");
    RunFrames(1);
    EXPECT_THAT(Run("return faded"), ElementsAre("true"));
}

// Who waits for a sound waits for its controller to complete: one that its end pause holds keeps them waiting
// past the end of the sound.
TEST_F(SoundFunctions, AndWaitWaitsPastTheEndWhileTheEndPauseHoldsTheSound) {
    Run("ThreadStart(function() SoundPlayAndWait('tone') played = true end)");
    RunFrames(1);
    const Ptr<PlaybackController> controller(Named("tone.dsp"));
    ASSERT_TRUE(controller);
    controller->mFlags.Set(PlaybackController::kEndPause);
    RunFrames(14);
    EXPECT_FLOAT_EQ(controller->GetTime(), 1.0f);
    EXPECT_THAT(Run("return played"), ElementsAre("nil"));
    controller->Complete();
    RunFrames(1);
    EXPECT_THAT(Run("return played"), ElementsAre("true"));
}

}  // namespace
}  // namespace kestrune
