#include <gmock/gmock.h>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "platform/clock.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "walk/physics.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// Every script group over one active scene, "room.scene", with the agent Hero of the class "plain.prop" at
// the origin, the physics manager, and frames of 0.1 s.
class WalkFunctions : public ScriptFixture {
protected:
    WalkFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        InstallAgentHooks();
        Physics::Initialize();
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        Run("hero = AgentCreate('Hero', 'plain')");
        Run("function At(v) return string.format('%.3f %.3f %.3f', v.x, v.y, v.z) end");
        platform::SetClockStep(100);
        GetFrameClock().StartFrameClock();
    }
    ~WalkFunctions() override {
        Physics::Shutdown();
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
        platform::SetClockStep(std::nullopt);
    }

    static void Frame() {
        GetFrameClock().UpdateFrameTimer();
        ScriptManager::Update(GetFrameClock().GetFrameTime());
        Periodic::CallAll();
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    static String One(std::string_view text) {
        const std::vector<String> results = Run(text);
        return results.empty() ? String("(none)") : results.front();
    }

    SceneModules mModules{mCache};
    Handle<Scene> mhRoom;
};

TEST_F(WalkFunctions, AThrowFromAScriptArcsAndEveryRegisteredCallbackHearsIt) {
    Run("heard = {} function Landed(name) table.insert(heard, name) end");
    Run("PhysicsSetDoneMovingCallback('Landed') PhysicsSetDoneMovingCallback('Landed')");
    Run("PhysicsSetDoneMovingCallback('NotYetDefined') function NotYetDefined() heard = nil end");
    Run("PhysicsMoveAgentToByTime(hero, {x = 2, y = 0, z = 0}, 1, true, true)");
    Frames(5);
    EXPECT_EQ(One("return At(AgentGetPos(hero))"), "1.000 1.225 0.000");
    Frames(6);
    EXPECT_EQ(One("return At(PhysicsGetMovingAgentPos(hero))"), "0.000 0.000 0.000");
    EXPECT_EQ(One("return At(AgentGetPos(hero))"), "2.000 0.000 0.000");
    EXPECT_EQ(One("return table.getn(heard) .. heard[1] .. heard[2]"), "2HeroHero");
}

TEST_F(WalkFunctions, AThrowThroughAPointReadsItsOptionalArgumentsByCount) {
    Run("PhysicsMoveAgentThroughByTime(hero, {x = 1, y = 1, z = 0}, 0.5, false, true, 'Time', 99, true)");
    Frames(4);
    EXPECT_EQ(One("return At(PhysicsGetMovingAgentPos(hero))"), "0.800 0.996 0.000");
    // Time mode ends where the agent passes the point; the end time of 99 does nothing.
    Frames(2);
    EXPECT_EQ(One("return At(PhysicsGetMovingAgentPos(hero))"), "0.000 0.000 0.000");
    EXPECT_EQ(One("return At(AgentGetPos(hero))"), "0.000 0.000 0.000");

    Run("PhysicsMoveAgent(hero, {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, true, 'stopped', 0)");
    Frames(3);
    Run("PhysicsStopMovingAgent(hero)");
    EXPECT_EQ(One("return At(AgentGetPos(hero))"), "0.300 0.000 0.000");
    Frame();
    EXPECT_EQ(One("return At(AgentGetPos(hero))"), "0.300 0.000 0.000");
    Run("PhysicsMoveAgentToBySpeed(hero, {x = 0.3, y = 0, z = 0}, 1, true, false)");
    Run("PhysicsMoveAgentToBySpeed(nobody, {x = 3, y = 0, z = 0}, 1, true, false)");
    Run("PhysicsStopAllMovingAgents()");
    EXPECT_EQ(One("return At(PhysicsGetMovingAgentPos('nobody'))"), "0.000 0.000 0.000");
}

}  // namespace
}  // namespace kestrune
