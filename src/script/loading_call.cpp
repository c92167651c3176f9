#include "script/loading_call.h"

#include <utility>

#include "core/memory/scratch_buffer.h"
#include "core/timer.h"
#include "script/script_manager.h"

namespace kestrune::LoadingCall {
namespace {

constexpr double kHoldAfterSet = 1.0;
constexpr double kMinimumInterval = 0.15;

struct State {
    String mCall;
    String mPending;
    bool mbPending = false;
    int mCountdown = 2;
    int mEnableDepth = 1;
    std::uint64_t mLastSet = 0;
    std::uint64_t mLastRun = 0;
    float mWarmUp = 0.0f;
    bool mbRunning = false;
    RenderHold mRenderHold;
};

State& GetState() {
    static State state;
    return state;
}

double SecondsSince(std::uint64_t tick) {
    return static_cast<double>(Timer::GetTicks() - tick) * Timer::GetSecondsPerTick();
}

}  // namespace

void SetRenderHold(const RenderHold& hold) {
    GetState().mRenderHold = hold;
}

void SetLoadingCall(std::string_view text) {
    State& state = GetState();
    state.mLastSet = state.mLastRun = Timer::GetTicks();
    if (!state.mCall.empty() && text.empty()) {
        state.mPending.clear();
        state.mbPending = true;
    } else if (state.mbPending) {
        state.mPending = String(text);
    } else {
        state.mCall = String(text);
    }
}

void ApplyPendingLoadingCall() {
    State& state = GetState();
    if (!state.mbPending) return;
    if (state.mPending.empty() && state.mCountdown-- > 0) return;
    state.mCall = std::exchange(state.mPending, {});
    state.mbPending = false;
    state.mCountdown = 2;
}

void UpdateLoadingProgress() {
    State& state = GetState();
    if (state.mCall.empty() || state.mEnableDepth == 0 || ScratchBuffer::IsScratchInUse()) return;
    if (state.mWarmUp >= 2.0f) {
        const double sinceSet = SecondsSince(state.mLastSet);
        if (sinceSet >= 0.0 && sinceSet <= kHoldAfterSet) return;
    } else {
        state.mWarmUp += 0.1f;
    }
    if (state.mbRunning) return;
    state.mbRunning = true;
    const double sinceRun = SecondsSince(state.mLastRun);
    if (sinceRun >= 0.0 && sinceRun <= kMinimumInterval) {
        state.mbRunning = false;
        return;
    }
    const RenderHold hold = state.mRenderHold;
    const int heldFrames = hold.mGet ? hold.mGet() : 0;
    if (hold.mSet) hold.mSet(0);
    const bool threaded = ScriptManager::IsThreadedCalls();
    ScriptManager::SetThreadedCalls(false);
    const String call = state.mCall;
    ++detail::gRunCount;
    ScriptManager::ExecuteCommand(call);
    ScriptManager::SetThreadedCalls(threaded);
    state.mLastRun = Timer::GetTicks();
    if (hold.mSet) hold.mSet(heldFrames);
    state.mbRunning = false;
}

void EnableLoadingProgress(bool enable) {
    GetState().mEnableDepth += enable ? 1 : -1;
}

const String& GetLoadingCall() {
    return GetState().mCall;
}

bool IsLoadingCallPending() {
    return GetState().mbPending;
}

}  // namespace kestrune::LoadingCall
