// Game time. It advances once per frame, never jumps after a stall, and runs on across restarts of the
// engine.

#pragma once

#include <array>
#include <cstdint>

namespace kestrune {

// All times are in seconds.
class FrameClock {
public:
    // A longer frame advances the game by this much.
    static constexpr float kMaxFrameTime = 0.2f;
    // A longer frame does not advance it at all.
    static constexpr float kStallTime = 5.0f;

    // The next frame is measured from now.
    void StartFrameClock();

    // Begins a frame.
    void UpdateFrameTimer();

    // 1 during the first frame.
    [[nodiscard]] int GetFrameNumber() const { return mFrameNumber; }

    // Clamped and scaled.
    [[nodiscard]] float GetFrameTime() const { return mFrameTime; }
    [[nodiscard]] float GetRawFrameTime() const { return mRawFrameTime; }
    [[nodiscard]] float GetAverageFrameTime() const { return mAverageFrameTime; }
    [[nodiscard]] float GetTotalTime() const { return static_cast<float>(mTotalTime); }
    // The same, for differences: days into a run the float moves in steps longer than a frame.
    [[nodiscard]] double GetExactTotalTime() const { return mTotalTime; }

    // True until a frame has advanced the game.
    [[nodiscard]] bool IsFirstFrame() const { return mbFirstFrame; }

    // Also restarts the average.
    void SetTimeScale(float scale);
    [[nodiscard]] float GetTimeScale() const { return mTimeScale; }

private:
    void UpdateAverage();

    int mFrameNumber = 0;
    std::uint32_t mLastReading = 0;
    float mFrameTime = 0.0f;
    float mRawFrameTime = 0.0f;
    float mAverageFrameTime = 0.0f;
    // A float sum stops growing once a frame is shorter than half its precision: within a day at a few
    // hundred frames a second.
    double mTotalTime = 0.0;
    float mTimeScale = 1.0f;
    std::array<float, 64> mHistory{};
    bool mbResetAverage = true;
    bool mbFirstFrame = true;
};

[[nodiscard]] inline FrameClock& GetFrameClock() {
    static constinit FrameClock clock;
    return clock;
}

}  // namespace kestrune
