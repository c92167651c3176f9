// The engine runs on the main thread. These are the means for the few jobs that don't.

#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <span>

namespace kestrune {

// Makes the calling thread the main thread: the first step of start-up.
void InitMainThread();
[[nodiscard]] bool IsMainThread();

// A thread that runs once. Destroying it waits for its end.
class Thread {
public:
    // Nothing waits without limit.
    using Timeout = std::optional<std::chrono::milliseconds>;

    explicit Thread(std::function<int()> entry);

    // False when it was started before, or the system has no thread to give.
    bool Start();

    // False on time-out. A thread that was never started counts as ended.
    bool Wait(Timeout timeout = {}) const;
    static bool WaitAll(std::span<const Thread* const> threads, Timeout timeout = {});

    [[nodiscard]] bool IsRunning() const { return !Wait(std::chrono::milliseconds(0)); }

    // What the entry function answered, once it has.
    [[nodiscard]] std::optional<int> GetExitCode() const;

    // A tag for the owner's use. New threads are numbered in turn from 0 to 31.
    [[nodiscard]] int GetNumber() const { return mNumber; }
    void SetNumber(int number) { mNumber = number; }

private:
    std::function<int()> mEntry;
    std::shared_future<int> mResult;
    int mNumber;
};

}  // namespace kestrune
