// Damaged copies of every kind of file that the engine reads, loaded and used: a reader may refuse them, but
// must not crash, hang, or make room for what the file only claims to hold. The samples are made by the
// engine's own writers, and a stream file that the engine enciphers is damaged behind the cipher as well.
//
// CI runs a short round. KESTRUNE_MUTATIONS sets the mutations of each kind for a long one, and
// KESTRUNE_MUTATION_SEED repeats the case that a failure names.

#include <gtest/gtest.h>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "app/game_engine.h"
#include "audio/voice_data.h"
#include "files/archive.h"
#include "files/archive_format.h"
#include "files/zip_directory.h"
#include "launcher/png_decoder.h"
#include "logic/rule.h"
#include "meta/stream_cipher.h"
#include "platform/data_source.h"
#include "platform/dds.h"
#include "platform/image_file.h"
#include "platform/presented_frame.h"
#include "platform/sound_decoder.h"
#include "render/assets/font.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "render/render_property_types.h"
#include "resource/resource_classes.h"
#include "save/save_game.h"
#include "scene/agent.h"
#include "scene/scene.h"
#include "support/language_lines.h"
#include "support/media_files.h"
#include "support/mutation.h"
#include "support/render_assets.h"
#include "support/resource_fixture.h"
#include "support/save_fixture.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/walk_fixture.h"
#include "support/zip_tool.h"

#ifdef KESTRUNE_SANITIZE
// A reader that believes a damaged count asks for gigabytes; the sanitizer stops it just above the largest
// image that the image layer and the launcher accept, 16384 x 16384 texels of four bytes.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=1040";
}
// The sound file library loses what its Vorbis reader had set up when a damaged file fails to open.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
#endif

namespace kestrune {
namespace {

// The same stream file in another of its forms: the magic replaced, and what follows it scrambled anew.
Bytes InForm(Bytes file, const StreamForm& form) {
    constexpr std::size_t kMagicSize = sizeof(std::uint32_t);
    if (file.size() < kMagicSize) return file;
    if (const StreamForm* current = StreamForm::Find(LoadBytes<std::uint32_t>(file.data()))) {
        current->Decipher(std::span(file).subspan(kMagicSize));
    }
    std::memcpy(file.data(), &form.mMagic, kMagicSize);
    form.Encipher(std::span(file).subspan(kMagicSize));
    return file;
}

const StreamForm& PlainForm() {
    return *StreamForm::Find(kPlainMagic);
}

bool IsEnciphered(ByteSpan file) {
    return file.size() >= 4 && LoadBytes<std::uint32_t>(file.data()) != kPlainMagic;
}

// Mutates the plain form of a stream file; for one that is stored enciphered, each damaged file is loaded
// enciphered too.
void MutateStream(std::string_view kind, const Bytes& sample, const std::function<void(Bytes)>& use) {
    if (!IsEnciphered(sample)) return MutateAndUse(kind, sample, use);
    MutateAndUse(kind, InForm(sample, PlainForm()), [&](Bytes file) {
        use(file);
        use(InForm(std::move(file), StreamForm::GetCurrent()));
    });
}

Bytes WriteObject(ObjectRef object) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    (void)Meta::Serialize(object, stream);
    return stream.CloseToMemory();
}

template <class T>
Bytes WriteObject(T& object) {
    return WriteObject(ObjectRef{&object, &TypeOf<T>()});
}

// Reads the decoder to its end, with a bound far above what these small files hold.
void DrainSound(platform::SoundDecoder* decoder) {
    if (!decoder) return;
    std::vector<float> samples(4096);
    std::int64_t total = 0;
    for (std::int64_t read; (read = decoder->Read(samples)) > 0;) {
        total += read;
        ASSERT_LT(total, std::int64_t(1) << 26) << "The decoder does not stop.";
    }
}

// Every resource type, through the object cache as a game loads it; a loaded object is written back, which
// walks all that it holds.
class BadFiles : public ResourceFixture {
protected:
    BadFiles() {
        Meta::ShutdownRegistry();
        GameEngine::RegisterAllTypes();
    }
    ~BadFiles() override { KSArchive::ReleaseGlobalArchives(); }

