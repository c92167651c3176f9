// Save games written and restored in one process, over a game folder and a user folder of their own.

#include "save/save_game.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "logic/rule.h"
#include "meta/stream_cipher.h"
#include "platform/path.h"
#include "platform/presented_frame.h"
#include "render/assets/texture.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "scene/agent.h"
#include "scene/skeleton_instance.h"
#include "support/full_disk.h"

#include "support/save_fixture.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/without_reading_everything.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

constexpr std::uint8_t kStreamMagic[] = {0xAA, 0xDE, 0xAF, 0x64};

class SaveGames : public SaveFixture {
protected:
    // The engine's frame, as far as save games take part in it: set-ups, the restore, then the scripts.
    static bool Frame() {
        Agent::SetupPendingAgents();
        const bool restored = SaveGame::UpdateRestore();
        ScriptManager::Update(0.01f);
        return restored;
    }

    static std::string Last(std::string_view text) {
        const std::vector<String> results = Run(text);
        return results.empty() ? std::string("(none)") : std::string(results.back());
    }

    static void CreateAgent(std::string_view name, Vector3 position, bool transient = false) {
        Run(
            fmt::format("AgentCreate('{}', 'plain', {{x = {}, y = {}, z = {}}}, {{x = 0, y = 0, z = 0}}, "
                        "'room.scene', false, {})",
                        name, position.x, position.y, position.z, transient));
    }

    // A screen for CacheSaveGameImage to grab, of one colour.
    static void ShowScreen(std::uint8_t red) {
        std::optional<platform::Image> screen =
            platform::Image::Create(platform::PixelFormat::eA8R8G8B8, 64, 48, 1);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) screen->GetLevel(0).GetRow(y)[x * 4 + 2] = red;
        }
        platform::KeepPresentedFrame(std::move(screen));
    }

    // The record at the head of a save.
    static SaveGame ReadRecord(const Bytes& file) {
        MetaStream stream;
        SaveGame record;
        EXPECT_TRUE(stream.OpenMemory(file, "read.save"));
        (void)Meta::Serialize(record, stream);
        EXPECT_FALSE(stream.HasFailed());
        return record;
    }

    // A save that names sets of its own choosing: the record, then one copy of `stored` for each set that it
    // names.
    void WriteSave(std::string_view file, SaveGame& record, PropertySet& stored) {
        MetaStream stream;
        stream.OpenMemoryForWriting();
        (void)Meta::Serialize(record, stream);
        for (std::size_t i = 0; i < record.mRuntimePropNames.size() + record.mAdditionalPropNames.size(); ++i)
            (void)Meta::Serialize(stored, stream);
        const std::array<std::uint8_t, SaveGame::kReservedBytes> reserved{};
        stream.WriteData(reserved);
        mUser.Write(file, stream.CloseToMemory());
    }

    // The save as a build that names one of its types otherwise would have written it: each mention of the
    // type's symbol, in the version table and in the groups of keys, becomes the other's. Answers how many.
    static int RenameStoredType(Bytes& file, Symbol from, Symbol to) {
        const WritableByteSpan body = std::span(file).subspan(sizeof kStreamMagic);
        StreamForm::GetCurrent().Decipher(body);
        const ByteSpan before = BytesOf(from.mCrc64), after = BytesOf(to.mCrc64);
        int replaced = 0;
        for (auto at = file.begin();
             (at = std::search(at, file.end(), before.begin(), before.end())) != file.end(); ++replaced) {
            at = std::copy(after.begin(), after.end(), at);
        }
        StreamForm::GetCurrent().Encipher(body);
        return replaced;
    }

    [[nodiscard]] bool Logged(std::string_view text) const {
        return std::ranges::any_of(mConsole.GetLines(), [&](const ConsoleLine& line) {
            return line.mText.find(text) != String::npos;
        });
    }
};

// The scene keeps its agents' records, which place them where they were made: moved since, they are placed
// by the save alone.
void MoveAgent(std::string_view name, const Vector3& position) {
    Agent::FindAgent(name)->GetNode()->SetLocalPosition(position);
}

TEST_F(SaveGames, AGameComesBackWithItsKeysItsScriptAndItsAgents) {
    CreateAgent("Hero", {0, 0, 0});
    CreateAgent("Lamp", {0, 0, 0});
    Frame();
    MoveAgent("Hero", {4, 5, 6});
    const Quaternion facing = Quaternion::FromAxisAngle({0, 1, 0}, 1.5f);
    Agent::FindAgent("Hero")->GetNode()->SetLocalRotation(facing);
    Agent::FindAgent("Lamp")->GetNode()->AttachTo(Agent::FindAgent("Hero")->GetNode(), false);
    MoveAgent("Lamp", {0, 1, 0});
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 12)");
    // A runtime set that the game holds on to, with a parent of its own.
    const Handle<PropertySet> logic = GetOrCreatePropertySet("logic.prop");
    logic.GetObject()->AddParent(mhPlain);
    logic.GetObject()->Set(Symbol("Door Open"), true);
    Run("marker = 1");
    Frame();
    EXPECT_EQ(Last("SaveGame('C:\\\\Saves\\\\Slot')"), "Slot.save");
    EXPECT_TRUE(Logged("Created \"" + mUser.GetEnginePath() + "Slot.save\"."));
    ASSERT_TRUE(mUser.Has("Slot.save"));

    const SaveGame record = ReadRecord(mUser.Read("Slot.save"));
    EXPECT_EQ(record.mLuaDoFile, "start.lua");
    ASSERT_EQ(record.mAgentInfo.GetSize(), 2);
    EXPECT_EQ(record.mAgentInfo[0].mAgentName, "Hero");
    EXPECT_EQ(record.mAgentInfo[0].mPosition.x, 4.0f);
    EXPECT_THAT(record.mRuntimePropNames, ElementsAre("logic.prop", "state.prop"));

    // Things change after the save, and the load puts them back. A set made since is of no saved game.
    Run("PropertySet('state.prop', 'Coins', 3)");
    logic.GetObject()->Set(Symbol("Door Open"), false);
    const Handle<PropertySet> later = GetOrCreatePropertySet("later.prop");
    later.GetObject()->Set(Symbol("Found Key"), true);
    Run("LoadGame('Slot')");
    EXPECT_EQ(RenderDevice::GetDelayFrames(), 3);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Last("marker"), "nil") << "the script state is a fresh one";
    EXPECT_EQ(Last("starts"), "1") << "the saved script ran";
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Coins')"), "12");
    EXPECT_EQ(logic.GetObject()->Get<bool>(Symbol("Door Open")), true);
    EXPECT_TRUE(logic.GetObject()->IsMyParent(mhPlain, KeyScope::eLocal))
        << "a restored set keeps its parents";
    EXPECT_EQ(logic.GetObject()->GetParents().size(), 1u);
    EXPECT_FALSE(later.GetObject()->ExistKey(Symbol("Found Key"), KeyScope::eLocal));
    EXPECT_TRUE(Scene::GetActiveScenes().IsEmpty());

    // The agent appears some frames later, and gets its place once.
    Frame();
    Frame();
    EXPECT_FALSE(Agent::FindAgent("Hero"));
    ActivateRoom();
    Frame();
    Agent* hero = Agent::FindAgent("Hero");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->GetNode()->mLocalTransform.mTrans, (Vector3{4, 5, 6}));
    EXPECT_EQ(hero->GetNode()->mLocalTransform.mRot, facing);
    const Node* lamp = Agent::FindAgent("Lamp")->GetNode();
    EXPECT_EQ(lamp->GetParent(), hero->GetNode()) << "the lamp hangs from the hero again";
    EXPECT_EQ(lamp->mLocalTransform.mTrans, (Vector3{0, 1, 0}));
    hero->GetNode()->SetLocalPosition({1, 1, 1});
    CreateAgent("Other", {0, 0, 0});
    Frame();
    EXPECT_EQ(hero->GetNode()->mLocalTransform.mTrans, (Vector3{1, 1, 1}));
}

