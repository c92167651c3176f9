// The state that the parts of the script host share. Only the host's own source files include this.

#pragma once

#include <array>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/memory/pool.h"
#include "core/memory/tlsf_heap.h"
#include "core/timer.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {

struct ScriptHost {
    ~ScriptHost();

    // The instruction guard counts this many instructions between two looks.
    static constexpr int kGuardStep = 10000;
    static constexpr int kGuardLimit = 100000;

    lua_State* mpMainState = nullptr;
    lua_State* mpCurrentThreadState = nullptr;
    ScriptObject* mpCurrentThread = nullptr;
    // The coroutine that runs innermost, a thread's or one that a script resumes itself: a wake from inside
    // it counts its calls. Null while none runs.
    lua_State* mpRunningState = nullptr;
    // The states that keep the count of calls of a state that the engine calls on while it counts those of
    // the coroutine that runs (ScriptManager::RunProtected): one for each depth of such calls, made as they
    // are first needed, with the references that keep them.
    std::vector<std::pair<lua_State*, int>> mCountKeepers;
    std::size_t mKeptCounts = 0;
    String mPendingScript;
    String mCurrentScript;
    bool mbThreadedCalls = true;
    bool mbTextMode = false;
    // While the main state closes, running the scripts' finalizers.
    bool mbClosing = false;
    // Counts the host's steps over its threads.
    std::uint64_t mStep = 0;

    std::array<int, static_cast<std::size_t>(ScriptManager::Key::eCount)> mKeys{};
    int mCoroutineResume = 0;
    int mCreateCoroutine = 0;
    int mResumeCoroutine = 0;
    int mPropertySetMetaTable = 0;
    int mSymbolMetaTable = 0;
    int mCollectedMetaTable = 0;
    // The function that RunProtected calls, made once, so that the engine's work runs when the heap is full.
    int mProtectedRunner = 0;
    // The messages that the interpreter makes outside any protected call, where a full heap would end the
    // program: kept, they need no room.
    std::array<int, 2> mKeptMessages{};
    std::vector<int> mAgentSetupCallbacks;
    std::span<const ScriptFunctionGroup* const> mFunctionGroups;
    ScriptShutdownHooks mShutdownHooks;
    void (*mpCancelDialogWait)(int id, const ScriptThreadWait& wait) = nullptr;

    // Made once, and kept across restarts.
    std::unique_ptr<std::byte[]> mpHeapMemory;
    std::unique_ptr<TlsfHeap> mpHeap;
    int mGuardCount = 0;

    GPool<ScriptObject, 0x2000, 0x400> mObjectPool;
    LinkedList<ScriptObject> mPlainObjects;
    LinkedList<ScriptObject> mThreads;
    LinkedList<ScriptObject> mCollectedObjects;
    std::map<const void*, ScriptObject*> mBoundObjects;
    // Every record that is bound to an object, those handed to the collector too: each push of a container or
    // of a transient object makes one more.
    std::unordered_multimap<const void*, ScriptObject*> mRecordsByObject;
    // The records that stand for elements of containers (ScriptObject::HoldAsElement).
    std::vector<ScriptObject*> mHeldElements;
    // The thread of the state: containers of other threads hold no element that a record stands for.
    std::thread::id mThread;
    std::unordered_set<const ScriptObject*> mLiveObjects;
    // The records, with their serials, of objects that went, whose tables the engine kept: the next step
    // releases them, since whoever holds one as its object goes may still ask after it.
    std::vector<std::pair<ScriptObject*, std::uint64_t>> mGoneRecords;
    // The threads whose coroutine runs now, inner ones last.
    std::vector<const ScriptObject*> mExecuting;

    // The collector's statistics, kept across restarts.
    struct CollectorStats {
        std::uint64_t mFreedSinceReport = 0;
        std::uint64_t mReportTick = Timer::GetTicks();
        std::uint64_t mReports = 0;
        std::uint64_t mFreed = 0;
        double mSeconds = 0.0;
    } mCollectorStats;
};

ScriptHost& GetScriptHost();

// Pushes a referenced value of the main state on another state.
void PushFromMain(lua_State* state, int reference);

// Loads a chunk from the engine's files for the loader functions of scripts.
void InstallLoaderFunctions(lua_State* state);

void InstallInstructionGuard(lua_State* state);
// Replaces debug.sethook and debug.gethook.
void InstallDebugHooks(lua_State* state);
void ResetInstructionGuard();
// Replaces coroutine.resume and coroutine.wrap with functions that tell the host which coroutine runs.
void InstallCoroutineFunctions(lua_State* state);

}  // namespace kestrune
