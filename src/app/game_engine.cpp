// Start-up, the run of the command line, and shutdown. A reset restarts the engine in the same process: the
// restart loop tears everything down and builds it again, keeping the window and the process-wide values.

#include "app/game_engine.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"

#include <limits>
#include <thread>

#include "acting/idle_player.h"
#include "acting/palette_class_status.h"
#include "acting/style.h"
#include "acting/style_guide.h"
#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "app/commands.h"
#include "audio/sound_data.h"
#include "audio/sound_system.h"
#include "chore/chore.h"
#include "core/console.h"
#include "core/frame_clock.h"
#include "core/memory/scratch_buffer.h"
#include "core/thread.h"
#include "dlg/dlg_system.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "files/archive.h"
#include "input/input_mapper.h"
#include "input/input_system.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "launcher/launcher.h"
#include "launcher/mail.h"
#include "logic/note.h"
#include "logic/rule.h"
#include "logic/runtime_game_logic.h"
#include "meta/registry/core_types.h"
#include "meta/type_registry.h"
#include "platform/disk.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/cursor.h"
#include "render/render_device.h"
#include "render/render_property_types.h"
#include "resource/handle_types.h"
#include "save/save_game.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "script/loading_call.h"
#include "script/script_manager.h"
#include "walk/physics.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"