// The host of a restored agent comes back with a later scene: the agent stands as saved at once and hangs
// from the host as soon as it is there.
TEST_F(SaveGames, AnAgentHangsFromAHostThatComesBackLater) {
    HandleLock<Scene> yard;
    yard = CacheNew<Scene>("yard.scene");
    yard.GetObject()->mName = "yard.scene";
    yard.GetObject()->Activate();
    Run("AgentCreate('Hero', 'plain', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'yard.scene', false, "
        "false)");
    CreateAgent("Lamp", {0, 0, 0});
    Frame();
    MoveAgent("Hero", {4, 5, 6});
    Agent::FindAgent("Lamp")->GetNode()->AttachTo(Agent::FindAgent("Hero")->GetNode(), false);
    MoveAgent("Lamp", {0, 1, 0});
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());

    ActivateRoom();
    Frame();
    Node* lamp = Agent::FindAgent("Lamp")->GetNode();
    EXPECT_FALSE(lamp->GetParent());
    EXPECT_EQ(lamp->mLocalTransform.mTrans, (Vector3{0, 1, 0}));
    // The game moves it meanwhile, and the save places it no more.
    MoveAgent("Lamp", {0, 2, 0});
    yard.GetObject()->Activate();
    Frame();
    ASSERT_TRUE(Agent::FindAgent("Hero"));
    EXPECT_EQ(lamp->GetParent(), Agent::FindAgent("Hero")->GetNode());
    EXPECT_EQ(lamp->mLocalTransform.mTrans, (Vector3{0, 2, 0}));
    // Nor does it hang the lamp there again once the game has taken it down.
    lamp->DetachFromParent(false);
    CreateAgent("Other", {0, 0, 0});
    Frame();
    EXPECT_FALSE(lamp->GetParent());
}

TEST_F(SaveGames, AnAgentThatCannotHangFromItsSavedHostStaysWhereItHangs) {
    CreateAgent("Hero", {0, 0, 0});
    CreateAgent("Lamp", {0, 0, 0});
    CreateAgent("Post", {0, 0, 0});
    Frame();
    Node* hero = Agent::FindAgent("Hero")->GetNode();
    Node* lamp = Agent::FindAgent("Lamp")->GetNode();
    // The scene starts the lamp on the post and the hero on the lamp; the save has the lamp on the hero,
    // which the start places below it.
    lamp->AttachTo(Agent::FindAgent("Post")->GetNode(), false);
    hero->AttachTo(lamp, false);
    mhRoom.GetObject()->CaptureAgentInfo(Agent::FindAgent("Lamp"), Scene::kPlacement);
    mhRoom.GetObject()->CaptureAgentInfo(Agent::FindAgent("Hero"), Scene::kPlacement);
    hero->DetachFromParent(false);
    lamp->AttachTo(hero, false);
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    ActivateRoom();
    hero = Agent::FindAgent("Hero")->GetNode();
    lamp = Agent::FindAgent("Lamp")->GetNode();
    EXPECT_EQ(hero->GetParent(), lamp);
    EXPECT_EQ(lamp->GetParent(), Agent::FindAgent("Post")->GetNode());
}

// An agent that hangs from a bone of another's skeleton hangs from that bone again, as long as the skeleton
// of the restored game still has it.
TEST_F(SaveGames, AnAgentComesBackOnTheBoneThatItHungFrom) {
    const auto skeletonOf = [&](std::string_view name, std::initializer_list<const char*> joints) {
        HandleLock<Skeleton> skeleton;
        skeleton = CacheNew<Skeleton>(name);
        int parent = -1;
        for (const char* joint : joints) {
            Skeleton::Entry& entry = skeleton.GetObject()->mEntries.Append({});
            entry.mJointName = joint;
            entry.mParentIndex = parent++;
            entry.mLocalPos = {0.0f, 1.0f, 0.0f};
        }
        return skeleton;
    };
    const HandleLock<Skeleton> armed = skeletonOf("armed.skl", {"pelvis", "hand"});
    const HandleLock<Skeleton> plain = skeletonOf("unarmed.skl", {"pelvis"});
    HandleLock<PropertySet> knight;
    knight = CacheNew<PropertySet>("knight.prop");
    knight.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
    knight.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>(armed));
    Run("AgentCreate('Hero', 'knight', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'room.scene', false, "
        "false)");
    CreateAgent("Sword", {0, 0, 0});
    Frame();
    const auto hand = [] { return Agent::FindAgent("Hero")->FindNode(Symbol("hand")); };
    ASSERT_TRUE(hand());
    Agent::FindAgent("Sword")->GetNode()->AttachTo(hand(), false);
    MoveAgent("Sword", {0, 0.5f, 0});
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");

    for (const bool boneKept : {true, false}) {
        SCOPED_TRACE(boneKept ? "the bone is there" : "the bone is gone");
        knight.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>(boneKept ? armed : plain));
        Run("LoadGame('Slot')");
        EXPECT_TRUE(Frame());
        ActivateRoom();
        Frame();
        ASSERT_EQ(hand() != nullptr, boneKept);
        const Node* sword = Agent::FindAgent("Sword")->GetNode();
        EXPECT_EQ(sword->GetParent(), hand());
        EXPECT_EQ(sword->mLocalTransform.mTrans, (Vector3{0, 0.5f, 0}));
    }
}

