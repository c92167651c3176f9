#include "script/script_manager.h"

#include <array>
#include <clocale>
#include <thread>

#include "core/console.h"
#include "core/frame_clock.h"
#include "meta/object_gone.h"
#include "script/dialect.h"
#include "script/host_paths.h"
#include "script/lua_function.h"
#include "script/push_value.h"
#include "script/script_function.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

constexpr const char* kKeyNames[] = {
    "__ScriptObject", "x",          "y",     "z",         "w",   "r",     "g",   "b",   "a",      "code",
    "type",           "controller", "agent", "agentName", "yaw", "pitch", "min", "max", "__index"};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(ScriptManager::Key::eCount));

// What the interpreter says as it refuses to resume a coroutine at the depth of calls, and as it ends a step
// whose error came while it handled another.
constexpr const char* kKeptMessages[] = {"C stack overflow", "error in error handling"};
static_assert(std::size(kKeptMessages) == std::tuple_size_v<decltype(ScriptHost::mKeptMessages)>);
// What the interpreter's parser says as it runs out of levels.
constexpr std::string_view kParserDepthMessage = "chunk has too many syntax levels";

// The built-in chunk names itself by its text, so its first line must say what it is.
constexpr std::string_view kHelperChunk =
    "function ksCreateCoroutine(func) return coroutine.create(func) end\n"
    "function ksResumeCoroutine(func) return coroutine.resume(func) end\n"
    "_ksbCollectGlobals = true\n"
    "function ksSetErrorOnGlobalCreation() _ksbCollectGlobals = false end\n"
    "function ksDoSystemFile(file) _ksbCollectGlobals = true dofile(file) end\n";

constexpr std::size_t kCollectionMark = ScriptManager::kScriptHeapSize / 4 * 3;

void* ScriptAlloc(void* /*user*/, void* block, std::size_t oldSize, std::size_t newSize) {
    TlsfHeap& heap = *GetScriptHost().mpHeap;
    if (newSize == 0) {
        if (block) heap.Free(block);
        return nullptr;
    }
    if (!block) return heap.Alloc(newSize);
    // The interpreter counts on a block that shrinks staying where it is when there is no room to move it.
    void* moved = heap.Realloc(block, newSize);
    return moved || newSize > oldSize ? moved : block;
}

int PrintHandler(lua_State* state) {
    String line;
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        if (ScriptManager::IsScriptObjectTable(state, i)) {
            ScriptManager::PushKey(state, ScriptManager::Key::eScriptObject);
            lua_gettable(state, i);
            const ScriptObject* object = ScriptObject::FromUserdata(lua_touserdata(state, -1));
            lua_pop(state, 1);
            if (object && object->GetState() == ScriptObject::State::eSymbol)
                line += "symbol: \"" + object->GetSymbol().AsString() + "\"";
            continue;
        }
        lua_getglobal(state, "tostring");
        lua_pushvalue(state, i);
        if (lua_pcall(state, 1, 1, 0) == 0 && lua_isstring(state, -1)) line += lua_tostring(state, -1);
        lua_pop(state, 1);
    }
    Log(Channel::kScriptOutput, "{}\n", line);
    return 0;
}

// Reports and goes on: `error` does not end the script.
int AlertHandler(lua_State* state) {
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i)
        if (lua_type(state, i) == LUA_TSTRING) Log(Channel::kScriptError, "{}\n", lua_tostring(state, i));
    return 0;
}

int MergeTables(lua_State* state) {
    if (!lua_istable(state, -1) || !lua_istable(state, -2)) return 2;
    lua_pushnil(state);
    while (lua_next(state, -2)) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_settable(state, -5);
    }
    return 2;
}

void Alert(lua_State* state, std::string_view message) {
    lua_getglobal(state, "_ALERT");
    if (lua_isfunction(state, -1)) {
        lua_pushlstring(state, message.data(), message.size());
        lua_pcall(state, 1, 0, 0);
    } else {
        lua_pop(state, 1);
        Log(Channel::kScriptError, "{}\n", message);
    }
}

