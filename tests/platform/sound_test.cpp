#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string_view>
#include <thread>
#include <tuple>

#include <SDL.h>
#include <pthread.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/mixer.h"
#include "platform/speex_voice.h"
#include "support/media_files.h"
#include "support/refused_calls.h"

#ifdef KESTRUNE_SANITIZE
// The Vorbis encoder, as the sound file library drives it for a file of more than two channels, loses a block
// of its setup; it makes the test's files and is no part of the engine. The program's windows on a virtual
// display need the limit of support/display_limits.h too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_encode_setup_init\nleak:libdbus-1.so\n";
}
#endif

namespace kestrune::platform {
namespace {

using testing::DoubleNear;
using testing::FloatNear;

constexpr int kRate = Mixer::kDefaultSampleRate;

std::unique_ptr<SoundDecoder> OpenBytes(std::vector<std::uint8_t> bytes) {
    return OpenSoundFile(std::make_unique<MemorySource>(std::move(bytes)));
}

std::shared_ptr<const DecodedSound> Tone(double frequency, double seconds, int rate = kRate,
                                         int channels = 1) {
    auto sound = std::make_shared<DecodedSound>();
    sound->mChannels = channels;
    sound->mSampleRate = rate;
    sound->mSamples = MakeTone(frequency, seconds, rate, channels);
    return sound;
}

std::vector<float> RenderSeconds(Mixer& mixer, double seconds, bool pump = false) {
    std::vector<float> out;
    std::vector<float> block(1024 * Mixer::kChannels);
    for (auto left = static_cast<std::int64_t>(seconds * kRate); left > 0; left -= 1024) {
        if (pump) mixer.Pump();
        mixer.Render(block);
        out.insert(out.end(), block.begin(), block.begin() + std::min<std::int64_t>(left, 1024) * 2);
    }
    return out;
}

TEST(SoundFiles, EveryKindDecodesToItsToneAndLength) {
    const std::vector<float> tone = MakeTone(440.0, 0.5, 44100, 2);
    for (const SoundFileKind kind : {SoundFileKind::eWav, SoundFileKind::eAiff, SoundFileKind::eOgg,
                                     SoundFileKind::eMp3, SoundFileKind::eFlac}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::unique_ptr<SoundDecoder> decoder = OpenBytes(EncodeSoundFile(tone, 2, 44100, kind));
        ASSERT_TRUE(decoder) << GetSoundError();
        EXPECT_EQ(decoder->GetFormat().mChannels, 2);
        EXPECT_EQ(decoder->GetFormat().mSampleRate, 44100);
        const std::shared_ptr<const DecodedSound> sound = DecodeWhole(*decoder);
        ASSERT_TRUE(sound);
        // The compressed kinds pad the start and the end a little.
        EXPECT_THAT(static_cast<double>(sound->GetFrames()) / 44100, DoubleNear(0.5, 0.06));
        EXPECT_THAT(CrossingFrequency(sound->mSamples, 2, 1, 44100), DoubleNear(440.0, 4.0));
        EXPECT_THAT(RootMeanSquare(sound->mSamples, 2, 0), FloatNear(0.5f / std::sqrt(2.0f), 0.03f));
        // Once it has ended, it plays again from a seek, as a loop does.
        ASSERT_TRUE(decoder->Seek(0));
        const std::shared_ptr<const DecodedSound> again = DecodeWhole(*decoder);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->GetFrames(), sound->GetFrames());
    }
}

TEST(SoundFiles, SeekingAndRawSamples) {
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
    const std::unique_ptr<SoundDecoder> wav = OpenBytes(EncodeSoundFile(ramp, 1, 8000, SoundFileKind::eWav));
    ASSERT_TRUE(wav);
    EXPECT_FALSE(wav->Seek(1001));
    ASSERT_TRUE(wav->Seek(500));
    float sample = 0.0f;
    ASSERT_EQ(wav->Read({&sample, 1}), 1);
    EXPECT_THAT(sample, FloatNear(0.5f, 1e-4f));

    // Two frames of two channels, 16 bits each, as an audio file's samples lie.
    std::vector<std::uint8_t> raw = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x00, 0x00};
    const std::unique_ptr<SoundDecoder> pcm =
        OpenRawSamples(std::make_unique<MemorySource>(raw), 2, 22050, 16);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->GetFormat().mFrames, 2);
    std::vector<float> frames(4);
    ASSERT_EQ(pcm->Read(frames), 2);
    EXPECT_THAT(frames, testing::ElementsAre(FloatNear(0.5f, 1e-4f), FloatNear(-0.5f, 1e-4f),
                                             FloatNear(1.0f, 1e-4f), 0.0f));
    EXPECT_FALSE(OpenRawSamples(std::make_unique<MemorySource>(raw), 2, 22050, 12));
    EXPECT_FALSE(OpenRawSamples(std::make_unique<MemorySource>(raw), 2, kMaxSampleRate + 1, 16));
}

// A seek lands on the frames that a decode from the start gives there, in every kind and at rates whose
// compressed frames differ in size, also after other seeks and reads. Those of MP3 came out damaged where a
// frame draws on the bits of those before it, and those of Vorbis up to a block from the frame asked for.
TEST(SoundFiles, ASeekGivesTheFramesThatADecodeFromTheStartHasThere) {
    for (const SoundFileKind kind : {SoundFileKind::eWav, SoundFileKind::eAiff, SoundFileKind::eOgg,
                                     SoundFileKind::eMp3, SoundFileKind::eFlac}) {
        for (const int rate : {8000, 22050, 44100})
            for (const int channels : {1, 2}) {
                std::vector<float> sound = MakeTone(440.0, 2.0, rate, channels);
                for (std::size_t i = 0; i < sound.size(); ++i)
                    sound[i] *= static_cast<float>(i % 3001) / 3001.0f;
                const std::vector<std::uint8_t> file = EncodeSoundFile(sound, channels, rate, kind);
                const std::shared_ptr<const DecodedSound> whole = DecodeWhole(*OpenBytes(file));
                const std::unique_ptr<SoundDecoder> decoder = OpenBytes(file);
                ASSERT_TRUE(whole && decoder);
                for (const std::int64_t frame : {std::int64_t{1}, std::int64_t{rate / 2},
                                                 whole->GetFrames() - 600, std::int64_t{rate / 5}}) {
                    SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " at " << rate << " of "
                                                    << channels << ": " << frame);
                    ASSERT_TRUE(decoder->Seek(frame));
                    std::vector<float> read(static_cast<std::size_t>(500 * channels));
                    ASSERT_EQ(decoder->Read(read), 500);
                    const auto there = whole->mSamples.begin() + frame * channels;
                    EXPECT_TRUE(std::equal(read.begin(), read.end(), there,
                                           [](float a, float b) { return std::abs(a - b) < 1e-4f; }));
                }
            }
    }
}