TEST_F(SaveGames, TheFileIsAStreamThenThePictureThenItsOffsetAndTag) {
    // Before the first frame is shown there is no screen to take, and a save has no picture.
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('plain')"), "plain.save");
    const Bytes plain = mUser.Read("plain.save");
    ASSERT_GT(plain.size(), 8u + SaveGame::kReservedBytes);
    EXPECT_TRUE(std::equal(std::begin(kStreamMagic), std::end(kStreamMagic), plain.begin()));
    EXPECT_NE(LoadBytes<std::uint32_t>(plain.data() + plain.size() - 4), SaveGame::kImageMagic);
    EXPECT_TRUE(ReadRecord(plain).mAgentInfo.IsEmpty());

    ShowScreen(200);
    Run("CacheSaveGameImage()");
    // The picture waits for the save, however much the cache lets go meanwhile.
    mCache.FlushAll();
    EXPECT_EQ(Last("SaveGame('pictured')"), "pictured.save");
    const Bytes pictured = mUser.Read("pictured.save");
    const std::size_t size = pictured.size();
    const auto offset = LoadBytes<std::uint32_t>(pictured.data() + size - 8);
    EXPECT_THAT(std::vector(pictured.end() - 4, pictured.end()), ElementsAre(0x45, 0x56, 0x41, 0x53));
    EXPECT_EQ(offset, plain.size()) << "the same stream, then the picture";
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), pictured.begin()));
    ASSERT_LT(offset + 4, size);
    EXPECT_TRUE(std::equal(std::begin(kStreamMagic), std::end(kStreamMagic), pictured.begin() + offset));

    // The picture reads back on its own, as a texture named after the save.
    EXPECT_EQ(Last("GetSaveGameImage('pictured') ~= nil"), "true");
    const K3Texture* image = Handle<K3Texture>("pictured.d3dtx").GetObject();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetLevelSize(0), std::pair(256, 256));
    EXPECT_EQ(Last("GetSaveGameImage('plain')"), "nil");
    EXPECT_EQ(Last("GetSaveGameImage('missing')"), "nil");
    EXPECT_EQ(Last("SaveGame('SaveLoadImage')"), "SaveLoadImage.save");
    EXPECT_EQ(Last("GetSaveGameImage('SaveLoadImage')"), "nil") << "the next save's picture stays as it is";
    // A save whose name would be a pattern has a picture, whatever textures of the game the pattern matches.
    mGame.Write("starfield.d3dtx", "x");
    for (const char* name : {"star*", "starfiel?"}) {
        EXPECT_EQ(Last(fmt::format("SaveGame('{}')", name)), std::string(name) + ".save");
        EXPECT_EQ(Last(fmt::format("GetSaveGameImage('{}') ~= nil", name)), "true") << name;
    }
    mGame.Write("star*.d3dtx", "x");
    EXPECT_EQ(Last("GetSaveGameImage('star*')"), "nil") << "a texture of the game of that very name";

    // The flag counts only as the second of exactly two arguments.
    EXPECT_EQ(Last("SaveGame('flagged', false)"), "flagged.save");
    EXPECT_EQ(mUser.Read("flagged.save").size(), plain.size());
    EXPECT_EQ(Last("SaveGame('flagged', false, 1)"), "flagged.save");
    EXPECT_EQ(mUser.Read("flagged.save").size(), size);
}

// A texture named after a save before the save existed failed to load; the save's picture is read into its
// record all the same, so that what names the texture shows the picture, where the picture answered nothing
// and kept the failed record from the cache's sweep for the rest of the game.
TEST_F(SaveGames, APictureTakesTheRecordOfATextureOfItsNameThatFailedToLoad) {
    const Handle<K3Texture> named("later.d3dtx");
    ASSERT_FALSE(named.GetObject());
    ShowScreen(200);
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('later')"), "later.save");
    EXPECT_EQ(Last("GetSaveGameImage('later') ~= nil"), "true");
    EXPECT_TRUE(named.GetObject());
}

// A picture that does not read back whole is none, rather than a texture that shows nothing.
TEST_F(SaveGames, ADamagedPictureIsNone) {
    ShowScreen(200);
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('pictured')"), "pictured.save");
    const Bytes good = mUser.Read("pictured.save");
    const auto offset = LoadBytes<std::uint32_t>(good.data() + good.size() - 8);
    const std::size_t trailer = good.size() - 8;
    // The image of the picture's texture no longer begins as an image file does.
    Bytes undecodable = good;
    const WritableByteSpan picture =
        std::span(undecodable).subspan(offset + sizeof kStreamMagic, trailer - offset - sizeof kStreamMagic);
    StreamForm::GetCurrent().Decipher(picture);
    const std::string_view image = "DDS ";
    const auto head = std::search(picture.begin(), picture.end(), image.begin(), image.end());
    ASSERT_NE(head, picture.end());
    *head = 'X';
    StreamForm::GetCurrent().Encipher(picture);
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(offset + (trailer - offset) / 2));
    Append(cut, ByteSpan(good).last(8));
    Bytes pastItsEnd = good;
    StoreBytes(pastItsEnd.data() + trailer, static_cast<std::uint32_t>(trailer));
    EXPECT_EQ(Last("GetSaveGameImage('pictured') ~= nil"), "true");
    for (const auto& [what, bytes] :
         {std::pair("whose image does not decode", undecodable), std::pair("cut short", cut),
          std::pair("whose offset lies past the picture", pastItsEnd)}) {
        SCOPED_TRACE(what);
        mUser.Write("pictured.save", bytes);
        EXPECT_EQ(Last("GetSaveGameImage('pictured')"), "nil");
    }
}

// Reading a picture may run the loading call, whose script may let go of the texture named after the save or
// read it again: the picture is read whole all the same, and the texture of that name shows it.
TEST_F(SaveGames, APictureIsReadWholeWhateverTheLoadingCallDoesWithItsTexture) {
    ShowScreen(200);
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('pictured')"), "pictured.save");
    for (const char* call :
         {"ResourceDelete('pictured.d3dtx')", "Unload('pictured.d3dtx')", "GetSaveGameImage('pictured')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Last("return GetSaveGameImage('pictured') ~= nil"), "true");
        {
            const LoadingCallScope loading(mCache, call, LoadingCallScope::kAtEveryLoad);
            EXPECT_EQ(Last("return GetSaveGameImage('pictured') ~= nil"), "true");
        }
        const K3Texture* texture = Handle<K3Texture>("pictured.d3dtx").GetObject();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetLevelSize(0), std::pair(256, 256));
    }
}

