#include <fmt/format.h>
#include <gmock/gmock.h>

#include "audio/audio_data.h"
#include "audio/movie_file.h"
#include "audio/sound_data.h"
#include "audio/sound_system.h"
#include "audio/voice_data.h"
#include "core/blowfish.h"
#include "language/language_database.h"
#include "support/bad_files.h"
#include "support/media_files.h"
#include "support/resource_fixture.h"
#include "support/voice_sample.h"
#include "support/zip_tool.h"

namespace kestrune {
namespace {

using testing::DoubleNear;
using testing::HasSubstr;

class AudioTest : public ResourceFixture {
protected:
    AudioTest() {
        RegisterLanguageTypes();
        RegisterAudioTypes();
    }

    static std::vector<Bytes> ReadPackets(const VoiceData& voice) {
        std::vector<Bytes> packets(static_cast<std::size_t>(voice.GetPacketCount()));
        for (int i = 0; i < voice.GetPacketCount(); ++i) EXPECT_TRUE(voice.ReadPacket(i, packets[i])) << i;
        return packets;
    }

    // The stream file, with the data of its object behind the members.
    Bytes StoredFile(std::string_view name) const { return mGame.Read(name); }
};

// Packets and samples survive a write, a read, a write-back and another read, in the plain form.
TEST_F(AudioTest, VoiceAndAudioDataKeepTheirDataThroughWriteBack) {
    const std::vector<Bytes> packets = {{1, 2, 3}, {4, 5, 6, 7, 8}, {9}};
    VoiceData voice;
    voice.mSampleRate = 16000;
    voice.SetPackets(packets);
    WriteResource("line.vox", voice);
    EXPECT_EQ(LoadBytes<std::uint32_t>(StoredFile("line.vox").data()), kPlainMagic);

    const Handle<VoiceData> hVoice("line.vox");
    ASSERT_TRUE(hVoice.GetObject());
    EXPECT_EQ(hVoice.GetObject()->mAllPacketsSize, 9);
    EXPECT_EQ(ReadPackets(*hVoice.GetObject()), packets);
    ASSERT_TRUE(Succeeded(Meta::Writeback(hVoice.GetObjectRef())));
    ASSERT_TRUE(hVoice.Revert());
    EXPECT_EQ(ReadPackets(*hVoice.GetObject()), packets);

    const Bytes samples = {10, 20, 30, 40, 50, 60};
    AudioData audio;
    audio.mFilename = "noise.wav";
    audio.SetSamples(
        {.mFormatTag = WaveFormat::kPcm, .mChannels = 1, .mSamplesPerSec = 8000, .mBitsPerSample = 16},
        samples);
    WriteResource("noise.aud", audio);
    const Handle<AudioData> hAudio("noise.aud");
    ASSERT_TRUE(hAudio.GetObject());
    EXPECT_EQ(hAudio.GetObject()->GetFormat().mSize, WaveFormat::kRecordSize);
    EXPECT_EQ(hAudio.GetObject()->GetSamples().ReadAll(), samples);
    ASSERT_TRUE(Succeeded(Meta::Writeback(hAudio.GetObjectRef())));
    ASSERT_TRUE(hAudio.Revert());
    EXPECT_EQ(hAudio.GetObject()->mFilename, "noise.wav");
    EXPECT_EQ(hAudio.GetObject()->GetSamples().ReadAll(), samples);
    EXPECT_EQ(hAudio.GetObject()->GetFormat().mSamplesPerSec, 8000u);
}

// A file made in an enciphered form holds the data behind the members enciphered too: they are read as the
// members are, and not from the file's bytes at their place.
TEST_F(AudioTest, VoiceAndAudioDataOfAnEncipheredFileAreReadDeciphered) {
    // More than a block of the cipher, so that the data do not all lie in the plain tail.
    const std::vector<Bytes> packets = {Bytes(300, 1), Bytes(700, 2), Bytes(20, 3)};
    VoiceData voice;
    voice.SetPackets(packets);
    mGame.Write("line.vox", InStreamForm(WriteStreamFile(RefTo(voice)), StreamForm::GetCurrent()));
    const Handle<VoiceData> hVoice("line.vox");
    ASSERT_TRUE(hVoice.GetObject());
    EXPECT_EQ(ReadPackets(*hVoice.GetObject()), packets);

    const Bytes samples(1000, 0x80);
    AudioData audio;
    audio.SetSamples({.mFormatTag = 1, .mChannels = 1, .mSamplesPerSec = 8000, .mBitsPerSample = 8}, samples);
    mGame.Write("hum.aud", InStreamForm(WriteStreamFile(RefTo(audio)), StreamForm::GetCurrent()));
    const Handle<AudioData> hAudio("hum.aud");
    ASSERT_TRUE(hAudio.GetObject());
    EXPECT_EQ(hAudio.GetObject()->GetSamples().ReadAll(), samples);
    // A write-back stores them in the plain form.
    ASSERT_TRUE(Succeeded(Meta::Writeback(hVoice.GetObjectRef())));
    EXPECT_EQ(LoadBytes<std::uint32_t>(StoredFile("line.vox").data()), kPlainMagic);
    ASSERT_TRUE(hVoice.Revert());
    EXPECT_EQ(ReadPackets(*hVoice.GetObject()), packets);
}

// A read-only file is written back and stays read-only.
TEST_F(AudioTest, AReadOnlyFileIsWrittenBackAndStaysReadOnly) {
    const std::vector<Bytes> packets = {{1, 2, 3}, {4}};
    VoiceData voice;
    voice.SetPackets(packets);
    WriteResource("line.vox", voice);
    const Handle<VoiceData> hVoice("line.vox");
    ASSERT_TRUE(hVoice.GetObject());
    ASSERT_TRUE(GetFileSystem().SetFileWriteable("line.vox", false));

    ASSERT_TRUE(Succeeded(Meta::Writeback(hVoice.GetObjectRef())));
    EXPECT_EQ(GetFileSystem().GetFileAccess("line.vox"), kAccessRead);
    ASSERT_TRUE(hVoice.Revert());
    EXPECT_EQ(ReadPackets(*hVoice.GetObject()), packets);
}

// A write-back whose data can no longer be read, since its file was cut short after the read or it never had
// one, fails with a line and leaves the file as it was.
TEST_F(AudioTest, AWriteBackOfDataThatCannotBeReadFailsAndKeepsTheFile) {
    VoiceData voice;
    voice.SetPackets({{1, 2, 3}, {4, 5, 6, 7, 8}});
    WriteResource("line.vox", voice);
    const Handle<VoiceData> hVoice("line.vox");
    ASSERT_TRUE(hVoice.GetObject());
    Bytes cut = StoredFile("line.vox");
    cut.resize(cut.size() - 4);
    mGame.Write("line.vox", cut);

    EXPECT_FALSE(Succeeded(Meta::Writeback(hVoice.GetObjectRef())));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("line.vox\": its data cannot be read."));
    EXPECT_EQ(StoredFile("line.vox"), cut);