// A FLAC file whose stream header gives 0 frames, as a file written to a pipe has, and an Ogg file cut off do
// not know their length, which the codec library gives as the largest count: some 1.9e14 s, for which a sound
// played under a controller would never end. They give the length that they decode to, from their start.
TEST(SoundFiles, ALengthThatTheFileDoesNotKnowIsCounted) {
    const std::vector<std::uint8_t> flac =
        EncodeSoundFile(MakeTone(440.0, 1.5, 8000), 1, 8000, SoundFileKind::eFlac);
    // Behind "fLaC" and the header of the stream information, its last 36 bits of 13 bytes count the frames.
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(flac.data()), 4), "fLaC");
    const std::vector<std::uint8_t> unknown = [bytes = flac]() mutable {
        bytes[21] &= 0xF0;
        std::fill_n(bytes.begin() + 22, 4, 0);
        return bytes;
    }();
    const std::vector<std::uint8_t> ogg =
        EncodeSoundFile(MakeTone(440.0, 20.0, 8000), 1, 8000, SoundFileKind::eOgg);
    const std::vector<std::uint8_t> cut(ogg.begin(), ogg.begin() + std::ssize(ogg) / 2);

    for (const auto& [file, whole] : {std::pair{&unknown, &flac}, std::pair{&cut, &ogg}}) {
        const std::unique_ptr<SoundDecoder> decoder = OpenBytes(*file);
        ASSERT_TRUE(decoder) << GetSoundError();
        const std::int64_t frames = decoder->GetFormat().mFrames;
        const std::shared_ptr<const DecodedSound> sound = DecodeWhole(*decoder);
        const std::shared_ptr<const DecodedSound> expected = DecodeWhole(*OpenBytes(*whole));
        ASSERT_TRUE(sound && expected);
        EXPECT_EQ(frames, sound->GetFrames());
        EXPECT_GT(frames, 8000);
        ASSERT_LE(sound->mSamples.size(), expected->mSamples.size());
        EXPECT_TRUE(std::equal(sound->mSamples.begin(), sound->mSamples.end(), expected->mSamples.begin()));
        EXPECT_FALSE(decoder->Seek(frames + 1));
    }
}

TEST(SoundFiles, DamagedDataOpenNothing) {
    std::vector<std::uint8_t> wav = EncodeSoundFile(MakeTone(440.0, 0.1, 8000), 1, 8000, SoundFileKind::eWav);
    EXPECT_FALSE(OpenBytes({}));
    EXPECT_FALSE(OpenBytes(std::vector<std::uint8_t>(wav.begin(), wav.begin() + 12)));
    EXPECT_FALSE(OpenBytes(std::vector<std::uint8_t>(500, 0x5A)));
    EXPECT_STRNE(GetSoundError(), "");
    EXPECT_FALSE(OpenSoundFile(nullptr));

    // A Vorbis stream whose identification header gives a version of the codec that no stream has, its page's
    // sum made again: refused, and, as the leak checker sees, without a block of the codec's setup lost on
    // the way.
    std::vector<std::uint8_t> ogg = EncodeSoundFile(MakeTone(440.0, 0.5, 8000), 1, 8000, SoundFileKind::eOgg);
    const std::size_t packet = 27 + std::size_t{ogg[26]};
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(&ogg[packet]), 7), "\x01vorbis");
    const std::vector<std::uint8_t> whole = ogg;
    ogg[packet + 7] = 1;
    std::size_t page = packet;
    for (std::size_t segment = 0; segment < ogg[26]; ++segment) page += ogg[27 + segment];
    std::fill_n(ogg.begin() + 22, 4, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < page; ++i) {
        sum ^= std::uint32_t{ogg[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) sum = sum & 0x80000000u ? (sum << 1) ^ 0x04C11DB7u : sum << 1;
    }
    for (int i = 0; i < 4; ++i) ogg[22 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    EXPECT_FALSE(OpenBytes(ogg));
    EXPECT_THAT(GetSoundError(), testing::HasSubstr("Vorbis"));

    // The same, whole, cut behind its first page or inside its other headers, which the codec's library takes
    // for no Vorbis stream at all.
    for (const std::size_t end : {page, page + 40, page + 300}) {
        EXPECT_FALSE(OpenBytes({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end)})) << end;
        EXPECT_THAT(GetSoundError(), testing::HasSubstr("Vorbis")) << end;
    }
}

// A sound of more channels than any layout of speakers has, in WAV or in Vorbis, is refused, as one of too
// high a rate is: silence of 255 channels at 192 kHz compresses to some 70 KB for 10 s, which would decode
// whole to 2 GB.
TEST(SoundFiles, MoreChannelsThanAnyLayoutOpenNothing) {
    for (const SoundFileKind kind : {SoundFileKind::eWav, SoundFileKind::eOgg}) {
        for (const int channels : {8, 9, 255}) {
            const std::vector<float> tone = MakeTone(440.0, 0.01, 8000, channels);
            const bool opened = OpenBytes(EncodeSoundFile(tone, channels, 8000, kind)) != nullptr;
            EXPECT_EQ(opened, channels <= kMaxChannels) << channels << " " << int(kind);
            if (!opened) {
                EXPECT_THAT(GetSoundError(), testing::HasSubstr("more than a sound has"));
            }
        }
    }
}