TEST_F(SaveGames, NothingOfTheGameFolderTakesPartInASave) {
    // A texture of the picture's name, and one of the save's name: neither is written, read or deleted.
    K3Texture stranger;
    stranger.CreateSolidColor(Color{0, 1, 0, 1});
    WriteResource("saveloadimage.d3dtx", stranger);
    WriteResource("slot.d3dtx", stranger);
    const Bytes texture = mGame.Read("slot.d3dtx");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    EXPECT_NE(LoadBytes<std::uint32_t>(mUser.Read("Slot.save").data() + mUser.Read("Slot.save").size() - 4),
              SaveGame::kImageMagic)
        << "no picture was cached, so none is stored";
    ShowScreen(10);
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    EXPECT_EQ(mGame.Read("slot.d3dtx"), texture);

    // Nor does the save's picture take the place of the game's texture of its name.
    const std::pair<int, int> size = Handle<K3Texture>("slot.d3dtx").GetObject()->GetLevelSize(0);
    EXPECT_EQ(Last("GetSaveGameImage('Slot')"), "nil");
    EXPECT_EQ(Handle<K3Texture>("slot.d3dtx").GetObject()->GetLevelSize(0), size);
}

TEST_F(SaveGames, AFailedSaveAnswersNilAndKeepsTheOldOne) {
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Letters', 'String', string.rep('x', 100000))");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    EXPECT_EQ(Last("SaveGameIncremental('Chapter')"), "Chapter - 01.save");
    const Bytes slot = mUser.Read("Slot.save");
    Run("PropertySet('state.prop', 'Letters', string.rep('y', 200000))");
    mConsole.Clear();
    {
        const FullDisk full(50000);
        EXPECT_EQ(Last("SaveGame('Slot')"), "nil");
        EXPECT_EQ(Last("SaveGameIncremental('Chapter - 01')"), "nil");
    }
    // Nor is a game saved that no load could take up again: one whose script the game does not have, as
    // before the first script has run, or whose script is a pattern that the game's own script matches.
    for (const char* script : {"gone.lua", "", "st*rt.lua"}) {
        ScriptManager::SetCurrentScript(script);
        EXPECT_EQ(Last("SaveGame('Slot')"), "nil") << script;
        EXPECT_EQ(Last("SaveGameIncremental('Chapter')"), "nil") << script;
    }
    ScriptManager::SetCurrentScript("start.lua");
    EXPECT_FALSE(Logged("Created"));
    EXPECT_EQ(mUser.Read("Slot.save"), slot);
    EXPECT_FALSE(mUser.Has("Chapter - 02.save"));
    EXPECT_EQ(Last("SaveGame('')"), "nil");
    EXPECT_EQ(Last("SaveGame()"), "nil");
    EXPECT_EQ(Last("SaveGame('C:\\\\Saves\\\\')"), "nil");
}

// What a load has not yet taken down of the running game is no game: a script that saves as the load ends its
// agents leaves the slot as it was. Nor does a conversation or another load that the old game's code asks for
// then, in a callback or in a thread that the end of a walk wakes, reach the loaded game.
TEST_F(SaveGames, NoSaveIsMadeWhileALoadTearsTheGameDown) {
    RegisterLanguageTypes();
    RegisterDialogTypes();
    InitializeDialogSystem();
    DialogManager::Initialize();
    const Handle<DialogResource> talk = mCache.CacheObject("talk.dlg", std::make_unique<DialogResource>());
    talk.GetObject()->SetName("talk.dlg");
    talk.GetObject()->AddBranch(talk.GetObject()->AddDialog("Greeting"), "start");

    CreateAgent("Hero", {1, 2, 3});
    CreateAgent("Lamp", {4, 5, 6});
    Frame();
    EXPECT_EQ(Last("SaveGame('Auto')"), "Auto.save");
    const Bytes autosave = mUser.Read("Auto.save");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("AgentAddOnDestroyCallback('Lamp', function() SaveGame('Auto') end)");
    Run("AgentAddOnDestroyCallback('Hero', function() SaveGame('Auto') end)");
    Run("AgentAddOnDestroyCallback('Hero', function() DialogRun('talk', 'greeting') LoadGame('Auto') end)");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(mUser.Read("Auto.save"), autosave);
    EXPECT_FALSE(DialogManager::Get().IsAnyRunning());
    EXPECT_TRUE(SaveGame::GetPendingLoad().empty());
    DialogManager::Shutdown();
}

// A line that the old game was speaking ends with it, rather than tell the loaded game's scripts of its end.
TEST_F(SaveGames, TheLinesOfTheOldGameEndWithIt) {
    RegisterLanguageTypes();
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    const Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(1.0f);
    controller->Play();
    ASSERT_TRUE(Subtitle::Create(Handle<LanguageResource>("11.langres"), *controller));
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Subtitle::GetAll().IsEmpty());
}

// Nor does a scene that the old game asked for in the frame of the load open in the loaded one.
TEST_F(SaveGames, TheScenesThatTheOldGameAskedForStayClosed) {
    HandleLock<Scene> yard;
    yard = CacheNew<Scene>("yard.scene");
    yard.GetObject()->mName = "yard.scene";
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("SceneAdd('yard.scene') LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    Scene::UpdatePendingOpen();
    EXPECT_FALSE(yard.GetObject()->mbActive);
}

TEST_F(SaveGames, ASaveThatCannotBeReadLeavesTheGameRunning) {
    CreateAgent("Hero", {1, 2, 3});
    EXPECT_EQ(Last("SaveGame('Good')"), "Good.save");
    const Bytes good = mUser.Read("Good.save");
    Bytes damaged = good;
    for (std::size_t i = 8; i < 40 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    PropertySet none;
    for (const auto& [file, script] :
         {std::pair{"Gone.save", "gone.lua"}, std::pair{"Pattern.save", "st*rt.lua"}}) {
        SaveGame record;
        record.mLuaDoFile = script;
        WriteSave(file, record, none);
    }
    // Keys whose type this game does not know, and those read after them, would be left out.
    PropertySet& state = *GetOrCreatePropertySet("state.prop").GetObject();
    state.Set(Symbol("Tint"), Color{1, 0, 0, 1});
    state.Set(Symbol("Coins"), 3);
    EXPECT_EQ(Last("SaveGame('Tinted')"), "Tinted.save");
    state.ClearKeys();
    Bytes unknownType = mUser.Read("Tinted.save");
    ASSERT_EQ(RenameStoredType(unknownType, TypeOf<Color>().GetTypeSymbol(), Symbol("Later Color")), 2);
    const std::pair<const char*, Bytes> cases[] = {
        {"whose script the game does not have", mUser.Read("Gone.save")},
        {"whose script is a pattern", mUser.Read("Pattern.save")},
        {"with keys of a type that the game does not know", unknownType},
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"cut in its reserved bytes", Bytes(good.begin(), good.end() - 10)},
        {"damaged", damaged},
        {"no stream", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"empty", Bytes{}},
    };
    Run("marker = 7");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        mUser.Write("Bad.save", bytes);
        Run("LoadGame('Bad')");
        EXPECT_FALSE(Frame());
        EXPECT_EQ(Last("marker"), "7");
        EXPECT_TRUE(Agent::FindAgent("Hero"));
        EXPECT_TRUE(mhRoom.GetObject()->mbActive);
        EXPECT_EQ(mUser.Read("Bad.save"), bytes) << "the save stays as it was";
    }
    // Neither a missing save nor a new game from a script that the game does not have takes it down.
    for (const std::string_view request :
         {"LoadGame('Missing')", "NewGame('gone.lua')", "NewGame('st?rt.lua')"}) {
        SCOPED_TRACE(request);
        Run(request);
        EXPECT_FALSE(Frame());
        EXPECT_EQ(Last("marker"), "7");
        EXPECT_TRUE(Agent::FindAgent("Hero"));
        EXPECT_TRUE(SaveGame::GetPendingLoad().empty()) << "a failed load is not tried again";
    }
}

