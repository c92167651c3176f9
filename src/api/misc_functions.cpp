// The group "LuaMisc": the engine clock, random numbers, the stopwatch, the script host, the engine's life,
// the registry, the desktop's opener, the game's identity and the answers of console services.

#include <cmath>

#include "anim/animated_value_types.h"
#include "anim/skeleton.h"
#include "api/fixed_answers.h"
#include "api/script_groups.h"
#include "core/bytes.h"
#include "core/console.h"
#include "core/frame_clock.h"
#include "core/math/exact_vector.h"
#include "core/math/scalar.h"
#include "core/random.h"
#include "core/timer.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "engine/preference_keys.h"
#include "files/directory.h"
#include "files/file_system.h"
#include "logic/note.h"
#include "meta/describe.h"
#include "meta/enum.h"
#include "platform/desktop_opener.h"
#include "platform/optional_library.h"
#include "platform/registry.h"
#include "platform/user_language.h"
#include "platform/window.h"
#include "render/assets/mesh.h"
#include "render/mesh_render_object.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "scene/skeleton_instance.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"
#include "walk/walk_animator.h"

namespace kestrune {
namespace {

// The stopwatch runs from the start of the program until a script resets it.
std::uint64_t gPerfMark = 0;

std::uint64_t& GetPerfMark() {
    return gPerfMark;
}

float SecondsBetween(std::uint64_t from, std::uint64_t to) {
    return static_cast<float>(static_cast<double>(static_cast<std::int64_t>(to - from)) *
                              Timer::GetSecondsPerTick());
}

// SetTimeScale(scale): the game's clock runs that many times as fast, from 0 to 10
int SetTimeScale(ScriptCall& call) {
    const float scale = call.Number(1);
    GetFrameClock().SetTimeScale(scale > 0.0f ? (scale < 10.0f ? scale : 10.0f) : 0.0f);
    return call.Return();
}

// GetFrameNumber() -> the number of the frame, counted from the start of the program
int GetFrameNumber(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetFrameClock().GetFrameNumber());
}

// GetFrameTime() -> the seconds of game time that this frame moved on
int GetFrameTime(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetFrameClock().GetFrameTime());
}

// GetAverageFrameTime() -> the seconds of a frame, averaged over the last ones
int GetAverageFrameTime(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetFrameClock().GetAverageFrameTime());
}

// GetTotalTime() -> the seconds of game time since the start
int GetTotalTime(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetFrameClock().GetTotalTime());
}

// PerfReset(): the stopwatch starts again; its arguments come back
int PerfReset(ScriptCall& call) {
    call.KeepArguments();
    GetPerfMark() = Timer::GetTicks();
    return call.Return();
}

// PerfElapsed() -> the seconds on the stopwatch; its arguments come back first
int PerfElapsed(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(SecondsBetween(GetPerfMark(), Timer::GetTicks()));
}

// PerfElapsedAndReset() -> the seconds on the stopwatch, which then starts again
int PerfElapsedAndReset(ScriptCall& call) {
    call.KeepArguments();
    const std::uint64_t now = Timer::GetTicks();
    const std::uint64_t old = std::exchange(GetPerfMark(), now);
    return call.Return(SecondsBetween(old, now));
}

// RandomInt(low, high) -> an integer from low to high. The pick is truncated toward zero, so that a negative
// low comes out only when the generator gives 0.
int RandomInt(ScriptCall& call) {
    const int low = call.Int(1);
    const int high = call.Int(2);
    const float r = Random::NextFraction();
    const float spread = static_cast<float>(high) + 1.0f - static_cast<float>(low);
    const float pick = static_cast<float>(low) + spread * r;
    // A pick at or beyond the high end, also one beyond int, gives the high end.
    return call.Return(pick >= static_cast<double>(high) ? high : TruncateToInt(pick));
}

