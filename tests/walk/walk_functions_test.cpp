#include <gmock/gmock.h>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/game_window.h"
#include "platform/clock.h"
#include "scene/agent_modules.h"
#include "scene/selectable.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/walk_fixture.h"
#include "walk/path_mover.h"
#include "walk/physics.h"
#include "walk/walk_animator.h"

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

// A drop from a height of 1 lands at 0.45 s and bounces back up to 1 times the square of the elasticity, here
// the highest of the heights seen from 0.6 s to 2 s; without the ground the agent falls on through y = 0.
TEST_F(WalkFunctions, ADropBouncesOnTheGroundByTheElasticityThatItsArgumentsGive) {
    struct Case {
        const char* mMove;
        float mLowest, mHighest;
    };
    const char* const drop = "PhysicsMoveAgent(hero, {}, {x = 0, y = -9.8, z = 0}, true, 'stopped', 0";
    // Through the point that a drop from rest passes at 0.1 s.
    const char* const through =
        "PhysicsMoveAgentThroughByTime(hero, {x = 0, y = 0.951, z = 0}, 0.1, true, true, "
        "'stopped', 0";
    for (const auto& [move, lowest, highest] : std::initializer_list<Case>{
             {"{})", -20.0f, -0.5f},
             {"{}, true)", 0.15f, 0.3f},
             {"{}, true, 0.9)", 0.6f, 0.85f},
             {"{}, false, 0.9)", -20.0f, -0.5f},
         }) {
        for (const char* start : {drop, through}) {
            const String command = fmt::format(fmt::runtime(move), start);
            SCOPED_TRACE(command);
            Run("AgentSetPos(hero, {x = 0, y = 1, z = 0})");
            Run(command);
            Frames(5);
            float peak = -100.0f;
            for (int frame = 6; frame <= 20; ++frame) {
                Frame();
                peak = std::max(peak, std::stof(One("return AgentGetPos(hero).y")));
            }
            EXPECT_GE(peak, lowest);
            EXPECT_LE(peak, highest);
            Run("PhysicsStopAllMovingAgents()");
        }
    }
}

TEST_F(WalkFunctions, StoppingAMoveCallsTheCallbacksOnlyWhenAskedAndTheLastStartedFirst) {
    Run("heard = '' function Landed(name) heard = heard .. name .. ' ' end "
        "PhysicsSetDoneMovingCallback('Landed')");
    Run("other = AgentCreate('Other', 'plain')");
    const char* const start =
        "PhysicsMoveAgent(hero, {x = 1, y = 0, z = 0}, {}, true, 'stopped', 0) "
        "PhysicsMoveAgent(other, {x = 0, y = 0, z = 1}, {}, true, 'stopped', 0)";
    Run(start);
    Run("PhysicsStopMovingAgent(hero) PhysicsStopAllMovingAgents()");
    EXPECT_EQ(One("return heard"), "");
    Run(start);
    Run("PhysicsStopMovingAgent(hero, true) PhysicsStopMovingAgent(hero, true)");
    EXPECT_EQ(One("return heard"), "Hero ");
    Run(fmt::format("heard = '' {} PhysicsStopAllMovingAgents(true)", start));
    EXPECT_EQ(One("return heard"), "Other Hero ");

    // In time mode a free move ends at its end time.
    Run("AgentSetPos(hero, {x = 0, y = 0, z = 0}) heard = ''");
    Run("PhysicsMoveAgent(hero, {x = 1, y = 0, z = 0}, {x = 0, y = 0, z = 0}, true, 'TIME', 0.3)");
    Frames(6);
    EXPECT_EQ(One("return At(AgentGetPos(hero)) .. ' ' .. heard"), "0.300 0.000 0.000 Hero ");
}

