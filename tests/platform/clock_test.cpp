#include <gtest/gtest.h>

#include "platform/clock.h"

namespace kestrune::platform {
namespace {

// The clock goes on from its reading when it changes between steps and real time, so that no reading ever
// goes back or leaps: here after a day and more of steps.
TEST(Clock, GoesOnFromItsReadingWhenItChangesBetweenStepsAndRealTime) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    SetClockStep(1'000'000);
    const std::uint64_t start = GetNanoseconds();
    for (int i = 0; i < 100; ++i) StepClock();
    const std::uint64_t stepped = GetNanoseconds();
    EXPECT_EQ(stepped - start, 100'000 * kSecond);

    SetClockStep(std::nullopt);
    EXPECT_FALSE(IsClockStepped());
    const std::uint64_t real = GetNanoseconds();
    EXPECT_GE(real, stepped);
    EXPECT_LT(real - stepped, kSecond);

    SetClockStep(5);
    const std::uint64_t again = GetNanoseconds();
    EXPECT_GE(again, real);
    EXPECT_LT(again - real, kSecond);
    SetClockStep(std::nullopt);
}

}  // namespace
}  // namespace kestrune::platform
