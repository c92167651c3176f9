#include "core/thread.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/thread_local_value.h"

namespace kestrune {
namespace {

constexpr unsigned kThreadNumberCount = 32;

constinit std::atomic<unsigned> gNextThreadNumber = 2;
std::atomic<std::thread::id> gMainThread;

}  // namespace

void InitMainThread() {
    gMainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    return gMainThread == std::this_thread::get_id();
}

Thread::Thread(std::function<int()> entry)
    : mEntry(std::move(entry)), mNumber(static_cast<int>(gNextThreadNumber++ % kThreadNumberCount)) {}

bool Thread::Start() {
    if (mResult.valid()) return false;
    try {
        mResult = std::async(std::launch::async, [entry = mEntry] {
            const int exitCode = entry();
            ThreadLocalRegistry::ReleaseCallingThread();
            return exitCode;
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool Thread::Wait(Timeout timeout) const {
    if (!mResult.valid()) return true;
    if (timeout) return mResult.wait_for(*timeout) == std::future_status::ready;
    mResult.wait();
    return true;
}

bool Thread::WaitAll(std::span<const Thread* const> threads, Timeout timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    return std::ranges::all_of(threads, [&](const Thread* thread) {
        const auto spent = std::chrono::floor<std::chrono::milliseconds>(Clock::now() - start);
        return thread->Wait(timeout ? Timeout(*timeout - spent) : std::nullopt);
    });
}

std::optional<int> Thread::GetExitCode() const {
    if (!mResult.valid() || IsRunning()) return std::nullopt;
    return mResult.get();
}

}  // namespace kestrune