// Every script group over "room.scene", whose floor runs from x = 0 to 4 and z = 0 to 2, with the walker
// Hero at (0.5, 0, 0.5), the plain agent Door at (3.5, 0, 1.5), and frames of 0.1 s.
class PathFunctions : public ScriptFixture {
protected:
    PathFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        InstallAgentHooks();
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        mhRoom.GetObject()->SetWalkBoxes(mWalking.mhFloor);
        Run("hero = AgentCreate('Hero', 'walker', {x = 0.5, y = 0, z = 0.5})");
        Run("door = AgentCreate('Door', 'plain', {x = 3.5, y = 0, z = 1.5})");
        Run("function At(v) return string.format('%.3f %.3f %.3f', v.x, v.y, v.z) end");
        // Without the sign of a zero.
        Run("function Angles(v) return At({x = v.x + 0.0001, y = v.y + 0.0001, z = v.z + 0.0001}) end");
    }
    ~PathFunctions() override {
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
    }

    static String One(std::string_view text) {
        const std::vector<String> results = Run(text);
        return results.empty() ? String("(none)") : results.front();
    }

    SceneModules mModules{mCache};
    WalkingModules mWalking{mCache, {"....", "...."}, 100};
    Handle<Scene> mhRoom;
};

// A speed scale of 0, or of no finite number, leaves the walk at a unit a second.
TEST_F(PathFunctions, AWaitingThreadWakesWhenTheWalkArrivesOrIsStopped) {
    Run("PathAgentSetSpeedScale(hero, 0) PathAgentSetSpeedScale(hero, 0/0) PathAgentSetSpeedScale(hero, "
        "1/0)");
    Run("ThreadStart(function() PathAgentToAndWait(hero, {x = 2.5, y = 0, z = 0.5}) arrived = "
        "AgentGetPos(hero) end)");
    WalkingModules::Frames(2, true);
    EXPECT_EQ(One("PathAgentIsPathing(hero)"), "true");
    EXPECT_EQ(One("arrived"), "nil");
    EXPECT_EQ(One("AgentGetPos(hero).x > 0.5 and AgentGetPos(hero).x < 1"), "true");
    WalkingModules::Frames(30, true);
    EXPECT_EQ(One("At(arrived)"), "2.500 0.000 0.500");
    EXPECT_EQ(One("PathAgentIsPathing(hero)"), "false");

    Run("ThreadStart(function() PathAgentToAndWait(hero, {x = 0.5, y = 0, z = 1.5}) stopped = true end)");
    WalkingModules::Frames(2, true);
    Run("ThreadStart(function() PathAgentStop(hero) end)");
    WalkingModules::Frames(2, true);
    EXPECT_EQ(One("stopped"), "true");
    EXPECT_EQ(One("PathAgentGetPathDistanceRemaining(hero)"), "0");
}

// A new walk ends the one under way, which wakes the scripts that wait for it. They may walk the agent on at
// once, and then both waits end, or take every scene down, and the agent and its mover with it.
TEST_F(PathFunctions, AThreadThatTheEndOfAWalkWakesMayWalkOnOrRemoveTheScene) {
    for (const char* next : {"PathAgentToAndWait(hero, {x = 3.5, y = 0, z = 0.5})", "SceneRemoveAll()"}) {
        SCOPED_TRACE(next);
        Run(fmt::format(
            "first, second = nil ThreadStart(function() PathAgentToAndWait(hero, {{x = 2.5, y = 0, "
            "z = 0.5}}) {} first = true end)",
            next));
        WalkingModules::Frames(2, true);
        Run("ThreadStart(function() PathAgentToAndWait(hero, {x = 0.5, y = 0, z = 1.5}) second = true end)");
        WalkingModules::Frames(60, true);
        EXPECT_THAT(Run("first, second"), ElementsAre("true", "true"));
    }
}

TEST_F(PathFunctions, WithoutWalkBoxesNoWalkStartsAndTheWaitReturnsAtOnce) {
    mhRoom.GetObject()->SetWalkBoxes({});
    EXPECT_EQ(One("PathAgentTo(hero, {x = 2.5, y = 0, z = 0.5})"), "nil");
    Run("ThreadStart(function() PathAgentToAndWait(hero, {x = 2.5, y = 0, z = 0.5}) PathAgentWait(hero) done "
        "= true end)");
    EXPECT_EQ(One("done"), "true");
    EXPECT_EQ(One("PathAgentGetWalkBoxes(hero)"), "nil");
    // An agent that never walked.
    for (const char* agent : {"door", "'nobody'"}) {
        EXPECT_THAT(Run(fmt::format("PathAgentIsPathing({0}), PathAgentDoesPathReachDestination({0}), "
                                    "PathAgentGetPathDistanceRemaining({0}), PathAgentIsBlocked({0})",
                                    agent)),
                    ElementsAre("false", "false", "0", "false"))
            << agent;
    }
}

