// Script threads: coroutines that the host resumes once a frame while they are ready. A thread runs until it
// yields, sleeps or ends; a wake that ends its last wait runs its next step at once, inside the caller.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/console.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

lua_State* CoroutineOf(const ScriptObject& thread) {
    lua_State* main = GetScriptHost().mpMainState;
    if (!main || thread.mCoroutine <= 0) return nullptr;
    lua_rawgeti(main, LUA_REGISTRYINDEX, thread.mCoroutine);
    lua_State* coroutine = lua_tothread(main, -1);
    lua_pop(main, 1);
    return coroutine;
}

enum CoroutineStatus { eSuspended, eRunning, eNormal, eDead };
constexpr const char* kCoroutineStatusNames[] = {"suspended", "running", "normal", "dead"};

// As the state that asks sees it.
CoroutineStatus StatusOf(lua_State* state, lua_State* coroutine) {
    if (state == coroutine) return eRunning;
    if (lua_status(coroutine) == LUA_YIELD) return eSuspended;
    if (lua_status(coroutine) != 0) return eDead;
    lua_Debug frame;
    if (lua_getstack(coroutine, 0, &frame) > 0) return eNormal;
    return lua_gettop(coroutine) == 0 ? eDead : eSuspended;
}

// A coroutine can go on when it has yielded, or has not begun.
bool IsResumable(lua_State* coroutine) {
    return StatusOf(nullptr, coroutine) == eSuspended;
}

bool IsExecuting(const ScriptObject& thread) {
    const auto& executing = GetScriptHost().mExecuting;
    return std::ranges::find(executing, &thread) != executing.end();
}

// Runs one step of the thread's coroutine with the arguments on its stack, from the state that asks for it.
// Answers the status, and leaves the results, or the error message, on the coroutine's stack. The step
// counts the nested calls of that state as its own, so that threads that start or wake each other inside
// their steps fail at the interpreter's depth of calls rather than run out of stack.
int RunStep(ScriptObject& thread, lua_State* coroutine, int argumentCount, lua_State* caller) {
    ScriptHost& host = GetScriptHost();
    lua_setlevel(caller, coroutine);
    lua_State* savedState = std::exchange(host.mpCurrentThreadState, coroutine);
    ScriptObject* savedThread = std::exchange(host.mpCurrentThread, &thread);
    lua_State* savedRunning = std::exchange(host.mpRunningState, coroutine);
    host.mExecuting.push_back(&thread);
    ResetInstructionGuard();
    const int status = lua_resume(coroutine, argumentCount);
    ResetInstructionGuard();
    host.mExecuting.pop_back();
    host.mpCurrentThreadState = savedState;
    host.mpCurrentThread = savedThread;
    host.mpRunningState = savedRunning;
    return status;
}

// Resumes a coroutine of the script's own with the arguments on top of the state, which it moves: answers
// the number of results moved back, or -1 with the error message on top. While it runs, the host knows it
// as the innermost coroutine, whose calls a wake from inside it counts, so that threads that wake each other
// from deep inside such coroutines stop at the interpreter's depth of calls rather than run out of stack.
// The resume itself is protected, and the errors of too many arguments or results come before and after it.
int ResumeOwnCoroutine(lua_State* state, lua_State* coroutine, int argumentCount) {
    const CoroutineStatus status = StatusOf(state, coroutine);
    if (!lua_checkstack(coroutine, argumentCount)) return luaL_error(state, "too many arguments to resume");
    if (status != eSuspended) {
        lua_pushfstring(state, "cannot resume %s coroutine", kCoroutineStatusNames[status]);
        return -1;
    }
    lua_xmove(state, coroutine, argumentCount);
    lua_setlevel(state, coroutine);
    ScriptHost& host = GetScriptHost();
    lua_State* outer = std::exchange(host.mpRunningState, coroutine);
    // The guard's count starts afresh on either side of the resume, as it does at a call or a return: the
    // coroutine that goes on may not be armed to end a count that another began.
    ResetInstructionGuard();
    const int result = lua_resume(coroutine, argumentCount);
    ResetInstructionGuard();
    host.mpRunningState = outer;
    if (result != 0 && result != LUA_YIELD) {
        lua_xmove(coroutine, state, 1);
        return -1;
    }
    const int resultCount = lua_gettop(coroutine);
    if (!lua_checkstack(state, resultCount + 1)) return luaL_error(state, "too many results to resume");
    lua_xmove(coroutine, state, resultCount);
    return resultCount;
}

