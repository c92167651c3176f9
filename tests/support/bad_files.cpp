#include "support/bad_files.h"

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "app/game_engine.h"
#include "audio/voice_data.h"
#include "chore/chore.h"
#include "chore/chore_agent.h"
#include "chore/chore_resource.h"
#include "files/archive.h"
#include "files/archive_format.h"
#include "files/zip_directory.h"
#include "launcher/png_decoder.h"
#include "launcher/region.h"
#include "platform/data_source.h"
#include "platform/dds.h"
#include "platform/presented_frame.h"
#include "render/assets/font.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "resource/resource_classes.h"
#include "script/lua.h"
#include "support/language_lines.h"
#include "support/render_assets.h"
#include "support/voice_sample.h"
#include "support/walk_fixture.h"
#include "support/zip_tool.h"
#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {

Bytes InStreamForm(Bytes file, const StreamForm& form) {
    constexpr std::size_t kMagicSize = sizeof(std::uint32_t);
    if (file.size() < kMagicSize) return file;
    if (const StreamForm* current = StreamForm::Find(LoadBytes<std::uint32_t>(file.data()))) {
        current->Decipher(std::span(file).subspan(kMagicSize));
    }
    std::memcpy(file.data(), &form.mMagic, kMagicSize);
    form.Encipher(std::span(file).subspan(kMagicSize));
    return file;
}

const StreamForm& PlainStreamForm() {
    return *StreamForm::Find(kPlainMagic);
}

bool IsEnciphered(ByteSpan file) {
    return file.size() >= 4 && LoadBytes<std::uint32_t>(file.data()) != kPlainMagic;
}

Bytes WriteObject(ObjectRef object) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    (void)Meta::Serialize(object, stream);
    return stream.CloseToMemory();
}

void DrainSound(platform::SoundDecoder* decoder) {
    if (!decoder) return;
    std::vector<float> samples(4096);
    std::int64_t total = 0;
    for (std::int64_t read; (read = decoder->Read(samples)) > 0;) {
        total += read;
        ASSERT_LT(total, std::int64_t(1) << 26) << "The decoder does not stop.";
    }
}

namespace {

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

void UseWalkBoxes(WalkBoxes& boxes) {
    for (const Vector3& point : {Vector3{0.5f, 0, 0.5f}, Vector3{1.5f, 0, 1.5f}, Vector3{-3, 1, 7}}) {
        (void)boxes.FindTri(point);
        (void)boxes.GetNearestPos(point, 0.25f, false);
        (void)boxes.IntersectLine(point + Vector3{0, 5, 0}, {0, -1, 0}, 0.1f, true);
    }
    WalkPath path;
    (void)boxes.FindPath({0.5f, 0, 0.5f}, {2.5f, 0, 2.5f}, 0.1f, path, true);
    (void)path.GetPosAtDistance(path.GetLength() / 2);
}

void UseImage(const platform::Image& image) {
    for (int level = 0; level < image.GetLevelCount(); ++level)
        (void)platform::DecodeLevel(image.GetLevel(level), image.GetFormat());
}

void UseTexture(const K3Texture& texture) {
    if (const platform::Image* image = texture.GetImage()) UseImage(*image);
    for (unsigned level = 0; level < texture.GetLevelCount(); ++level) (void)texture.GetLevelSize(int(level));
}

void UseFont(const Font& font) {
    for (int code = -1; code <= 256; ++code) {
        const Font::GlyphInfo& glyph = font.GetGlyph(code);
        (void)font.GetPageSize(font.GetGlyphPage(glyph));
        (void)font.GetGlyphWidth(glyph);
        (void)font.GetGlyphHeight(glyph);
    }
    for (const K3Texture& page : font.mTexturePages) UseTexture(page);
}

}  // namespace

BadResourceFiles::BadResourceFiles() {
    Meta::ShutdownRegistry();
    GameEngine::RegisterAllTypes();
}

BadResourceFiles::~BadResourceFiles() {
    KSArchive::ReleaseGlobalArchives();
}