// RandomFloat(low, high) -> a number from low to high, also over the widest range of floats
int RandomFloat(ScriptCall& call) {
    const float low = call.Number(1);
    const float high = call.Number(2);
    // The width is taken in a double, in which that of the widest range is no infinity.
    return call.Return(low + (static_cast<double>(high) - low) * Random::NextFraction());
}

// VectorNormalize(vector, length = 1) -> the vector at that length, also when the squares of its components
// are beyond the floats
int VectorNormalize(ScriptCall& call) {
    const Vector3 vector = call.Vector(1);
    const float length = call.GetArgumentCount() > 1 ? call.Number(2) : 1.0f;
    const ExactVector3 exact = ToExact(vector);
    const double norm = exact.Length();
    if (norm < kTinyLength) return call.Return(vector);
    return call.Return((exact * (length / norm)).ToFloat());
}

// GarbageCollect(): collects the scripts' garbage now; its arguments come back
int GarbageCollect(ScriptCall& call) {
    call.KeepArguments();
    ScriptManager::CollectGarbage(true);
    return call.Return();
}

// WalkAnimatorUseCurrentPriorities(): for the rest of the run, eyes and face idles play at their other
// priorities; it cannot be undone
int WalkAnimatorUseCurrentPriorities(ScriptCall& call) {
    call.KeepArguments();
    WalkAnimator::UseCurrentPriorities();
    return call.Return();
}

// ConsoleSetVerbosity(level): the console has one verbosity, so this changes nothing
int ConsoleSetVerbosity(ScriptCall& call) {
    (void)call.Number(1);
    return call.Return();
}

// Print(...): prints nothing, since script output goes through `print`
int Print(ScriptCall& call) {
    return call.Return();
}

// DeveloperKeyPressed() -> whether Shift, Control and D are held down together
int DeveloperKeyPressed(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(platform::IsKeyDown(16) && platform::IsKeyDown(17) && platform::IsKeyDown('D'));
}

// MouseClick() clicks the left button where the cursor is; its arguments come back.
int MouseClick(ScriptCall& call) {
    call.KeepArguments();
    platform::ClickLeftButton();
    return call.Return();
}

// LoadScript(name): the script of that name runs at the next frame in a fresh script state, without the
// globals and threads of the one before; scenes, agents and property sets stay
int LoadScript(ScriptCall& call) {
    ScriptManager::SetPendingScript(call.Text(1));
    return call.Return();
}

// DoString(text) -> the text of each result
int DoString(ScriptCall& call) {
    const String text = call.Text(1);
    call.BeginResults();
    const std::vector<String> results = ScriptManager::ExecuteCommand(text);
    for (const String& result : results) call.Push(result);
    return call.GetResultCount();
}

// ScriptManagerGetCurrentScriptName() -> the name of the script that the engine runs; its arguments come
// back first
int ScriptManagerGetCurrentScriptName(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(ScriptManager::GetCurrentScript());
}

// ScriptManagerSetCurrentScriptName(name)
int ScriptManagerSetCurrentScriptName(ScriptCall& call) {
    ScriptManager::SetCurrentScript(call.Text(1));
    return call.Return();
}

// ScriptEnumSetValues(name, value, ...) declares the enumeration "ScriptEnum:" + name, once.
int ScriptEnumSetValues(ScriptCall& call) {
    const String name = "ScriptEnum:" + call.Text(1);
    std::vector<MetaNamedValue> values;
    for (int i = 2; i <= call.GetArgumentCount(); ++i) values.push_back({call.Text(i), 0});
    if (!MetaClassDescription::FindBySymbol(Symbol(name))) DefineScriptEnum(name, std::move(values));
    return call.Return();
}

// ValidateK3Object(object) -> whether the value is a live engine object
int ValidateK3Object(ScriptCall& call) {
    const ScriptObject* object = call.Object(1);
    return call.Return(object && object->IsLive());
}