// Compiles and runs a chunk of text, reporting an error through "_ALERT".
bool DoString(lua_State* state, std::string_view text, const char* chunkName) {
    const int top = lua_gettop(state);
    int status = ScriptDialect::Load(state, text, chunkName);
    if (status == 0) status = lua_pcall(state, 0, 0, 0);
    if (status != 0) Alert(state, lua_isstring(state, -1) ? lua_tostring(state, -1) : "(error object)");
    lua_settop(state, top);
    return status == 0;
}

int OpenStandardLibraries(lua_State* state) {
    for (const lua_CFunction open : {luaopen_base, luaopen_table, luaopen_io, luaopen_os, luaopen_string,
                                     luaopen_math, luaopen_debug, luaopen_package}) {
        lua_pushcfunction(state, open);
        lua_call(state, 0, 0);
    }
    ScriptDialect::OpenLibrary(state);
    InstallCoroutineFunctions(state);
    RouteFilePathsThroughResolver(state);
    lua_pushinteger(state, static_cast<lua_Integer>(kCollectionMark >> 10));
    lua_setfield(state, LUA_REGISTRYINDEX, "kestrune.threshold");
    InstallLoaderFunctions(state);
    InstallDebugHooks(state);

    lua_register(state, "_ALERT", AlertHandler);
    lua_register(state, "print", PrintHandler);
    lua_register(state, "error", AlertHandler);
    lua_register(state, "ksMergeTables", MergeTables);
    return 0;
}

void RegisterFunctions(lua_State* state) {
    for (const ScriptFunctionGroup* group : GetScriptHost().mFunctionGroups) {
        for (const ScriptFunctionEntry& entry : group->mFunctions) {
            lua_pushstring(state, entry.mName);
            lua_pushcfunction(state, entry.mFunction);
            lua_settable(state, LUA_GLOBALSINDEX);
        }
    }
}

int MakeMetaTable(lua_State* state, const char* name, std::initializer_list<luaL_Reg> handlers) {
    luaL_newmetatable(state, name);
    for (const luaL_Reg& handler : handlers) {
        lua_pushcfunction(state, handler.func);
        lua_setfield(state, -2, handler.name);
    }
    return ScriptManager::MakeReference(state);
}

int CollectHandler(lua_State* state);

// The engine's work that RunProtected is given, as a light userdata, the one argument.
int RunWork(lua_State* state) {
    const auto& work = *static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(state, 1));
    lua_pop(state, 1);
    work(state);
    return 0;
}

int SetUpState(lua_State* state) {
    ScriptHost& host = GetScriptHost();
    lua_pushcfunction(state, RunWork);
    host.mProtectedRunner = ScriptManager::MakeReference(state);
    OpenStandardLibraries(state);
    RegisterFunctions(state);
    for (std::size_t i = 0; i < host.mKeys.size(); ++i) {
        lua_pushstring(state, kKeyNames[i]);
        host.mKeys[i] = ScriptManager::MakeReference(state);
    }
    for (std::size_t i = 0; i < host.mKeptMessages.size(); ++i) {
        lua_pushstring(state, kKeptMessages[i]);
        host.mKeptMessages[i] = ScriptManager::MakeReference(state);
    }
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "resume");
    host.mCoroutineResume = ScriptManager::MakeReference(state);
    lua_pop(state, 1);
    DoString(state, kHelperChunk, kHelperChunk.data());
    host.mPropertySetMetaTable =
        MakeMetaTable(state, "PropertySetMetaTable",
                      {{"__index", PropertySetIndexHandler}, {"__newindex", PropertySetNewIndexHandler}});
    host.mSymbolMetaTable = MakeMetaTable(state, "SymbolMetaTable", {{"__eq", SymbolEqualHandler}});
    host.mCollectedMetaTable =
        MakeMetaTable(state, "GarbageCollectedScriptObjectMetaTable", {{"__gc", CollectHandler}});
    lua_settop(state, 0);
    host.mCreateCoroutine = ScriptManager::GetFunctionRef("ksCreateCoroutine");
    host.mResumeCoroutine = ScriptManager::GetFunctionRef("ksResumeCoroutine");
    return 0;
}