    // A sample with something in it, where an empty object would leave its reader untried.
    static std::optional<Bytes> RichSample(std::string_view extension) {
        if (extension == "d3dtx") {
            K3Texture texture = MakeTexture(
                8, 8,
                [](int x, int y) {
                    return Texel{std::uint8_t(x * 30), std::uint8_t(y * 30), 0, 255};
                },
                platform::PixelFormat::eA8R8G8B8, true);
            return WriteObject(texture);
        }
        if (extension == "d3dmesh") return WriteObject(*MakeCubeMesh(true));
        if (extension == "font") {
            Font font = MakeFont(4, 8, 8.0f);
            return WriteObject(font);
        }
        if (extension == "vox") {
            const VoicePackets packets = EncodeVoicePackets(MakeTone(300.0, 0.1, 16000), 1, 1);
            VoiceData voice;
            voice.mMode = 1;
            voice.mSampleRate = 16000;
            voice.mPacketSamples = packets.mPacketSamples;
            voice.mLength = 0.1f;
            voice.mbEncrypted = true;
            voice.SetPackets(packets.mPackets);
            return WriteObject(voice);
        }
        if (extension == "wbox") {
            WalkBoxes boxes = Grid({"...", ".#.", "..."});
            return WriteObject(boxes);
        }
        if (extension == "langdb") {
            LanguageDatabase database;
            AddLine(database, 1, "Hello.", "HERO");
            AddLine(database, 7, "Goodbye.");
            return WriteObject(database);
        }
        if (extension == "prop") {
            PropertySet set;
            set.Set(Symbol("Count"), 3);
            set.Set(Symbol("Name"), String("lamp"));
            set.Set(Symbol("Place"), Vector3{1, 2, 3});
            set.Set(Symbol("Lit"), true);
            return WriteObject(set);
        }
        return std::nullopt;
    }

    void LoadAndUse(const String& name, const MetaClassDescription& type, Bytes file) {
        mGame.Write(name, file);
        HandleBase handle = mCache.FindOrCreateObjectInfo(name, &type);
        if (handle.GetObject()) {
            (void)WriteObject(handle.GetObjectRef());
            if (auto* voice = handle.As<VoiceData>()) DrainSound(voice->OpenDecoder().get());
        }
        handle.Clear();
        mCache.FlushAll();
    }
};

// The name of a sample: by its extension, or for a class that the engine finds by other means, by the kind
// of file that it is read from.
String SampleName(const MetaClassDescription& type) {
    static const std::map<std::string_view, std::string_view> kFileKinds = {{"class VoiceData", "vox"},
                                                                            {"class AudioData", "aud"}};
    const auto kind = kFileKinds.find(type.GetFullName());
    String name = "sample.";
    if (kind != kFileKinds.end()) return name.append(kind->second);
    if (!type.GetExtension().empty()) return name.append(type.GetExtension());
    return name.append(type.GetTypeName());
}

TEST_F(BadFiles, EveryResourceType) {
    std::set<std::string_view> resourceClasses;
    ForEachResourceClass([&]<class T>(TypeTag<T>) { resourceClasses.insert(kResourceClassName<T>); });
    int kinds = 0;
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        if (type->GetExtension().empty() && !resourceClasses.contains(type->GetFullName())) continue;
        const String name = SampleName(*type);
        const String extension = name.Extension();
        std::optional<Bytes> sample = RichSample(extension);
        if (!sample) {
            const OwnedObject object = type->New();
            if (!object) continue;
            sample = WriteObject(ObjectRef{object.get(), type});
        }
        if (sample->empty()) {
            ADD_FAILURE() << name << " has no sample.";
            continue;
        }
        MutateStream(extension, *sample, [&](Bytes file) { LoadAndUse(name, *type, std::move(file)); });
        ++kinds;
    }
    EXPECT_GE(kinds, 20);
}

// An older layout of a type, described by its record, reads a body of the current one.
TEST_F(BadFiles, VersionRecords) {
    GetFileSystem().SetDirectory(DirectoryIndex::eTool, mGame.GetDirectory());
    mGame.GetDirectory().CreateSubdirectory("Meta");
    SerializedVersionInfo record = TypeOf<SaveGame::AgentInfo>().GetSerializedVersionInfo();
    record.mVersionCrc ^= 1;
    ASSERT_TRUE(record.Save());
    const String recordName = SerializedVersionInfo::GetFileName(record.mTypeSymbol, record.mVersionCrc);
    const Bytes sample = mGame.Read("Meta/" + recordName);
    mGame.Remove("Meta/" + recordName);

    SaveGame::AgentInfo agent{.mAgentName = "Hero", .mPosition = {1, 2, 3}, .mAttachedToAgent = "Lamp"};
    const Bytes body = WriteBody(RefTo(agent));
    const Bytes old = MakeStreamFile({{"SaveGame::AgentInfo", record.mVersionCrc}}, body, kCurrentMagic);
    MutateStream("vers", sample, [&](Bytes file) {
        mGame.Write(recordName, file);
        SerializedVersionInfo::ForgetStoredVersions();
        SaveGame::AgentInfo read;
        (void)ReadStreamFile(RefTo(read), old);
    });
    SerializedVersionInfo::ForgetStoredVersions();
}