// GetPreferences() -> the preferences' property set, which outlives a restart. Among the keys that the engine
// follows are "Windowed", "Window Size", "Fullscreen Size", "Enable Subtitles", "Game Language Database",
// "Strip director's comments" and the volumes "Volume Master", "Volume Music", "Volume Sound", "Volume Voice"
// and "Volume Ambient"
int GetPreferences(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), GameEngine::GetPreferences());
    return call.GetResultCount();
}

// UpdateUsagePrefs(): the preferences record how long this session has run; its arguments come back
int UpdateUsagePrefs(ScriptCall& call) {
    call.KeepArguments();
    if (PropertySet* preferences = GameEngine::GetPreferenceSet())
        preferences->Set(kUsageSessionExecutionTime, GetFrameClock().GetTotalTime());
    return call.Return();
}

// GetTextFileContents(name) -> the file's text without its closing line ends; "" without the file
int GetTextFileContents(ScriptCall& call) {
    const String name = call.Text(1);
    String text;
    if (FileSysBase::Get() && GetFileSystem().FileExists(name)) {
        if (std::optional<Bytes> bytes = GetFileSystem().ReadFile(name)) {
            text = String(AsText(*bytes));
            text.resize(std::min(text.size(), text.find('\0')));
            text.TrimTrailingNewlines();
        }
    }
    return call.Return(text);
}

// EngineQuit(text) ends the game after this frame; its arguments come back.
int EngineQuit(ScriptCall& call) {
    call.KeepArguments();
    PostQuitMessage(1);
    return call.Return();
}

// ResetSystemHardware(): the engine restarts after this frame, in the same process, keeping the preferences
// and the user bits of the reset word
int ResetSystemHardware(ScriptCall& call) {
    call.KeepArguments();
    GameEngine::SetResetCode(GameEngine::kResetCodeReset);
    GameEngine::GetHardwareExit(GameEngine::HardwareExit::Kind::eReset).Trigger();
    return call.Return();
}

// GetResetCode() -> 2 in an engine that restarted, else 1
int GetResetCode(ScriptCall& call) {
    call.KeepArguments();
    return call.Return((GameEngine::GetOptionWord() & GameEngine::kResetCodeReset) ? 2 : 1);
}

// SetResetUserBit(bit, on): one of the bits 0 to 7 of the reset word, which outlive a restart
int SetResetUserBit(ScriptCall& call) {
    const int bit = call.Int(1);
    const bool set = call.Bool(2);
    GameEngine::SetResetUserBit(bit, set);
    return call.Return();
}

// GetResetUserBit(bit) -> whether that bit of the reset word is set; false above 7
int GetResetUserBit(ScriptCall& call) {
    return call.Return(GameEngine::GetResetUserBit(call.Int(1)));
}

// The registry under the maker's key of the user: numbers as 4-byte floats, texts, and Booleans as 4-byte
// words.
constexpr std::string_view kMakerKey = "Software\\Kestrune Games\\";

String MakerKey(std::string_view key) {
    return String(kMakerKey).append(key);
}

// RegistryKeyExists(key) -> whether the registry has the key under the maker's key of the user
int RegistryKeyExists(ScriptCall& call) {
    return call.Return(platform::RegistryKeyExists(platform::RegistryRoot::eUser, MakerKey(call.Text(1))));
}

