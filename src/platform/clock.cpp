#include "platform/clock.h"

#include <atomic>
#include <chrono>

#include "platform/settings.h"

namespace kestrune::platform {
namespace {

constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;

std::uint64_t GetRealNanoseconds() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Clock {
    // Zero while the clock follows real time.
    std::atomic<int> mStep = GetFrameMillisecondsSetting().value_or(0);
    // The reading of a stepped clock; otherwise what is added to real time.
    std::atomic<std::uint64_t> mOffset = 0;
};

Clock& GetClock() {
    static Clock clock;
    return clock;
}

}  // namespace

std::uint64_t GetNanoseconds() {
    return GetClock().mOffset + (IsClockStepped() ? 0 : GetRealNanoseconds());
}

std::uint32_t GetMilliseconds() {
    return static_cast<std::uint32_t>(GetNanoseconds() / kNanosecondsPerMillisecond);
}

void SetClockStep(std::optional<int> millisecondsPerFrame) {
    const std::uint64_t now = GetNanoseconds();
    GetClock().mStep = millisecondsPerFrame.value_or(0);
    GetClock().mOffset = IsClockStepped() ? now : now - GetRealNanoseconds();
}

bool IsClockStepped() {
    return GetClock().mStep != 0;
}

void StepClock() {
    GetClock().mOffset += GetClock().mStep * kNanosecondsPerMillisecond;
}

std::int64_t GetCalendarTime() {
    return std::time(nullptr);
}

std::tm ToLocalTime(std::int64_t calendarTime) {
    const std::time_t time = calendarTime;
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

std::int64_t FromLocalTime(std::tm localTime) {
    return std::mktime(&localTime);
}

}  // namespace kestrune::platform