// coroutine.resume(co, ...) -> true and what it yields or returns, or false and the error
int CoroutineResume(lua_State* state) {
    lua_State* coroutine = lua_tothread(state, 1);
    luaL_argcheck(state, coroutine, 1, "coroutine expected");
    const int resultCount = ResumeOwnCoroutine(state, coroutine, lua_gettop(state) - 1);
    lua_pushboolean(state, resultCount >= 0);
    lua_insert(state, resultCount >= 0 ? -(resultCount + 1) : -2);
    return resultCount >= 0 ? resultCount + 1 : 2;
}

// What coroutine.wrap makes: resumes its coroutine, and raises its error where it is called.
int ResumeWrapped(lua_State* state) {
    lua_State* coroutine = lua_tothread(state, lua_upvalueindex(1));
    const int resultCount = ResumeOwnCoroutine(state, coroutine, lua_gettop(state));
    if (resultCount >= 0) return resultCount;
    if (lua_isstring(state, -1)) {
        luaL_where(state, 1);
        lua_insert(state, -2);
        lua_concat(state, 2);
    }
    return lua_error(state);
}

// coroutine.wrap(f) -> a function that resumes a new coroutine of f
int CoroutineWrap(lua_State* state) {
    lua_State* coroutine = lua_newthread(state);
    luaL_argcheck(state, lua_isfunction(state, 1) && !lua_iscfunction(state, 1), 1, "Lua function expected");
    lua_pushvalue(state, 1);
    lua_xmove(state, coroutine, 1);
    lua_pushcclosure(state, ResumeWrapped, 1);
    return 1;
}

// The thread waits on no dialog any more.
void CancelDialogWait(ScriptObject& thread) {
    const int id = std::exchange(thread.mWaitedId, -1);
    const auto cancel = GetScriptHost().mpCancelDialogWait;
    if (id != -1 && cancel) cancel(id, {&thread, thread.mWaitSerial});
}

// Visits each thread that the list holds as the walk begins, once, while it is still that thread: a change of
// state moves a thread to the back of the list, where a plain walk would meet it again, to sleep it twice or
// to wake it out of the sleep that its step just began.
template <class Visitor>
void ForEachThreadOnce(Visitor visit) {
    std::vector<std::pair<ScriptObject*, std::uint64_t>> threads;
    for (ScriptObject& thread : GetScriptHost().mThreads) threads.emplace_back(&thread, thread.GetSerial());
    for (const auto& [thread, serial] : threads) {
        if (ScriptObject::IsStill(thread, serial) && thread->IsThread()) visit(*thread);
    }
}

void ReportThreadError(lua_State* coroutine) {
    const char* message = lua_tostring(coroutine, -1);
    Log(Channel::kScriptError, "{}\n", message ? message : "(error object)");
}

}  // namespace