    AudioData unread;
    unread.SetSamples(
        {.mFormatTag = WaveFormat::kPcm, .mChannels = 1, .mSamplesPerSec = 8000, .mBitsPerSample = 8},
        {1, 2});
    EXPECT_FALSE(Succeeded(Meta::Writeback(RefTo(unread))));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Unable to write back \"\": its data cannot be read."));
}

// The audio header is six fields in the stream's own order and two words that do not reach the object.
TEST_F(AudioTest, TheAudioHeaderIsPinned) {
    AudioData audio;
    audio.SetSamples({.mFormatTag = 1,
                      .mChannels = 2,
                      .mSamplesPerSec = 22050,
                      .mAvgBytesPerSec = 88200,
                      .mBlockAlign = 4,
                      .mBitsPerSample = 16,
                      .mSize = 99},
                     {0xAA, 0xBB});
    const Bytes body = WriteBody(RefTo(audio));
    const Bytes tail(body.end() - 26, body.end());
    EXPECT_EQ(tail, (Bytes{2, 0, 16, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0,    4,
                           0, 1, 0,  0, 0,    0,    0, 0, 0,    0,    0, 0xAA, 0xBB}));

    Bytes file = WriteStreamFile(RefTo(audio));
    file[file.size() - 4] = 7;  // The second unused word.
    AudioData readBack;
    ASSERT_TRUE(ReadStreamFile(RefTo(readBack), file));
    EXPECT_EQ(readBack.GetFormat().mSize, 18u);
    EXPECT_EQ(readBack.GetFormat().mAvgBytesPerSec, 88200u);
    EXPECT_EQ(readBack.GetSamples().ReadAll(), (Bytes{0xAA, 0xBB}));
}