// RegistryGetValue(key, name) -> a number, a text, a Boolean, or nil
int RegistryGetValue(ScriptCall& call) {
    const String key = MakerKey(call.Text(1));
    const String name = call.Text(2);
    if (!platform::RegistryKeyExists(platform::RegistryRoot::eUser, key)) {
        Log(Channel::kScriptError, "Unable to open registry key {}\n", key);
        return call.Return(Nil{});
    }
    const std::optional<platform::RegistryValue> value =
        platform::ReadRegistryTypedValue(platform::RegistryRoot::eUser, key, name);
    if (!value) return call.Return(Nil{});
    switch (value->mKind) {
    case platform::RegistryValueKind::eBinary:
        if (value->mData.size() != sizeof(float)) return call.Return(Nil{});
        return call.Return(LoadBytes<float>(reinterpret_cast<const std::uint8_t*>(value->mData.data())));
    case platform::RegistryValueKind::eText:
        if (value->mData.size() >= 1024) return call.Return(Nil{});
        return call.Return(String(value->mData.substr(0, value->mData.find('\0'))));
    case platform::RegistryValueKind::eNumber:
        if (value->mData.size() != sizeof(std::uint32_t)) return call.Return(Nil{});
        return call.Return(
            LoadBytes<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(value->mData.data())) != 0);
    default:
        Log(Channel::kScriptError, "Unsupported registry data type.\n");
        return call.Return(Nil{});
    }
}

// RegistrySetValue(key, name, value): a text that reads as a number is stored as the number
int RegistrySetValue(ScriptCall& call) {
    const String key = MakerKey(call.Text(1));
    const String name = call.Text(2);
    platform::RegistryValue value;
    if (call.IsNumber(3)) {
        const float number = call.Number(3);
        value = {platform::RegistryValueKind::eBinary,
                 std::string(reinterpret_cast<const char*>(&number), 4)};
    } else if (call.IsString(3)) {
        value = {platform::RegistryValueKind::eText, call.Text(3)};
    } else if (call.Has(3) && lua_type(call.GetState(), 3) == LUA_TBOOLEAN) {
        const std::uint32_t word = call.Bool(3) ? 1 : 0;
        value = {platform::RegistryValueKind::eNumber, std::string(reinterpret_cast<const char*>(&word), 4)};
    } else {
        Log(Channel::kScriptError, "Unsupported registry value type.\n");
        return call.Return();
    }
    if (!platform::WriteRegistryTypedValue(platform::RegistryRoot::eUser, key, name, value))
        Log(Channel::kScriptError, "Unable to open registry key {}\n", key);
    return call.Return();
}

// NoteAddCategory(name, colour): a colour that is not a table leaves it black.
int NoteAddCategory(ScriptCall& call) {
    const String name = call.Text(1);
    NoteCategory::Add(name, call.ColorArgument(2, Color{0, 0, 0, 1}));
    return call.Return();
}

