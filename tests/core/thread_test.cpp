#include "core/thread.h"

#include <gtest/gtest.h>

#include <semaphore>

#include "core/thread_local_value.h"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

TEST(Thread, RunsOnceAndCanBeAwaited) {
    InitMainThread();
    std::binary_semaphore gate(0);
    Thread idle([] { return 0; });
    Thread worker([&] {
        gate.acquire();
        return IsMainThread() ? -1 : 7;
    });
    const Thread* const both[] = {&idle, &worker};

    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(idle.Wait());
    EXPECT_FALSE(Thread::WaitAll(both, 1ms));
    EXPECT_FALSE(worker.GetExitCode());

    gate.release();
    EXPECT_TRUE(Thread::WaitAll(both));
    EXPECT_EQ(worker.GetExitCode(), 7);
    EXPECT_FALSE(worker.Start());
}

TEST(ThreadLocalValue, AWorkerHasItsOwnValueWhichEndsWithIt) {
    ThreadLocalValue<std::shared_ptr<int>> holder;
    holder.Get() = std::make_shared<int>(1);

    std::weak_ptr<int> workersValue;
    Thread worker([&] {
        const bool startedEmpty = !holder.Get();
        workersValue = holder.Get() = std::make_shared<int>(2);
        return startedEmpty;
    });
    worker.Start();
    worker.Wait();

    EXPECT_EQ(worker.GetExitCode(), 1);
    EXPECT_TRUE(workersValue.expired());
    EXPECT_EQ(*holder.Get(), 1);
}

}  // namespace
}  // namespace kestrune