// The engine writes no further sets, but a save may name them: their keys join the sets of those names that
// exist, and the others are read and dropped.
TEST_F(SaveGames, FurtherSetsOfASaveAreMergedIntoTheirNamesakes) {
    const Handle<PropertySet> extra = CacheNew<PropertySet>("extra.prop");
    extra.GetObject()->Set(Symbol("Own"), 1);
    SaveGame record;
    record.mLuaDoFile = "start.lua";
    record.mAdditionalPropNames = {"extra.prop", "gone.prop"};
    PropertySet stored;
    stored.Set(Symbol("Saved"), 2);
    WriteSave("Extra.save", record, stored);
    // A save that cannot be loaded merges nothing.
    record.mLuaDoFile = "gone.lua";
    WriteSave("Gone.save", record, stored);
    Run("LoadGame('Gone')");
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(extra.GetObject()->ExistKey(Symbol("Saved"), KeyScope::eLocal));

    Run("LoadGame('Extra')");
    EXPECT_TRUE(Frame());
    ASSERT_TRUE(extra.GetObject());
    EXPECT_EQ(extra.GetObject()->Get<int>(Symbol("Saved")), 2);
    EXPECT_EQ(extra.GetObject()->Get<int>(Symbol("Own")), 1);
    EXPECT_EQ(Last("starts"), "1");
}

// A save may name any set as one made at run time. The game's own sets and resources keep what they hold, and
// only a set of that name that the game made, or none, takes the save's keys.
TEST_F(SaveGames, OnlySetsMadeAtRunTimeTakeTheRuntimeSetsOfASave) {
    mhPlain.GetObject()->Set(Symbol("Class Key"), 5);
    K3Texture texture;
    texture.CreateSolidColor(Color{0, 1, 0, 1});
    WriteResource("wall.d3dtx", texture);
    PropertySet kept;
    kept.mPropertyFlags.Set(PropertySet::kRuntime);
    kept.Set(Symbol("File Key"), 1);
    WriteResource("kept.prop", kept);
    SaveGame record;
    record.mLuaDoFile = "start.lua";
    record.mRuntimePropNames = {"plain.prop", "state.prop", "wall.d3dtx", "kept.prop"};
    PropertySet stored;
    stored.Set(Symbol("Saved"), 2);
    stored.mPropertyFlags.Set(PropertySet::kRuntime);
    WriteSave("Crafted.save", record, stored);

    Run("LoadGame('Crafted')");
    EXPECT_TRUE(Frame());
    const PropertySet& plain = *mhPlain.GetObject();
    EXPECT_EQ(plain.Get<int>(Symbol("Class Key")), 5);
    EXPECT_FALSE(plain.ExistKey(Symbol("Saved")));
    EXPECT_FALSE(plain.mPropertyFlags.Has(PropertySet::kRuntime));
    EXPECT_TRUE(Handle<K3Texture>("wall.d3dtx").GetObject()) << "the texture still loads";
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Saved')"), "2");
    EXPECT_EQ(Last("PropertyGet('kept.prop', 'Saved')"), "2") << "a stored runtime set, not loaded yet";
}

// Every start-up reads saves before its scripts define their enumerations again. The keys of one that no
// script has defined yet come back and are saved again as they were, and take its type once a script defines
// it.
TEST_F(SaveGames, KeepTheKeysOfAnEnumerationThatIsNotDefinedYet) {
    Run("ScriptEnumSetValues('Mood', 'calm', 'cross') SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Mood', 'ScriptEnum:Mood', 'cross')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 3)");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    // The same save, of an enumeration that nothing has defined.
    Bytes file = mUser.Read("Slot.save");
    ASSERT_EQ(RenameStoredType(file, Symbol("ScriptEnum:Mood"), Symbol("ScriptEnum:Later")), 2)
        << "the version table and the group of keys";
    mUser.Write("Later.save", file);

    Run("LoadGame('Later')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Mood')"), "cross");
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Coins')"), "3");
    EXPECT_EQ(MetaClassDescription::FindBySymbol("ScriptEnum:Later"), nullptr);
    EXPECT_EQ(Last("SaveGame('Again')"), "Again.save");
    Run("PropertySet('state.prop', 'Mood', 'calm') LoadGame('Again')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Mood')"), "cross");

    Run("ScriptEnumSetValues('Later', 'calm', 'cross') PropertySet('state.prop', 'Mood', 'calm')");
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol("ScriptEnum:Later");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(Handle<PropertySet>("state.prop").GetObject()->GetKeyType(Symbol("Mood")), type);
    EXPECT_EQ(type->GetMembers().front().mNamedValues.size(), 2u);
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Mood')"), "calm");
}

