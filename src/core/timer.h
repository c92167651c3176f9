#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace kestrune {

// A stopwatch for fine timing. It runs on the platform's clock, unscaled and unclamped; game time is
// FrameClock's.
class Timer {
public:
    [[nodiscard]] static std::uint64_t GetTicks() { return platform::GetNanoseconds(); }
    [[nodiscard]] static constexpr double GetSecondsPerTick() { return 1e-9; }

    void Start() { mStartTick = GetTicks(); }

    // Since the last start, or since construction.
    [[nodiscard]] double GetElapsedSeconds() const { return (GetTicks() - mStartTick) * GetSecondsPerTick(); }

private:
    std::uint64_t mStartTick = GetTicks();
};

}  // namespace kestrune