// GetInstallPath(application) -> the folder of the program that the machine registered under that name
int GetInstallPath(ScriptCall& call) {
    const String key =
        String("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\").append(call.Text(1));
    const std::optional<std::string> value =
        platform::ReadRegistryValue(platform::RegistryRoot::eMachine, key, "");
    const String folder = value && value->size() < 1024 ? String(*value).Directory() : String();
    return folder.empty() ? call.Return(Nil{}) : call.Return(folder);
}

// Execute(file, parameters, operation) -> whether the desktop opened it. No text passes through a shell.
int Execute(ScriptCall& call) {
    const String file = call.Text(1);
    const String parameters = call.Has(2) ? call.Text(2) : String();
    (void)call.Text(3);
    const bool opened = platform::OpenWithDesktop(file, parameters);
    if (!opened) LogWindowsError();
    return call.Return(opened);
}

// The usage counter is an optional library beside the program, and nothing but that file is ever loaded.
platform::OptionalLibrary& GetUsageLibrary() {
    static platform::OptionalLibrary library;
    return library;
}

// UsageSendTracking(name, version, unload): counts a use through the optional usage library, when it is
// there; with unload it is let go after
int UsageSendTracking(ScriptCall& call) {
    const int count = call.GetArgumentCount();
    const String first = call.Text(1);
    String second = count == 2 || count == 3 ? call.Text(2) : String();
    const bool unload = count == 3 && call.Bool(3);
    call.BeginResults();
    platform::OptionalLibrary& library = GetUsageLibrary();
    const String path = GameEngine::GetExecutablePath().Directory().append("usage_tracking.so");
    if (!library.IsOpen() && !library.Open(path)) return call.GetResultCount();
    using SendUsageCount = unsigned char (*)(const char*, const char*, const char*, const char*);
    if (auto* send = reinterpret_cast<SendUsageCount>(library.Find("SendUsageCount"))) {
        if (second.empty()) second = String("1.0.0.0");
        if (send(first.c_str(), second.c_str(), "true", "1.0.0.0") == 0)
            Log("Tracking function call failed\n");
    } else {
        Log("No tracking function found.\n");
    }
    if (unload) library.Close();
    return call.GetResultCount();
}

// The two pairs of the game's data that Test swaps between.
struct TestPair {
    std::string_view mMesh;
    std::string_view mSkeleton;
    std::string_view mMessage;
};
constexpr TestPair kTestPairs[] = {{"test_1.d3dmesh", "test_1.skl", "test skeleton 1\n"},
                                   {"test_2.d3dmesh", "test_2.skl", "test skeleton 2\n"}};
constexpr std::string_view kTestAgentName = "Test Agent";

// Test(): a debugging aid that swaps the mesh and the skeleton of the agent "Test Agent" between two pairs
// of the game's data at each call.
int Test(ScriptCall& call) {
    call.KeepArguments();
    static bool sbSecond = false;
    Agent* agent = Agent::FindAgent(kTestAgentName);
    Node* node = agent ? agent->GetNode() : nullptr;
    SkeletonInstance* instance = node ? node->GetObject<SkeletonInstance>() : nullptr;
    if (!instance || !agent->GetProps()) return call.Return();
    const TestPair& pair = kTestPairs[sbSecond ? 1 : 0];
    const WeakPtr<Agent> held(agent);
    agent->GetProps()->Set(kD3DMeshKey, Handle<D3DMesh>(pair.mMesh));
    // Setting the key may run foreign code, so the instance is looked up again.
    node = held.Get() ? held.Get()->GetNode() : nullptr;
    if (SkeletonInstance* current = node ? node->GetObject<SkeletonInstance>() : nullptr)
        current->SetSkeleton(Handle<Skeleton>(pair.mSkeleton));
    sbSecond = !sbSecond;
    Log("{}", pair.mMessage);
    return call.Return();
}

// The game's identity and the platform's.

// GetProjectName() -> the name of the game's project
int GetProjectName(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GameEngine::GetProjectName());
}

// GameGetName() -> the game's name
int GameGetName(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GameEngine::GetGameName());
}

// GameSetName(name)
int GameSetName(ScriptCall& call) {
    GameEngine::SetGameName(call.Text(1));
    return call.Return();
}

// GameGetFriendlyName() -> the game's name as the user reads it
int GameGetFriendlyName(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GameEngine::GetFriendlyGameName());
}

// The window has no second mode, so it is always in the game mode.
int WindowModeSwitch(ScriptCall& call) {
    call.KeepArguments();
    return call.Return();
}

// FullScreen(on = true): the renderer applies the stored choice when it resets its device
int FullScreen(ScriptCall& call) {
    const bool on = call.Bool(1, true);
    call.BeginResults();
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return call.GetResultCount();
    const bool windowed = preferences->Get<bool>(kWindowed, GameEngine::GetDefaultWindowed());
    if (on == windowed) {
        preferences->Set(kWindowed, !on);
        if (!on) {
            if (GameWindow* window = GameWindow::GetCurrent()) window->ApplyStoredPosition();
        }
    }
    return call.GetResultCount();
}

// IsFullScreen() -> whether the preferences ask for the full screen
int IsFullScreen(ScriptCall& call) {
    call.KeepArguments();
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    return call.Return(!(preferences ? preferences->Get<bool>(kWindowed, GameEngine::GetDefaultWindowed())
                                     : GameEngine::GetDefaultWindowed()));
}

