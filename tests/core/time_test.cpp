#include <gtest/gtest.h>

#include "core/date_stamp.h"
#include "core/frame_clock.h"
#include "core/perf_counter.h"

namespace kestrune {
namespace {

class FrameClockTest : public testing::Test {
protected:
    FrameClockTest() {
        platform::SetClockStep(1);
        mClock.StartFrameClock();
    }
    ~FrameClockTest() override { platform::SetClockStep(std::nullopt); }

    float RunFrame(int milliseconds) {
        platform::SetClockStep(milliseconds);
        mClock.UpdateFrameTimer();
        return mClock.GetFrameTime();
    }

    FrameClock mClock;
};

TEST_F(FrameClockTest, ClampsSlowFramesAndDropsStalls) {
    const Timer timer;
    EXPECT_EQ(RunFrame(5001), 0.0f);
    EXPECT_TRUE(mClock.IsFirstFrame());
    EXPECT_EQ(RunFrame(5000), 0.2f);
    EXPECT_EQ(mClock.GetRawFrameTime(), 5.0f);
    EXPECT_EQ(RunFrame(199), 0.199f);

    EXPECT_FALSE(mClock.IsFirstFrame());
    EXPECT_EQ(mClock.GetFrameNumber(), 3);
    EXPECT_FLOAT_EQ(mClock.GetTotalTime(), 0.399f);
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), 10.2);
}

TEST_F(FrameClockTest, GapsGiveTheSameTimesAcrossAWrapOfTheTimer) {
    for (const bool acrossWrap : {false, true}) {
        if (acrossWrap) {
            // The millisecond reading wraps during the second gap.
            std::uint64_t distance = (std::uint64_t{1} << 32) - 100 - platform::GetMilliseconds();
            for (; distance > 0; distance -= std::min<std::uint64_t>(distance, 1 << 30)) {
                platform::SetClockStep(static_cast<int>(std::min<std::uint64_t>(distance, 1 << 30)));
                platform::StepClock();
            }
            mClock.StartFrameClock();
        }
        for (const auto& [gap, time] :
             {std::pair{16, 0.016f}, {200, 0.2f}, {201, 0.2f}, {5000, 0.2f}, {5001, 0.0f}})
            EXPECT_EQ(RunFrame(gap), time) << gap << (acrossWrap ? " across the wrap" : "");
    }
}

TEST_F(FrameClockTest, ATimeScaleRestartsTheAverage) {
    for (const int milliseconds : {100, 10, 30}) RunFrame(milliseconds);
    EXPECT_FLOAT_EQ(mClock.GetAverageFrameTime(), 0.02f);

    mClock.SetTimeScale(2.0f);
    EXPECT_EQ(RunFrame(300), 0.4f);
    RunFrame(50);
    EXPECT_FLOAT_EQ(mClock.GetAverageFrameTime(), 0.1f);
}

TEST_F(FrameClockTest, TheTotalTimeKeepsPaceAWeekIntoARun) {
    mClock.SetTimeScale(10.0f);
    while (mClock.GetTotalTime() < 7 * 86400.0f) RunFrame(200);
    mClock.SetTimeScale(1.0f);
    const float start = mClock.GetTotalTime();
    for (int i = 0; i < 100; ++i) RunFrame(16);
    EXPECT_NEAR(mClock.GetTotalTime() - start, 1.6f, 0.07f);
}

TEST(DateStamp, ConvertsAndPrints) {
    DateStamp stamp;
    stamp.SetFromTime(1'000'000'000);
    EXPECT_EQ(stamp.ToString(), "Sun Sep  9 01:46:40 2001");
    EXPECT_EQ(stamp.GetTime(), 1'000'000'000);
    stamp.mMon = 200;
    EXPECT_EQ(stamp.ToString(), "Sun ???  9 01:46:40 2001");
}

TEST(PerfCounter, CountersAreListedBehindTheRootWhileTheyLive) {
    {
        const PerfCounter counter("Work");
        EXPECT_EQ(PerfCounter::GetCounters().GetHead()->GetName(), "top");
        EXPECT_EQ(PerfCounter::GetCounters().GetTail(), &counter);
    }
    EXPECT_EQ(PerfCounter::GetCounters().GetSize(), 1);
}

}  // namespace
}  // namespace kestrune