int CollectHandler(lua_State* state) {
    if (ScriptObject* object = ScriptObject::FromUserdata(lua_touserdata(state, 1))) {
        object->mFlags.Set(ScriptObject::kCollected);
        object->mFlags.Clear(ScriptObject::kGivenToCollector);
        ScriptManager::ReleaseScriptObject(object);
        ++GetScriptHost().mCollectorStats.mFreedSinceReport;
    }
    lua_settop(state, 0);
    return 0;
}

void ReleaseHostReferences() {
    ScriptHost& host = GetScriptHost();
    for (int& key : host.mKeys) ScriptManager::ReleaseReference(key);
    for (int* reference :
         {&host.mCoroutineResume, &host.mCreateCoroutine, &host.mResumeCoroutine, &host.mPropertySetMetaTable,
          &host.mSymbolMetaTable, &host.mCollectedMetaTable, &host.mProtectedRunner})
        ScriptManager::ReleaseReference(*reference);
    for (int& message : host.mKeptMessages) ScriptManager::ReleaseReference(message);
    for (auto [keeper, reference] : std::exchange(host.mCountKeepers, {}))
        ScriptManager::ReleaseReference(reference);
    for (int& callback : host.mAgentSetupCallbacks) ScriptManager::ReleaseReference(callback);
    host.mAgentSetupCallbacks.clear();
}

int MakeCountKeeper(lua_State* state) {
    auto& keeper = *static_cast<std::pair<lua_State*, int>*>(lua_touserdata(state, 1));
    keeper.first = lua_newthread(state);
    keeper.second = luaL_ref(state, LUA_REGISTRYINDEX);
    return 0;
}

// The keeper of counts at the depth, made in a protected call when it is first needed: none when the heap
// has no room for it.
lua_State* CountKeeperAt(std::size_t depth) {
    ScriptHost& host = GetScriptHost();
    // The collection that making one may run can call the engine, which makes one of its own.
    while (host.mCountKeepers.size() <= depth) {
        lua_State* main = host.mpMainState;
        const int top = lua_gettop(main);
        std::pair<lua_State*, int> keeper{nullptr, 0};
        const int status = lua_cpcall(main, MakeCountKeeper, &keeper);
        lua_settop(main, top);
        if (status != 0 || keeper.second <= 0) return nullptr;
        host.mCountKeepers.push_back(keeper);
    }
    return host.mCountKeepers[depth].first;
}

// While a coroutine runs, the state that the engine calls on counts the calls of that coroutine, which count
// those of the states outside it, and runs as the innermost; it gets its own count back after. Else each call
// of a chain of engine calls into the scripts, from callbacks deep in calls of their own, would count afresh
// from the main state's few, and the chain would run out of the program's stack long before the
// interpreter's depth of calls stopped it.
class CountingTheRunningCalls {
public:
    explicit CountingTheRunningCalls(lua_State* state) {
        ScriptHost& host = GetScriptHost();
        lua_State* running = host.mpRunningState;
        if (!running || running == state) return;
        mpKeeper = CountKeeperAt(host.mKeptCounts);
        if (!mpKeeper) return;
        ++host.mKeptCounts;
        mpState = state;
        lua_setlevel(state, mpKeeper);
        lua_setlevel(running, state);
        mpOuterRunning = std::exchange(host.mpRunningState, state);
    }
    ~CountingTheRunningCalls() {
        if (!mpKeeper) return;
        ScriptHost& host = GetScriptHost();
        host.mpRunningState = mpOuterRunning;
        lua_setlevel(mpKeeper, mpState);
        --host.mKeptCounts;
    }
    CountingTheRunningCalls(const CountingTheRunningCalls&) = delete;

private:
    lua_State* mpState = nullptr;
    lua_State* mpKeeper = nullptr;
    lua_State* mpOuterRunning = nullptr;
};

