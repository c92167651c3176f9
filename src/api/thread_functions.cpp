// The group "LuaThread": starting, sleeping, waking and stopping script threads.

#include "api/script_groups.h"
#include "core/console.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

bool IsThread(const ScriptObject* object) {
    return object && object->IsThread();
}

// ThreadStart(function, ...) -> thread, or nil when its first step fails; nothing when the argument is no
// function of the script's, since an engine function cannot run as a thread
int ThreadStart(lua_State* state) {
    if (!lua_isfunction(state, 1) || lua_iscfunction(state, 1)) {
        Log(Channel::kScriptError, "Parameter is not a function!\n");
        lua_settop(state, 0);
        return 0;
    }
    ScriptObject* thread = ScriptManager::StartThread(state, 1);
    lua_settop(state, 0);
    if (!thread) {
        lua_pushnil(state);
        return 1;
    }
    return thread->PushTable(state);
}

// Yield() suspends the calling thread until the next frame
int Yield(lua_State* state) {
    ScriptObject* thread = ScriptManager::GetThreadToSleep(state);
    if (!thread) return lua_gettop(state);
    if (thread->mFlags.Has(ScriptObject::kNotAllowedToSleep))
        Log(Channel::kScriptError, "{}This thread is not allowed to sleep!\n",
            ScriptManager::GetScriptLocation(state));
    return ScriptManager::YieldThread(state);
}

// Sleep(seconds) suspends the calling thread for that long
int Sleep(lua_State* state) {
    ScriptCall call(state);
    const float seconds = call.Number(1);
    if (!(seconds >= 0.05f)) {
        Log("{}: Don't sleep threads for less than a frame! Use Yield instead!\n",
            ScriptManager::GetScriptLocation(state));
    }
    ScriptObject* thread = ScriptManager::GetThreadToSleep(state);
    lua_settop(state, 0);
    if (!thread) return 0;
    const int yielded = ScriptManager::YieldThread(state);
    ScriptManager::SleepThreadFor(*thread, seconds);
    return yielded;
}

// ThreadSleep(thread): the thread waits until it is woken
int ThreadSleep(ScriptCall& call) {
    if (ScriptObject* thread = call.Object(1); IsThread(thread)) ScriptManager::SleepThread(*thread);
    return call.Return();
}

// ThreadWake(thread)
int ThreadWake(ScriptCall& call) {
    if (ScriptObject* thread = call.Object(1); IsThread(thread)) ScriptManager::WakeThread(*thread);
    return call.Return();
}

// ThreadKill(thread): the thread ends before its next step; another object only gets a line
int ThreadKill(ScriptCall& call) {
    ScriptObject* thread = call.Object(1);
    if (IsThread(thread)) {
        thread->SetState(ScriptObject::State::eRetired);
    } else if (thread) {
        Log(Channel::kScriptError, "Parameter is not a thread!\n");
    }
    return call.Return();
}

// ThreadIsRunning(thread, ...) -> whether any of them is alive
int ThreadIsRunning(ScriptCall& call) {
    bool running = false;
    for (int i = 1; i <= call.GetArgumentCount() && !running; ++i) {
        const ScriptObject* thread = call.Object(i);
        running = thread && (thread->GetState() == ScriptObject::State::eSleeping ||
                             thread->GetState() == ScriptObject::State::eRunning);
    }
    return call.Return(running);
}

// ThreadIsSleeping(thread) -> whether it waits to be woken
int ThreadIsSleeping(ScriptCall& call) {
    const ScriptObject* thread = call.Object(1);
    return call.Return(thread && thread->GetState() == ScriptObject::State::eSleeping);
}

// ThreadAllowSleep(thread, allow = false)
int ThreadAllowSleep(ScriptCall& call) {
    ScriptObject* thread = call.Object(1);
    const bool allow = call.Bool(2);
    if (thread) thread->mFlags.Set(ScriptObject::kNotAllowedToSleep, !allow);
    return call.Return();
}

// ThreadSleepAll(): every thread waits until it is woken
int ThreadSleepAll(ScriptCall& call) {
    call.KeepArguments();
    ScriptManager::SleepAllThreads();
    return call.Return();
}

// ThreadWakeAll()
int ThreadWakeAll(ScriptCall& call) {
    call.KeepArguments();
    ScriptManager::WakeAllThreads();
    return call.Return();
}

// GetCurrentThread() -> the thread that calls it; nothing from the main chunk
int GetCurrentThread(ScriptCall& call) {
    call.KeepArguments();
    ScriptObject* thread = ScriptManager::GetCurrentThreadState() == call.GetState()
                               ? ScriptManager::GetCurrentThread()
                               : nullptr;
    if (!thread) return call.Return();
    return call.Return(thread);
}

// GetNumExecutingThreads() -> how many script threads there are
int GetNumExecutingThreads(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(ScriptManager::GetThreads().GetSize());
}

ScriptFunctionEntry gFunctions[] = {
    {"ThreadStart", ThreadStart},
    {"GetNumExecutingThreads", Bind<GetNumExecutingThreads>},
    {"GetCurrentThread", Bind<GetCurrentThread>},
    {"Yield", Yield},
    {"Sleep", Sleep},
    {"ThreadSleep", Bind<ThreadSleep>},
    {"ThreadWake", Bind<ThreadWake>},
    {"ThreadSleepAll", Bind<ThreadSleepAll>},
    {"ThreadWakeAll", Bind<ThreadWakeAll>},
    {"ThreadKill", Bind<ThreadKill>},
    {"ThreadIsRunning", Bind<ThreadIsRunning>},
    {"ThreadIsSleeping", Bind<ThreadIsSleeping>},
    {"ThreadAllowSleep", Bind<ThreadAllowSleep>},
};

}  // namespace

ScriptFunctionGroup gLuaThread{"LuaThread", gFunctions};

}  // namespace kestrune
