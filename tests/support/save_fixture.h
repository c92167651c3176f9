#pragma once

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "files/disk_directory.h"
#include "logic/rule.h"
#include "platform/presented_frame.h"
#include "render/render_property_types.h"
#include "save/save_game.h"
#include "scene/scene.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_folder.h"

namespace kestrune {

// A running game as far as save games see it: every script function, a user folder of its own that saves go
// to, the active scene "room.scene" with the plain agent class, and "start.lua" as the current script, which
// counts its starts in `starts`.
class SaveFixture : public ScriptFixture {
protected:
    SaveFixture() : ScriptFixture(GetScriptFunctionGroups()) {
        RegisterLogicTypes();
        RegisterRenderTypes();
        RegisterSaveTypes();
        GetFileSystem().AddDirectory(mUserDirectory);
        GetFileSystem().SetDirectory(DirectoryIndex::eUser, mUserDirectory);
        InstallAgentHooks();
        SaveGame::Initialize();
        ActivateRoom();
        WriteScript("start.lua", "starts = (starts or 0) + 1");
        ScriptManager::SetCurrentScript("start.lua");
    }
    ~SaveFixture() override {
        platform::KeepPresentedFrame({});
        Scene::RemoveAll();
        SaveGame::Shutdown();
    }

    void ActivateRoom() {
        if (mhRoom.IsEmpty()) mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
    }

    TempFolder mUser;
    DirectoryWin32 mUserDirectory{mUser.GetEnginePath(), false};
    SceneModules mModules{mCache};
    Handle<PropertySet>& mhPlain = mModules.mhPlain;
    // Locked, or a load would unload it with the rest.
    HandleLock<Scene> mhRoom;
};

}  // namespace kestrune