// The level is the voice's volume, times its group's and the master's, on each side as the pan leaves it; a
// volume below 0 is silence, as it is when set later.
TEST(MixerLevels, VolumesGroupsMasterAndPan) {
    struct Case {
        float mVolume, mGroup, mMaster, mPan;
        bool mbGroupMuted;
        float mLeft, mRight;
    };
    const float full = 0.5f / std::sqrt(2.0f);
    for (const Case& c : {Case{1, 1, 1, 0, false, 1, 1}, Case{0.5f, 1, 1, 0, false, 0.5f, 0.5f},
                          Case{1, 0.5f, 0.5f, 0, false, 0.25f, 0.25f}, Case{1, 1, 1, 1, false, 0, 1},
                          Case{1, 1, 1, -0.5f, false, 1, 0.5f}, Case{0.8f, 1, 1, 0, true, 0, 0},
                          Case{-0.5f, 1, 1, 0, false, 0, 0}, Case{1, 1, 1, 2, false, 0, 1},
                          Case{1, -0.5f, 1, 0, false, 0, 0}, Case{1, 1, -0.5f, 0, false, 0, 0}}) {
        Mixer mixer;
        mixer.SetGroupVolume(SoundGroup::eMusic, c.mGroup);
        mixer.SetGroupVolume(SoundGroup::eSfx, 0.1f);
        mixer.SetGroupMuted(SoundGroup::eMusic, c.mbGroupMuted);
        mixer.SetMasterVolume(c.mMaster);
        ASSERT_NE(mixer.Play(Tone(440.0, 1.0),
                             {.mGroup = SoundGroup::eMusic, .mVolume = c.mVolume, .mPan = c.mPan}),
                  0);
        const std::vector<float> out = RenderSeconds(mixer, 0.5);
        EXPECT_THAT(RootMeanSquare(out, 2, 0), FloatNear(full * c.mLeft, 0.005f))
            << c.mVolume << " " << c.mPan;
        EXPECT_THAT(RootMeanSquare(out, 2, 1), FloatNear(full * c.mRight, 0.005f))
            << c.mVolume << " " << c.mPan;
    }
}

TEST(MixerLevels, VoicesAddUpAndAStereoSourceKeepsItsSides) {
    Mixer mixer;
    auto stereo = std::make_shared<DecodedSound>(*Tone(440.0, 1.0, kRate, 2));
    for (std::size_t i = 1; i < stereo->mSamples.size(); i += 2) stereo->mSamples[i] = 0.0f;
    mixer.Play(stereo, {});
    mixer.Play(Tone(440.0, 1.0), {.mVolume = 0.5f});
    const std::vector<float> out = RenderSeconds(mixer, 0.5);
    const float full = 0.5f / std::sqrt(2.0f);
    EXPECT_THAT(RootMeanSquare(out, 2, 0), FloatNear(full * 1.5f, 0.005f));
    EXPECT_THAT(RootMeanSquare(out, 2, 1), FloatNear(full * 0.5f, 0.005f));

    // A source of one channel gives both sides the same samples, and a mix louder than the device takes is
    // held at its limit.
    Mixer loud;
    for (int i = 0; i < 3; ++i) loud.Play(Tone(440.0, 1.0), {});
    const std::vector<float> clipped = RenderSeconds(loud, 0.1);
    for (std::size_t i = 0; i + 1 < clipped.size(); i += 2) ASSERT_EQ(clipped[i], clipped[i + 1]) << i;
    EXPECT_EQ(*std::ranges::max_element(clipped), 1.0f);
}

// A sound of more channels than two is heard on the side of each of its speakers, and a centre on both at
// -3 dB; the low-frequency channel is left out, as in the common downmix. Those past the first two were lost,
// a 5.1 sound's centre, which carries its speech, among them. The speakers are in the order of WAV and FLAC:
// front left and right, centre, low frequencies, back left and right, then side left and right.
TEST(MixerLevels, EveryChannelOfAMultichannelSoundIsHeard) {
    constexpr float k = 0.70710678f;
    struct Case {
        int mChannels;
        int mChannel;
        float mLeft, mRight;
    };
    for (const Case& c :
         {Case{3, 2, k, k}, Case{4, 2, k, 0}, Case{4, 3, 0, k}, Case{5, 2, k, k}, Case{5, 4, 0, k},
          Case{6, 0, 1, 0}, Case{6, 1, 0, 1}, Case{6, 2, k, k}, Case{6, 3, 0, 0}, Case{6, 4, k, 0},
          Case{6, 5, 0, k}, Case{7, 4, 0.5f, 0.5f}, Case{7, 6, 0, k}, Case{8, 6, k, 0}, Case{8, 7, 0, k}}) {
        SCOPED_TRACE(testing::Message() << "channel " << c.mChannel << " of " << c.mChannels);
        auto sound = std::make_shared<DecodedSound>(*Tone(440.0, 1.0, kRate, c.mChannels));
        for (std::size_t i = 0; i < sound->mSamples.size(); ++i) {
            if (static_cast<int>(i % c.mChannels) != c.mChannel) sound->mSamples[i] = 0.0f;
        }
        Mixer mixer;
        mixer.Play(sound, {});
        const std::vector<float> out = RenderSeconds(mixer, 0.5);
        const float full = 0.5f / std::sqrt(2.0f);
        EXPECT_THAT(RootMeanSquare(out, 2, 0), FloatNear(full * c.mLeft, 0.005f));
        EXPECT_THAT(RootMeanSquare(out, 2, 1), FloatNear(full * c.mRight, 0.005f));
    }
    // Vorbis and Opus order their speakers otherwise: a 5.1 file's second channel is its centre. An AIFF file
    // that names its speakers has its centre where it names it.
    const std::array<int, 6> named = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                      SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                                      SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE};
    for (const auto& [kind, stored, speakers] :
         {std::tuple{SoundFileKind::eOgg, 1, std::span<const int>()},
          std::tuple{SoundFileKind::eOpus, 1, std::span<const int>()},
          std::tuple{SoundFileKind::eAiff, 4, std::span<const int>(named)}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::vector<float> centre = MakeTone(440.0, 1.0, 48000, 6);
        for (std::size_t i = 0; i < centre.size(); ++i) {
            if (static_cast<int>(i % 6) != stored) centre[i] = 0.0f;
        }
        const std::unique_ptr<SoundDecoder> file =
            OpenBytes(EncodeSoundFile(centre, 6, 48000, kind, speakers));
        ASSERT_TRUE(file);
        Mixer mixer;
        mixer.Play(DecodeWhole(*file), {});
        const std::vector<float> out = RenderSeconds(mixer, 0.5);
        EXPECT_THAT(RootMeanSquare(out, 2, 0), FloatNear(0.5f / std::sqrt(2.0f) * k, 0.02f));
        EXPECT_THAT(RootMeanSquare(out, 2, 1), FloatNear(0.5f / std::sqrt(2.0f) * k, 0.02f));
    }
}

