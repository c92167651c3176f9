// Save games written and restored in one process, over a game folder and a user folder of their own.

#include "save/save_game.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/hardware_exit.h"
#include "logic/rule.h"
#include "render/render_property_types.h"
#include "scene/agent.h"
#include "support/full_disk.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

class SaveGames : public ScriptFixture {
protected:
    SaveGames() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterLogicTypes();
        RegisterRenderTypes();
        RegisterSaveTypes();
        GetFileSystem().AddDirectory(mUserDirectory);
        GetFileSystem().SetDirectory(DirectoryIndex::eUser, mUserDirectory);
        InstallAgentHooks();
        SaveGame::Initialize();
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        mhPlain.GetObject()->Set(Symbol("Mood"), 1.0f);
    }
    ~SaveGames() override {
        Scene::RemoveAll();
        SaveGame::Shutdown();
    }

    // A frame's save-game step and the script step after it, as the engine runs them.
    static void Frame() {
        Agent::SetupPendingAgents();
        SaveGame::UpdateRestore();
        ScriptManager::Update(0.01f);
    }

    static std::string Last(std::string_view text) {
        const std::vector<String> results = Run(text);
        return results.empty() ? std::string("(none)") : std::string(results.back());
    }

    TempFolder mUser;
    DirectoryWin32 mUserDirectory{mUser.GetEnginePath(), false};
    SceneModules mModules{mCache};
    Handle<PropertySet>& mhPlain = mModules.mhPlain;
    Handle<Scene> mhRoom;
};

TEST_F(SaveGames, ARuntimeKeyAndAnAgentComeBack) {
    Run("hero = AgentCreate('Hero', 'plain', {x = 4, y = 5, z = 6}, {x = 0, y = 0, z = 0}, 'room.scene', "
        "false, false)");
    Run("SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate('state.prop', 'Coins', 'int', 12)");
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Coins')"), "12");
    EXPECT_EQ(Last("SaveGame('C:\\\\Saves\\\\Slot')"), "Slot.save");
    ASSERT_TRUE(mUser.Has("Slot.save"));
    EXPECT_EQ(SaveGame::GetRestored().mAgentInfo.GetSize(), 0);

    Run("LoadGame('Slot')");
    Frame();
    EXPECT_EQ(SaveGame::GetRestored().mAgentInfo.GetSize(), 1);
    EXPECT_TRUE(SaveGame::GetRestored().mRuntimePropNames.contains("state.prop"));
    EXPECT_EQ(Last("PropertyGet('state.prop', 'Coins')"), "12");
}

}  // namespace
}  // namespace kestrune