TEST_F(AudioTest, PacketPositionsOutsideTheDataFailTheRead) {
    VoiceData voice;
    voice.SetPackets({{1, 2}, {3, 4}});
    for (const std::vector<int>& positions : {std::vector{0, 5}, std::vector{2, 0}, std::vector{-1, 2}}) {
        voice.mPacketPositions = DArray<int>();
        for (const int position : positions) voice.mPacketPositions.Append(position);
        VoiceData readBack;
        EXPECT_FALSE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(voice)))) << positions[0];
    }
    // More packet data claimed than the file holds.
    voice.SetPackets({{1, 2}, {3, 4}});
    voice.mAllPacketsSize = 40;
    VoiceData readBack;
    EXPECT_FALSE(ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(voice))));
    // More samples to a packet than its bytes can code, which the decoder would make room for.
    for (const auto& [samples, read] :
         {std::pair{-1, false}, {1 << 28, false}, {2 * 640, true}, {4 * 640, true}, {5 * 640, false}}) {
        VoiceData counted;
        counted.SetPackets({{1, 2}, {3, 4}});
        counted.mPacketSamples = samples;
        VoiceData countedBack;
        EXPECT_EQ(ReadStreamFile(RefTo(countedBack), WriteStreamFile(RefTo(counted))), read) << samples;
    }
    // A voice of no length has no packet to claim samples, however many frames its packets would hold.
    VoiceData empty;
    empty.mMode = 1;
    empty.mPacketSamples = 4 * 320;
    VoiceData emptyBack;
    EXPECT_TRUE(ReadStreamFile(RefTo(emptyBack), WriteStreamFile(RefTo(empty))));
    EXPECT_EQ(emptyBack.GetPacketCount(), 0);
}

TEST_F(AudioTest, AVoiceReadOverAnotherHoldsOnlyTheNewPackets) {
    const std::vector<Bytes> packets = {{5, 6}, {7}};
    VoiceData older;
    older.SetPackets({{1, 2, 3}, {4}, {8, 9}});
    VoiceData newer;
    newer.SetPackets(packets);
    ASSERT_TRUE(ReadStreamFile(RefTo(older), WriteStreamFile(RefTo(newer))));
    EXPECT_EQ(older.GetPacketCount(), 2);
    EXPECT_EQ(ReadPackets(older), packets);
}

TEST_F(AudioTest, EverySixtyFourthPacketIsDeciphered) {
    std::vector<Bytes> packets(129, Bytes(20, 0x11));
    for (const int index : {0, 64}) GetEngineCipher().Encrypt(std::span(packets[index]).first(16));
    // A packet of one block or less is kept plain.
    packets[128] = Bytes(8, 0x22);
    VoiceData voice;
    voice.mbEncrypted = true;
    voice.SetPackets(packets);
    const std::vector<Bytes> plain = ReadPackets(voice);
    for (const int index : {0, 1, 63, 64}) EXPECT_EQ(plain[index], Bytes(20, 0x11)) << index;
    EXPECT_EQ(plain[128], Bytes(8, 0x22));
}

// With only hello.aud and hello.wav there, hello.ogg is found as hello.aud.
TEST_F(AudioTest, TheSoundLoaderFallsBackThroughTheOtherKinds) {
    const Bytes wav = EncodeSoundFile(MakeTone(440.0, 1.0, 22050), 1, 22050, SoundFileKind::eWav);
    mGame.Write("hello.wav", wav);
    mGame.Write("hello.aud", "x");
    mGame.Write("beep.dsp", "x");
    mGame.Write("damaged.vox", "x");
    EXPECT_EQ(Handle<SoundData>("hello.ogg").GetObject()->GetFileName(), "hello.aud");
    EXPECT_EQ(Handle<SoundData>("hello.wav").GetObject()->GetFileName(), "hello.wav");
    EXPECT_FALSE(Handle<SoundData>("missing.ogg").GetObject());

    // Neither the damaged voice or audio file nor the kind without a decoder plays, and each says so once.
    for (const char* name : {"damaged.ogg", "hello.ogg", "beep.wav"}) {
        SoundData* sound = Handle<SoundData>(name).GetObject();
        ASSERT_TRUE(sound) << name;
        mConsole.Clear();
        EXPECT_FALSE(sound->EnsureImpl());
        EXPECT_EQ(sound->GetLength(), 0.0f);
        EXPECT_EQ(mConsole.GetLines().size(), 1u) << mConsole.GetText();
    }
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr("\"beep.dsp\": the file is missing or of a kind that cannot be played."));
    float length = 0.0f;
    ASSERT_TRUE(Succeeded(Meta::GetLength(Handle<SoundData>("hello.wav").GetObjectRef(), length)));
    EXPECT_THAT(length, testing::FloatNear(1.0f, 1e-4f));
}