// The agent's own walk boxes may load as the walk is asked about, and the load may run the loading call,
// whose script may remove the agent and its walk with it.
TEST_F(PathFunctions, AWalkWhoseWalkBoxesLoadAsTheAgentIsRemovedIsNotBlocked) {
    ASSERT_NE(One("PathAgentTo(hero, {x = 3.5, y = 0, z = 0.5})"), "nil");
    const WalkBoxes own = Grid({"....", "...."});
    WriteResource("own.wbox", own);
    Agent::FindAgent("Hero")->GetProps()->Set(kWalkAnimatorWalkBoxes, Handle<WalkBoxes>("own.wbox"));
    const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
    EXPECT_THAT(Run("return PathAgentIsBlocked(hero), removed"), ElementsAre("false", "true"));
    EXPECT_EQ(One("AgentExists('Hero')"), "false");
}

TEST_F(PathFunctions, AWalkThroughADisabledTriangleIsBlocked) {
    ASSERT_NE(One("PathAgentTo(hero, {x = 3.5, y = 0, z = 0.5})"), "nil");
    EXPECT_EQ(One("PathAgentIsBlocked(hero)"), "false");
    EXPECT_EQ(One("PathAgentDoesPathReachDestination(hero)"), "true");
    // A triangle that the build found bad blocks as well.
    Flags& flags = mWalking.mhFloor.GetObject()->mTris[5].mFlags;
    flags.Set(WalkBoxes::kTriBad);
    EXPECT_EQ(One("PathAgentIsBlocked(hero)"), "true");
    flags.Clear(WalkBoxes::kTriBad);
    Run("boxes = PathAgentGetWalkBoxes(hero)");
    Run("WalkBoxesDisableTri(boxes, 4.9)");
    EXPECT_EQ(One("PathAgentIsBlocked(hero)"), "true");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 2.6, y = 0, z = 0.2})"), "false");
    Run("WalkBoxesDisableTri(boxes, 4, false) WalkBoxesDisableTri(boxes, 5) WalkBoxesDisableTri(boxes, 99)");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 2.6, y = 0, z = 0.2})"), "true");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 2.2, y = 0, z = 0.8})"), "false");
    Run("WalkBoxesEnableAll(boxes)");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 2.2, y = 0, z = 0.8})"), "true");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 9, y = 0, z = 0.8})"), "false");
    EXPECT_EQ(One("At(WalkBoxesPosOnWalkBoxes({x = 9, y = 0, z = 0.8}, 0))"), "4.000 0.000 0.800");
    EXPECT_EQ(One("At(WalkBoxesPosOnWalkBoxes({x = 9, y = 0, z = 0.8}, 0, 'floor', 3))"),
              "4.000 0.000 0.800");
    Run("WalkBoxesSetVertexPos(boxes, 0, {x = -1, y = 0, z = 0})");
    EXPECT_EQ(One("At(AgentGetPos(hero))"), "0.500 0.000 0.500");
    // The floor now reaches where the vertex went, before anything is built again.
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = -0.5, y = 0, z = 0.1})"), "true");

    // Numbers beyond an int name no triangle and no vertex.
    Run("WalkBoxesDisableTri(boxes, 1e10) WalkBoxesDisableTri(boxes, -1e10) WalkBoxesDisableTri(boxes, 0/0)");
    Run("WalkBoxesSetVertexPos(boxes, 1e10, {x = 5, y = 5, z = 5}) WalkBoxesSetVertexPos(boxes, -1e30, {})");
    EXPECT_EQ(One("WalkBoxesValidatePosition(boxes, {x = 2.2, y = 0, z = 0.8})"), "true");
}