TEST_F(BadFiles, Archives) {
    const String text(std::string(3000, 'a') + "the end");
    for (const auto& [kind, mode, enciphered] : {std::tuple{"ksarch plain", ArchiveHeader::ePlain, false},
                                                 {"ksarch blocks", ArchiveHeader::eBlocks, false},
                                                 {"ksarch enciphered", ArchiveHeader::eBlocks, true}}) {
        ArchiveBuilder builder(mode, enciphered);
        builder.Add("one.txt", AsBytes(text));
        builder.Add("sub/two.prop", *RichSample("prop"));
        builder.Add("three.txt", AsBytes(std::string_view("x")));
        const Bytes sample = *std::move(builder).Build();
        MutateAndUse(kind, sample, [&](Bytes file) {
            mGame.Write("data.ksarch", file);
            KSArchive archive;
            if (archive.Open(mGame.PathOf("data.ksarch"))) {
                for (const String& name : archive.ListFiles("*")) {
                    const FilePtr entry = archive.OpenFile(name, kFileModeRead);
                    std::array<std::uint8_t, 1024> buffer{};
                    while (entry && entry->Read(buffer) > 0) {
                    }
                }
            }
            KSArchive::ReleaseGlobalArchives();
        });
    }
}

TEST_F(BadFiles, ZipFiles) {
    const Bytes sample = MakeZip({{"one.txt", std::string(2000, 'b')}, {"two.txt", "two"}});
    MutateAndUse("zip", sample, [&](Bytes file) {
        mGame.Write("data.zip", file);
        DirectoryZip zip;
        if (!zip.Open("data.zip")) return;
        for (const String& name : zip.ListFiles("*")) {
            const FilePtr entry = zip.OpenFile(name, kFileModeRead);
            std::array<std::uint8_t, 1024> buffer{};
            while (entry && entry->Read(buffer) > 0) {
            }
        }
    });
}

platform::Image SampleImage(int levels) {
    std::optional<platform::Image> image =
        platform::Image::Create(platform::PixelFormat::eA8R8G8B8, 8, 8, levels);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) image->GetLevel(0).GetRow(y)[x] = std::uint8_t(x * 8 + y);
    }
    if (levels > 1) platform::BoxFilterChain(*image);
    return *std::move(image);
}

void UseImage(const platform::Image& image) {
    for (int level = 0; level < image.GetLevelCount(); ++level)
        (void)platform::DecodeLevel(image.GetLevel(level), image.GetFormat());
}

TEST(BadImages, EveryImageFile) {
    using platform::ImageFileType;
    const platform::Image image = SampleImage(1);
    for (const auto& [kind, type] : {std::pair{"bmp", ImageFileType::eBmp},
                                     {"png", ImageFileType::ePng},
                                     {"jpeg", ImageFileType::eJpeg},
                                     {"tga", ImageFileType::eTga}}) {
        MutateAndUse(kind, platform::EncodeImageFile(image, type), [&](Bytes file) {
            if (const auto loaded = platform::DecodeImageFile(file, type)) UseImage(loaded->mImage);
        });
    }
    MutateAndUse("dds", platform::WriteDds(SampleImage(4), true), [](Bytes file) {
        (void)platform::ReadDdsInfo(file);
        if (const auto loaded = platform::ReadDds(file)) UseImage(*loaded);
    });
    // The launcher's own decoder, on what the image layer writes.
    MutateAndUse("launcher png", platform::EncodeImageFile(image, ImageFileType::ePng), [](Bytes file) {
        PngDecoderRaw decoder;
        decoder.ResetKeys();
        if (decoder.DecodeBytes(file) == 1) {
            ASSERT_EQ(decoder.GetPixels().size(), std::size_t(decoder.GetWidth()) * decoder.GetHeight() * 4);
        }
    });
}

TEST(BadSounds, EverySoundFile) {
    const std::vector<float> tone = MakeTone(440.0, 0.05, 8000);
    for (const auto& [kind, type] : {std::pair{"wav", SoundFileKind::eWav},
                                     {"aiff", SoundFileKind::eAiff},
                                     {"ogg", SoundFileKind::eOgg},
                                     {"mp3", SoundFileKind::eMp3}}) {
        MutateAndUse(kind, EncodeSoundFile(tone, 1, 8000, type), [](Bytes file) {
            DrainSound(
                platform::OpenSoundFile(std::make_unique<platform::MemorySource>(std::move(file))).get());
        });
    }
}

// A save game, loaded as the running game loads one.
using BadSaves = SaveFixture;

TEST_F(BadSaves, SaveGames) {
    Run("AgentCreate('Hero', 'plain', {x = 1, y = 0, z = 2}, {x = 0, y = 0, z = 0}, 'room.scene')");
    Run("AgentCreate('Lamp', 'plain', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'room.scene')");
    Agent::SetupPendingAgents();
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 12)");
    platform::KeepPresentedFrame(SampleImage(1));
    SaveGame::CacheImage();
    ASSERT_TRUE(SaveGame::Save("Slot", true));
    const Bytes sample = mUser.Read("Slot.save");

    MutateStream("save", sample, [&](Bytes file) {
        mUser.Write("Slot.save", file);
        (void)SaveGame::GetImage("Slot");
        SaveGame::RequestLoad("Slot");
        Agent::SetupPendingAgents();
        (void)SaveGame::UpdateRestore();
        ScriptManager::Update(0.01f);
        Agent::SetupPendingAgents();
        SaveGame::ApplyAgentInfo();
    });
}

}  // namespace
}  // namespace kestrune
