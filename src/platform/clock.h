// Every reading of time in the engine comes from here. The clock either follows real time or is stepped: then
// it moves by a fixed amount per frame and stands still in between, so that a run repeats exactly.

#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace kestrune::platform {

// Monotonic, from an arbitrary start.
[[nodiscard]] std::uint64_t GetNanoseconds();

// The same clock; wraps after 49 days.
[[nodiscard]] std::uint32_t GetMilliseconds();

// Nothing selects real time. The initial choice is KESTRUNE_FRAME_MS. The clock does not jump on a change.
void SetClockStep(std::optional<int> millisecondsPerFrame);
[[nodiscard]] bool IsClockStepped();

// Starts a frame: moves a stepped clock by its step.
void StepClock();

// Seconds since 1970.
[[nodiscard]] std::int64_t GetCalendarTime();
[[nodiscard]] std::tm ToLocalTime(std::int64_t calendarTime);
[[nodiscard]] std::int64_t FromLocalTime(std::tm localTime);

}  // namespace kestrune::platform
