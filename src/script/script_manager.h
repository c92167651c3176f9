// The one owner of the interpreter. It opens a fresh state for every script that starts, registers the
// script functions, steps the script threads once a frame, runs lines of script for the engine, and calls Lua
// functions for engine callbacks. Script output goes to "ScriptOutput", script errors to "ScriptError". For
// the main thread only.
//
// Every Lua value that the engine keeps is held by a reference in the registry of the main state, out of the
// reach of the globals that a script lists or clears, and a reference of 0 or less is none. Engine callers
// leave the stack as they found it.

#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/linked_list.h"
#include "core/string.h"
#include "script/script_object.h"

struct lua_State;

namespace kestrune {

class HandleBase;
struct ScriptFunctionGroup;

// A sleeping thread's wait on something that ends later. Ending it wakes that thread once, or nobody when the
// thread is gone by then.
struct ScriptThreadWait {
    const ScriptObject* mpThread = nullptr;
    std::uint64_t mSerial = 0;

    bool operator==(const ScriptThreadWait&) const = default;
};

// What the layers above keep of the scripts, which every shutdown of the host makes them forget, so that a
// new script, a load or a new game starts without the old one's. Each layer fills its slot at start-up.
struct ScriptShutdownHooks {
    // The dialog system's callbacks, forgotten without release before anything of the scripts runs again.
    void (*mForgetDialogCallbacks)() = nullptr;
    // The four subtitle callback lists, deleted once the Lua functions are reset.
    void (*mDeleteSubtitleCallbacks)() = nullptr;
    // The rolled-on and rolled-off function names.
    void (*mClearRolloverCallbacks)() = nullptr;
    // The input mappers' references to their functions, released while the state is still there, whatever
    // the script's own "InputMapperDeactivateAll" did: a mapper that stays on would call, in the next state,
    // whatever then holds the number of its old reference.
    void (*mReleaseMapperFunctions)() = nullptr;
    // Deletes the playback controllers that nothing holds any longer, once the script objects are gone.
    void (*mDeleteUnreferencedControllers)() = nullptr;
};

class ScriptManager {
public:
    // The heap of the interpreter. The host collects at its safe points once three quarters are used.
    static constexpr std::size_t kScriptHeapSize = 32u << 20;

    // The interned keys, pushed through references so that tables of vectors need no new strings.
    enum class Key {
        eScriptObject,
        eX,
        eY,
        eZ,
        eW,
        eR,
        eG,
        eB,
        eA,
        eCode,
        eType,
        eController,
        eAgent,
        eAgentName,
        eYaw,
        ePitch,
        eMin,
        eMax,
        eIndex,
        eCount
    };

    // Life
    static void StartUp() {}
    [[nodiscard]] static lua_State* GetLuaState();
    [[nodiscard]] static bool IsRunning() { return GetLuaState() != nullptr; }
    // A fresh state with every function registered, after a shutdown of the old one.
    static void Init();
    // The script step of a frame: the pending script, then one step of every thread.
    static void Update(float frameTime);
    static void Shutdown();
    [[nodiscard]] static ScriptShutdownHooks& GetShutdownHooks();
    static void SetPendingScript(std::string_view name);
    [[nodiscard]] static const String& GetPendingScript();
    // Runs the preference "Project Script" at once, when there is one.
    static void StartProjectScript();
    [[nodiscard]] static const String& GetCurrentScript();
    static void SetCurrentScript(std::string_view name);

    // The function groups of the script API, in the order of registration; the highest layer fills them in.
    static void SetFunctionGroups(std::span<const ScriptFunctionGroup* const> groups);
    [[nodiscard]] static std::span<const ScriptFunctionGroup* const> GetFunctionGroups();
    // Sets the trace flag of every function of that exact name.
    static void SetFunctionTrace(std::string_view name, bool trace);
    [[nodiscard]] static bool GetFunctionTrace(std::string_view name);

    // Runs a line of script as a thread, and answers its results as texts; "FAILED" when it does not compile.
    static std::vector<String> ExecuteCommand(std::string_view text);

    // Options
    [[nodiscard]] static bool IsThreadedCalls();
    // Off, engine callbacks are plain protected calls.
    static void SetThreadedCalls(bool threaded);
    [[nodiscard]] static bool IsTextMode();
    static void SetTextMode(bool textMode);

    // Functions and references
    static bool PushFunction(lua_State* state, std::string_view name);
    [[nodiscard]] static bool IsGlobalFunction(std::string_view name);
    // 0 when there is nothing to refer to.
    [[nodiscard]] static int GetFunctionRef(std::string_view name);
    // Pops the value on top of the state and keeps it; 0 for nil.
    [[nodiscard]] static int MakeReference(lua_State* state);
    static void ReleaseReference(int& reference);
    static void ReleaseFunctionRef(int reference) { ReleaseReference(reference); }
    // Pushes nil for none.
    static void PushReference(lua_State* state, int reference);
    static void PushKey(lua_State* state, Key key);