// A file whose speakers lie in an order of its own gives them in the order of WAV, where the fold finds them:
// an Opus file of more than two channels in the order of Vorbis, and a file that names the speaker of each
// channel, as AIFF files may, by those names. Each stored channel has a level of its own. An AIFF file that
// names none keeps the order it has, which its format does not fix, and one that names them in the order of
// WAV keeps it too.
TEST(SoundFiles, MultichannelFilesGiveTheirSpeakersInTheOrderOfWav) {
    constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
                  F = SF_CHANNEL_MAP_LFE, BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT,
                  BC = SF_CHANNEL_MAP_REAR_CENTER;
    struct Case {
        SoundFileKind mKind;
        std::vector<int> mSpeakers;
        std::vector<int> mStored;  // The stored channel of each speaker of WAV's order.
    };
    const Case cases[] = {
        {SoundFileKind::eOpus, {}, {0, 2, 1}},
        {SoundFileKind::eOpus, {}, {0, 1, 2, 3}},
        {SoundFileKind::eOpus, {}, {0, 2, 1, 3, 4}},
        {SoundFileKind::eOpus, {}, {0, 2, 1, 5, 3, 4}},
        {SoundFileKind::eOpus, {}, {0, 2, 1, 6, 5, 3, 4}},
        {SoundFileKind::eOpus, {}, {0, 2, 1, 7, 5, 6, 3, 4}},
        {SoundFileKind::eAiff, {L, C, R, BL, BR}, {0, 2, 1, 3, 4}},
        {SoundFileKind::eAiff, {L, R, BL, BR, C, F}, {0, 1, 4, 5, 2, 3}},
        {SoundFileKind::eAiff, {L, R, C, F, BL, BR, BC}, {0, 1, 2, 3, 6, 4, 5}},
        {SoundFileKind::eAiff, {}, {0, 1, 2, 3, 4, 5}},
        {SoundFileKind::eAiff, {L, R, C}, {0, 1, 2}},
    };
    for (const Case& test : cases) {
        const int channels = static_cast<int>(test.mStored.size());
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.mKind) << " of " << channels);
        std::vector<float> sound = MakeTone(80.0, 1.0, 48000, channels);
        for (std::size_t i = 0; i < sound.size(); ++i)
            sound[i] *= static_cast<float>(i % channels + 1) / 10.0f;
        const std::unique_ptr<SoundDecoder> decoder =
            OpenBytes(EncodeSoundFile(sound, channels, 48000, test.mKind, test.mSpeakers));
        ASSERT_TRUE(decoder) << GetSoundError();
        const std::shared_ptr<const DecodedSound> decoded = DecodeWhole(*decoder);
        ASSERT_TRUE(decoded);
        for (int speaker = 0; speaker < channels; ++speaker) {
            EXPECT_THAT(RootMeanSquare(decoded->mSamples, channels, speaker) * std::sqrt(2.0f),
                        FloatNear(0.05f * static_cast<float>(test.mStored[speaker] + 1), 0.012f))
                << speaker;
        }
    }
}

// A volume that is no number silences its voice and an infinite one is as loud as a voice gets, and neither
// touches a side of the mix that the voice does not reach; samples that are no number never reach the device.
TEST(MixerLevels, NoNumberStaysInItsVoice) {
    struct Case {
        float mVolume, mPan;
        bool mbGroupMuted;
    };
    for (const Case& c : {Case{std::nanf(""), 0, false}, Case{INFINITY, 1, false}, Case{INFINITY, 0, true},
                          Case{-INFINITY, 1, false}}) {
        Mixer mixer;
        mixer.SetGroupMuted(SoundGroup::eAmbient, c.mbGroupMuted);
        mixer.Play(Tone(440.0, 1.0), {});
        mixer.Play(Tone(440.0, 1.0), {.mGroup = SoundGroup::eAmbient, .mVolume = c.mVolume, .mPan = c.mPan});
        const std::vector<float> out = RenderSeconds(mixer, 0.5);
        EXPECT_THAT(RootMeanSquare(out, 2, 0), FloatNear(0.5f / std::sqrt(2.0f), 0.005f)) << c.mVolume;
    }

    Mixer damaged;
    auto odd = std::make_shared<DecodedSound>(*Tone(440.0, 1.0));
    odd->mSamples[100] = std::nanf("");
    damaged.Play(odd, {});
    for (const float sample : RenderSeconds(damaged, 0.5)) ASSERT_FALSE(std::isnan(sample));
}