TEST_F(SaveGames, ANewGameForgetsTheAgentsOfTheLastLoad) {
    CreateAgent("Hero", {0, 0, 0});
    Frame();
    MoveAgent("Hero", {1, 2, 3});
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(SaveGame::GetRestored().mAgentInfo.GetSize(), 1);

    // Only the exact extension starts a script; in capitals it names a save, here a missing one.
    Run("NewGame('START.LUA')");
    EXPECT_FALSE(Frame());
    Run("NewGame('start.lua')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Last("starts"), "1");
    EXPECT_TRUE(SaveGame::GetRestored().mAgentInfo.IsEmpty());
    ActivateRoom();
    Frame();
    ASSERT_TRUE(Agent::FindAgent("Hero"));
    EXPECT_EQ(Agent::FindAgent("Hero")->GetNode()->mLocalTransform.mTrans, (Vector3{0, 0, 0}));

    // A later request in the same frame wins; an empty one cancels.
    Run("LoadGame('Slot') NewGame('')");
    EXPECT_FALSE(Frame());

    // A restart of the engine begins a game of its own too: neither the last load nor one asked for goes on.
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    Run("LoadGame('Slot')");
    SaveGame::Shutdown();
    SaveGame::Initialize();
    EXPECT_TRUE(SaveGame::GetRestored().mAgentInfo.IsEmpty());
    EXPECT_TRUE(SaveGame::GetPendingLoad().empty());
}

// A user folder that has gone while the game runs is made again; one that cannot be made fails the save, and
// nothing of it lands in the game's data.
TEST_F(SaveGames, ASaveGoesIntoTheUserFolderOrNowhere) {
    // Made again, the folder takes the engine's name of it, in lower case.
    const std::string folder = mUser.GetHostPath();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    EXPECT_TRUE(platform::PathExists(mUser.GetEnginePath() + "slot.save"));

    std::filesystem::remove_all(platform::ToHostPath(mUser.GetEnginePath()));
    std::ofstream(folder) << "a file where the folder was";
    mConsole.Clear();
    EXPECT_EQ(Last("SaveGame('Slot')"), "nil");
    EXPECT_FALSE(Logged("Created"));
    EXPECT_TRUE(Logged("Unable to write"));
    EXPECT_FALSE(mGame.Has("Slot.save"));
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
}

// Where the search list puts the game's data ahead of the user folder, as the engine's does, a save of the
// game's own is no player's slot of its name.
TEST_F(SaveGames, ASlotIsReadFromTheUserFolderBeforeTheGamesData) {
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 1)");
    ShowScreen(10);
    Run("CacheSaveGameImage()");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    TempFolder data;
    data.Write("Slot.save", mUser.Read("Slot.save"));
    DirectoryWin32 dataDirectory{data.GetEnginePath(), false};
    GetFileSystem().AddDirectory(dataDirectory);
    Run("PropertySet('state.prop', 'Coins', 2)");
    Run("SaveGame('Slot', false)");

    EXPECT_EQ(Last("GetSaveGameImage('Slot')"), "nil") << "the player's slot has no picture";
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Coins')"), "2");
    GetFileSystem().RemoveDirectoryA(dataDirectory);
}

TEST_F(SaveGames, AFileNameStaysInTheUserFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\\\Saves\\\\Slot", "Slot.save"},
        {"a\\\\../../x", "x.save"},
        {"a/b/c.txt", "c.save"},
        {"..\\\\..", "..save"},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(Last(fmt::format("SaveGame('{}')", name)), file) << name;
        EXPECT_TRUE(mUser.Has(file)) << name;
    }
    // A name that holds no file name is no slot.
    for (const char* name : {"", "Saves\\\\", "a/"}) {
        EXPECT_EQ(Last(fmt::format("SaveGame('{}')", name)), "nil") << name;
        EXPECT_EQ(mUserDirectory.ListFiles("*").size(), 4u) << name;
    }
    mUser.Write("notes.txt", "x");
    Run("SaveLoadRemoveUserFiles()");
    EXPECT_TRUE(mUserDirectory.ListFiles("*").empty());
}

TEST_F(SaveGames, IncrementalSavesTakeTheNextNumberOfTheirBase) {
    const std::pair<const char*, const char*> steps[] = {
        {"Chapter", "Chapter - 01.save"},
        {"Chapter - 01.save", "Chapter - 02.save"},
        {"C:\\\\x\\\\Chapter", "Chapter - 03.save"},
        {"Chapter.save", "Chapter - 04.save"},
    };
    for (const auto& [name, file] : steps)
        EXPECT_EQ(Last(fmt::format("SaveGameIncremental('{}')", name)), file) << name;
    mUser.Write("Old Chapter - 12.save", "x");
    mUser.Write("Chapter.save", "x");
    EXPECT_EQ(Last("SaveGameIncremental('Chapter')"), "Chapter - 13.save");
    // A number beyond what the count takes names a save that is there, and that save stays.
    mUser.Write("Chapter - 10000000.save", "kept");
    const Bytes kept = mUser.Read("Chapter - 10000000.save");
    EXPECT_EQ(Last("SaveGameIncremental('Chapter')"), "nil");
    EXPECT_EQ(mUser.Read("Chapter - 10000000.save"), kept);
    // The base is the player's text, not a pattern, whether it is counted or its new name tested.
    mUser.Write("abc - 05.save", "x");
    mUser.Write("abc - 01.save", "x");
    EXPECT_EQ(Last("SaveGameIncremental('a?c')"), "a?c - 01.save");
    EXPECT_EQ(Last("SaveGameIncremental('Chapter*')"), "Chapter* - 01.save");
    // The highest number of all the saves that hold the base counts, wherever the listing puts it.
    mUser.Write("abc extra - 02.save", "x");
    EXPECT_EQ(Last("SaveGameIncremental('abc')"), "abc - 06.save");
    EXPECT_EQ(Last("SaveGameIncremental('')"), "");

    // A folder that cannot be listed counts no saves, and the first number names one that stays.
    const Bytes first = mUser.Read("Chapter - 01.save");
    const std::string folder = mUser.GetHostPath();
    ASSERT_EQ(chmod(folder.c_str(), S_IWUSR | S_IXUSR), 0);
    {
        const WithoutReadingEverything lowered;
        EXPECT_EQ(Last("SaveGameIncremental('Chapter')"), "nil");
    }
    ASSERT_EQ(chmod(folder.c_str(), S_IRWXU), 0);
    EXPECT_EQ(mUser.Read("Chapter - 01.save"), first);
}

// A save runs the key callbacks that wait, and a script's callback may save incrementally too: each save
// takes a number of its own, also of the base whose number the first save has taken.
TEST_F(SaveGames, AnIncrementalSaveThatACallbackOfASaveMakesTakesTheNextNumber) {
    Run("SaveLoadGetRuntimeProperties('state.prop') PropertyCreate('state.prop', 'Chapter', 'int', 1)"
        " PropertyAddKeyCallback('state.prop', 'Chapter', function() inner = {SaveGameIncremental('Auto'),"
        " SaveGameIncremental('Chapter')} end)");
    PropertySet::ProcessModifiedList();
    Run("PropertySet('state.prop', 'Chapter', 2)");
    EXPECT_EQ(Last("return SaveGameIncremental('Chapter')"), "Chapter - 01.save");
    EXPECT_EQ(Last("return inner[1], inner[2]"), "Chapter - 02.save");
    EXPECT_EQ(Last("return inner[1]"), "Auto - 01.save");
    EXPECT_TRUE(mUser.Has("Chapter - 01.save") && mUser.Has("Chapter - 02.save") &&
                mUser.Has("Auto - 01.save"));
}