// The results of a finished call, from the index up, as texts.
std::vector<String> ResultsAsText(lua_State* state, int first) {
    std::vector<String> results;
    for (int i = first; i <= lua_gettop(state); ++i) {
        lua_getglobal(state, "tostring");
        lua_pushvalue(state, i);
        const bool converted = lua_pcall(state, 1, 1, 0) == 0 && lua_isstring(state, -1);
        results.emplace_back(converted ? lua_tostring(state, -1) : "");
        lua_pop(state, 1);
    }
    return results;
}

// Under the threaded-calls rule: the function at the index runs as a thread or as a protected call. A
// function of the engine's cannot be a thread's body, and runs as a call.
void CallUnderRule(lua_State* state, int functionIndex) {
    if (ScriptManager::IsThreadedCalls() && !lua_iscfunction(state, functionIndex)) {
        ScriptManager::StartThread(state, functionIndex);
    } else {
        ScriptManager::ProtectedCall(state, functionIndex);
    }
}

// Calls the referenced function with the values that `pushArguments` pushes, and leaves the stack as it was.
template <class PushArguments>
void CallReference(int reference, PushArguments pushArguments) {
    lua_State* state = ScriptManager::GetLuaState();
    if (!state || reference <= 0) return;
    ScriptManager::RunProtected(state, [&](lua_State* inner) {
        if (!lua_checkstack(inner, 8)) return;
        const int top = lua_gettop(inner);
        ScriptManager::PushReference(inner, reference);
        pushArguments(inner);
        CallUnderRule(inner, top + 1);
    });
}

// A record given to a call, with the serial that it had then: the table of the other record may be made for
// the call, which may run a finalizer of the script's that releases this one. None pushes nothing, and one
// that went pushes nil.
struct GivenRecord {
    explicit GivenRecord(ScriptObject* record)
        : mpRecord(record), mSerial(record ? record->GetSerial() : 0) {}

    void Push(lua_State* state) const {
        if (!mpRecord) return;
        if (ScriptObject::IsStill(mpRecord, mSerial)) {
            mpRecord->PushTable(state);
        } else {
            lua_pushnil(state);
        }
    }

    ScriptObject* mpRecord;
    std::uint64_t mSerial;
};

void CallWithRecords(int reference, const std::array<GivenRecord, 2>& records) {
    CallReference(reference, [&](lua_State* state) {
        for (const GivenRecord& record : records) record.Push(state);
    });
}

}  // namespace

// An object that outlives the host at the exit has nobody to tell.
ScriptHost::~ScriptHost() {
    Meta::SetObjectGoneHook(nullptr);
    Meta::SetElementsGoneHook(nullptr);
}

ScriptHost& GetScriptHost() {
    static ScriptHost host;
    return host;
}

void PushFromMain(lua_State* state, int reference) {
    lua_State* main = GetScriptHost().mpMainState;
    if (!main || reference <= 0) {
        lua_pushnil(state);
        return;
    }
    if (state == main) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
        return;
    }
    lua_checkstack(main, 1);
    lua_rawgeti(main, LUA_REGISTRYINDEX, reference);
    lua_xmove(main, state, 1);
}

lua_State* ScriptManager::GetLuaState() {
    return GetScriptHost().mpMainState;
}

void ScriptManager::Init() {
    Shutdown();
    ScriptHost& host = GetScriptHost();
    if (!host.mpHeap) {
        host.mpHeapMemory = std::make_unique_for_overwrite<std::byte[]>(kScriptHeapSize);
        host.mpHeap = std::make_unique<TlsfHeap>(1, std::span(host.mpHeapMemory.get(), kScriptHeapSize));
    }
    lua_State* state = lua_newstate(ScriptAlloc, nullptr);
    if (!state) {
        Log(Channel::kScriptError, "The script heap has no room for a state.\n");
        return;
    }
    host.mpMainState = state;
    host.mThread = std::this_thread::get_id();
    Meta::SetObjectGoneHook(ScriptObject::LetGoOf);
    Meta::SetElementsGoneHook(ScriptObject::LetGoOfElements);
    InstallInstructionGuard(state);
    if (lua_cpcall(state, SetUpState, nullptr) != 0) {
        Log(Channel::kScriptError, "{}\n", lua_isstring(state, -1) ? lua_tostring(state, -1) : "");
        lua_settop(state, 0);
    }
    host.mpCurrentThreadState = nullptr;
    host.mpCurrentThread = nullptr;
    RunSystemFile();
}