// GetUserSystemLanguage() -> the name of the user's language, or nil
int GetUserSystemLanguage(ScriptCall& call) {
    call.KeepArguments();
    const std::optional<std::string> language = platform::GetUserLanguageName();
    return language ? call.Return(String(*language)) : call.Return(Nil{});
}

// SystemHUDSetBGTexture(texture): the texture is loaded, and the display, which this platform lacks, ignores
// it
int SystemHUDSetBGTexture(ScriptCall& call) {
    if (const MetaClassDescription* texture = MetaClassDescription::FindByExtension("d3dtx"))
        (void)call.Resource(1, *texture, kDefaultExtensionMarker).GetObject();
    return call.Return();
}

// SetSubProject(name) keeps the position of the project directory's entry of that name for the next run
int SetSubProject(ScriptCall& call) {
    String name = call.Text(1);
    call.BeginResults();
    name.ReplaceForwardSlashes();
    FileSysBase* files = FileSysBase::Get();
    FileSys_Directory* project = files ? files->GetDirectory(DirectoryIndex::eProject) : nullptr;
    if (!project) return call.GetResultCount();
    const String wanted = project->GetName() + name;
    int position = 0;
    for (String entry = project->FindFirstFile("*.*"); !entry.empty(); entry = project->FindNext()) {
        ++position;
        if (project->GetName() + entry == wanted) {
            GameEngine::SetSubProjectIndex(position);
            break;
        }
    }
    return call.GetResultCount();
}

struct NetworkStatus {
    bool mbError = false;
    String mText;
};

NetworkStatus& GetNetworkStatus() {
    static NetworkStatus status;
    return status;
}

// NetworkErrorOccurred() -> whether a network call failed since the last reset
int NetworkErrorOccurred(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetNetworkStatus().mbError);
}

// NetworkGetLastErrorText() -> what the failed network call said
int NetworkGetLastErrorText(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetNetworkStatus().mText);
}

