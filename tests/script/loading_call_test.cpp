#include <optional>

#include "api/script_groups.h"
#include "core/memory/scratch_buffer.h"
#include "platform/clock.h"
#include "script/loading_call.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// LoadingProgress() runs an update of the loading display from inside a script.
int LoadingProgress(ScriptCall& call) {
    LoadingCall::UpdateLoadingProgress();
    return call.Return();
}

// The renderer's count of frames held back, as the loading call sees it.
int gHeldFrames = 0;

// HeldFrames() -> the frames held back now
int HeldFrames(ScriptCall& call) {
    return call.Return(gHeldFrames);
}

// HoldFrames(count) holds back that many frames
int HoldFrames(ScriptCall& call) {
    gHeldFrames = call.Int(1);
    return call.Return();
}

ScriptFunctionEntry gProgressFunctions[] = {{"LoadingProgress", Bind<LoadingProgress>},
                                            {"HeldFrames", Bind<HeldFrames>},
                                            {"HoldFrames", Bind<HoldFrames>}};
ScriptFunctionGroup gProgressGroup{"LuaProgress", gProgressFunctions};
const ScriptFunctionGroup* const gProgressGroups[] = {&gProgressGroup};

constexpr std::string_view kCountingCall = "runs = (runs or 0) + 1";

// The clock stands still but for the steps that the test takes.
class LoadingCallTest : public ScriptFixture {
protected:
    LoadingCallTest() : ScriptFixture(gProgressGroups) {
        platform::SetClockStep(1);
        // The first updates of the process are not held back after a set.
        LoadingCall::SetLoadingCall(kCountingCall);
        for (int i = 0; i < 25; ++i) Update(200);
    }
    ~LoadingCallTest() override {
        LoadingCall::SetLoadingCall("");
        for (int i = 0; i < 3; ++i) LoadingCall::ApplyPendingLoadingCall();
        platform::SetClockStep(std::nullopt);
    }

    // Lets the time pass, then updates once.
    static void Update(int milliseconds) {
        platform::SetClockStep(milliseconds);
        platform::StepClock();
        LoadingCall::UpdateLoadingProgress();
    }

    static int Runs() {
        const std::vector<String> runs = Run("runs or 0");
        return runs.empty() ? -1 : std::stoi(runs.front());
    }
};

TEST_F(LoadingCallTest, ANewCallWaitsASecondAndThenRunsEveryFewFrames) {
    LoadingCall::SetLoadingCall(kCountingCall);
    Run("runs = 0");
    // Held back up to 1.0 s after the set, that one included.
    for (int i = 0; i < 25; ++i) Update(40);
    EXPECT_EQ(Runs(), 0);
    // From 1.04 s on, a run once more than 0.15 s has passed since the last: every fourth update, until 2.6
    // s.
    for (int i = 0; i < 40; ++i) Update(40);
    EXPECT_EQ(Runs(), 10);
}

TEST_F(LoadingCallTest, NeitherRunsInsideItselfNorWhileScratchIsInUse) {
    LoadingCall::SetLoadingCall("nested = (nested or 0) + 1 LoadingProgress()");
    for (int i = 0; i < 11; ++i) Update(100);
    EXPECT_THAT(Run("nested"), ElementsAre("1"));
    {
        const ScratchBuffer scratch(16);
        Update(1000);
        EXPECT_THAT(Run("nested"), ElementsAre("1"));
    }
    Update(1000);
    EXPECT_THAT(Run("nested"), ElementsAre("2"));
}

// The call may draw: no frame is held back while it runs, and afterwards the count is what it was before,
// whatever the call held.
TEST_F(LoadingCallTest, TheCallRunsWithNoFrameHeldBack) {
    LoadingCall::SetRenderHold({[] { return gHeldFrames; }, [](int frames) { gHeldFrames = frames; }});
    gHeldFrames = 5;
    LoadingCall::SetLoadingCall("during = HeldFrames() HoldFrames(9)");
    for (int i = 0; i < 12; ++i) Update(100);
    LoadingCall::SetRenderHold({});
    EXPECT_THAT(Run("during"), ElementsAre("0"));
    EXPECT_EQ(gHeldFrames, 5);
}

TEST_F(LoadingCallTest, AClearTakesEffectOnTheThirdRenderedFrame) {
    LoadingCall::SetLoadingCall("");
    EXPECT_TRUE(LoadingCall::IsLoadingCallPending());
    for (int frame = 1; frame <= 2; ++frame) {
        LoadingCall::ApplyPendingLoadingCall();
        EXPECT_EQ(LoadingCall::GetLoadingCall(), kCountingCall) << frame;
    }
    LoadingCall::ApplyPendingLoadingCall();
    EXPECT_EQ(LoadingCall::GetLoadingCall(), "");
    EXPECT_FALSE(LoadingCall::IsLoadingCallPending());

    // A new call while a clear waits replaces it on the next frame.
    LoadingCall::SetLoadingCall("a = 1");
    LoadingCall::SetLoadingCall("");
    LoadingCall::SetLoadingCall("b = 1");
    LoadingCall::ApplyPendingLoadingCall();
    EXPECT_EQ(LoadingCall::GetLoadingCall(), "b = 1");
}

}  // namespace
}  // namespace kestrune