// Two engines of one game, started at once, may save into one user folder at the same moment, incrementally
// or into one slot, which then holds the whole game of one of them.
TEST_F(SaveGames, TwoEnginesSavingAtOnceKeepEverySaveWhole) {
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Letters', 'String', '')");
    constexpr int kSaves = 20;
    constexpr int kLetters = 100000;
    pid_t engines[2];
    for (int i = 0; i < 2; ++i) {
        engines[i] = fork();
        ASSERT_GE(engines[i], 0);
        if (engines[i] > 0) continue;
        Run(fmt::format("PropertySet('state.prop', 'Letters', string.rep('{}', {}))", "ab"[i], kLetters));
        int written = 0;
        for (int save = 0; save < kSaves; ++save) {
            written += Last("SaveGameIncremental('Chapter')") != "nil";
            written += Last("SaveGame('Slot')") != "nil";
        }
        _exit(written == 2 * kSaves ? 0 : 1);
    }
    for (const pid_t engine : engines) {
        int status = 0;
        ASSERT_EQ(waitpid(engine, &status, 0), engine);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(mUserDirectory.ListFiles("Chapter - *.save").size(), 2 * kSaves);
    const auto files = std::filesystem::directory_iterator(mUser.GetHostPath());
    EXPECT_EQ(std::distance(begin(files), end(files)), 2 * kSaves + 1)
        << "the saves alone, and nothing beside";
    Run("LoadGame('Slot')");
    ASSERT_TRUE(Frame());
    const std::string letters = Last("return PropertyGet('state.prop', 'Letters')");
    ASSERT_EQ(letters.size(), kLetters);
    EXPECT_TRUE(letters == std::string(kLetters, 'a') || letters == std::string(kLetters, 'b'));
}

TEST_F(SaveGames, OnlyWhatARestoreNeedsIsRecorded) {
    CreateAgent("Hero", {1, 0, 0});
    CreateAgent("Ghost", {2, 0, 0}, true);
    CreateAgent("Lamp", {0, 3, 0});
    Frame();
    Agent::FindAgent("Lamp")->GetNode()->AttachTo(Agent::FindAgent("Hero")->GetNode(), false);
    // A set whose one key repeats its start visibility, one that may not be saved, one that holds nothing of
    // its own, and one whose key only repeats its parent.
    const Handle<PropertySet> visible = GetOrCreatePropertySet("visible.prop");
    visible.GetObject()->Set(kRuntimeVisible, true);
    visible.GetObject()->Set(kSceneStartVisibility, true);
    const Handle<PropertySet> seen = GetOrCreatePropertySet("seen.prop");
    seen.GetObject()->Set(kRuntimeVisible, true);
    seen.GetObject()->AddParent(GetOrCreatePropertySet("start.prop"));
    GetOrCreatePropertySet("start.prop").GetObject()->Set(kSceneStartVisibility, true);
    // Without a start visibility to repeat, the visibility is worth keeping.
    GetOrCreatePropertySet("shown.prop").GetObject()->Set(kRuntimeVisible, true);
    const Handle<PropertySet> secret = GetOrCreatePropertySet("secret.prop");
    secret.GetObject()->Set(Symbol("Code"), 1);
    Run("PropertyDontSaveInSaveGames('secret.prop')");
    (void)GetOrCreatePropertySet("empty.prop");
    // One that a file marked as never to be stored.
    const Handle<PropertySet> sealed = GetOrCreatePropertySet("sealed.prop");
    sealed.GetObject()->Set(Symbol("Code"), 2);
    sealed.GetObject()->mPropertyFlags.Set(PropertySet::kNotSerialized);
    mhPlain.GetObject()->Set(Symbol("Mood"), 1.0f);
    const Handle<PropertySet> echo = GetOrCreatePropertySet("echo.prop");
    echo.GetObject()->AddParent(mhPlain);
    echo.GetObject()->Set(Symbol("Mood"), 1.0f);
    PropertySet::ProcessModifiedList();

    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    const SaveGame record = ReadRecord(mUser.Read("Slot.save"));
    std::vector<String> agents;
    for (const SaveGame::AgentInfo& info : record.mAgentInfo) agents.push_back(info.mAgentName);
    EXPECT_THAT(agents, ElementsAre("Hero", "Lamp"));
    EXPECT_TRUE(record.mAgentInfo[1].mbAttached);
    EXPECT_EQ(record.mAgentInfo[1].mAttachedToAgent, "Hero");
    EXPECT_TRUE(record.mAgentInfo[1].mAttachedToNode.IsEmpty());
    EXPECT_THAT(record.mRuntimePropNames, ElementsAre("shown.prop", "start.prop", "visible.prop"));
    EXPECT_FALSE(echo.GetObject()->ExistKey(Symbol("Mood"), KeyScope::eLocal)) << "the repeated key is gone";
    EXPECT_TRUE(echo.GetObject()->IsMyParent(mhPlain, KeyScope::eLocal));
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame()) << "the save reads back";

    // Nor is an agent that its scene is taking away, when a save is made as it goes.
    ActivateRoom();
    Frame();
    Run("AgentAddOnDestroyCallback('Lamp', function() SaveGame('Leaving') end)");
    Run("AgentDestroy('Lamp')");
    mhRoom.GetObject()->ProcessAgentDestroys();
    ASSERT_TRUE(mUser.Has("Leaving.save"));
    agents.clear();
    for (const SaveGame::AgentInfo& info : ReadRecord(mUser.Read("Leaving.save")).mAgentInfo)
        agents.push_back(info.mAgentName);
    EXPECT_THAT(agents, ElementsAre("Hero"));
}

// An agent that the game hid, and that has nothing else of its own to keep, comes back hidden; one that
// stands as it started is left out of the save.
TEST_F(SaveGames, AHiddenAgentComesBackHidden) {
    CreateAgent("Coin", {0, 0, 0});
    CreateAgent("Cup", {0, 0, 0});
    Frame();
    Run("AgentHide('Coin', true)");
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    EXPECT_EQ(ReadRecord(mUser.Read("Slot.save")).mRuntimePropNames.size(), 1u);
    Run("AgentHide('Coin', false) AgentHide('Cup', true)");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    ActivateRoom();
    Frame();
    EXPECT_THAT(Run("return AgentIsHidden('Coin'), AgentIsHidden('Cup')"), ElementsAre("true", "false"));
}

