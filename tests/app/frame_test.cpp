#include <gmock/gmock.h>

#include "api/script_groups.h"
#include "app/game_engine.h"
#include "core/frame_clock.h"
#include "engine/engine_state.h"
#include "platform/clock.h"
#include "props/property_set.h"
#include "resource/handle_types.h"
#include "script/script_manager.h"
#include "support/meta_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// An engine state with its cache, a script state, and a clock that moves only by the gaps of the test.
class EngineFrame : public MetaFixture {
protected:
    EngineFrame() {
        RegisterResourceTypes();
        RegisterPropertyTypes();
        GameEngine::CreateState();
        ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
        ScriptManager::Init();
        platform::SetClockStep(1);
        GetFrameClock().StartFrameClock();
    }
    ~EngineFrame() override {
        ScriptManager::Shutdown();
        GameEngine::DestroyState();
        platform::SetClockStep(std::nullopt);
    }

    static void RunFrame(int milliseconds) {
        platform::SetClockStep(milliseconds);
        (void)GameEngine::Loop();
    }

    static std::vector<String> Run(std::string_view text) { return ScriptManager::ExecuteCommand(text); }
};

TEST_F(EngineFrame, AFrameOfNoTimeOnlyUpdatesTheCache) {
    Run("steps = 0 ThreadStart(function() while true do steps = steps + 1 Yield() end end)");
    RunFrame(16);
    EXPECT_THAT(Run("steps"), ElementsAre("2"));

    (void)GetObjectCache().FindOrCreateObjectInfo("unused.prop", &TypeOf<PropertySet>());
    ASSERT_TRUE(GetObjectCache().ResourceExists("unused.prop"));
    const int frame = GetFrameClock().GetFrameNumber();
    RunFrame(5001);
    EXPECT_EQ(GetFrameClock().GetFrameNumber(), frame + 1);
    EXPECT_EQ(GetFrameClock().GetFrameTime(), 0.0f);
    EXPECT_THAT(Run("steps"), ElementsAre("2"));
    EXPECT_FALSE(GetObjectCache().ResourceExists("unused.prop"));

    RunFrame(201);
    EXPECT_THAT(Run("steps"), ElementsAre("3"));
}

}  // namespace
}  // namespace kestrune