ScriptObject* ScriptManager::StartThread(lua_State* state, int functionIndex) {
    ScriptHost& host = GetScriptHost();
    lua_State* main = host.mpMainState;
    const int argumentCount = lua_gettop(state) - functionIndex;
    if (!main || !lua_checkstack(state, argumentCount + 4)) {
        lua_settop(state, functionIndex - 1);
        return nullptr;
    }

    PushFromMain(state, host.mCreateCoroutine);
    lua_pushvalue(state, functionIndex);
    if (lua_pcall(state, 1, 1, 0) != 0 || !lua_isthread(state, -1)) {
        Log(Channel::kScriptError, "{}\n", lua_isstring(state, -1) ? lua_tostring(state, -1) : "");
        lua_settop(state, functionIndex - 1);
        return nullptr;
    }
    lua_State* coroutine = lua_tothread(state, -1);
    // The coroutine's room for the arguments is made in a run protected on the coroutine itself: a stack
    // that cannot grow raises its error there, where nothing else would catch it.
    bool room = false;
    RunProtected(coroutine, [&](lua_State* inner) { room = lua_checkstack(inner, argumentCount + 1); });
    if (!room) {
        lua_settop(state, functionIndex - 1);
        return nullptr;
    }
    ScriptObject* thread = CreateScriptObject(nullptr, nullptr);
    thread->SetState(ScriptObject::State::eRunning);
    lua_pushvalue(state, -1);
    thread->mCoroutine = MakeReference(state);
    lua_pop(state, 1);

    // The coroutine takes copies of the arguments; the function and its arguments are replaced by the
    // results.
    for (int i = 1; i <= argumentCount; ++i) lua_pushvalue(state, functionIndex + i);
    lua_xmove(state, coroutine, argumentCount);
    lua_settop(state, functionIndex - 1);

    const int status = RunStep(*thread, coroutine, argumentCount, state);
    const bool failed = status > LUA_YIELD;
    if (failed) {
        ReportThreadError(coroutine);
        thread->SetState(ScriptObject::State::eRetired);
    }
    const int resultCount = failed ? 1 : lua_gettop(coroutine);
    if (lua_checkstack(state, resultCount)) {
        lua_xmove(coroutine, state, resultCount);
    }
    lua_settop(coroutine, 0);
    return failed ? nullptr : thread;
}

void ScriptManager::ResumeThread(ScriptObject& thread) {
    lua_State* coroutine = CoroutineOf(thread);
    if (!coroutine || !IsResumable(coroutine)) {
        // A failure was reported when it happened, and an end is no failure.
        thread.SetState(ScriptObject::State::eRetired);
        return;
    }
    // A wake inside a step counts the calls of the innermost coroutine that runs, which may be one of the
    // script's own inside the thread's.
    ScriptHost& host = GetScriptHost();
    const int status =
        RunStep(thread, coroutine, 0, host.mpRunningState ? host.mpRunningState : host.mpMainState);
    // A step that the depth of calls refused before it began is taken at the next frame's turn.
    if (status > LUA_YIELD && !IsResumable(coroutine)) {
        ReportThreadError(coroutine);
        thread.SetState(ScriptObject::State::eRetired);
    }
    lua_settop(coroutine, 0);
}

int ScriptManager::YieldThread(lua_State* state) {
    return lua_yield(state, 0);
}

ScriptObject* ScriptManager::GetThreadToSleep(lua_State* state) {
    ScriptHost& host = GetScriptHost();
    if (host.mpCurrentThread && host.mpCurrentThreadState == state) return host.mpCurrentThread;
    Log(Channel::kScriptError, "{}This thread is not allowed to sleep!\n", GetScriptLocation(state));
    return nullptr;
}

void ScriptManager::SleepThread(ScriptObject& thread) {
    if (thread.mFlags.Has(ScriptObject::kNotAllowedToSleep)) {
        Log(Channel::kScriptError, "{}This thread is not allowed to sleep!\n",
            GetScriptLocation(GetScriptHost().mpCurrentThreadState));
    }
    switch (thread.GetState()) {
    case ScriptObject::State::eRunning:
        thread.mRemainingTime = 0.0f;
        break;
    case ScriptObject::State::eSleeping:
        if (!thread.mFlags.Has(ScriptObject::kTimedSleep)) thread.mRemainingTime = 0.0f;
        break;
    default:
        return;
    }
    ++thread.mWaitCount;
    thread.SetState(ScriptObject::State::eSleeping);
}