// NetworkResetErrorStatus()
int NetworkResetErrorStatus(ScriptCall& call) {
    call.KeepArguments();
    GetNetworkStatus() = {};
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"GetPreferences", Bind<GetPreferences>},
    {"SetTimeScale", Bind<SetTimeScale>},
    {"GarbageCollect", Bind<GarbageCollect>},
    {"ConsoleSetVerbosity", Bind<ConsoleSetVerbosity>},
    {"RandomInt", Bind<RandomInt>},
    {"RandomFloat", Bind<RandomFloat>},
    {"DeveloperKeyPressed", Bind<DeveloperKeyPressed>},
    {"ValidateK3Object", Bind<ValidateK3Object>},
    {"WalkAnimatorUseCurrentPriorities", Bind<WalkAnimatorUseCurrentPriorities>},
    {"GetTextFileContents", Bind<GetTextFileContents>},
    {"ScriptManagerGetCurrentScriptName", Bind<ScriptManagerGetCurrentScriptName>},
    {"ScriptManagerSetCurrentScriptName", Bind<ScriptManagerSetCurrentScriptName>},
    {"GetFrameNumber", Bind<GetFrameNumber>},
    {"GetFrameTime", Bind<GetFrameTime>},
    {"GetAverageFrameTime", Bind<GetAverageFrameTime>},
    {"GetTotalTime", Bind<GetTotalTime>},
    {"LoadScript", Bind<LoadScript>},
    {"Print", Bind<Print>},
    {"EngineQuit", Bind<EngineQuit>},
    {"DoString", Bind<DoString>},
    {"VectorNormalize", Bind<VectorNormalize>},
    {"ScriptEnumSetValues", Bind<ScriptEnumSetValues>},
    {"PerfReset", Bind<PerfReset>},
    {"PerfElapsed", Bind<PerfElapsed>},
    {"PerfElapsedAndReset", Bind<PerfElapsedAndReset>},
    {"ResetSystemHardware", Bind<ResetSystemHardware>},
    {"GetResetCode", Bind<GetResetCode>},
    {"SetResetUserBit", Bind<SetResetUserBit>},
    {"GetResetUserBit", Bind<GetResetUserBit>},
    {"MouseClick", Bind<MouseClick>},
    {"RegistryKeyExists", Bind<RegistryKeyExists>},
    {"RegistryGetValue", Bind<RegistryGetValue>},
    {"RegistrySetValue", Bind<RegistrySetValue>},
    {"NoteAddCategory", Bind<NoteAddCategory>},
    {"GetInstallPath", Bind<GetInstallPath>},
    {"Execute", Bind<Execute>},
    {"UsageSendTracking", Bind<UsageSendTracking>},
    {"Test", Bind<Test>},
    {"GetProjectName", Bind<GetProjectName>},
    {"IsToolBuild", Bind<FixedAnswer::Returns<false>>},
    {"IsEnginePC", Bind<FixedAnswer::Returns<true>>},
    {"IsEngineWii", Bind<FixedAnswer::Returns<false>>},
    {"IsEngineXbox360", Bind<FixedAnswer::Returns<false>>},
    {"IsRunningFromMaya", Bind<FixedAnswer::Returns<false>>},
    {"ResetSourceSafe", Bind<FixedAnswer::KeepsArguments>},
    {"GameGetName", Bind<GameGetName>},
    {"GameSetName", Bind<GameSetName>},
    {"GameGetFriendlyName", Bind<GameGetFriendlyName>},
    {"GameSetFriendlyName", Bind<FixedAnswer::Nothing>},
    {"GameSetSaveDataGameName", Bind<FixedAnswer::Nothing>},
    {"GameSetSaveDataComment", Bind<FixedAnswer::Nothing>},
    {"GameSetPermitsManualSaves", Bind<FixedAnswer::Nothing>},
    {"ProjectSetID", Bind<FixedAnswer::Nothing>},
    // GameMode(): changes nothing, since the window is always in the game mode; its arguments come back
    {"GameMode", Bind<WindowModeSwitch>},
    // EditorMode(): changes nothing, since the window has no editor mode; its arguments come back
    {"EditorMode", Bind<WindowModeSwitch>},
    {"FullScreen", Bind<FullScreen>},
    {"IsFullScreen", Bind<IsFullScreen>},
    {"GetUserSystemLanguage", Bind<GetUserSystemLanguage>},
    {"GetDateTimeWii", Bind<FixedAnswer::EmptyText>},
    {"CanActivateSystemHUD", Bind<FixedAnswer::Returns<false>>},
    {"ActivateSystemHUD", Bind<FixedAnswer::Returns<false>>},
    {"SystemHUDSetBGTexture", Bind<SystemHUDSetBGTexture>},
    {"SetSubProject", Bind<SetSubProject>},
    {"NetworkErrorOccurred", Bind<NetworkErrorOccurred>},
    {"NetworkGetLastErrorText", Bind<NetworkGetLastErrorText>},
    {"NetworkResetErrorStatus", Bind<NetworkResetErrorStatus>},
    {"ScreenBurnInProtectionEnable", Bind<FixedAnswer::Nothing>},
    {"SystemInterruptionEnable", Bind<FixedAnswer::Nothing>},
    {"SetSystemInterruptionDelayTime", Bind<FixedAnswer::Nothing>},
    {"SetSystemInterruptionDelayTimeToDefault", Bind<FixedAnswer::KeepsArguments>},
    {"PointerEnable", Bind<FixedAnswer::Nothing>},
    {"UpdateUsagePrefs", Bind<UpdateUsagePrefs>},
};

}  // namespace

ScriptFunctionGroup gLuaMisc{"LuaMisc", gFunctions};

void StartScriptStopwatch() {
    GetPerfMark() = Timer::GetTicks();
}

}  // namespace kestrune