// Pitch scales the rate: the tone rises and the sound ends sooner. A source at another rate plays true.
TEST(MixerTime, PitchAndRateSetFrequencyAndLength) {
    struct Case {
        float mPitch;
        int mRate;
        double mFrequency, mSeconds;
    };
    for (const Case& c :
         {Case{1.0f, kRate, 440, 0.5}, Case{2.0f, kRate, 880, 0.25}, Case{0.5f, kRate, 220, 1.0},
          Case{1.0f, 22050, 440, 0.5}, Case{1.5f, 11025, 660, 1.0 / 3}}) {
        Mixer mixer;
        const int voice = mixer.Play(Tone(440.0, 0.5, c.mRate), {.mPitch = c.mPitch});
        const std::vector<float> out = RenderSeconds(mixer, 1.5);
        EXPECT_THAT(CrossingFrequency(out, 2, 0, kRate), DoubleNear(c.mFrequency, c.mFrequency * 0.01))
            << c.mPitch;
        EXPECT_THAT(static_cast<double>(SoundingFrames(out, 2)) / kRate, DoubleNear(c.mSeconds, 0.002))
            << c.mPitch;
        EXPECT_FALSE(mixer.IsPlaying(voice));
        mixer.ReleaseFinished();
        EXPECT_EQ(mixer.GetVoiceCount(), 0);
    }
}

// A pitch that is no number holds the voice, and one beyond every use plays at the highest, whether the sound
// is whole or streams, loops or not.
TEST(MixerTime, APitchOutOfRangeKeepsTheVoiceInsideItsSound) {
    const std::vector<std::uint8_t> file =
        EncodeSoundFile(MakeTone(300.0, 0.5, kRate), 1, kRate, SoundFileKind::eWav);
    for (const float pitch : {std::nanf(""), INFINITY, 1e30f}) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << pitch << (stream ? " stream" : " whole"));
            Mixer mixer;
            const VoiceSettings settings{.mPitch = pitch, .mbLooping = true};
            const int voice =
                stream ? mixer.PlayStream(OpenBytes(file), settings) : mixer.Play(Tone(300.0, 0.5), settings);
            ASSERT_NE(voice, 0);
            RenderSeconds(mixer, 0.1, true);
            mixer.SetPitch(voice, pitch);
            RenderSeconds(mixer, 0.1, true);
            const double position = mixer.GetPosition(voice);
            EXPECT_GE(position, 0.0);
            EXPECT_LE(position, 0.5);
            if (std::isnan(pitch)) {
                EXPECT_EQ(position, 0.0);
            }
        }
    }
}

TEST(MixerTime, LoopingPausingSeekingAndMuting) {
    Mixer mixer;
    const int voice = mixer.Play(Tone(440.0, 0.25), {.mbLooping = true});
    EXPECT_THAT(mixer.GetLength(voice), DoubleNear(0.25, 1e-9));
    RenderSeconds(mixer, 0.3);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    EXPECT_THAT(mixer.GetPosition(voice), DoubleNear(0.05, 0.022));

    mixer.SetPaused(voice, true);
    const double paused = mixer.GetPosition(voice);
    EXPECT_EQ(SoundingFrames(RenderSeconds(mixer, 0.1), 2), 0);
    EXPECT_EQ(mixer.GetPosition(voice), paused);

    mixer.SetPaused(voice, false);
    mixer.SetMasterMuted(true);
    EXPECT_EQ(SoundingFrames(RenderSeconds(mixer, 0.1), 2), 0);
    EXPECT_GT(mixer.GetPosition(voice), paused);
    mixer.SetMasterMuted(false);

    EXPECT_FALSE(mixer.Seek(voice, 0.25));
    ASSERT_TRUE(mixer.Seek(voice, 0.2));
    mixer.SetLooping(voice, false);
    const std::vector<float> rest = RenderSeconds(mixer, 0.2);
    EXPECT_THAT(static_cast<double>(SoundingFrames(rest, 2)) / kRate, DoubleNear(0.05, 0.002));
    EXPECT_FALSE(mixer.IsPlaying(voice));
    // A sound that has played to its end plays again from a time sought in it.
    ASSERT_TRUE(mixer.Seek(voice, 0.1));
    EXPECT_TRUE(mixer.IsPlaying(voice));
    mixer.Stop(voice);
    EXPECT_FALSE(mixer.Seek(voice, 0.0));
    EXPECT_EQ(mixer.Play(nullptr, {}), 0);
    auto rateless = std::make_shared<DecodedSound>(*Tone(440.0, 0.1));
    rateless->mSampleRate = 0;
    EXPECT_EQ(mixer.Play(rateless, {}), 0);
}

// A seek to a time that is no number or lies past every frame a count can name is refused, of a whole sound
// and of a stream alike, and the voice plays on from where it was.
TEST(MixerTime, SeeksToTimesBeyondAnyFrameAreRefused) {
    const std::vector<std::uint8_t> file =
        EncodeSoundFile(MakeTone(300.0, 1.0, kRate), 1, kRate, SoundFileKind::eWav);
    for (const double seconds : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        Mixer mixer;
        const int whole = mixer.Play(Tone(440.0, 1.0), {.mbLooping = true});
        const int stream = mixer.PlayStream(OpenBytes(file), {.mbLooping = true});
        RenderSeconds(mixer, 0.1, true);
        EXPECT_FALSE(mixer.Seek(whole, seconds)) << seconds;
        EXPECT_FALSE(mixer.Seek(stream, seconds)) << seconds;
        EXPECT_GT(SoundingFrames(RenderSeconds(mixer, 0.1, true), 2), 0) << seconds;
        EXPECT_THAT(mixer.GetPosition(whole), DoubleNear(0.2, 0.03)) << seconds;
        EXPECT_THAT(mixer.GetPosition(stream), DoubleNear(0.2, 0.03)) << seconds;
    }
}

