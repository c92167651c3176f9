#include "core/frame_clock.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/clock.h"

namespace kestrune {

void FrameClock::StartFrameClock() {
    mLastReading = platform::GetMilliseconds();
}

void FrameClock::UpdateFrameTimer() {
    ++mFrameNumber;
    platform::StepClock();

    // The unsigned difference is right even when the reading has wrapped.
    const std::uint32_t now = platform::GetMilliseconds();
    mRawFrameTime = static_cast<float>(now - std::exchange(mLastReading, now)) / 1000.0f;
    mFrameTime = (mRawFrameTime > kStallTime ? 0.0f : std::min(mRawFrameTime, kMaxFrameTime)) * mTimeScale;

    if (mFrameTime > 0.0f) {
        UpdateAverage();
        mbFirstFrame = false;
        mTotalTime += mFrameTime;
    }
}

void FrameClock::SetTimeScale(float scale) {
    mTimeScale = scale;
    mbResetAverage = true;
}

void FrameClock::UpdateAverage() {
    if (std::exchange(mbResetAverage, false)) {
        mHistory.fill(0.0f);
        return;
    }
    mHistory[mFrameNumber % mHistory.size()] = mFrameTime;
    const auto count = std::ranges::count_if(mHistory, [](float time) { return time > 0.0f; });
    mAverageFrameTime = std::accumulate(mHistory.begin(), mHistory.end(), 0.0f) / count;
}

}  // namespace kestrune