namespace kestrune::GameEngine {
namespace {

struct ProcessState {
    std::unique_ptr<GameWindow> mpWindow;
    String mWorkingDirectory;
};

ProcessState& GetProcess() {
    static ProcessState state;
    return state;
}

void DestroyGameWindow() {
    GetProcess().mpWindow.reset();
}

void CreatePreferences(EngineState& state) {
    auto preferences = std::make_unique<PropertySet>();
    preferences->mPropertyFlags.Set(PropertySet::kNotSerialized);
    state.mhPreferences = Handle<PropertySet>(state.mObjCacheMgr.CreateObjectInfo(
        "prefs.prop", OwnedObject(preferences.release(), {FindType<PropertySet>()})));
    state.mhPreferences.SetNonPurgable(true);
    // Saving them writes the stored preferences with every change of the run.
    state.mhPreferences.GetRecord()->SetSaveFunction(SavePreferences);
}

String ProjectPath(EngineState& state) {
    PropertySet& preferences = *state.mhPreferences.GetObject();
    if (preferences.Get<String>(kCurrentProject).empty())
        preferences.Set(kCurrentProject, GetProcess().mWorkingDirectory);
    return preferences.Get<String>(kCurrentProject);
}

// A count that has reached the largest int, as a player's or a tool's file may hold, stays there.
void CountOnce(PropertySet& preferences, Symbol key) {
    const int count = preferences.Get<int>(key);
    preferences.Set(key, count < std::numeric_limits<int>::max() ? count + 1 : count);
}

void CountLaunch() {
    if (PropertySet* preferences = GetPreferenceSet()) CountOnce(*preferences, kUsageLaunchCount);
}

void CountShutdown() {
    PropertySet* preferences = GetPreferenceSet();
    if (IsRestarting() || !preferences) return;
    const float session = GetFrameClock().GetTotalTime();
    CountOnce(*preferences, kUsageShutdownCount);
    preferences->Set(kUsageSessionExecutionTime, session);
    preferences->Set(kUsageTotalExecutionTime, preferences->Get<float>(kUsageTotalExecutionTime) + session);
}

// The display went away or refused a request, and the process ends without its shutdown: the preferences are
// written as the shutdown writes them.
void KeepPreferencesOnLostDisplay() {
    EngineState* state = GetState();
    if (!state || IsRestarting()) return;
    CountShutdown();
    state->mhPreferences.QuickSave();
}

}  // namespace

void RegisterAllTypes() {
    RegisterCoreTypes();
    RegisterResourceTypes();
    RegisterPropertyTypes();
    RegisterAnimationTypes();
    RegisterSceneTypes();
    RegisterInputTypes();
    RegisterLogicTypes();
    RegisterRenderTypes();
    RegisterLanguageTypes();
    RegisterAudioTypes();
    RegisterActingTypes();
    RegisterChoreTypes();
    RegisterWalkTypes();
    RegisterDialogTypes();
    RegisterDlgTypes();
    RegisterLauncherTypes();
    RegisterSaveTypes();
}

int Main(const String& commandLine) {
    do {
        if (Initialize(commandLine)) {
            EngineState& state = *GetState();
            state.mCommandLine = commandLine.empty() ? String(kDefaultCommandLine) : commandLine;
            state.mbRunning = true;
            if (CommandRunsOnThread(state.mCommandLine)) {
                RenderDevice::ReleaseCurrent();
                std::thread(RunCommandLine).join();
                // Back on this thread, which shuts the device down.
                RenderDevice::MakeCurrent();
            } else {
                RunCommandLine();
            }
        }
        Shutdown();
    } while (IsRestarting());
    return 0;
}

bool Initialize(const String& commandLine) {
    InitMainThread();
    GetFrameClock().StartFrameClock();
    SetGameName("Kestrune");
    SetFriendlyGameName("");
    SetUserArchivePadSize(2097152);
    if (GetState()) return true;

    ProcessState& process = GetProcess();
    if (!process.mpWindow) process.mpWindow = std::make_unique<GameWindow>();
    EngineState& state = CreateState();
    state.mpFileSystem = std::make_unique<FileSysBase>();
    state.mbChoreAgentGroupFilter = true;
    state.mCommandLine = commandLine;
    SetAssertionReportEnabled(true);

    if (!IsRestarting()) process.mWorkingDirectory = String(platform::GetWorkingFolder());
    RegisterAllTypes();
    CreatePreferences(state);
    AddWorkingDirectory(process.mWorkingDirectory);
    const String projectPath = ProjectPath(state);
    SetupUserDirectory(projectPath);
    EnableStartupHardwareExits(false);
    if (!SetupDataDirectories(projectPath)) FatalStartupError(FatalError::eGameData);
    CountLaunch();
    // The pages' script text runs before the game window exists.
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    SetLauncherShown(true);
    if (!Launcher::MakeId()) {
        // The player quit: the requests held back for the start-up count again, and a restart ends here.
        SetLauncherShown(false);
        EnableStartupHardwareExits(true);
        SetRestarting(false);
        return false;
    }
    LoadPreferences();
    EnableStartupHardwareExits(true);
    RuntimeGameLogic::Initialize();
    InitializeDialogSystem();
    InputSystem::Initialize();
    RegisterCommandBuilders();
    AgentModules::Initialize();
    SaveGame::Initialize();
    DialogManager::Initialize();
    ActingPaletteClass::InitializeStatuses();
    IdlePlayer::SetChoreStarter(
        [](Chore& chore, int priority, const Map<String, String>& agentNames,
           PlaybackController& controller) { chore.CreateInstance(priority, &agentNames, controller); });
    DlgSystemInitialize();
    Physics::Initialize();
    state.mObjCacheMgr.SetLoadingProgressHook(LoadingCall::UpdateLoadingProgress);
    InstallAgentHooks();
    RenderDevice::SetFrameRenderer(RenderFrame);
    GameWindow::SetEventHooks({.mpToggleFullScreen = RenderDevice::ToggleFullScreen,
                               .mpMuteSound = SoundSystem::SetMasterMute,
                               .mpResized = Camera::RefreshAllFrustums});
    platform::SetDisplayLostCallback(KeepPreferencesOnLostDisplay);
    CreateGameWindow();
    if (!SoundSystem::Initialize()) FatalStartupError(FatalError::eAudio);
    // A game reset in the background stays as quiet as it was until the player comes back.
    if (IsRestarting() && !GameWindow::IsApplicationActive()) SoundSystem::SetMasterMute(true);
    LanguageDatabase::SetGameDatabase(LanguageDatabase::GetGameDatabaseName());
    if (IsRestarting()) GetPreferenceSet()->CallAllCallbacks();
    ScriptManager::StartProjectScript();
    ScriptManager::StartUp();
    SetRestarting(false);
    return true;
}

void Shutdown() {
    EngineState* state = GetState();
    CountShutdown();
    if (state && !IsRestarting()) state->mhPreferences.QuickSave();
    ClearCommandBuilders();
    PropertySet::ProcessModifiedList();
    PropertySet::ProcessModifiedList();
    ActingPaletteClass::ShutdownStatuses();
    Style::Shutdown();
    SaveGame::BeginTearDown();
    Scene::RemoveAll();
    Physics::Shutdown();
    WalkAnimator::Shutdown();
    PlaybackController::CompleteAll();
    Subtitle::DestroyAll();
    Subtitle::ClearCallbacks();
    DialogManager::RemoveAllInstances();
    PropertySet::ProcessModifiedList();
    DlgSystemShutdown();
    // It makes the dialogs and the rollovers forget the scripts' callbacks.
    ScriptManager::Shutdown();
    AgentModules::Shutdown();
    SaveGame::Shutdown();
    if (DialogUI* ui = DialogUI::Get()) ui->ClearItems();
    DialogManager::Shutdown();
    InputSystem::Shutdown();
    RuntimeGameLogic::Shutdown();
    NoteCategory::ClearAll();
    RenderDevice::ReleaseCursorTextures();
    RenderDevice::Shutdown();
    // A restart begins as a start does: what the scripts set of the clock, the drawing of frames and the
    // cursor for their run goes back, or a clock that they stopped would keep the next boot script from
    // running at all.
    if (GetFrameClock().GetTimeScale() != 1.0f) GetFrameClock().SetTimeScale(1.0f);
    RenderDevice::SetRenderingEnabled(true);
    RenderDevice::SetDelayFrames(0);
    Cursor::SetVisible(true);
    SetCursorEnabled(true);
    if (IsLauncherShown()) Launcher::Run(eLauncherFinish);
    // The last script code has run, a finalizer of the game's scripts as their state closed or the finish
    // pages': what it played ends too, and no scene, quit or restart that the shutdown's callbacks asked for
    // acts in the next start.
    PlaybackController::CompleteAll();
    Scene::ClearRequests();
    (void)TakeQuitMessage();
    ClearHardwareExits();

    if (state) {
        StoreDefaultTimedTextPace();
        // The preferences stay loaded until they are saved.
        SavePreferences();
        LanguageDatabase::Shutdown();
        state->mObjCacheMgr.ClearNonPurgable();
        state->mObjCacheMgr.FlushAll();
    }
    NodePool::DestroyAll();
    KSGMail::GetInstance().Shutdown();

    Application::Shutdown();
    if (IsRestarting()) SoundSystem::ReleaseAllSounds();
    SoundSystem::Shutdown();
    KSArchive::ReleaseGlobalArchives();
    if (!IsRestarting()) {
        DestroyGameWindow();
        platform::ShutdownVideo();
    }
    if (state) {
        state->mpFileSystem->ClearDirectories();
        state->mhPreferences.Clear();
        state->mhGamePreferences.Clear();
        DestroyState();
    }
    // The descriptions are emptied once no object of the pass is left.
    Meta::ShutdownRegistry();
}

int Run(const std::optional<String>& commandLine) {
    EngineState* state = GetState();
    if (!state) return 1;
    state->mCommandLine = commandLine;
    state->mbRunning = true;
    RunCommandLine();
    return GetState() ? GetState()->mRunResult : 1;
}

int RunCommandLine() {
    Application::Init();
    RenderDevice::MakeCurrent();
    EngineState* state = GetState();
    if (!state) return 1;
    const std::optional<String> commandLine = state->mCommandLine;
    if (!commandLine || commandLine->size() < 2) {
        if (GameWindow* window = GetGameWindow()) window->Show();
    } else if (!ExecuteCommandLine(commandLine, state->mOutputLines)) {
        platform::ShowMessageBox("Command Line Error", *commandLine, platform::MessageBoxKind::eWarning);
    }
    if (!GetState()) return 1;
    Application::Run();
    if (!IsRestarting()) {
        // The device goes before the window that it draws on.
        RenderDevice::Shutdown();
        if (GameWindow* window = GetGameWindow()) window->Destroy();
    }
    GetState()->mRunResult = 1;
    GetState()->mbRunning = false;
    return 1;
}

void CreateGameWindow() {
    GameWindow* window = GetGameWindow();
    if (!window) return;
    if (!window->HasWindow() &&
        !window->Create("Game Window", Rect{.left = 30, .right = 830, .top = 30, .bottom = 480}))
        FatalStartupError(FatalError::eGraphics);
    // A restart keeps the window and makes the device again.
    if (!RenderDevice::HasDevice() &&
        !RenderDevice::InitDevice(&window->GetPlatformWindow(), GetFrameClock().GetFrameNumber()))
        FatalStartupError(FatalError::eGraphics);
}

GameWindow* GetGameWindow() {
    return GetProcess().mpWindow.get();
}

}  // namespace kestrune::GameEngine