// The area of a selectable agent, grown by a margin for disabling only.
TEST_F(PathFunctions, TheAreaAroundAnAgentIsDisabledWithItsMarginAndEnabledWithout) {
    PropertySet& box = *CacheNew<PropertySet>("box.prop").GetObject();
    box.AddParent(AgentModules::GetHandle(AgentModules::kSelectable));
    box.Set(kExtentsMinKey, Vector3{-0.3f, -0.1f, -0.3f});
    box.Set(kExtentsMaxKey, Vector3{0.3f, 1.0f, 0.3f});
    Run("crate = AgentCreate('Crate', 'box', {x = 2.5, y = 0, z = 1.5}) boxes = PathAgentGetWalkBoxes(hero)");
    const auto valid = [](std::string_view where) {
        return One(String("WalkBoxesValidatePosition(boxes, ") + String(where) + ")");
    };
    Run("WalkBoxesDisableAreaAroundAgent(boxes, crate, 0.6)");
    EXPECT_EQ(valid("{x = 2.5, y = 0, z = 1.5}"), "false");
    EXPECT_EQ(valid("{x = 1.2, y = 0, z = 0.8}"), "false");
    EXPECT_EQ(valid("{x = 0.5, y = 0, z = 0.5}"), "true");
    Run("WalkBoxesEnableAreaAroundAgent(boxes, crate, 0.6)");
    EXPECT_EQ(valid("{x = 2.5, y = 0, z = 1.5}"), "true");
    EXPECT_EQ(valid("{x = 1.2, y = 0, z = 0.8}"), "false");
    // A vector grows each axis on its own: here only across.
    Run("WalkBoxesEnableAll(boxes) WalkBoxesDisableAreaAroundAgent(boxes, crate, {x = 0.6, y = 0, z = 0})");
    EXPECT_EQ(valid("{x = 1.2, y = 0, z = 1.8}"), "false");
    EXPECT_EQ(valid("{x = 3.2, y = 0, z = 1.5}"), "false");
    EXPECT_EQ(valid("{x = 2.5, y = 0, z = 0.5}"), "true");
    // A box that hangs above the floor reaches it only with a margin upwards and downwards.
    box.Set(kExtentsMinKey, Vector3{-0.3f, 0.5f, -0.3f});
    Run("WalkBoxesEnableAll(boxes) shelf = AgentCreate('Shelf', 'box', {x = 0.5, y = 0, z = 1.5})");
    Run("WalkBoxesDisableAreaAroundAgent(boxes, shelf, {x = 0.6, y = 0, z = 0.6})");
    EXPECT_EQ(valid("{x = 0.5, y = 0, z = 1.5}"), "true");
    Run("WalkBoxesDisableAreaAroundAgent(boxes, shelf, {x = 0, y = 0.6, z = 0})");
    EXPECT_EQ(valid("{x = 0.5, y = 0, z = 1.5}"), "false");
    // Nothing for an agent without a selectable.
    Run("WalkBoxesEnableAll(boxes) WalkBoxesDisableAreaAroundAgent(boxes, door, {x = 5, y = 5, z = 5})");
    EXPECT_EQ(valid("{x = 3.5, y = 0, z = 1.5}"), "true");
}