void ScriptManager::Update(float frameTime) {
    ScriptHost& host = GetScriptHost();
    if (!host.mPendingScript.empty()) {
        const String name = std::exchange(host.mPendingScript, {});
        Init();
        DoLoad(name);
    } else if (!host.mpMainState) {
        Init();
    }

    // A thread that a step moves to the back of the list, by sleeping again once woken say, waits for the
    // next step: else a thread that sleeps for less than a frame would run for ever within this one.
    const std::uint64_t step = ++host.mStep;
    host.mThreads.ForEach([&](ScriptObject& thread) {
        if (std::exchange(thread.mLastStep, step) == step) return;
        if (thread.GetState() == ScriptObject::State::eSleeping &&
            thread.mFlags.Has(ScriptObject::kTimedSleep)) {
            thread.mRemainingTime -= frameTime;
            if (thread.mRemainingTime <= 0.0f) {
                thread.mRemainingTime = 0.0f;
                thread.mFlags.Clear(ScriptObject::kTimedSleep);
                WakeThread(thread);
            }
        } else if (thread.GetState() == ScriptObject::State::eRunning) {
            ResumeThread(thread);
        }
    });
    FreeRetiredThreads();
    ReleaseGoneRecords();
    CollectIfFull();
}

void ScriptManager::Shutdown() {
    ScriptHost& host = GetScriptHost();
    const ScriptShutdownHooks& hooks = host.mShutdownHooks;
    const auto run = [](void (*hook)()) {
        if (hook) hook();
    };
    // The mappers let go of their functions while the state is still there. The function is called as it
    // stands: a command to compile, or a thread to run it, would need room in a heap that may be full. It is
    // the last of the scripts' code, so what it leaves is forgotten after it.
    if (host.mpMainState && IsGlobalFunction("InputMapperDeactivateAll")) {
        RunProtected(host.mpMainState, [](lua_State* state) {
            if (PushFunction(state, "InputMapperDeactivateAll")) lua_call(state, 0, 0);
        });
    }
    run(hooks.mReleaseMapperFunctions);
    run(hooks.mForgetDialogCallbacks);
    LUAFunction::ResetAll();
    run(hooks.mDeleteSubtitleCallbacks);
    run(hooks.mClearRolloverCallbacks);
    ReleaseAllScriptObjects();
    run(hooks.mDeleteUnreferencedControllers);
    if (lua_State* state = host.mpMainState) {
        ReleaseHostReferences();
        // What a finalizer that the closing runs gives the engine to keep is kept without a reference, which
        // would name an entry of the next state's registry.
        host.mbClosing = true;
        lua_close(state);
        host.mbClosing = false;
    }
    host.mpMainState = nullptr;
    host.mpCurrentThreadState = nullptr;
    host.mpCurrentThread = nullptr;
    host.mExecuting.clear();
    // A finalizer that the closing ran may have been given objects; their tables went with the state.
    while (ScriptObject* object = host.mPlainObjects.GetHead()) ReleaseScriptObject(object);
    while (ScriptObject* object = host.mCollectedObjects.GetHead()) ReleaseScriptObject(object);
    host.mGoneRecords.clear();
    Meta::SetObjectGoneHook(nullptr);
    Meta::SetElementsGoneHook(nullptr);
    run(hooks.mDeleteUnreferencedControllers);
    // The locale, which a script may have changed, is the process's "C" again for the next state.
    std::setlocale(LC_ALL, "C");
}

ScriptShutdownHooks& ScriptManager::GetShutdownHooks() {
    return GetScriptHost().mShutdownHooks;
}

void ScriptManager::SetPendingScript(std::string_view name) {
    GetScriptHost().mPendingScript = String(name);
}

const String& ScriptManager::GetPendingScript() {
    return GetScriptHost().mPendingScript;
}

const String& ScriptManager::GetCurrentScript() {
    return GetScriptHost().mCurrentScript;
}

void ScriptManager::SetCurrentScript(std::string_view name) {
    GetScriptHost().mCurrentScript = String(name);
}