// Loaded voice and audio data hold no file of their own, so that however many of them a game keeps, the
// files around them still open: a zip lends few readers, and a process has few descriptors.
TEST_F(AudioTest, LoadedVoicesAndAudioLeaveTheirFilesFree) {
    AudioData audio;
    audio.SetSamples({.mFormatTag = 1, .mChannels = 1, .mSamplesPerSec = 8000, .mBitsPerSample = 8},
                     Bytes(400, 0x80));
    const Bytes audioFile = WriteStreamFile(RefTo(audio));
    const Bytes voiceFile = WriteStreamFile(RefTo(MakeToneVoice(0.1)));
    ZipEntries entries = {{"later.txt", "later"}};
    for (int i = 0; i < 8; ++i) {
        entries.emplace_back(fmt::format("hum{}.aud", i), std::string(AsText(audioFile)));
        entries.emplace_back(fmt::format("line{}.vox", i), std::string(AsText(voiceFile)));
    }
    mGame.Write("sounds.zip", MakeZip(entries));
    mGame.GetDirectory().ScanArchives();

    std::vector<Handle<AudioData>> hums;
    std::vector<Handle<VoiceData>> lines;
    for (int i = 0; i < 8; ++i) {
        hums.emplace_back(fmt::format("hum{}.aud", i));
        lines.emplace_back(fmt::format("line{}.vox", i));
        ASSERT_TRUE(hums.back().GetObject() && lines.back().GetObject()) << i;
    }
    const std::optional<Bytes> later = GetFileSystem().ReadFile("later.txt");
    ASSERT_TRUE(later);
    EXPECT_EQ(AsText(*later), "later");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(hums[i].GetObject()->GetSamples().ReadAll(), Bytes(400, 0x80)) << i;
        EXPECT_EQ(ReadPackets(*lines[i].GetObject()), ReadPackets(MakeToneVoice(0.1))) << i;
    }
}

// A kept voice reads its packets from the file that it was read from, also when a directory added ahead of
// that file's, as a localisation pack switched on is, holds another of its name; where its own directory is
// switched off, its reads fail rather than take the other file's bytes at its places.
TEST_F(AudioTest, AKeptVoiceReadsOnlyTheFileThatItWasReadFrom) {
    WriteResource("line.vox", MakeToneVoice(0.1));
    const Handle<VoiceData> line("line.vox");
    ASSERT_TRUE(line.GetObject());
    const std::vector<Bytes> packets = ReadPackets(*line.GetObject());
    TempFolder pack;
    pack.Write("line.vox", WriteStreamFile(RefTo(MakeToneVoice(0.5))));
    DirectoryWin32 packDirectory{pack.GetEnginePath(), false};
    GetFileSystem().AddDirectory(packDirectory);

    EXPECT_EQ(ReadPackets(*line.GetObject()), packets);
    EXPECT_EQ(ReadPackets(VoiceData(*line.GetObject())), packets);
    mGame.GetDirectory().SetDisabled(true, true);
    Bytes packet;
    EXPECT_FALSE(line.GetObject()->ReadPacket(0, packet));
    EXPECT_FALSE(VoiceData(*line.GetObject()).ReadPacket(0, packet));
    GetFileSystem().RemoveDirectoryA(packDirectory);
}

// A voice plays from a copy that holds a file of its own, since a long one is decoded on the streaming
// thread, which must not ask the file system. A copy that finds no file, as when the zip has lent all its
// readers, is refused where the voice is started.
TEST_F(AudioTest, AVoicePlaysOnlyFromAFileOfItsOwn) {
    const Bytes voiceFile = WriteStreamFile(RefTo(MakeToneVoice(0.1)));
    mGame.Write("voices.zip",
                MakeZip({{"line.vox", std::string(AsText(voiceFile))}, {"other.txt", "other"}}));
    mGame.GetDirectory().ScanArchives();
    const Handle<VoiceData> line("line.vox");
    ASSERT_TRUE(line.GetObject());
    const auto lendAllReaders = [] {
        std::vector<FilePtr> lent;
        while (FilePtr file = GetFileSystem().OpenFile("other.txt", kFileModeRead))
            lent.push_back(std::move(file));
        return lent;
    };

    std::vector<FilePtr> lent = lendAllReaders();
    EXPECT_FALSE(line.GetObject()->OpenDecoder());
    EXPECT_THAT(platform::GetSoundError(), HasSubstr("cannot be opened"));
    lent.clear();

    const std::unique_ptr<platform::SoundDecoder> decoder = line.GetObject()->OpenDecoder();
    ASSERT_TRUE(decoder);
    lent = lendAllReaders();
    const std::shared_ptr<const platform::DecodedSound> decoded = platform::DecodeWhole(*decoder);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetFrames(), platform::DecodeWhole(*MakeToneVoice(0.1).OpenDecoder())->GetFrames());
}

