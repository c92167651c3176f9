// The group "LuaMisc": the engine clock, random numbers, the stopwatch, the script host and the engine's
// life.

#include <cmath>

#include "anim/animated_value_types.h"
#include "api/script_groups.h"
#include "core/frame_clock.h"
#include "core/math/scalar.h"
#include "core/random.h"
#include "core/timer.h"
#include "engine/engine_options.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/hardware_exit.h"
#include "engine/preference_keys.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/enum.h"
#include "platform/window.h"
#include "script/lua.h"
#include "script/script_manager.h"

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

int SetTimeScale(ScriptCall& call) {
    const float scale = call.Number(1);
    GetFrameClock().SetTimeScale(scale > 0.0f ? (scale < 10.0f ? scale : 10.0f) : 0.0f);
    return call.Return();
}

int GetFrameNumber(ScriptCall& call) {
    return call.Return(GetFrameClock().GetFrameNumber());
}

int GetFrameTime(ScriptCall& call) {
    return call.Return(GetFrameClock().GetFrameTime());
}

int GetAverageFrameTime(ScriptCall& call) {
    return call.Return(GetFrameClock().GetAverageFrameTime());
}

int GetTotalTime(ScriptCall& call) {
    return call.Return(GetFrameClock().GetTotalTime());
}

int PerfReset(ScriptCall& call) {
    call.KeepArguments();
    GetPerfMark() = Timer::GetTicks();
    return call.Return();
}

int PerfElapsed(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(SecondsBetween(GetPerfMark(), Timer::GetTicks()));
}

int PerfElapsedAndReset(ScriptCall& call) {
    call.KeepArguments();
    const std::uint64_t now = Timer::GetTicks();
    const std::uint64_t old = std::exchange(GetPerfMark(), now);
    return call.Return(SecondsBetween(old, now));
}

// RandomInt(low, high) -> an integer from low to high
int RandomInt(ScriptCall& call) {
    const int low = call.Int(1);
    const int high = call.Int(2);
    const float r = Random::NextFraction();
    const float spread = static_cast<float>(high + 1) - static_cast<float>(low);
    const int pick = TruncateToInt(std::floor(static_cast<float>(low) + spread * r));
    return call.Return(std::min(high, pick));
}

int RandomFloat(ScriptCall& call) {
    const float low = call.Number(1);
    const float high = call.Number(2);
    return call.Return(low + (high - low) * Random::NextFraction());
}

// VectorNormalize(vector, length = 1) -> the vector at that length
int VectorNormalize(ScriptCall& call) {
    Vector3 vector = call.Vector(1);
    const float length = call.GetArgumentCount() > 1 ? call.Number(2) : 1.0f;
    const float norm = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (!(norm < 1e-20f)) {
        const float scale = length / norm;
        vector = {vector.x * scale, vector.y * scale, vector.z * scale};
    }
    return call.Return(vector);
}

int GarbageCollect(ScriptCall& call) {
    call.KeepArguments();
    ScriptManager::CollectGarbage(true);
    return call.Return();
}

int ConsoleSetVerbosity(ScriptCall& call) {
    (void)call.Number(1);
    return call.Return();
}

// Script output goes through `print`.
int Print(ScriptCall& call) {
    return call.Return();
}

int DeveloperKeyPressed(ScriptCall& call) {
    return call.Return(platform::IsKeyDown(16) && platform::IsKeyDown(17) && platform::IsKeyDown('D'));
}

// MouseClick() clicks the left button where the cursor is; its arguments come back.
int MouseClick(ScriptCall& call) {
    call.KeepArguments();
    platform::ClickLeftButton();
    return call.Return();
}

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

int ScriptManagerGetCurrentScriptName(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(ScriptManager::GetCurrentScript());
}

int ScriptManagerSetCurrentScriptName(ScriptCall& call) {
    ScriptManager::SetCurrentScript(call.Text(1));
    return call.Return();
}

// ScriptEnumSetValues(name, value, ...) declares the enumeration "ScriptEnum:" + name, once.
int ScriptEnumSetValues(ScriptCall& call) {
    const String name = "ScriptEnum:" + call.Text(1);
    std::vector<MetaNamedValue> values;
    for (int i = 2; i <= call.GetArgumentCount(); ++i) values.push_back({call.Text(i), 0});
    if (!MetaClassDescription::FindBySymbol(Symbol(name))) {
        DefineRuntimeType<ScriptEnum>(name)
            .AddFlags(ClassFlag::kScriptEnum | ClassFlag::kValue | ClassFlag::kEditorHidden)
            .Resource("", "ScriptEnum")
            .Member("mCurValue", &ScriptEnum::mCurValue, MemberFlag::kRuntime)
            .TextValues(std::move(values));
        if (const MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(name)))
            InstallScriptEnumValueOperations(*type);
    }
    return call.Return();
}

int ValidateK3Object(ScriptCall& call) {
    return call.Return(call.Object(1) != nullptr);
}

int GetPreferences(ScriptCall& call) {
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), GameEngine::GetPreferences());
    return call.GetResultCount();
}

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

int ResetSystemHardware(ScriptCall& call) {
    GameEngine::SetResetCode(GameEngine::kResetCodeReset);
    GameEngine::GetHardwareExit(GameEngine::HardwareExit::Kind::eReset).Trigger();
    return call.Return();
}

int GetResetCode(ScriptCall& call) {
    return call.Return((GameEngine::GetOptionWord() & GameEngine::kResetCodeReset) ? 2 : 1);
}

int SetResetUserBit(ScriptCall& call) {
    const int bit = call.Int(1);
    const bool set = call.Bool(2);
    GameEngine::SetResetUserBit(bit, set);
    return call.Return();
}

int GetResetUserBit(ScriptCall& call) {
    return call.Return(GameEngine::GetResetUserBit(call.Int(1)));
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
    {"UpdateUsagePrefs", Bind<UpdateUsagePrefs>},
};

}  // namespace

ScriptFunctionGroup gLuaMisc{"LuaMisc", gFunctions};

void StartScriptStopwatch() {
    GetPerfMark() = Timer::GetTicks();
}

}  // namespace kestrune