void ScriptManager::SetFunctionGroups(std::span<const ScriptFunctionGroup* const> groups) {
    GetScriptHost().mFunctionGroups = groups;
}

std::span<const ScriptFunctionGroup* const> ScriptManager::GetFunctionGroups() {
    return GetScriptHost().mFunctionGroups;
}

void ScriptManager::SetFunctionTrace(std::string_view name, bool trace) {
    for (const ScriptFunctionGroup* group : GetFunctionGroups())
        for (ScriptFunctionEntry& entry : group->mFunctions)
            if (name == entry.mName) entry.mbTrace = trace;
}

bool ScriptManager::GetFunctionTrace(std::string_view name) {
    for (const ScriptFunctionGroup* group : GetFunctionGroups())
        for (const ScriptFunctionEntry& entry : group->mFunctions)
            if (name == entry.mName) return entry.mbTrace;
    return false;
}

std::vector<String> ScriptManager::ExecuteCommand(std::string_view text) {
    ScriptHost& host = GetScriptHost();
    lua_State* outer = host.mpCurrentThreadState ? host.mpCurrentThreadState : host.mpMainState;
    if (!outer) return {};
    std::vector<String> results;
    RunProtected(outer, [&](lua_State* state) {
        if (!lua_checkstack(state, 4)) return;
        const int top = lua_gettop(state);
        const String command(text);
        const std::string expression = "return " + command;
        bool compiled = ScriptDialect::Load(state, expression, expression.c_str()) == 0;
        String reason;
        if (!compiled) {
            // Deep in the interpreter's depth of calls, the parser's lack of levels is what a text with
            // nothing wrong in it fails for, whatever the text gives as a statement.
            if (lua_isstring(state, -1) && String(lua_tostring(state, -1)).Contains(kParserDepthMessage))
                reason = lua_tostring(state, -1);
            lua_settop(state, top);
            compiled = ScriptDialect::Load(state, command, command.c_str()) == 0;
        }
        if (!compiled) {
            Log("Command \"{}\" failed to compile.\n", command);
            // The interpreter's reason, as other failures to compile give it.
            if (reason.empty() && lua_isstring(state, -1)) reason = lua_tostring(state, -1);
            if (!reason.empty()) Log(Channel::kScriptError, "{}\n", reason);
            results = {"FAILED"};
            return;
        }
        ScriptObject* thread = StartThread(state, top + 1);
        results = ResultsAsText(state, top + 1);
        if (thread && (!results.empty() || !host.mbThreadedCalls))
            thread->SetState(ScriptObject::State::eRetired);
    });
    return results;
}

bool ScriptManager::IsThreadedCalls() {
    return GetScriptHost().mbThreadedCalls;
}

void ScriptManager::SetThreadedCalls(bool threaded) {
    GetScriptHost().mbThreadedCalls = threaded;
}

bool ScriptManager::IsTextMode() {
    return GetScriptHost().mbTextMode;
}

void ScriptManager::SetTextMode(bool textMode) {
    GetScriptHost().mbTextMode = textMode;
}

bool ScriptManager::PushFunction(lua_State* state, std::string_view name) {
    lua_pushlstring(state, name.data(), name.size());
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (lua_isfunction(state, -1)) return true;
    Log(Channel::kScriptError, "Function \"{}\" does not exist.\n", name);
    return false;
}

bool ScriptManager::IsGlobalFunction(std::string_view name) {
    lua_State* state = GetLuaState();
    if (!state || name.empty()) return false;
    bool function = false;
    RunProtected(state, [&](lua_State* inner) {
        lua_pushlstring(inner, name.data(), name.size());
        lua_rawget(inner, LUA_GLOBALSINDEX);
        function = lua_isfunction(inner, -1);
    });
    return function;
}

int ScriptManager::GetFunctionRef(std::string_view name) {
    lua_State* state = GetLuaState();
    if (!state || name.empty()) return 0;
    int reference = 0;
    RunProtected(state, [&](lua_State* inner) {
        lua_pushlstring(inner, name.data(), name.size());
        lua_rawget(inner, LUA_GLOBALSINDEX);
        if (!lua_isfunction(inner, -1)) Log("Lua Function {} can not be found!\n", name);
        reference = MakeReference(inner);
    });
    return reference;
}