// Sounds of every kind play on the sound system's mixer; a line lasts as its voice.
TEST_F(AudioTest, SoundsVoicesAndAudioPlay) {
    WriteResource("line.vox", MakeToneVoice(0.5));
    mGame.Write("click.ogg", EncodeSoundFile(MakeTone(880.0, 0.25, 44100), 1, 44100, SoundFileKind::eOgg));
    AudioData audio;
    audio.SetSamples({.mFormatTag = 1, .mChannels = 1, .mSamplesPerSec = 8000, .mBitsPerSample = 8},
                     Bytes(4000, 0x80));
    WriteResource("hum.aud", audio);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(SoundSystem::Initialize());
    platform::Mixer& mixer = *SoundSystem::GetMixer();
    for (const auto& [name, seconds] :
         {std::pair{"line.ogg", 0.5}, std::pair{"click.ogg", 0.25}, std::pair{"hum.aud", 0.5}}) {
        SoundData* sound = Handle<SoundData>(name).GetObject();
        ASSERT_TRUE(sound) << name;
        const int id = sound->Play({.mGroup = platform::SoundGroup::eVoice});
        ASSERT_NE(id, 0) << name << mConsole.GetText();
        EXPECT_THAT(mixer.GetLength(id), DoubleNear(seconds, 0.01)) << name;
        EXPECT_TRUE(mixer.IsPlaying(id));
    }
    // A file that holds no sound is refused for good, with a line that says so once.
    mGame.Write("silent.wav", EncodeSoundFile({}, 1, 44100, SoundFileKind::eWav));
    SoundData* silent = Handle<SoundData>("silent.wav").GetObject();
    ASSERT_TRUE(silent);
    mConsole.Clear();
    EXPECT_EQ(silent->Play({}), 0);
    EXPECT_EQ(silent->Play({}), 0);
    ASSERT_EQ(mConsole.GetLines().size(), 1u) << mConsole.GetText();
    EXPECT_THAT(mConsole.GetText(), HasSubstr("\"silent.wav\": it holds no sound."));

    SoundSystem::SetMasterMute(true);
    EXPECT_TRUE(mixer.IsMasterMuted());
    SoundSystem::ReleaseAllSounds();
    EXPECT_EQ(mixer.GetVoiceCount(), 0);

    LanguageResource line;
    line.SetVoiceData(Handle<SoundData>("line.vox"));
    EXPECT_THAT(line.GetLength(), testing::FloatNear(0.5f, 0.01f));
    SoundSystem::Shutdown();
    EXPECT_FALSE(SoundSystem::GetMixer());
}

// A line whose voice gives no length, a file of no sound or one that is no sound at all, lasts as a line
// without a voice does, by its letters, rather than not at all.
TEST_F(AudioTest, ALineWhoseVoiceHasNoLengthLastsAsTimedText) {
    mGame.Write("silent.wav", EncodeSoundFile({}, 1, 44100, SoundFileKind::eWav));
    mGame.Write("noise.wav", "no sound at all");
    // Forty letters at 0.075 seconds each, and the least of one second for five.
    for (const auto& [text, seconds] :
         {std::pair{std::string(40, 'a'), 3.0f}, std::pair{std::string("Hi"), 1.0f}}) {
        for (const char* voice : {"silent.wav", "noise.wav", ""}) {
            LanguageResource line;
            line.SetText(text);
            if (*voice) line.SetVoiceData(Handle<SoundData>(voice));
            EXPECT_THAT(line.GetLength(), testing::FloatNear(seconds, 0.001f)) << voice << " " << text;
        }
    }
}

TEST_F(AudioTest, MoviesOpenThroughTheFiles) {
    const std::uint32_t colours[] = {0x102030, 0x405060};
    mGame.Write("intro.mkv", EncodeMovie(8, 8, 25, colours));
    const std::unique_ptr<platform::MovieDecoder> movie = OpenMovieFile("intro.mkv");
    ASSERT_TRUE(movie);
    const platform::MovieFrame* frame = movie->NextFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->mPixels[0], 0x10);

    mGame.Write("broken.mkv", "not a movie");
    for (const char* name : {"missing.mkv", "broken.mkv"}) {
        mConsole.Clear();
        EXPECT_FALSE(OpenMovieFile(name));
        EXPECT_EQ(mConsole.GetLines().size(), 1u);
        EXPECT_THAT(mConsole.GetText(), HasSubstr(name));
    }
}

}  // namespace
}  // namespace kestrune