TEST_F(PathFunctions, FacingMatchingAndUsePositions) {
    // Without a camera nothing turns; the camera that the scene shows, above and to the side, turns the hero
    // towards it on the level.
    Run("PathAgentFaceCamera(hero)");
    EXPECT_EQ(One("Angles(AgentGetRot(hero))"), "0.000 0.000 0.000");
    Run("cam = AgentCreate('Cam', 'camera_class', {x = 1.5, y = 2, z = 0.5}) CameraPush(cam) "
        "PathAgentFaceCamera(hero)");
    EXPECT_EQ(One("Angles(AgentGetRot(hero))"), "0.000 90.000 0.000");
    Run("PathAgentFacePos(hero, {x = 0.5, y = 5, z = 3.5})");
    EXPECT_EQ(One("Angles(AgentGetRot(hero))"), "0.000 0.000 0.000");
    Run("PathAgentFacePos(hero, {x = 1.5, y = 5, z = 0.5})");
    EXPECT_EQ(One("Angles(AgentGetRot(hero))"), "0.000 90.000 0.000");
    Run("PathAgentFacePos(hero, {x = 0.5, y = 9, z = 0.5})");
    EXPECT_EQ(One("Angles(AgentGetRot(hero))"), "0.000 0.000 0.000");

    Run("PathAgentMatchAgent(door, hero)");
    EXPECT_EQ(One("At(AgentGetPos(door))"), "0.500 0.000 0.500");
    Run("AgentSetPos(door, {x = 3.5, y = 0, z = 1.5})");
    // The walker's radius of 0.5 out along the door's forward, since the door has no use direction.
    EXPECT_EQ(One("At(PathAgentGetUsePosition(hero, door))"), "3.500 0.000 2.000");
    EXPECT_EQ(One("At(PathAgentGetUsePosition(door, hero))"), "0.500 0.000 1.000");
    // A longer use direction reaches no farther.
    Run("hero.mProps['Use Direction'] = {x = 0, y = 0, z = 2}");
    WalkingModules::Frame();
    EXPECT_EQ(One("At(PathAgentGetUsePosition(door, hero))"), "0.500 0.000 1.000");
    Run("hero.mProps['Use Direction'] = {x = 0, y = 0, z = 0}");
    WalkingModules::Frame();
    EXPECT_EQ(One("At(PathAgentGetUsePosition(door, hero))"), "0.500 0.000 0.500");
    Run("PathAgentSetMaxPathLength(hero, 1)");
    EXPECT_EQ(One("hero.mProps['Max Path Length']"), "1");

    // An agent on a turned parent faces the point in the world: its use position lies towards it.
    Run("cart = AgentCreate('Cart', 'plain', {x = 2, y = 0, z = 1}) "
        "AgentSetRot(cart, {x = 0, y = 90, z = 0}) AgentAttach(door, cart)");
    Run("w = AgentGetWorldPos(door) PathAgentFacePos(door, {x = w.x, y = w.y, z = w.z - 3}) "
        "u = PathAgentGetUsePosition(hero, door)");
    EXPECT_EQ(One("At({x = u.x - w.x, y = u.y - w.y, z = u.z - w.z})"), "0.000 0.000 -0.500");
}

// A number given for a position or a name becomes a text, which may run a finalizer of the script's that
// removes every scene or unloads the walk boxes: the walker or the walk boxes are found after.
TEST_F(PathFunctions, ANumberIsReadBeforeTheAgentOrWalkBoxesThatItIsFor) {
    WriteResource("spare.wbox", *mWalking.mhFloor.GetObject());
    for (const char* command :
         {"PathAgentTo(hero, 5)", "PathAgentFacePos(hero, 5)", "PathAgentFaceAgent(hero, 5)",
          "PathAgentMatchAgent(hero, 5)", "PhysicsMoveAgentToByTime(hero, 5, 1)",
          "PhysicsMoveAgentThroughByTime(hero, 5, 1)", "PhysicsMoveAgent(hero, 5, 5)"}) {
        if (!mhRoom.GetObject()->mbActive) mhRoom.GetObject()->Activate();
        Run("if not AgentExists('Hero') then hero = AgentCreate('Hero', 'walker') end");
        EXPECT_TRUE(RunsTheFinalizer("SceneRemoveAll()", command)) << command;
    }
    for (const char* command :
         {"WalkBoxesValidatePosition('spare', 5)", "WalkBoxesSetVertexPos('spare', 0, 5)"})
        EXPECT_TRUE(RunsTheFinalizer("Unload('spare.wbox')", command)) << command;
}