int ScriptManager::MakeReference(lua_State* state) {
    if (lua_isnil(state, -1) || GetScriptHost().mbClosing) {
        lua_pop(state, 1);
        return 0;
    }
    // Every state of the interpreter shares the registry. The calling state takes the reference, so that a
    // script heap that is full fails its call, which is protected, and not one of the main state.
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

void ScriptManager::ReleaseReference(int& reference) {
    // Protected: the first release puts the list of free references into the registry, which may need room
    // in a heap that is full. A reference that cannot be released stays taken.
    if (lua_State* state = GetLuaState(); state && reference > 0) {
        RunProtected(state, [&](lua_State* inner) { luaL_unref(inner, LUA_REGISTRYINDEX, reference); });
    }
    reference = 0;
}

void ScriptManager::PushReference(lua_State* state, int reference) {
    PushFromMain(state, reference);
}

void ScriptManager::PushKey(lua_State* state, Key key) {
    PushFromMain(state, GetScriptHost().mKeys[static_cast<std::size_t>(key)]);
}

void ScriptManager::CallFunctionRef(int reference) {
    CallReference(reference, [](lua_State*) {});
}

void ScriptManager::CallFunctionRefWithString(int reference, std::string_view text) {
    CallReference(reference, [&](lua_State* state) { lua_pushlstring(state, text.data(), text.size()); });
}

void ScriptManager::CallFunctionRefWithStrings(int reference, std::string_view first,
                                               std::string_view second) {
    CallReference(reference, [&](lua_State* state) {
        lua_pushlstring(state, first.data(), first.size());
        lua_pushlstring(state, second.data(), second.size());
    });
}

void ScriptManager::CallFunctionRefWithObjects(int reference, ScriptObject* first, ScriptObject* second) {
    CallWithRecords(reference, {GivenRecord(first), GivenRecord(second)});
}

// The name is copied and the records are taken with their serials before the name is looked up, which may run
// a finalizer of the script's that changes the text that the name shows, or releases a record.
void ScriptManager::CallFunctionWithObjects(std::string_view name, ScriptObject* first,
                                            ScriptObject* second) {
    const String function(name);
    const std::array records{GivenRecord(first), GivenRecord(second)};
    if (!IsGlobalFunction(function)) return;
    int reference = GetFunctionRef(function);
    CallWithRecords(reference, records);
    ReleaseReference(reference);
}

void ScriptManager::CallFunctionWithString(std::string_view name, std::string_view text) {
    const String function(name);
    if (!IsGlobalFunction(function)) return;
    int reference = GetFunctionRef(function);
    CallFunctionRefWithString(reference, text);
    ReleaseReference(reference);
}

void ScriptManager::CallWithArguments(lua_State* state, int functionIndex) {
    CallUnderRule(state, functionIndex);
}

void ScriptManager::CallAgentSetupCallbacks(const std::function<ScriptObject*()>& agent) {
    lua_State* main = GetLuaState();
    if (!main) return;
    // By index: a callback may add another, or destroy the agent, whose table stays valid meanwhile.
    for (std::size_t i = 0; i < GetScriptHost().mAgentSetupCallbacks.size(); ++i) {
        const int reference = GetScriptHost().mAgentSetupCallbacks[i];
        if (reference <= 0) continue;
        ScriptObject* object = agent();
        if (!object) return;
        RunProtected(main, [&](lua_State* state) {
            const int top = lua_gettop(state);
            PushReference(state, reference);
            object->PushTable(state);
            if (ProtectedCall(state, top + 1) != 0) {
                const char* message = lua_tostring(state, -1);
                Log(Channel::kScriptError, "{}\n", message ? message : "");
            }
        });
    }
}

// The instruction guard's count starts afresh on either side of the call, as it does at a thread's step: a
// callback is not stopped for the instructions that the script around it ran before it.
int ScriptManager::ProtectedCall(lua_State* state, int functionIndex) {
    ResetInstructionGuard();
    const int status = lua_pcall(state, lua_gettop(state) - functionIndex, LUA_MULTRET, 0);
    ResetInstructionGuard();
    return status;
}

void ScriptManager::RunProtected(lua_State* state, const std::function<void(lua_State*)>& work) {
    const int top = lua_gettop(state);
    const CountingTheRunningCalls counting(state);
    void* argument = const_cast<std::function<void(lua_State*)>*>(&work);
    // The runner that the state keeps is called as it stands: a call of a new one would first need room in
    // the heap, and a heap that is full needs its collection to run above all.
    int status = 0;
    if (const int runner = GetScriptHost().mProtectedRunner; runner > 0) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, runner);
        lua_pushlightuserdata(state, argument);
        status = lua_pcall(state, 1, 0, 0);
    } else {
        status = lua_cpcall(state, RunWork, argument);
    }
    if (status != 0)
        Log(Channel::kScriptError, "{}\n",
            lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "(error object)");
    lua_settop(state, top);
}