void ScriptManager::SleepThreadFor(ScriptObject& thread, float seconds) {
    SleepThread(thread);
    if (thread.GetState() != ScriptObject::State::eSleeping) return;
    thread.mFlags.Set(ScriptObject::kTimedSleep);
    // Not-a-number never runs out, so it sleeps no time at all.
    thread.mRemainingTime = std::isnan(seconds) ? 0.0f : seconds;
}

void ScriptManager::WakeThread(ScriptObject& thread) {
    if (thread.GetState() != ScriptObject::State::eSleeping) return;
    if (--thread.mWaitCount > 0) return;
    thread.mWaitCount = 0;
    // A wake that makes the thread ready ends a timed sleep too, and every wait: what it waited on wakes
    // it no more.
    thread.mFlags.Clear(ScriptObject::kTimedSleep);
    CancelDialogWait(thread);
    thread.mWaitSerial = 0;
    thread.SetState(ScriptObject::State::eRunning);
    // A thread that runs now goes on when it yields.
    if (!IsExecuting(thread)) ResumeThread(thread);
}

void InstallCoroutineFunctions(lua_State* state) {
    SetTableFunctions(state, "coroutine", {{"resume", CoroutineResume}, {"wrap", CoroutineWrap}});
}

ScriptThreadWait ScriptManager::BeginWait(ScriptObject& thread) {
    static std::uint64_t sLastSerial = 0;
    if (thread.mWaitSerial == 0) thread.mWaitSerial = ++sLastSerial;
    SleepThread(thread);
    return {&thread, thread.mWaitSerial};
}

void ScriptManager::SetDialogWaitCanceller(void (*cancel)(int id, const ScriptThreadWait& wait)) {
    GetScriptHost().mpCancelDialogWait = cancel;
}

// The record may have gone back to the pool, or hold another thread by now: only a live record with the
// serial of the wait is woken.
void ScriptManager::EndWait(const ScriptThreadWait& wait) {
    ScriptHost& host = GetScriptHost();
    if (!wait.mpThread || !host.mLiveObjects.contains(wait.mpThread)) return;
    auto& thread = const_cast<ScriptObject&>(*wait.mpThread);
    if (thread.mWaitSerial == wait.mSerial && thread.IsThread()) WakeThread(thread);
}

void ScriptManager::SleepAllThreads() {
    ForEachThreadOnce([](ScriptObject& thread) { SleepThread(thread); });
}

void ScriptManager::WakeAllThreads() {
    ForEachThreadOnce([](ScriptObject& thread) { WakeThread(thread); });
}

void ScriptManager::FreeRetiredThreads() {
    GetScriptHost().mThreads.ForEach([](ScriptObject& thread) {
        if (IsExecuting(thread)) return;
        // A thread that sleeps once its coroutine has ended would otherwise wait for ever for the wake that
        // finds it out.
        if (thread.GetState() == ScriptObject::State::eSleeping) {
            lua_State* coroutine = CoroutineOf(thread);
            if (!coroutine || !IsResumable(coroutine)) thread.SetState(ScriptObject::State::eRetired);
        }
        if (thread.GetState() == ScriptObject::State::eRetired) ReleaseThread(thread);
    });
}

void ScriptManager::ReleaseThread(ScriptObject& thread) {
    ReleaseReference(thread.mCoroutine);
    thread.mCoroutine = ScriptObject::kNoReference;
    CancelDialogWait(thread);
    FinishScriptObject(&thread);
}

ScriptObject* ScriptManager::GetCurrentThread() {
    return GetScriptHost().mpCurrentThread;
}

lua_State* ScriptManager::GetCurrentThreadState() {
    return GetScriptHost().mpCurrentThreadState;
}

const LinkedList<ScriptObject>& ScriptManager::GetThreads() {
    return GetScriptHost().mThreads;
}

}  // namespace kestrune