    // Engine calls. Each leaves the main state's stack as it found it.
    static void CallFunctionRef(int reference);
    static void CallFunctionRefWithString(int reference, std::string_view text);
    static void CallFunctionRefWithStrings(int reference, std::string_view first, std::string_view second);
    static void CallFunctionRefWithObjects(int reference, ScriptObject* first, ScriptObject* second);
    static void CallFunctionWithObjects(std::string_view name, ScriptObject* first, ScriptObject* second);
    // Nothing when the name is no function.
    static void CallFunctionWithString(std::string_view name, std::string_view text);
    // Calls the function at the index with the values above it, under the threaded-calls rule; the function
    // and its arguments are replaced by the results.
    static void CallWithArguments(lua_State* state, int functionIndex);
    // Calls every agent set-up callback with the agent's table, each protected; an error is reported and the
    // next one runs. A callback added meanwhile runs too. The agent is asked for before each call, since a
    // callback may destroy it; none ends the walk.
    static void CallAgentSetupCallbacks(const std::function<ScriptObject*()>& agent);
    // The function and its arguments are replaced by all results, or by the error message.
    static int ProtectedCall(lua_State* state, int functionIndex);
    // Runs the engine's work on the state as a protected call. What the interpreter raises on the way, when
    // its heap is full or a script's finalizer fails as the collector runs, ends that work alone: it is
    // reported, and the stack is left as it was. The engine's calls into the scripts go through it, since
    // outside a script's own step nothing else would catch such an error.
    static void RunProtected(lua_State* state, const std::function<void(lua_State*)>& work);

    // Collecting
    static void CollectGarbage(bool full);
    // A safe point: collects when the heap is three quarters full.
    static void CollectIfFull();
    [[nodiscard]] static std::size_t GetScriptHeapSize() { return kScriptHeapSize; }
    [[nodiscard]] static std::size_t GetScriptHeapUsed();
    // A diagnostic: writes how many script objects the collector has freed since the last report and the
    // time since it, each beside its mean over the reports since the last reset.
    static void ReportScriptGCStats();
    // Starts the means afresh, as each scene that opens does.
    static void ResetScriptGCStats();

    // Positions
    // "source:line" of the calling script; "K3 Call Thread\n" when there is none.
    [[nodiscard]] static String GetScriptLocation(lua_State* state);
    [[nodiscard]] static String GetCurrentScriptLocation();
    [[nodiscard]] static String GetStackTrace(lua_State* state);

    // Loading
    // The engine's loader: "lenc" files from the file system, deciphered.
    static int LoadFile(lua_State* state, std::string_view name);
    static bool DoLoad(std::string_view name);
    // Whether the file system holds the file that DoLoad reads for the name.
    [[nodiscard]] static bool HasScript(std::string_view name);
    static void RunSystemFile();

    // Threads
    // Runs the function's first step at once. Null when no thread could be made for it, or when that step
    // failed, which finishes the thread and leaves its error message in place of the step's results.
    static ScriptObject* StartThread(lua_State* state, int functionIndex);
    static void ResumeThread(ScriptObject& thread);
    // The return value of a function that yields. Where the coroutine cannot yield, across a pcall say, this
    // raises the interpreter's error instead, so a function puts its thread to sleep only after it.
    static int YieldThread(lua_State* state);
    static void SleepThread(ScriptObject& thread);
    static void SleepThreadFor(ScriptObject& thread, float seconds);
    static void WakeThread(ScriptObject& thread);
    static void SleepAllThreads();
    static void WakeAllThreads();
    static void FreeRetiredThreads();
    // Puts the thread to sleep until the wait ends.
    [[nodiscard]] static ScriptThreadWait BeginWait(ScriptObject& thread);
    static void EndWait(const ScriptThreadWait& wait);
    // What takes the wake of a wait on the dialog instance of that id off the instance, when the wait ends
    // otherwise or its thread goes: the instance would keep it until it ended.
    static void SetDialogWaitCanceller(void (*cancel)(int id, const ScriptThreadWait& wait));
    static void ReleaseThread(ScriptObject& thread);
    [[nodiscard]] static ScriptObject* GetCurrentThread();
    [[nodiscard]] static lua_State* GetCurrentThreadState();
    // Writes the location and the refusal when there is no thread to sleep.
    [[nodiscard]] static ScriptObject* GetThreadToSleep(lua_State* state);

    // Script objects
    static ScriptObject* CreateScriptObject(void* object, const MetaClassDescription* type);
    [[nodiscard]] static ScriptObject* FindScriptObject(const void* object);
    static ScriptObject* GetScriptObject(void* object, const MetaClassDescription* type);
    // Answers the stack top; 0, and nothing pushed, for an empty handle.
    static int PushObject(lua_State* state, const HandleBase& handle);
    static void ReleaseScriptObject(ScriptObject* object);
    static void FinishScriptObject(ScriptObject* object);
    static void ReleaseAllScriptObjects();
    // Releases the records of the objects that went since the last step, whose tables only the engine kept.
    static void ReleaseGoneRecords();
    [[nodiscard]] static const LinkedList<ScriptObject>& GetPlainObjects();
    [[nodiscard]] static const LinkedList<ScriptObject>& GetThreads();
    [[nodiscard]] static const LinkedList<ScriptObject>& GetCollectedObjects();
    // Whether the value is a table with a userdata under "__ScriptObject".
    [[nodiscard]] static bool IsScriptObjectTable(lua_State* state, int index);

private:
    friend class ScriptObject;
    friend struct ScriptHost;
};

}  // namespace kestrune