void ScriptManager::CollectGarbage(bool full) {
    lua_State* state = GetLuaState();
    if (state && full) RunProtected(state, [](lua_State* inner) { lua_gc(inner, LUA_GCCOLLECT, 0); });
}

void ScriptManager::CollectIfFull() {
    if (GetLuaState() && GetScriptHeapUsed() >= kCollectionMark) CollectGarbage(true);
}

void ScriptManager::ReportScriptGCStats() {
    ScriptHost::CollectorStats& stats = GetScriptHost().mCollectorStats;
    const std::uint64_t freed = std::exchange(stats.mFreedSinceReport, 0);
    const std::uint64_t now = Timer::GetTicks();
    const double seconds =
        static_cast<double>(now - std::exchange(stats.mReportTick, now)) * Timer::GetSecondsPerTick();
    ++stats.mReports;
    stats.mFreed += freed;
    stats.mSeconds += seconds;
    Log("Script GC: num objs freed: {} (avg: {}), time since last: {:.3f} (avg: {:.3f})\n", freed,
        stats.mFreed / stats.mReports, seconds, stats.mSeconds / static_cast<double>(stats.mReports));
}

void ScriptManager::ResetScriptGCStats() {
    ScriptHost::CollectorStats& stats = GetScriptHost().mCollectorStats;
    stats.mReports = 0;
    stats.mFreed = 0;
    stats.mSeconds = 0.0;
}

std::size_t ScriptManager::GetScriptHeapUsed() {
    const ScriptHost& host = GetScriptHost();
    return host.mpHeap ? host.mpHeap->GetUsedBytes() : 0;
}

String ScriptManager::GetScriptLocation(lua_State* state) {
    lua_Debug info;
    for (int level = 1; state && lua_getstack(state, level, &info); ++level) {
        lua_getinfo(state, "Sl", &info);
        const String location = String(info.short_src) + ':' + String(info.currentline);
        if (!location.Contains("ksCreateCoroutine")) return location;
    }
    return "K3 Call Thread\n";
}

String ScriptManager::GetCurrentScriptLocation() {
    lua_State* state = GetScriptHost().mpCurrentThreadState;
    return state ? GetScriptLocation(state) : String();
}

String ScriptManager::GetStackTrace(lua_State* state) {
    String trace;
    lua_Debug info;
    for (int level = 0; state && lua_getstack(state, level, &info); ++level) {
        lua_getinfo(state, "Snl", &info);
        trace += fmt::format("\t{}  {}() {}:{}\n", level, info.name ? info.name : "?", info.short_src,
                             info.currentline);
    }
    return trace;
}

bool ScriptManager::IsScriptObjectTable(lua_State* state, int index) {
    if (!lua_istable(state, index)) return false;
    index = index < 0 ? lua_gettop(state) + index + 1 : index;
    PushKey(state, Key::eScriptObject);
    lua_rawget(state, index);
    const bool userdata = lua_isuserdata(state, -1);
    lua_pop(state, 1);
    return userdata;
}

}  // namespace kestrune