// The camera Cam looks straight down at (0.5, 0, 0.3) through the cursor, which stands at the middle of the
// view; "holed.wbox" lacks the floor's first square.
TEST_F(PathFunctions, TheClickAndPlacedPositionsLieOnTheEnabledFloorOfTheWalkBoxesAsked) {
    mCache.CacheObject("holed.wbox", std::make_unique<WalkBoxes>(Grid({"#...", "...."})));
    mCache.CacheObject("bare.wbox", std::make_unique<WalkBoxes>());
    CacheNew<Scene>("other.scene").GetObject()->mName = "other.scene";
    Run("cam = AgentCreate('Cam', 'camera_class', {x = 0.5, y = 2, z = 0.3}) "
        "AgentSetRot(cam, {x = 90, y = 0, z = 0}) CameraPush(cam)");
    SetCursorEnabled(false);
    SetCursorPosition(400, 225);
    EXPECT_THAT(
        Run("At(WalkBoxesGetClickPos()), At(WalkBoxesGetClickPos('holed')), "
            "At(WalkBoxesGetClickPos('holed', 'room.scene')), At(WalkBoxesGetClickPos('bare'))"),
        ElementsAre("0.500 0.000 0.300", "1.000 0.000 0.300", "0.500 0.000 0.300", "0.000 0.000 0.000"));
    // A scene that is there but has no walk boxes.
    EXPECT_EQ(One("WalkBoxesGetClickPos('holed', 'other.scene')"), "nil");

    const char* const placed = "At(WalkBoxesPosOnWalkBoxes({x = 0.5, y = 0, z = 0.3}, 0";
    EXPECT_THAT(Run(fmt::format("{0})), {0}, 'holed')), {0}, 'holed', 3))", placed)),
                ElementsAre("0.500 0.000 0.300", "1.000 0.000 0.300", "0.500 0.000 0.300"));
    Run("WalkBoxesDisableTri('floor', 0) WalkBoxesDisableTri('floor', 1)");
    EXPECT_THAT(Run(fmt::format("At(WalkBoxesGetClickPos()), {})), {}, 'floor'))", placed, placed)),
                ElementsAre("1.000 0.000 0.300", "1.000 0.000 0.300", "1.000 0.000 0.300"));
    SetCursorEnabled(true);
}

// The load of the walk boxes asked for may run the loading call, whose script may read the scene again, which
// deletes it with its camera: the scene is found after, and the one read again has no camera to look through.
TEST_F(PathFunctions, TheClickPositionLooksThroughTheSceneThatTheLoadingCallReadsAgain) {
    Scene file;
    file.mName = "room.scene";
    WriteResource("room.scene", file);
    WriteResource("spare.wbox", *mWalking.mhFloor.GetObject());
    Run("cam = AgentCreate('Cam', 'camera_class', {x = 0.5, y = 2, z = 0.3}) "
        "AgentSetRot(cam, {x = 90, y = 0, z = 0}) CameraPush(cam)");
    SetCursorEnabled(false);
    SetCursorPosition(400, 225);
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('room.scene')");
        EXPECT_THAT(Run("return WalkBoxesGetClickPos('spare') == nil, reverted"),
                    ElementsAre("true", "true"));
    }
    SetCursorEnabled(true);
}

TEST_F(PathFunctions, TheClickPositionNeedsACamera) {
    EXPECT_EQ(One("WalkBoxesGetClickPos()"), "nil");
    EXPECT_TRUE(std::ranges::any_of(mConsole.GetLines(), [](const ConsoleLine& line) {
        return line.mText.find(" failed execution.") != String::npos;
    }));
}

// For the rest of the run the eyes of a walker play above its walk.
TEST_F(WalkFunctions, UsingTheCurrentPrioritiesRaisesTheEyes) {
    WalkingModules walking{mCache, {"."}, 100};
    auto blink = std::make_unique<Animation>();
    blink->mLength = 1.0f;
    AnimOrChore eyes;
    eyes.SetAnimation(mCache.CacheObject("blink.anm", std::move(blink)));
    const auto eyePriority = [&](std::string_view walker) {
        Run(fmt::format("AgentCreate('{}', 'walker')", walker));
        Agent::FindAgent(walker)->GetProps()->Set(kWalkAnimationEyes, eyes);
        PropertySet::ProcessModifiedList();
        const auto* manager = Agent::FindAgent(walker)->GetNode()->GetObject<AnimationManager>();
        const PlaybackController* controller = manager ? manager->FindController("blink.anm") : nullptr;
        return controller ? controller->mPriority : 0;
    };
    EXPECT_EQ(eyePriority("Before"), -1000);
    Run("WalkAnimatorUseCurrentPriorities()");
    EXPECT_EQ(eyePriority("After"), -598);
}

}  // namespace
}  // namespace kestrune