std::optional<Bytes> BadResourceFiles::RichSample(std::string_view extension) {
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
        VoiceData voice = MakeToneVoice(0.1);
        voice.mbEncrypted = true;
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
    if (extension == "skl") {
        // A chain, a bone whose parent comes after it, and one that names no bone.
        Skeleton skeleton;
        for (const auto& [name, parent] : {std::pair{"root", -1}, {"hand", 2}, {"arm", 0}, {"lost", 9}}) {
            Skeleton::Entry& entry = skeleton.mEntries.Append();
            entry.mJointName = Symbol(name);
            entry.mParentIndex = parent;
            entry.mLocalPos = {1, 0.5f, 0};
            entry.mResourceGroupMembership["arms"] = 0.5f;
        }
        return WriteObject(skeleton);
    }
    if (extension == "anm") {
        Animation animation;
        animation.mLength = 2.0f;
        auto& position = static_cast<KeyframedValue<Vector3>&>(
            animation.AddValue(std::make_unique<KeyframedValue<Vector3>>()));
        position.mName = Symbol("arm");
        position.SetValue(0.0f, {0, 1, 0});
        position.SetValue(2.0f, {1, 0, 0});
        auto& turn = static_cast<KeyframedValue<Quaternion>&>(
            animation.AddValue(std::make_unique<KeyframedValue<Quaternion>>()));
        turn.mName = Symbol("hand");
        turn.SetValue(1.0f, Quaternion::FromAxisAngle(Vector3::kUnitZ, 1.0f));
        return WriteObject(animation);
    }
    if (extension == "chore") {
        Chore chore;
        chore.mName = "sample.chore";
        const int agent = chore.AddAgent("Hero");
        const int resource = chore.AddResource("walk.anm", 0);
        chore.GetResource(resource)->AddBlock(0.0f, 0.5f, 0, 0.0f, 0.0f, 2.0f, false, 1.0f);
        chore.GetAgent(agent)->mResources.Append(resource);
        chore.SetLength(0.0f);
        return WriteObject(chore);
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

std::vector<BadResourceFiles::Sample> BadResourceFiles::ResourceSamples() {
    std::set<std::string_view> resourceClasses;
    ForEachResourceClass([&]<class T>(TypeTag<T>) { resourceClasses.insert(kResourceClassName<T>); });
    std::vector<Sample> samples;
    for (const MetaClassDescription* type : MetaClassDescription::GetAll()) {
        if (type->GetExtension().empty() && !resourceClasses.contains(type->GetFullName())) continue;
        String name = SampleName(*type);
        std::optional<Bytes> file = RichSample(name.Extension());
        if (!file) {
            const OwnedObject object = type->New();
            if (!object) continue;
            file = WriteObject(ObjectRef{object.get(), type});
        }
        samples.push_back({std::move(name), type, *std::move(file)});
    }
    return samples;
}

void BadResourceFiles::LoadAndUse(const String& name, const MetaClassDescription& type, Bytes file) {
    mGame.Write(name, file);
    HandleBase handle = mCache.FindOrCreateObjectInfo(name, &type);
    if (handle.GetObject()) {
        (void)WriteObject(handle.GetObjectRef());
        if (auto* voice = handle.As<VoiceData>()) DrainSound(voice->OpenDecoder().get());
        if (auto* boxes = handle.As<WalkBoxes>()) UseWalkBoxes(*boxes);
        if (auto* texture = handle.As<K3Texture>()) UseTexture(*texture);
        if (auto* font = handle.As<Font>()) UseFont(*font);
    }
    handle.Clear();
    mCache.FlushAll();
}

BadResourceFiles::VersionRecordCase BadResourceFiles::MakeVersionRecordCase() {
    GetFileSystem().SetDirectory(DirectoryIndex::eTool, mGame.GetDirectory());
    mGame.GetDirectory().CreateSubdirectory("Meta");
    SerializedVersionInfo record = TypeOf<SaveGame::AgentInfo>().GetSerializedVersionInfo();
    record.mVersionCrc ^= 1;
    EXPECT_TRUE(record.Save());
    VersionRecordCase which;
    which.mRecordName = SerializedVersionInfo::GetFileName(record.mTypeSymbol, record.mVersionCrc);
    which.mRecord = mGame.Read("Meta/" + which.mRecordName);
    mGame.Remove("Meta/" + which.mRecordName);

    SaveGame::AgentInfo agent{.mAgentName = "Hero", .mPosition = {1, 2, 3}, .mAttachedToAgent = "Lamp"};
    which.mOldFile =
        MakeStreamFile({{"SaveGame::AgentInfo", record.mVersionCrc}}, WriteBody(RefTo(agent)), kCurrentMagic);
    return which;
}

void BadResourceFiles::UseVersionRecord(const VersionRecordCase& which, const Bytes& record) {
    mGame.Write(which.mRecordName, record);
    SerializedVersionInfo::ForgetStoredVersions();
    SaveGame::AgentInfo read;
    (void)ReadStreamFile(RefTo(read), which.mOldFile);
    SerializedVersionInfo::ForgetStoredVersions();
}

std::vector<std::pair<std::string_view, Bytes>> BadResourceFiles::ArchiveSamples() {
    const String text(std::string(3000, 'a') + "the end");
    std::vector<std::pair<std::string_view, Bytes>> samples;
    for (const auto& [kind, mode, enciphered] : {std::tuple{"ksarch plain", ArchiveHeader::ePlain, false},
                                                 {"ksarch blocks", ArchiveHeader::eBlocks, false},
                                                 {"ksarch enciphered", ArchiveHeader::eBlocks, true}}) {
        ArchiveBuilder builder(mode, enciphered);
        builder.Add("one.txt", AsBytes(text));
        builder.Add("sub/two.prop", *RichSample("prop"));
        builder.Add("three.txt", AsBytes(std::string_view("x")));
        samples.emplace_back(kind, *std::move(builder).Build());
    }
    return samples;
}

namespace {

void ReadEveryFile(FileSys_Directory& directory) {
    for (const String& name : directory.ListFiles("*")) {
        const FilePtr entry = directory.OpenFile(name, kFileModeRead);
        std::array<std::uint8_t, 1024> buffer{};
        while (entry && entry->Read(buffer) > 0) {
        }
    }
}

}  // namespace

void BadResourceFiles::UseArchive(const Bytes& file) {
    mGame.Write("data.ksarch", file);
    KSArchive archive;
    if (archive.Open(mGame.PathOf("data.ksarch"))) ReadEveryFile(archive);
    KSArchive::ReleaseGlobalArchives();
}

Bytes BadResourceFiles::ZipSample() {
    return MakeZip({{"one.txt", std::string(2000, 'b')}, {"two.txt", "two"}});
}

void BadResourceFiles::UseZip(const Bytes& file) {
    mGame.Write("data.zip", file);
    DirectoryZip zip;
    if (zip.Open("data.zip")) ReadEveryFile(zip);
}

std::vector<Bytes> BadScriptFiles::ScriptSamples() {
    std::vector<Bytes> samples;
    for (const std::string_view text : {
             "local t = {1, 2, x = 'three'}\nfor i, v in ipairs(t) do print(i, v) end\n",
             "function Greet(name)\n  return 'Hello, ' .. name .. '!'\nend\n-- a comment\n",
             "local s = [[long\nstring]] .. \"\\n\\065\" while false do break end repeat until true\n",
             "x = 0x1F + 1e3 - 2.5 * (3 % 2) ^ 2 local a, b = ... if not a then return end\n",
         }) {
        samples.emplace_back(text.begin(), text.end());
    }
    return samples;
}

void BadScriptFiles::UseScript(const Bytes& file) {
    Bytes text = file;
    GetEngineCipher().EncryptWholeBlocks(text);
    for (const Bytes& stored : {std::cref(file), std::cref(text)}) {
        mGame.Write("fuzz.lenc", stored);
        const int top = lua_gettop(State());
        (void)ScriptManager::LoadFile(State(), "fuzz.lua");
        lua_settop(State(), top);
    }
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

std::vector<std::pair<platform::ImageFileType, Bytes>> ImageFileSamples() {
    using platform::ImageFileType;
    const platform::Image image = SampleImage(1);
    std::vector<std::pair<ImageFileType, Bytes>> samples;
    for (const ImageFileType type :
         {ImageFileType::eBmp, ImageFileType::ePng, ImageFileType::eJpeg, ImageFileType::eTga}) {
        samples.emplace_back(type, platform::EncodeImageFile(image, type));
    }
    return samples;
}

Bytes DdsSample() {
    return platform::WriteDds(SampleImage(4), true);
}

void UseImageFile(platform::ImageFileType type, const Bytes& file) {
    if (const auto loaded = platform::DecodeImageFile(file, type)) UseImage(loaded->mImage);
}

void UseDds(const Bytes& file) {
    (void)platform::ReadDdsInfo(file);
    if (const auto loaded = platform::ReadDds(file)) UseImage(*loaded);
}

Bytes LauncherPngSample() {
    return platform::EncodeImageFile(SampleImage(1), platform::ImageFileType::ePng);
}

void UseLauncherPng(const Bytes& file) {
    PngDecoderRaw decoder;
    decoder.ResetKeys();
    if (decoder.DecodeBytes(file) == 1) {
        ASSERT_EQ(decoder.GetPixels().size(), std::size_t(decoder.GetWidth()) * decoder.GetHeight() * 4);
    }
    decoder.FlipVertical();
}

void UseLauncherBitmap(std::string_view enginePath) {
    SkinBitmap bitmap;
    if (!Rgn::LoadBitmap(enginePath, bitmap)) return;
    ASSERT_EQ(bitmap.mBgr.size(), std::size_t(bitmap.mWidth) * bitmap.mHeight * 3);
    RegionMap regions;
    Rgn::Build(bitmap, regions, 0xFFFFFF, KeyByteOrder::eColourRef);
    for (const auto& [key, region] : regions) (void)region.Contains(1, 1);
}

std::vector<std::pair<SoundFileKind, Bytes>> SoundFileSamples() {
    const std::vector<float> tone = MakeTone(440.0, 0.05, 8000);
    std::vector<std::pair<SoundFileKind, Bytes>> samples;
    for (const SoundFileKind kind :
         {SoundFileKind::eWav, SoundFileKind::eAiff, SoundFileKind::eOgg, SoundFileKind::eMp3}) {
        samples.emplace_back(kind, EncodeSoundFile(tone, 1, 8000, kind));
    }
    return samples;
}

void UseSoundFile(Bytes file) {
    DrainSound(platform::OpenSoundFile(std::make_unique<platform::MemorySource>(std::move(file))).get());
}

Bytes BadSaveFiles::MakeSave() {
    Run("AgentCreate('Hero', 'plain', {x = 1, y = 0, z = 2}, {x = 0, y = 0, z = 0}, 'room.scene')");
    Run("AgentCreate('Lamp', 'plain', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'room.scene')");
    Agent::SetupPendingAgents();
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 12)");
    platform::KeepPresentedFrame(SampleImage(1));
    SaveGame::CacheImage();
    EXPECT_TRUE(SaveGame::Save("Slot", true));
    return mUser.Read("Slot.save");
}

void BadSaveFiles::UseSave(const Bytes& file) {
    mUser.Write("Slot.save", file);
    (void)SaveGame::GetImage("Slot");
    SaveGame::RequestLoad("Slot");
    Agent::SetupPendingAgents();
    (void)SaveGame::UpdateRestore();
    ScriptManager::Update(0.01f);
    Agent::SetupPendingAgents();
    SaveGame::ApplyAgentInfo();
}

}  // namespace kestrune