// A stream plays exactly what the whole sound plays, also across a loop and after a seek.
TEST(MixerStreams, StreamMatchesTheDecodedSound) {
    const std::vector<std::uint8_t> file =
        EncodeSoundFile(MakeTone(300.0, 3.0, 24000), 1, 24000, SoundFileKind::eWav);
    Mixer whole;
    Mixer streamed;
    const int a = whole.Play(DecodeWhole(*OpenBytes(file)), {.mPitch = 1.25f, .mbLooping = true});
    const int b = streamed.PlayStream(OpenBytes(file), {.mPitch = 1.25f, .mbLooping = true});
    ASSERT_NE(b, 0);
    const std::vector<float> expected = RenderSeconds(whole, 3.0);
    EXPECT_EQ(RenderSeconds(streamed, 3.0, true), expected);
    EXPECT_THAT(streamed.GetPosition(b), DoubleNear(whole.GetPosition(a), 1e-6));

    ASSERT_TRUE(whole.Seek(a, 1.0));
    ASSERT_TRUE(streamed.Seek(b, 1.0));
    EXPECT_EQ(RenderSeconds(streamed, 1.0, true), RenderSeconds(whole, 1.0));
}

TEST(MixerStreams, AStreamThatFallsBehindWaitsAndEndsAtItsEnd) {
    Mixer mixer;
    const int voice = mixer.PlayStream(
        OpenBytes(EncodeSoundFile(MakeTone(300.0, 0.5, kRate), 1, kRate, SoundFileKind::eWav)), {});
    EXPECT_EQ(SoundingFrames(RenderSeconds(mixer, 0.1), 2), 0);
    EXPECT_EQ(mixer.GetPosition(voice), 0.0);
    const std::vector<float> out = RenderSeconds(mixer, 1.0, true);
    EXPECT_THAT(static_cast<double>(SoundingFrames(out, 2)) / kRate, DoubleNear(0.5, 0.002));
    EXPECT_FALSE(mixer.IsPlaying(voice));
}

// Frames of a mono sound of the mixer's rate whose samples count them, 1e-6 a frame, and whose seeks can be
// refused or held until the test lets them go.
class CountingDecoder final : public SoundDecoder {
public:
    explicit CountingDecoder(std::int64_t frames) { mFormat = {1, kRate, frames}; }