// A runtime set is any name that a script gives, the empty one included, and each comes back with its keys,
// whatever files of the game a name would match as a pattern.
TEST_F(SaveGames, ARuntimeSetOfAnyNameComesBackWithItsKeys) {
    mGame.Write("stars.prop", "x");
    const std::string names[] = {"",           "a",          "flags",    "\xc3\x89t\xc3\xa9 x.prop",
                                 "dir/y.prop", "star?.prop", "st*.prop", std::string(300, 'L')};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Run(fmt::format("PropertyCreate(SaveLoadGetRuntimeProperties('{}'), 'Value', 'int', {})", names[i],
                        i));
    }
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    for (const std::string& name : names)
        Run(fmt::format("PropertySet(SaveLoadGetRuntimeProperties('{}'), 'Value', -1)", name));
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(Last(fmt::format("PropertyGet(SaveLoadGetRuntimeProperties('{}'), 'Value')", names[i])),
                  std::to_string(i))
            << '"' << names[i] << '"';
    }
}

// A scene kept out of save games keeps its agents out of a save, and their values with them.
TEST_F(SaveGames, TheAgentsOfASceneKeptOutOfSaveGamesAreLeftOut) {
    mhRoom.GetObject()->SetExcludeFromSaveGames(true);
    CreateAgent("Box", {0, 0, 0});
    Frame();
    Agent::FindAgent("Box")->mhProps.GetObject()->Set(Symbol("Mood"), 3);
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    const SaveGame record = ReadRecord(mUser.Read("Slot.save"));
    EXPECT_EQ(record.mAgentInfo.GetSize(), 0);
    EXPECT_TRUE(record.mRuntimePropNames.empty());
}

// An agent's values go with it when it is renamed, and come back from a save under its new name.
TEST_F(SaveGames, ARenamedAgentsValuesComeBack) {
    CreateAgent("Box", {0, 0, 0});
    Frame();
    Agent::FindAgent("Box")->mhProps.GetObject()->Set(Symbol("Mood"), 3);
    Run("AgentSetName('Box', 'Crate')");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Agent::FindAgent("Crate")->mhProps.GetObject()->Set(Symbol("Mood"), 1);
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    ActivateRoom();
    Frame();
    ASSERT_TRUE(Agent::FindAgent("Crate"));
    EXPECT_EQ(Agent::FindAgent("Crate")->GetProps()->Get<int>(Symbol("Mood")), 3);
}

// A script's text is every byte that it gave, a zero byte among them: the names of a set and of an agent,
// and a key's text, come back whole, and not as those of another set or agent.
TEST_F(SaveGames, TextWithAZeroByteComesBackWhole) {
    CreateAgent("Hero\\0Door", {0, 0, 0});
    CreateAgent("Hero", {0, 0, 0});
    Frame();
    MoveAgent(std::string_view("Hero\0Door", 9), {4, 5, 6});
    Run("PropertyCreate(AgentGetProperties('Hero\\0Door'), 'Coins', 'int', 7)");
    Run("PropertyCreate(SaveLoadGetRuntimeProperties('x\\0y.prop'), 'Coins', 'int', 12)");
    Run("PropertyCreate(SaveLoadGetRuntimeProperties('x'), 'Coins', 'int', 1)");
    Run("PropertyCreate(SaveLoadGetRuntimeProperties('state.prop'), 'Word', 'String', 'a\\0b')");
    EXPECT_EQ(Last("SaveGame('Slot')"), "Slot.save");
    Run("PropertySet(SaveLoadGetRuntimeProperties('x\\0y.prop'), 'Coins', 3)");
    Run("LoadGame('Slot')");
    EXPECT_TRUE(Frame());
    ActivateRoom();
    Frame();
    const std::pair<const char*, const char*> cases[] = {
        {"AgentGetPos('Hero\\0Door').x", "4"},
        {"AgentGetPos('Hero').x", "0"},
        {"PropertyGet(AgentGetProperties('Hero\\0Door'), 'Coins')", "7"},
        {"PropertyGet(SaveLoadGetRuntimeProperties('x\\0y.prop'), 'Coins')", "12"},
        {"PropertyGet(SaveLoadGetRuntimeProperties('x'), 'Coins')", "1"},
        {"PropertyGet(SaveLoadGetRuntimeProperties('state.prop'), 'Word') == 'a\\0b'", "true"},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
}

TEST_F(SaveGames, ClearingRuntimeSetsFlushesThoseNobodyHolds) {
    (void)GetOrCreatePropertySet("loose.prop");
    const Handle<PropertySet> held = GetOrCreatePropertySet("held.prop");
    held.GetObject()->Set(Symbol("Key"), 1);
    held.GetObject()->AddParent(mhPlain);
    Run("SaveLoadClearRuntimeProperties()");
    EXPECT_FALSE(mCache.ResourceExists("loose.prop"));
    ASSERT_TRUE(held.GetObject());
    EXPECT_FALSE(held.GetObject()->ExistKey(Symbol("Key")));
    EXPECT_TRUE(held.GetRecord()->IsNonPurgable());
    SaveGame::ClearRuntimeProperties(true);
    EXPECT_FALSE(held.GetRecord()->IsNonPurgable());
}

// A name of another kind of resource, whether the cache knows it or not, never becomes a runtime set, which
// would keep that resource from loading for its own kind.
TEST_F(SaveGames, NoRuntimeSetIsMadeUnderTheNameOfAnotherKind) {
    K3Texture texture;
    texture.CreateSolidColor(Color{0, 1, 0, 1});
    WriteResource("wall.d3dtx", texture);
    const Handle<K3Texture> gone("gone.d3dtx");
    EXPECT_FALSE(gone.GetObject());

    EXPECT_THAT(
        Run("return SaveLoadGetRuntimeProperties('Wall.D3DTX'), SaveLoadGetRuntimeProperties('gone.d3dtx')"),
        ElementsAre("nil", "nil"));
    EXPECT_TRUE(Handle<K3Texture>("wall.d3dtx").GetObject());
    EXPECT_EQ(gone.GetClassDescription(), FindType<K3Texture>());
    EXPECT_FALSE(GetOrCreatePropertySet("wall.d3dtx").IsSet());
}

TEST_F(SaveGames, ALoadHoldsTheFramesBackAtLeastThree) {
    RenderDevice::DelayFrames(10);
    Run("LoadGame('x')");
    EXPECT_EQ(RenderDevice::GetDelayFrames(), 10);
    while (RenderDevice::SkipDelayedFrame()) {
    }
    Run("LoadGame('')");
    EXPECT_EQ(RenderDevice::GetDelayFrames(), 0);
    EXPECT_EQ(SaveGame::GetPendingLoad(), "x");
    EXPECT_THAT(Run("SaveLoadHasAvailableSpace(-1, 1e30), SaveLoadCreateBanner(), "
                    "SaveLoadGetSystemWriteOpUnderwayMessage()"),
                ElementsAre("true", "false", ""));
}

}  // namespace
}  // namespace kestrune