    std::int64_t Read(std::span<float> samples) override {
        const auto frames =
            std::min<std::int64_t>(std::ssize(samples), std::min(mFormat.mFrames, mGives) - mNext);
        for (std::int64_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(mNext + i) * 1e-6f;
        mNext += frames;
        return frames;
    }
    bool Seek(std::int64_t frame) override {
        if (mpSeeking) {
            mpSeeking->set_value();
            mRelease.wait();
        }
        if (frame >= mRefuseFrom || frame < 0 || frame > mFormat.mFrames) return false;
        mNext = frame;
        return true;
    }

    std::int64_t mRefuseFrom = std::numeric_limits<std::int64_t>::max();
    std::int64_t mGives = std::numeric_limits<std::int64_t>::max();  // Frames, of a length that is guessed.
    std::promise<void>* mpSeeking = nullptr;
    std::shared_future<void> mRelease;

private:
    std::int64_t mNext = 0;
};

// A seek that the decoder refuses leaves it where it was: the stream then ends, rather than play on from
// there under the numbers of the frames asked for, which would also teach it a wrong length at its end. A
// loop starts over instead, as it does at its end, when the decoder can go back to the start.
TEST(MixerStreams, ARefusedSeekEndsTheStreamAndStartsALoopOver) {
    struct Case {
        bool mbLooping;
        std::int64_t mRefuseFrom;
        bool mbPlaysOn;
    };
    for (const Case& test : {Case{false, 1, false}, Case{true, 1, true}, Case{true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << test.mbLooping << test.mRefuseFrom);
        Mixer mixer;
        auto decoder = std::make_unique<CountingDecoder>(10 * kRate);
        CountingDecoder& counting = *decoder;
        const int voice = mixer.PlayStream(std::move(decoder), {.mbLooping = test.mbLooping});
        EXPECT_THAT(RenderSeconds(mixer, 0.25, true)[2 * 1000], FloatNear(1000e-6f, 1e-9f));
        counting.mRefuseFrom = test.mRefuseFrom;
        ASSERT_TRUE(mixer.Seek(voice, 5.0));
        const std::vector<float> after = RenderSeconds(mixer, 0.25, true);
        EXPECT_EQ(mixer.IsPlaying(voice), test.mbPlaysOn);
        EXPECT_EQ(mixer.GetLength(voice), 10.0);
        if (!test.mbPlaysOn) {
            EXPECT_EQ(SoundingFrames(after, 2), 0);
            continue;
        }
        EXPECT_THAT(after[2 * 1000], FloatNear(1000e-6f, 1e-9f));
        EXPECT_THAT(mixer.GetPosition(voice), DoubleNear(0.25, 0.03));
    }
}

// A compressed file may only estimate its length: a stream that ends before it takes the frames it gave as
// its length, which is what a script then hears, and a loop starts over at the last frame that came.
TEST(MixerStreams, AStreamThatEndsEarlyLearnsItsLength) {
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        Mixer mixer;
        auto decoder = std::make_unique<CountingDecoder>(2 * kRate);
        decoder->mGives = kRate;
        const int voice = mixer.PlayStream(std::move(decoder), {.mbLooping = looping});
        EXPECT_EQ(mixer.GetLength(voice), 2.0);
        const std::vector<float> out = RenderSeconds(mixer, 1.5, true);
        EXPECT_EQ(mixer.GetLength(voice), 1.0);
        EXPECT_EQ(mixer.IsPlaying(voice), looping);
        EXPECT_THAT(out[2 * (kRate - 1)], FloatNear((kRate - 1) * 1e-6f, 1e-9f));
        EXPECT_THAT(out[2 * (kRate + 1000)], FloatNear(looping ? 1000e-6f : 0.0f, 1e-9f));
    }
}

// A stream shorter than its buffer is decoded to its end at once; a seek then plays from there, also when the
// audio thread mixes before the streaming thread has sought.
TEST(MixerStreams, ASeekAfterTheDecoderHasEndedPlaysFromThere) {
    Mixer mixer;
    const int voice = mixer.PlayStream(std::make_unique<CountingDecoder>(kRate), {});
    RenderSeconds(mixer, 0.25, true);
    ASSERT_TRUE(mixer.Seek(voice, 0.5));
    RenderSeconds(mixer, 0.01);
    EXPECT_THAT(RenderSeconds(mixer, 0.01, true)[0], FloatNear(kRate / 2 * 1e-6f, 1e-9f));
    EXPECT_TRUE(mixer.IsPlaying(voice));
}

// The streaming thread seeks outside the lock of the stream's buffer, so that the audio thread, which takes
// that lock under the mixer's own, and with it every call of the main thread, never waits for a file.
TEST(MixerStreams, TheMixGoesOnWhileAStreamSeeks) {
    Mixer mixer;
    auto decoder = std::make_unique<CountingDecoder>(kRate);
    CountingDecoder& counting = *decoder;
    std::promise<void> seeking;
    std::promise<void> release;
    counting.mpSeeking = &seeking;
    counting.mRelease = release.get_future().share();
    const int voice = mixer.PlayStream(std::move(decoder), {});
    ASSERT_TRUE(mixer.Seek(voice, 0.5));
    std::thread pump([&] { mixer.Pump(); });
    seeking.get_future().wait();
    std::future<void> mixed = std::async(std::launch::async, [&] {
        RenderSeconds(mixer, 0.05);
        (void)mixer.IsPlaying(voice);
    });
    const bool done = mixed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    pump.join();
    mixed.wait();
    EXPECT_TRUE(done);
    EXPECT_THAT(RenderSeconds(mixer, 0.01, true)[0], FloatNear(kRate / 2 * 1e-6f, 1e-9f));
}

// An Ogg file cut off inside its first page of sound opens, of a length of no frame, and gives no frame from
// its start: looping as a stream, it ends as it would once through rather than be read from the start for
// ever, which would hold the streaming thread and the device's closing with it.
TEST(MixerStreams, ALoopThatGivesNoFrameEnds) {
    std::vector<std::uint8_t> ogg =
        EncodeSoundFile(MakeTone(300.0, 20.0, 8000), 1, 8000, SoundFileKind::eOgg);
    const std::string_view text(reinterpret_cast<const char*>(ogg.data()), ogg.size());
    const std::size_t sound = text.find("OggS", text.find("OggS", text.find("OggS") + 1) + 1);
    ASSERT_LT(sound, ogg.size() - 300);
    ogg.resize(sound + 300);
    std::unique_ptr<SoundDecoder> cut = OpenBytes(ogg);
    ASSERT_TRUE(cut) << GetSoundError();
    ASSERT_EQ(cut->GetSeconds(), 0.0);

    Mixer mixer;
    const int voice = mixer.PlayStream(std::move(cut), {.mbLooping = true});
    RenderSeconds(mixer, 0.1, true);
    EXPECT_FALSE(mixer.IsPlaying(voice));
}

// Streams a five-second tone on the mixer's device and waits until a fifth of a second of it has played, for
// as long as it is let; the voice.
int PlayForAFifthOfASecond(Mixer& mixer, std::chrono::seconds wait) {
    const int voice = mixer.PlayStream(
        OpenBytes(EncodeSoundFile(MakeTone(300.0, 5.0, kRate), 1, kRate, SoundFileKind::eWav)), {});
    const auto start = std::chrono::steady_clock::now();
    while (mixer.GetPosition(voice) < 0.2 && std::chrono::steady_clock::now() - start < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return voice;
}

// The device pulls the mix on its own thread, and the streaming thread keeps a stream fed.
TEST(MixerDevice, PlaysOnTheDummyDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Mixer mixer;
    ASSERT_TRUE(mixer.OpenDevice());
    const int voice = PlayForAFifthOfASecond(mixer, std::chrono::seconds(10));
    EXPECT_GE(mixer.GetPosition(voice), 0.2);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    mixer.CloseDevice();
    EXPECT_FALSE(mixer.HasDevice());
}

// Without a sound device the open fails and leaves the sound system as it was.
TEST(MixerDevice, AnOpenWithoutADeviceFails) {
    setenv("SDL_AUDIODRIVER", "no such driver", 1);
    Mixer mixer;
    EXPECT_FALSE(mixer.OpenDevice());
    EXPECT_FALSE(mixer.HasDevice());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Where the system has a thread for the sound library's device but none for the streaming thread, the open
// fails and lets go of the device and of the sound system, rather than throwing past the game.
TEST(MixerDevice, AnOpenWithoutAStreamingThreadFailsAndLetsGo) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EXIT(
        {
            alarm(5);
            // A finished thread leaves its stack for the next one, the library's; a thread after that needs a
            // stack of its own, which is refused. Threads from here on take a size of stack that none before
            // had, so that only that one stack is left to take.
            pthread_attr_t attributes;
            if (pthread_attr_init(&attributes) != 0 ||
                pthread_attr_setstacksize(&attributes, 24 << 20) != 0 ||
                pthread_setattr_default_np(&attributes) != 0)
                std::_Exit(2);
            std::thread([] {}).join();
            if (!RefuseSystemCall(__NR_mmap, ENOMEM, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, 3))
                std::_Exit(2);
            Mixer mixer;
            const bool opened = mixer.OpenDevice();
            std::_Exit(!opened && !mixer.HasDevice() && SDL_WasInit(SDL_INIT_AUDIO) == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A mixer lets go only of what it took: another that opens, whether or not the driver gives it a device of
// its own, and then closes leaves the first playing.
TEST(MixerDevice, AnotherMixerLeavesTheFirstPlaying) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Mixer playing, other;
    ASSERT_TRUE(playing.OpenDevice());
    (void)other.OpenDevice();
    other.CloseDevice();
    const int voice = PlayForAFifthOfASecond(playing, std::chrono::seconds(10));
    EXPECT_GE(playing.GetPosition(voice), 0.2);
}

// The disk driver's device goes, as an unplugged one does, when its file takes no more. The voices keep their
// time while it is gone and while no other device opens, and play on the next device that does.
TEST(MixerDevice, TakesTheNextDeviceWhenItsOwnHasGone) {
    const std::string file = testing::TempDir() + "mixer_device.raw";
    std::filesystem::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    Mixer mixer;
    ASSERT_TRUE(mixer.OpenDevice());
    const int voice = PlayForAFifthOfASecond(mixer, std::chrono::seconds(10));
    EXPECT_GE(mixer.GetPosition(voice), 0.2);

    setenv("SDL_DISKAUDIOFILE", (file + ".missing/folder").c_str(), 1);
    const double gone = mixer.GetPosition(voice);
    for (int i = 0; i < 30; ++i) {
        mixer.KeepDevice();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(mixer.HasDevice());
    EXPECT_GE(mixer.GetPosition(voice), gone + 0.25);

    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    std::error_code error;
    // A tenth of a second of the mix, once the file is there.
    while ((!std::filesystem::exists(file, error) || std::filesystem::file_size(file, error) < 38400) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        mixer.KeepDevice();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(mixer.HasDevice());
    mixer.CloseDevice();
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), {}};
    ASSERT_GE(bytes.size(), 38400u);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    EXPECT_GT(*std::ranges::max_element(samples), 0.4f);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    std::filesystem::remove(file);
}

class Packets final : public PacketSource {
public:
    explicit Packets(VoicePackets voice, int bad = -1) : mVoice(std::move(voice)), mBad(bad) {}
    [[nodiscard]] int GetPacketCount() const override { return static_cast<int>(mVoice.mPackets.size()); }
    bool ReadPacket(int index, std::vector<std::uint8_t>& packet) override {
        packet = mVoice.mPackets[index];
        return index != mBad;
    }

private:
    VoicePackets mVoice;
    int mBad;
};

TEST(SpeexVoice, DecodesTheToneAtItsLength) {
    const VoicePackets voice = EncodeVoicePackets(MakeTone(440.0, 1.0, 16000), 1, 2);
    ASSERT_EQ(voice.mPacketSamples, 640);
    const std::unique_ptr<SoundDecoder> decoder = OpenSpeexVoice(
        std::make_unique<Packets>(voice), {.mMode = 1, .mSampleRate = 16000, .mPacketSamples = 640});
    ASSERT_TRUE(decoder) << GetSoundError();
    EXPECT_EQ(decoder->GetFormat().mFrames, std::ssize(voice.mPackets) * 640);
    const std::shared_ptr<const DecodedSound> sound = DecodeWhole(*decoder);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetFrames(), decoder->GetFormat().mFrames);
    const std::span<const float> steady = std::span(sound->mSamples).subspan(1600, 12800);
    EXPECT_THAT(CrossingFrequency(steady, 1, 0, 16000), DoubleNear(440.0, 5.0));
    EXPECT_THAT(RootMeanSquare(steady, 1, 0), FloatNear(0.5f / std::sqrt(2.0f), 0.08f));

    ASSERT_TRUE(decoder->Seek(1000));
    std::vector<float> rest(20000);
    EXPECT_EQ(decoder->Read(rest), decoder->GetFormat().mFrames - 1000);

    // A seek starts the codec afresh at its packet, so the packet reads the same whatever was read before it;
    // no place lies past the end.
    std::vector<float> packet(640), again(640);
    ASSERT_TRUE(decoder->Seek(3 * 640));
    ASSERT_EQ(decoder->Read(packet), 640);
    ASSERT_TRUE(decoder->Seek(0));
    ASSERT_EQ(decoder->Read(std::span(rest).first(5 * 640)), 5 * 640);
    ASSERT_TRUE(decoder->Seek(3 * 640));
    ASSERT_EQ(decoder->Read(again), 640);
    EXPECT_EQ(packet, again);
    EXPECT_TRUE(decoder->Seek(decoder->GetFormat().mFrames));
    EXPECT_FALSE(decoder->Seek(decoder->GetFormat().mFrames + 1));
}

TEST(SpeexVoice, ABadPacketIsSilenceAndBadFormatsAreRefused) {
    const VoicePackets voice = EncodeVoicePackets(MakeTone(440.0, 0.5, 8000), 0, 1);
    const std::unique_ptr<SoundDecoder> decoder =
        OpenSpeexVoice(std::make_unique<Packets>(voice, 10),
                       {.mMode = 0, .mSampleRate = 8000, .mPacketSamples = voice.mPacketSamples});
    ASSERT_TRUE(decoder);
    const std::shared_ptr<const DecodedSound> sound = DecodeWhole(*decoder);
    ASSERT_EQ(sound->GetFrames(), std::ssize(voice.mPackets) * voice.mPacketSamples);
    const std::span<const float> bad = std::span(sound->mSamples).subspan(10 * 160, 160);
    EXPECT_EQ(RootMeanSquare(bad, 1, 0), 0.0f);
    EXPECT_GT(RootMeanSquare(std::span(sound->mSamples).subspan(12 * 160, 160), 1, 0), 0.1f);

    for (const VoiceFormat format : {VoiceFormat{3, 8000, 160}, VoiceFormat{0, 8000, 100},
                                     VoiceFormat{0, 0, 160}, VoiceFormat{0, kMaxSampleRate + 1, 160}}) {
        EXPECT_FALSE(OpenSpeexVoice(std::make_unique<Packets>(voice), format));
    }
}

}  // namespace
}  // namespace kestrune::platform
