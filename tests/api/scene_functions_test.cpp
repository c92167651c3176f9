#include <gmock/gmock.h>

#include <chrono>
#include <regex>
#include <thread>

#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/playback_controller.h"
#include "anim/skeleton.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "logic/rule.h"
#include "logic/runtime_game_logic.h"
#include "scene/mover.h"
#include "scene/nav_cam.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The agent, scene, camera and animation groups over one active scene, "room.scene", with the classes
// "plain.prop" and "camera_class.prop" and the agents Hero and Cam.
class SceneFunctions : public ScriptFixture {
protected:
    SceneFunctions() : ScriptFixture(GetScriptFunctionGroups()) {
        InstallAgentHooks();
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        mhPlain.GetObject()->Set(Symbol("Game Selectable"), true);
        mhPlain.GetObject()->Set(Symbol("Mood"), 1.0f);
        Run("hero = AgentCreate('Hero', 'plain', {x = 1, y = 0, z = 0})");
        Run("cam = AgentCreate('Cam', 'camera_class')");
    }
    ~SceneFunctions() override {
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
    }

    // A line as written; the console keeps it without its newline.
    [[nodiscard]] bool Logged(std::string_view text) const {
        if (text.ends_with('\n')) text.remove_suffix(1);
        return std::ranges::any_of(mConsole.GetLines(), [&](const ConsoleLine& line) {
            return line.mText.find(text) != String::npos;
        });
    }

    SceneModules mModules{mCache};
    Handle<PropertySet>& mhPlain = mModules.mhPlain;
    Handle<Scene> mhRoom;
};

TEST_F(SceneFunctions, AnswerWhatTheirArgumentsName) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"AgentFind('HERO') == hero", {"true"}},
        {"AgentIsValid('nobody')", {"nil"}},
        {"AgentGetName({})", {""}},
        {"AgentIsHidden('nobody')", {"nil"}},
        // Only tables place an agent, and eight arguments place nothing.
        {"AgentGetPos(AgentCreate('S', 'plain', '1,2,3')).x", {"0"}},
        {"AgentGetPos(AgentCreate('E', 'plain', {x = 3}, nil, nil, nil, true, false)).x", {"0"}},
        {"AgentCreate('Hero', 'plain') == hero", {"true"}},
        {"AgentCreate('Nobody', 'missing')", {"nil"}},
        {"AgentGetRot(hero, 'nobone').y", {"0"}},
        {"AgentGetPos(hero, 'nobone')", {"nil"}},
        {"CameraGetFOV(hero)", {"0"}},
        {"CameraGetFOV(cam)", {"60"}},
        {"AgentGetCamera(hero)", {"nil"}},
        {"SceneGetBottomScene() ~= nil", {"true"}},
        {"SceneIsActive('room')", {"false"}},
        {"SceneIsActive('ROOM.SCENE')", {"true"}},
        {"SceneGetReferencedScene('room', 0)", {"nil"}},
        {"SceneIsHidden(hero)", {"false"}},
        {"AgentHasProperty(hero, 'Mood')", {"true"}},
        {"AgentGetProperty(hero, 'Nothing')", {"nil"}},
        {"select('#', AgentGetClassProperties(hero))", {"1"}},
        {"AgentIsParentProperty(hero, 'plain')", {"true"}},
        {"AgentIsParentProperty(hero, 'camera_class')", {"false"}},
        {"AgentFind({})", {"nil"}},
        {"AgentExists({})", {"false"}},
        {"AgentIsReferenced(hero)", {"false"}},
        {"AgentIsReferenced('nobody')", {"nil"}},
        {"AgentSetName('nobody', 'Someone')", {}},
        {"AgentEnableMover('nobody', true)", {}},
        {"AgentHasChild('nobody')", {"nil"}},
        {"AgentHasChild(cam)", {"false"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(command), ElementsAreArray(results)) << command;
    EXPECT_TRUE(Logged("Agent \"Hero\" is not a camera.\n"));
    EXPECT_TRUE(Logged("Unable to find node named \"nobone\"\n"));
    EXPECT_TRUE(Logged("Unable to create agent \"Nobody\"\n"));
    EXPECT_TRUE(Logged("An agent named \"Hero\" already exists!\n"));
    EXPECT_FALSE(Logged("Unable to find an agent named"));
    EXPECT_TRUE(Logged("AgentExists: No agent name specified!\n"));
    EXPECT_TRUE(Logged("AgentSetName() -- agent is invalid or nil."));
    EXPECT_TRUE(Logged("Unable to find agent\n"));
}

// A controller given a scene runs at the scene's time scale.
TEST_F(SceneFunctions, AControllerGivenASceneRunsAtItsTimeScale) {
    mhRoom.GetObject()->SetTimeScale(2.0f);
    const Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(4.0f);
    ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>())->PushTable(State());
    lua_setglobal(State(), "c");
    Run("ControllerSetScene(c, 'room.scene') ControllerPlay(c)");
    for (int frame = 0; frame < 3; ++frame) PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 0.4f);
}

// A record moves to stand before another's, and a mover is switched as the script says.
TEST_F(SceneFunctions, AgentInsertMovesTheRecordAndTheMoverIsSwitched) {
    Run("AgentCreate('A', 'plain') AgentInsert('A', hero)");
    std::vector<String> names;
    for (const Scene::AgentInfo& info : mhRoom.GetObject()->GetAgentList()) names.push_back(info.mAgentName);
    EXPECT_THAT(names, ElementsAre("A", "Hero", "Cam"));
    for (const bool on : {false, true}) {
        Run(fmt::format("AgentEnableMover(hero, {})", on));
        const Mover* mover = Agent::FindAgent("Hero")->GetNode()->GetObject<Mover>();
        ASSERT_TRUE(mover);
        EXPECT_EQ(mover->mbMoverEnabled, on);
    }
}

// An agent's name is every byte that the script gave, a zero byte among them, whichever function takes it.
TEST_F(SceneFunctions, ANameWithAZeroByteNamesItsOwnAgentEverywhere) {
    Run("door = AgentCreate('Hero\\0Door', 'plain', {x = 5, y = 0, z = 0})");
    const std::pair<const char*, const char*> cases[] = {
        {"AgentFind('Hero\\0Door') == door", "true"},
        {"AgentGetPos('Hero\\0Door').x", "5"},
        {"AgentGetName('Hero\\0Door') == AgentGetName(door)", "true"},
        {"AgentGetPos('Hero').x", "1"},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
}

// An agent's class sets find room on the stack, however many a script gave it, also while the collector, at
// work at every step, shrinks the stack under them.
TEST_F(SceneFunctions, AsManyClassSetsAsTheAgentHasFindRoom) {
    Run("local s = AgentGetSceneProperties(hero) for i = 1, 3000 do local n = 'c' .. i .. '.prop'"
        " Create(n, false, true) PropertyAddGlobal(s, n) end");
    Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000)");
    // The second time, every set has its table already.
    for (int time = 0; time < 2; ++time)
        EXPECT_THAT(Run("return select('#', AgentGetClassProperties(hero))"), ElementsAre("3001"));
}

// A number given for a text key of an agent becomes a text, which may run a finalizer of the script's that
// removes every scene, and with them the sets that the scenes keep for their agents: no set is written after
// it went.
TEST_F(SceneFunctions, AFinalizerThatRemovesEverySceneAsAValueBecomesATextWritesNoSetThatWent) {
    mhPlain.GetObject()->Set(Symbol("Line"), String());
    for (const char* command :
         {"AgentSetProperty(hero, 'Line', 5)", "AgentSetSceneProperty(hero, 'Line', 5)"}) {
        Scene& room = *mhRoom.GetObject();
        if (!room.mbActive) room.Activate();
        Run("if not AgentExists('Hero') then hero = AgentCreate('Hero', 'plain') end");
        EXPECT_TRUE(RunsTheFinalizer("SceneRemoveAll()", command)) << command;
    }
}

// A finalizer of the script's that removes every scene may come with any table that a list of agents makes,
// those of the agents among them: the list holds the agents that were there when it reached them.
TEST_F(SceneFunctions, AFinalizerThatRemovesEverySceneLeavesAListOfAgentsWhole) {
    ArmFinalizer("SceneRemoveAll()");
    for (const char* list : {"SceneGetAgents('room')", "AgentGetChildren('P')"}) {
        for (int turn = 1; turn <= 8; ++turn) {
            SCOPED_TRACE(fmt::format("{} at turn {}", list, turn));
            Scene& room = *mhRoom.GetObject();
            if (!room.mbActive) room.Activate();
            Agent* parent = room.CreateAgent("P", mhPlain, {}, {}, true);
            for (const char* name : {"A", "B", "C"})
                room.CreateAgent(name, mhPlain, {}, {}, true)->GetNode()->AttachTo(parent->GetNode(), false);
            EXPECT_THAT(
                Run(fmt::format("armed = {} local t, kept = {} or {{}}, 0 for _, agent in pairs(t) do "
                                "kept = kept + (type(agent) == 'table' and 1 or 0) end "
                                "return armed, table.getn(t) == kept",
                                turn, list)),
                ElementsAre("false", "true"));
        }
    }
}

// A finalizer of the script's that removes and unloads every scene as the first name goes into the table of
// active scenes leaves that table whole.
TEST_F(SceneFunctions, AFinalizerThatUnloadsEverySceneLeavesTheActiveNamesWhole) {
    const Handle<Scene> second = CacheNew<Scene>("second.scene");
    second.GetObject()->mName = "second.scene";
    second.GetObject()->Activate();
    ArmFinalizer("SceneRemoveAll() Unload('room.scene') Unload('second.scene')");
    EXPECT_THAT(Run("armed = 2 local names = SceneGetActiveSceneNames() return armed, names[1], names[2]"),
                ElementsAre("false", "room.scene", "second.scene"));
}

// A number given for a position, a name or a key becomes a text, which may run a finalizer of the script's
// that removes every scene or unloads the scene or the animation: the agent, the scene or the animation is
// found after.
TEST_F(SceneFunctions, ANumberIsReadBeforeTheAgentSceneOrAnimationThatItIsFor) {
    WriteResource("walk.anm", Animation());
    Scene other;
    other.AddAgent("5", mhPlain);
    WriteResource("other.scene", other);
    CacheNew<Scene>("5.scene");
    CacheNew<Skeleton>("5.skl");
    CacheNew<WalkBoxes>("5.wbox");
    const std::pair<const char*, const char*> cases[] = {
        {"SceneRemoveAll()", "AgentSetName(hero, 5)"},
        {"SceneRemoveAll()", "AgentAttachToNode(hero, 'Cam', 5)"},
        {"SceneRemoveAll()", "AgentGetPos(hero, 5)"},
        {"SceneRemoveAll()", "AgentSetPos(hero, 5)"},
        {"SceneRemoveAll()", "AgentSetRot(hero, 5)"},
        {"SceneRemoveAll()", "AgentIncRot(hero, 5, 1)"},
        {"SceneRemoveAll()", "AgentGetWorldPos(hero, 5)"},
        {"SceneRemoveAll()", "AgentSetWorldPos(hero, 5)"},
        {"SceneRemoveAll()", "AgentSetWorldRot(hero, 5)"},
        {"SceneRemoveAll()", "AgentLocalToWorld(hero, 5)"},
        {"SceneRemoveAll()", "AgentFacePos(hero, 5)"},
        {"SceneRemoveAll()", "AgentTurnTowards(hero, 1, 5)"},
        {"SceneRemoveAll()", "AgentGetAnglesTo(hero, 5)"},
        {"SceneRemoveAll()", "AgentSetProperty(hero, 5, 1)"},
        {"SceneRemoveAll()", "AgentSetSceneProperty(hero, 5, 1)"},
        {"SceneRemoveAll()", "AgentGetProperty(hero, 5)"},
        {"SceneRemoveAll()", "AgentHasProperty(hero, 5)"},
        {"SceneRemoveAll()", "AgentIsParentProperty(hero, 5)"},
        {"SceneRemoveAll()", "AgentImportPropertyKeyValues(hero, 5)"},
        {"SceneRemoveAll()", "AgentImportAgentPropertyKeyValues(hero, 5)"},
        {"SceneRemoveAll()", "AgentCollide(hero, 5)"},
        {"SceneRemoveAll()", "LightAddGroup(hero, 5)"},
        {"SceneRemoveAll()", "ShaderSetLightGroup(hero, 5)"},
        {"SceneRemoveAll()", "ShaderAdjustAlphaBuffer(hero, 5)"},
        {"SceneRemoveAll()", "ChoreForceLookAtConstraint(hero, 5, 'look', 0)"},
        {"SceneRemoveAll()", "CameraGetScreenPosFromWorldPos(cam, 5)"},
        {"SceneRemoveAll()", "AgentResetSkeletonHomogenousInfo(hero, 5)"},
        {"Unload('other.scene')", "SceneAddReference('other', 5)"},
        {"Unload('other.scene')", "SceneSetWalkBoxes('other', 5)"},
        {"Unload('other.scene')", "SceneAddAgent('other', 5, 'plain')"},
        {"Unload('other.scene')", "SceneGetAgentSceneProps('other', 5)"},
        {"Unload('other.scene')", "SceneSetAgentStartPosition('other', 5, 1, 2, 3)"},
        {"Unload('other.scene')", "SceneSetAgentStartQuaternion('other', 5, 0, 0, 0, 1)"},
        {"Unload('walk.anm')", "AnimationAddPositionKey('walk', 5, 0, '1 0 0')"},
        {"Unload('walk.anm')", "AnimationAddQuaternionKey('walk', 5, 0, '0 0 0 1')"},
        {"Unload('walk.anm')", "AnimationAddPositionAndQuaternionKey('walk', 5, 0, '1 0 0', '0 0 0 1')"},
        {"Unload('walk.anm')", "AnimationAddPropertyKey('walk', 5, 'float', 0, '1')"},
        {"Unload('walk.anm')", "AnimationHomogenize('walk', 5)"},
    };
    for (const auto& [action, command] : cases) {
        if (!mhRoom.GetObject()->mbActive) mhRoom.GetObject()->Activate();
        Run("if not AgentExists('Hero') then hero = AgentCreate('Hero', 'plain') cam = AgentCreate('Cam', "
            "'camera_class') end");
        EXPECT_TRUE(RunsTheFinalizer(action, command)) << command;
    }
}

// The loading call runs as an agent is made and as its class, another scene or a floor loads, and its script
// may read the active scene again, which deletes it: the functions find the scene after the loads, and make
// no agent in the one that went.
TEST_F(SceneFunctions, AFunctionFindsTheSceneThatTheLoadingCallReadsAgainAfterItsLoads) {
    Scene file;
    file.mName = "room.scene";
    WriteResource("room.scene", file);
    WriteResource("crate.prop", PropertySet());
    WriteResource("cellar.scene", Scene());
    WriteResource("floor.wbox", WalkBoxes());
    WriteResource("barrel.prop", PropertySet());
    for (const char* call :
         {"AgentCreate('Box', 'plain')", "AgentCreate('Box', 'crate')", "SceneAddReference('room', 'cellar')",
          "SceneSetWalkBoxes('room', 'floor')", "SceneAddAgent('room', 'Barrel', 'barrel')"}) {
        ASSERT_TRUE(mhRoom.GetObject());
        mhRoom.GetObject()->Activate();
        const LoadingCallScope loading(mCache, "reverted = Revert('room.scene')");
        EXPECT_THAT(Run(fmt::format("reverted = nil return {}, reverted", call)), ElementsAre("nil", "true"))
            << call;
    }
}

// The animation that a play loads, the skeleton that an agent is to take or the set whose keys it takes may
// run the loading call, whose script may remove every scene and with them the agent: nothing plays, and
// nothing takes the skeleton or the keys.
TEST_F(SceneFunctions, AResourceWhoseLoadRemovesTheAgentIsNotGivenToIt) {
    WriteResource("wave.anm", Animation());
    WriteResource("body.skl", Skeleton());
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"return PlayAnimation(hero, 'wave') == nil, removed", {"true", "true"}},
        {"PlayAnimationAndWait(hero, 'wave') return removed", {"true"}},
        {"return PlayAnimationLooping(hero, 'wave') == nil, removed", {"true", "true"}},
        {"AgentResetSkeletonHomogenousInfo(hero, 'body') return removed", {"true"}},
        {"AgentImportPropertyKeyValues(hero, 'extra') return removed", {"true"}},
        {"AgentRemovePropertyKeyValues(hero, 'extra') return removed", {"true"}},
        {"return AgentIsParentProperty(hero, 'extra'), removed", {"false", "true"}},
        {"AgentImportAgentPropertyKeyValues(hero, cam, 'extra') return removed", {"true"}},
    };
    PropertySet extra;
    extra.Set(Symbol("Mood"), 5.0f);
    WriteResource("extra.prop", extra);
    for (const auto& [call, results] : cases) {
        if (!mhRoom.GetObject()->mbActive) mhRoom.GetObject()->Activate();
        Run("Unload('wave.anm') Unload('body.skl') Unload('extra.prop') "
            "if not AgentExists('Cam') then cam = AgentCreate('Cam', 'camera_class') end "
            "if not AgentExists('Hero') then hero = AgentCreate('Hero', 'plain') end");
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        EXPECT_THAT(Run(std::string("removed = nil ") + call), ElementsAreArray(results)) << call;
    }
}

// A scene's references are counted from 0, each its own scene's object, the same at every call.
TEST_F(SceneFunctions, AReferencedSceneIsFoundByItsIndexFromNought) {
    WriteResource("cellar.scene", Scene());
    WriteResource("attic.scene", Scene());
    Run("SceneAddReference('room', 'cellar') SceneAddReference('room', 'attic')");
    EXPECT_THAT(
        Run("local first, second = SceneGetReferencedScene('room', 0), SceneGetReferencedScene('room', 1)"
            " return first ~= nil, second ~= nil, first ~= second, first == SceneGetReferencedScene('room'),"
            " SceneGetReferencedScene('room', 2), SceneGetReferencedScene('room', -1)"),
        ElementsAre("true", "true", "true", "true", "nil", "nil"));
    Run("ref = SceneGetReferencedScene('room', 1)");
    lua_getglobal(State(), "ref");
    const ScriptObject* attic = LuaToScriptObject(State(), -1);
    ASSERT_TRUE(attic);
    EXPECT_EQ(attic->GetObject(), Handle<Scene>("attic.scene").GetObject());
    lua_pop(State(), 1);
}

// A rule's item that names an agent tests and sets the keys of that agent's runtime set; an agent that is
// not there fails the test.
TEST_F(SceneFunctions, ARulesItemOfAnAgentTestsAndSetsTheAgentsKeys) {
    RuntimeGameLogic::Initialize();
    const Symbol mood("Mood");
    Rules rules;
    Rule& calm = *rules.AddRule("calm");
    calm.mConditions.GetItem("Hero", true)->Set(mood, 1.0f);
    calm.mActions.GetItem("Hero", true)->Set(mood, 2.0f);
    Rule& absent = *rules.AddRule("absent");
    absent.mConditions.GetItem("Nobody", true)->Set(mood, 1.0f);
    absent.mActions.GetItem("Hero", true)->Set(mood, 5.0f);
    WriteResource("moods.rules", rules);
    Run("RulesExecute('moods')");
    EXPECT_EQ(Agent::FindAgent("Hero")->GetProps()->Get<float>(mood), 2.0f);
    RuntimeGameLogic::Shutdown();
}

TEST_F(SceneFunctions, RecordsRememberAndRestoreWhatWasCaptured) {
    Run("AgentCreate('Ghost', 'plain', nil, nil, nil, true)");
    EXPECT_THAT(Run("AgentIsHidden('Ghost')"), ElementsAre("true"));
    EXPECT_EQ(
        mhRoom.GetObject()->FindAgentInfo("ghost")->mAgentSceneProps.GetKeyValue<bool>(kSceneStartVisibility),
        false);

    Run("AgentSetPos(hero, {x = 5, y = 0, z = 0}) AgentHide(hero, true)");
    Run("AgentRestore(hero, 7)");
    EXPECT_THAT(Run("AgentIsHidden(hero), AgentGetPos(hero).x"), ElementsAre("false", "5"));
    Run("AgentRestore(hero, 0)");
    EXPECT_THAT(Run("AgentGetPos(hero).x"), ElementsAre("1"));
    Run("SceneCaptureAgentInfo('room', hero, 3) AgentSetPos(hero, {x = 9, y = 0, z = 0}) AgentHide(hero, "
        "true)");
    Run("AgentRestore(hero)");
    EXPECT_THAT(Run("AgentIsHidden(hero), AgentGetPos(hero).x"), ElementsAre("false", "1"));
    // Asked for its visibility alone, the record keeps its placement.
    Run("AgentSetPos(hero, {x = 6, y = 0, z = 0}) SceneCaptureAgentInfo('room', hero, 2) AgentRestore(hero)");
    EXPECT_THAT(Run("AgentGetPos(hero).x"), ElementsAre("1"));

    Run("SceneSetAgentStartPosition('room', 'HERO', 2, 3, 4) AgentRestore(hero, 1)");
    EXPECT_THAT(Run("AgentGetPos(hero).z"), ElementsAre("4"));
    // No record is made for a class that is not there.
    Run("SceneAddAgent('room', 'Wisp', 'missing')");
    EXPECT_THAT(Run("t = SceneGetAgentNames('room') return t[1], t[2], t[3], t[4]"),
                ElementsAre("Cam", "Ghost", "Hero", "nil"));
    EXPECT_THAT(Run("SceneGetAgentSceneProps('room', 'Hero') ~= nil"), ElementsAre("true"));

    // The whole scene goes back to its records at once.
    Run("SceneCaptureAgentInfo('room', hero) AgentSetPos(hero, {x = 8, y = 0, z = 0}) AgentHide(hero, true)"
        " AgentHide('Ghost', false) SceneRestoreAllAgents('nowhere') SceneRestoreAllAgents('room')");
    EXPECT_THAT(Run("AgentGetPos(hero).x, AgentGetPos(hero).z, AgentIsHidden(hero), AgentIsHidden('Ghost')"),
                ElementsAre("2", "4", "false", "true"));
}

// A destroyed agent's callback may make an agent of the same name at once: the new one keeps the runtime set
// that the name gives it, class and all.
TEST_F(SceneFunctions, AnAgentMadeAgainAsItsNamesakeIsDestroyedKeepsItsClass) {
    Run("AgentAddOnDestroyCallback(hero, function() again = AgentCreate('Hero', 'plain') end) "
        "AgentDestroy(hero)");
    mhRoom.GetObject()->ProcessAgentDestroys();
    EXPECT_THAT(Run("AgentIsValid(again), AgentGetProperty(again, 'Mood')"), ElementsAre("true", "1"));
}

// A renamed agent keeps its own values, also under a name that an agent gone before had, and an agent made
// next under its old name starts from its own class; neither one's values come and go with the other.
TEST_F(SceneFunctions, AnAgentMadeUnderTheOldNameOfARenamedOneHasValuesOfItsOwn) {
    CacheNew<PropertySet>("other.prop").GetObject()->Set(Symbol("Other"), 5.0f);
    Run("AgentSetProperty(AgentCreate('Crate', 'plain'), 'Mood', 4) AgentDestroy('Crate')");
    mhRoom.GetObject()->ProcessAgentDestroys();
    Run("box = AgentCreate('Box', 'plain') AgentSetProperty(box, 'Mood', 3) AgentSetName(box, 'Crate') "
        "again = AgentCreate('Box', 'other')");
    const char* const checks =
        "AgentGetProperty(box, 'Mood'), AgentHasProperty(box, 'Other'), "
        "AgentHasProperty(again, 'Mood'), AgentGetProperty(again, 'Other')";
    EXPECT_THAT(Run(checks), ElementsAre("3", "false", "false", "5"));
    Run("AgentDestroy(again)");
    mhRoom.GetObject()->ProcessAgentDestroys();
    EXPECT_THAT(Run("AgentGetProperty(box, 'Mood'), AgentGetName(box)"), ElementsAre("3", "Crate"));
}

TEST_F(SceneFunctions, ADuplicateStandsWhereItsSourceStandsInTheWorld) {
    Run("a = AgentCreate('A', 'plain', {x = 1, y = 2, z = 3}) AgentAttach(a, hero, false)");
    EXPECT_THAT(Run("twin = AgentDuplicate('Twin', a) return AgentGetName(twin), AgentGetWorldPos(twin).x == "
                    "AgentGetWorldPos(a).x, AgentGetWorldPos(twin).z == AgentGetWorldPos(a).z"),
                ElementsAre("Twin", "true", "true"));
}

// An agent is made turned by the angles given and in the scene given, and its duplicate stands turned as it
// does.
TEST_F(SceneFunctions, AnAgentIsMadeTurnedInTheSceneGivenAndTransientOrNot) {
    const Handle<Scene> other = CacheNew<Scene>("other.scene");
    other.GetObject()->mName = "other.scene";
    other.GetObject()->Activate();
    Run("elsewhere = SceneGetBottomScene() == Load('other.scene') and 'room.scene' or 'other.scene'"
        " turned = AgentCreate('Turned', 'plain', {x = 0, y = 0, z = 0}, {x = 0, y = 90, z = 0}, elsewhere)"
        " twin = AgentDuplicate('Twin', turned)");
    EXPECT_THAT(Run("math.floor(AgentGetRot(turned).y + 0.5), math.floor(AgentGetWorldRot(twin).y + 0.5),"
                    " ResourceGetName(AgentGetScene(turned)) == elsewhere"),
                ElementsAre("90", "90", "true"));
    // Made again, an agent that stands gives its record a new start only when made transient.
    Run("AgentCreate('Kept', 'plain', {x = 1, y = 0, z = 0}, nil, 'room.scene')");
    for (const auto& [transient, start] : {std::pair("false", "1"), std::pair("true", "5")}) {
        EXPECT_THAT(
            Run(fmt::format("AgentCreate('Kept', 'plain', {{x = 5, y = 0, z = 0}}, nil, 'room.scene', false,"
                            " {}) AgentSetPos('Kept', {{x = 3, y = 0, z = 0}}) AgentRestore('Kept', 1)"
                            " return AgentGetPos('Kept').x",
                            transient)),
            ElementsAre(start))
            << transient;
    }
}

// A duplicate is made of its source's class; of an agent whose class a script took away there is none.
TEST_F(SceneFunctions, ADuplicateOfAnAgentWithoutAClassIsNone) {
    Run("a = AgentCreate('A', 'plain') PropertyClearGlobals(AgentGetSceneProperties(a))");
    EXPECT_THAT(Run("AgentDuplicate('Twin', a)"), ElementsAre("nil"));
    EXPECT_TRUE(Logged("Unable to create agent \"Twin\"\n"));
}

// An agent attached or detached stays where it is in the world unless told otherwise, to an agent or to a
// node of one.
TEST_F(SceneFunctions, AttachingAndDetachingKeepTheWorldPlacementByDefault) {
    Run("AgentSetPos(cam, {x = 0, y = 4, z = 0})"
        " for _, name in {'A', 'B', 'C', 'D'} do AgentCreate(name, 'plain', {x = 2, y = 0, z = 0}) end"
        " AgentAttachToNode('A', cam, 'Cam') AgentAttachToNode('B', cam, 'Cam', false)"
        " AgentAttach('C', cam) AgentAttach('D', cam, false)");
    EXPECT_THAT(
        Run("AgentGetParent('A') == cam, AgentGetChild(cam) == AgentFind('D'), AgentGetWorldPos('A').y,"
            " AgentGetWorldPos('B').y, AgentGetWorldPos('C').y, AgentGetWorldPos('D').y"),
        ElementsAre("true", "true", "0", "4", "0", "4"));
    Run("AgentDetach('B') AgentDetach('D', false)");
    EXPECT_THAT(Run("AgentGetParent('B'), AgentGetWorldPos('B').y, AgentGetWorldPos('D').y"),
                ElementsAre("nil", "4", "0"));
}

// A destroy callback is a function: anything else given for one is nothing to call.
TEST_F(SceneFunctions, ADestroyCallbackThatIsNoFunctionIsNone) {
    Run("AgentAddOnDestroyCallback(hero, 5) AgentAddOnDestroyCallback(hero, function() gone = true end)"
        " AgentDestroy(hero)");
    mConsole.Clear();
    mhRoom.GetObject()->ProcessAgentDestroys();
    EXPECT_THAT(Run("gone"), ElementsAre("true"));
    EXPECT_TRUE(mConsole.GetLines().empty()) << mConsole.GetText();
}

TEST_F(SceneFunctions, ChildrenSkipNodesOfNoAgentAndAttachmentsNeverLoop) {
    Run("a = AgentCreate('A', 'plain') b = AgentCreate('B', 'plain')");
    Run("AgentAttach(a, hero) AgentAttach(b, hero)");
    const Ptr<Node> bare = Node::Create();
    bare->AttachTo(Agent::FindAgent("Hero")->GetNode(), false);
    EXPECT_THAT(Run("AgentGetChildren(hero)"), ElementsAre("nil")) << "the latest child is of no agent";
    Run("AgentAttach(cam, hero)");
    EXPECT_THAT(Run("t = AgentGetChildren(hero) return table.getn(t), t[1] == cam, t[3] == a"),
                ElementsAre("3", "true", "true"));
    Run("AgentAttach(hero, a)");
    EXPECT_THAT(Run("AgentGetParent(hero)"), ElementsAre("nil"));
    EXPECT_THAT(Run("AgentIsAncestor(a, hero), AgentIsAncestor(hero, hero), AgentIsAncestor(nil, hero)"),
                ElementsAre("true", "false", "nil"));
    // Two agents up.
    Run("c = AgentCreate('C', 'plain') AgentAttach(c, a)");
    EXPECT_THAT(Run("AgentIsAncestor(c, hero), AgentIsAncestor(c, b)"), ElementsAre("true", "false"));
    // Above a node of no agent no ancestor is looked for.
    Agent::FindAgent("B")->GetNode()->AttachTo(bare.Get(), false);
    EXPECT_THAT(Run("AgentIsAncestor(b, hero)"), ElementsAre("false"));
    Run("AgentAttachToNode(b, hero, 'nowhere')");
    EXPECT_TRUE(Logged("Unable to attach to node \"nowhere\"\n"));
}

// A point so far that the square of its distance is beyond the floats still lies in its direction and at its
// distance.
TEST_F(SceneFunctions, PointsTooFarForTheSquareOfTheirDistanceKeepTheirDirection) {
    Run("AgentSetPos(hero, {x = 0, y = 0, z = 0})");
    const std::pair<const char*, const char*> cases[] = {
        {"AgentFacePos(hero, {x = 1e20, y = 0, z = 0}) return string.format('%.0f', AgentGetRot(hero).y)",
         "90"},
        {"AgentSetRot(hero, {x = 0, y = 0, z = 0}) "
         "return string.format('%.0f %.0f', AgentGetAnglesTo(hero, {x = 1e30, y = -1e30, z = 0}))",
         "90 45"},
        {"AgentSetPos(cam, {x = 0, y = 3e20, z = 4e20}) "
         "return string.format('%.3g', AgentDistanceToAgent(hero, cam))",
         "5e+20"},
    };
    for (const auto& [command, result] : cases) EXPECT_THAT(Run(command), ElementsAre(result)) << command;
}

// Hero stands at (1, 2, 3) turned a quarter to its left, so that its forward is the world's +x and its +x the
// world's -z; a turn goes as far as the frame's share of its speed, and the last share stops it facing the
// point.
TEST_F(SceneFunctions, AnAgentsFrameTakesPointsAndDirectionsBothWaysAndATurnKeepsItsSpeed) {
    Run("AgentSetPos(hero, {x = 1, y = 2, z = 3}) AgentSetRot(hero, {x = 0, y = 90, z = 0}) "
        "function r(f) local v = f() return string.format('%g %g %g', math.floor(v.x * 1000 + 0.5) / 1000, "
        "math.floor(v.y * 1000 + 0.5) / 1000, math.floor(v.z * 1000 + 0.5) / 1000) end");
    const std::pair<const char*, const char*> cases[] = {
        {"return AgentLocalToWorld(hero, {x = -2, y = 0, z = 0})", "1 2 5"},
        {"return AgentWorldToLocal(hero, {x = 1, y = 2, z = 5})", "-2 0 0"},
        {"return AgentRotateToWorld(hero, {x = 0, y = 0, z = 1})", "1 0 0"},
        {"return AgentRotateToWorld(hero, {x = 1, y = 0, z = 0})", "0 0 -1"},
        {"return AgentRotateToLocal(hero, {x = 1, y = 0, z = 0})", "0 0 1"},
        {"return AgentRotateToLocal(hero, {x = 0, y = 0, z = -1})", "1 0 0"},
    };
    for (const auto& [call, result] : cases)
        EXPECT_THAT(Run(String("return r(function() ") + call + " end)"), ElementsAre(result)) << call;

    CameraFrames frames;
    CameraFrames::Frame();
    Run("AgentSetPos(hero, {x = 0, y = 0, z = 0}) AgentSetRot(hero, {x = 0, y = 0, z = 0})");
    ASSERT_THAT(Run("return GetFrameTime() > 0 and GetFrameTime() < 1"), ElementsAre("true"));
    EXPECT_THAT(Run("return AgentTurnTowards(hero, 90, {x = 5, y = 0, z = 0}), "
                    "string.format('%.3f', AgentGetRot(hero).y / GetFrameTime())"),
                ElementsAre("false", "90.000"));
    EXPECT_THAT(Run("return AgentTurnTowards(hero, 100000, {x = 5, y = 0, z = 0}), "
                    "string.format('%.3f', AgentGetRot(hero).y)"),
                ElementsAre("true", "90.000"));
    // Without a speed the agent never gets there, even facing the point.
    EXPECT_THAT(Run("return AgentTurnTowards(hero, 0, {x = 5, y = 0, z = 0}), "
                    "string.format('%.3f', AgentGetRot(hero).y)"),
                ElementsAre("false", "90.000"));
}

TEST_F(SceneFunctions, ImportsCopyTheKeysOfTheFilterThatTheSourceHas) {
    PropertySet& other = *CacheNew<PropertySet>("other.prop").GetObject();
    other.Set(Symbol("Mood"), 7.0f);
    other.Set(Symbol("Extra"), 2);
    PropertySet& filter = *CacheNew<PropertySet>("filter.prop").GetObject();
    filter.Set(Symbol("Mood"), 0.0f);
    Run("AgentImportPropertyKeyValues(hero, 'other', 'filter')");
    EXPECT_TRUE(Logged("From property set is not a parent of source property set.\n"));
    EXPECT_THAT(Run("AgentGetProperty(hero, 'Mood'), AgentHasProperty(hero, 'Extra')"),
                ElementsAre("7", "false"));
    Run("AgentImportPropertyKeyValues(hero, 'other')");
    EXPECT_THAT(Run("AgentGetProperty(hero, 'Extra')"), ElementsAre("2"));
    Run("AgentImportPropertyKeyValues(hero, AgentGetProperties(hero))");
    EXPECT_TRUE(Logged("Source and destination properties are the same!\n"));
    Run("AgentRemovePropertyKeyValues(hero, 'other', 'filter')");
    PropertySet::ProcessModifiedList();
    EXPECT_THAT(Run("AgentGetProperty(hero, 'Mood')"), ElementsAre("1"));
}

TEST_F(SceneFunctions, OpeningRunsTheStartTextOnceTheFrameComes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SceneOpen('room')", "room"},
        {"SceneOpen('room.scene', 'Begin')", "Begin"},
        {"SceneOpen('room', 'Begin(2)')", "Begin2"},
        {"SceneOpen('room', nil)", ""},
        {"SceneOpen('elsewhere') SceneOpen('room', 'Begin')", "Begin"},
    };
    Run("function room() started = started .. 'room' end");
    Run("function Begin(n) started = started .. 'Begin' .. (n or '') end");
    for (const auto& [command, started] : cases) {
        Run("started = ''");
        Run(command);
        Scene::UpdatePendingOpen();
        EXPECT_THAT(Run("started"), ElementsAre(started)) << command;
        EXPECT_TRUE(Scene::IsSceneActive("room.scene")) << command;
    }
    Run("SceneRemove('room')");
    Scene::UpdatePendingOpen();
    EXPECT_THAT(Run("table.getn(SceneGetActiveSceneNames())"), ElementsAre("0"));
}

// A request is carried out in the frame that takes it, and only then: an add runs its start text once, also
// for a scene that is active already, which it does not activate again; a removal does not reach the scene
// when it is added again; and an open that the start function asks for is dropped.
TEST_F(SceneFunctions, EachRequestIsCarriedOutInOneFrame) {
    Run("function Again() count = count + 1 end");
    Run("count = 0 SceneAdd('room', 'Again')");
    Scene::UpdatePendingOpen();
    Scene::UpdatePendingOpen();
    EXPECT_THAT(Run("count"), ElementsAre("1"));
    EXPECT_FALSE(Logged("can't initialize twice"));

    Run("SceneRemove('room')");
    Scene::UpdatePendingOpen();
    Run("SceneAdd('room')");
    Scene::UpdatePendingOpen();
    Scene::UpdatePendingOpen();
    EXPECT_TRUE(Scene::IsSceneActive("room.scene"));

    Run("function Begin() SceneOpen('room', 'Again') wisp = AgentCreate('Wisp', 'plain') end");
    Run("count = 0 SceneOpen('room', 'Begin')");
    Scene::UpdatePendingOpen();
    Scene::UpdatePendingOpen();
    EXPECT_THAT(Run("count, AgentFind('Wisp') == wisp"), ElementsAre("0", "true"));
}

// An agent that a set-up callback makes is set up whole by the set-up under way, and the agents before it are
// set up once.
TEST_F(SceneFunctions, AnAgentMadeWhileAgentsAreSetUpIsSetUpOnceInTheSameCall) {
    Run("setups = {} EngineAddOnAgentSetupCallback(function(agent) local name = AgentGetName(agent) "
        "setups[name] = (setups[name] or 0) + 1 "
        "if name == 'Lamp' and setups.Lamp == 1 then AgentCreate('Wick', 'plain') end end)");
    Run("AgentCreate('Lamp', 'plain')");
    EXPECT_THAT(Run("setups.Lamp, setups.Wick, AgentGetProperty('Wick', 'Runtime: Visible')"),
                ElementsAre("1", "1", "true"));
    const Agent* wick = Agent::FindAgent("Wick");
    ASSERT_TRUE(wick);
    EXPECT_FALSE(wick->IsPending());
}

// A set-up callback that fails says why, and the callbacks after it and the agent's set-up go on.
TEST_F(SceneFunctions, ASetUpCallbackThatFailsLeavesTheOthersToRun) {
    Run("EngineAddOnAgentSetupCallback(function(agent) error('no wick') end) seen = 0 "
        "EngineAddOnAgentSetupCallback(function(agent) seen = seen + 1 end)");
    Run("AgentCreate('Lamp', 'plain')");
    EXPECT_THAT(Run("seen, AgentGetProperty('Lamp', 'Runtime: Visible')"), ElementsAre("1", "true"));
    EXPECT_TRUE(Logged("no wick"));
    ASSERT_TRUE(Agent::FindAgent("Lamp"));
    EXPECT_FALSE(Agent::FindAgent("Lamp")->IsPending());
}

// The game logic may be an agent's own set from then on.
TEST_F(SceneFunctions, TheGameLogicMayBeAnAgentsSet) {
    EXPECT_THAT(Run("GameLogicGet()"), ElementsAre("nil"));
    Run("GameLogicSetAgent(hero)");
    EXPECT_THAT(Run("PropertyGet(GameLogicGet(), 'Mood')"), ElementsAre("1"));
    RuntimeGameLogic::Shutdown();
}

// The means of the collector's report start afresh with each scene that opens.
TEST_F(SceneFunctions, OpeningASceneStartsTheCollectorsMeansAfresh) {
    ScriptManager::ReportScriptGCStats();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ScriptManager::ReportScriptGCStats();
    Run("SceneOpen('room')");
    Scene::UpdatePendingOpen();
    ScriptManager::ReportScriptGCStats();
    EXPECT_TRUE(std::regex_search(mConsole.GetLines().back().mText.c_str(),
                                  std::regex(R"(time since last: (\S+) \(avg: \1\))")))
        << mConsole.GetLines().back().mText;
}

// Each scene file opens in a frame of its own, in the order of the names. The scripts and the cache start
// afresh before each open but the last, and a frame without a script state waits for one.
TEST_F(SceneFunctions, LayoutCreationOpensEverySceneFileInTurn) {
    for (const char* name : {"porch.scene", "attic.scene"}) {
        Scene scene;
        scene.mName = name;
        WriteResource(name, scene);
    }
    mGame.Write("spare.prop", WriteStreamFile(RefTo(PropertySet())));
    ASSERT_TRUE(Handle<PropertySet>("spare.prop").GetObject());
    const auto active = [] {
        std::vector<String> names;
        for (const Scene& scene : Scene::GetActiveScenes()) names.push_back(scene.mName);
        return names;
    };

    Scene::StartLayoutCreation();
    Scene::UpdatePendingOpen();
    EXPECT_TRUE(Logged("Creating layouts: Loading scene attic.scene\n"));
    EXPECT_THAT(active(), ElementsAre("attic.scene"));
    EXPECT_FALSE(ScriptManager::GetLuaState());
    EXPECT_FALSE(GetObjectCache().GetResourceNames().contains("spare.prop"));
    Scene::UpdatePendingOpen();
    EXPECT_THAT(active(), ElementsAre("attic.scene"));

    ScriptManager::Init();
    Scene::UpdatePendingOpen();
    EXPECT_TRUE(Logged("Creating layouts: Loading scene porch.scene\n"));
    EXPECT_THAT(active(), ElementsAre("porch.scene"));
    EXPECT_TRUE(ScriptManager::GetLuaState());
    Scene::UpdatePendingOpen();
    EXPECT_THAT(active(), ElementsAre("porch.scene"));
}

// A scene file is made only with the set of its own agent, and one made hidden starts hidden, its agent too.
TEST_F(SceneFunctions, ANewSceneFileNeedsItsAgentsSetAndMayStartHidden) {
    EXPECT_THAT(Run("SceneCreate('cellar.scene', 'missing')"), ElementsAre("false"));
    EXPECT_TRUE(Logged("Unable to find scene agent properties; failed to create cellar.scene.\n"));
    EXPECT_THAT(Run("SceneCreate('attic.scene', 'plain', true), SceneCreate('den.scene', 'plain', false)"),
                ElementsAre("true", "true"));
    Run("SceneAdd('attic') SceneAdd('den')");
    Scene::UpdatePendingOpen();
    EXPECT_THAT(Run("SceneIsHidden('attic'), SceneIsHidden('den'), AgentIsHidden('attic.scene')"),
                ElementsAre("true", "false", "true"));
    EXPECT_THAT(Run("SceneIsHidden('nowhere')"), ElementsAre("nil"));
}

// A name that was looked for before its file existed failed to load; the file that a script then creates is
// what the name gives from then on.
TEST_F(SceneFunctions, AFileCreatedUnderANameThatFailedToLoadIsReadNext) {
    Run("SceneOpen('porch')");
    Scene::UpdatePendingOpen();
    ASSERT_FALSE(Scene::IsSceneActive("porch.scene"));
    EXPECT_THAT(Run("SceneCreate('porch.scene')"), ElementsAre("true"));
    Run("SceneOpen('porch')");
    Scene::UpdatePendingOpen();
    EXPECT_TRUE(Scene::IsSceneActive("porch.scene"));

    const Handle<Animation> stride("stride.anm");
    ASSERT_FALSE(stride.GetObject());
    EXPECT_THAT(Run("AnimationCreate('stride')"), ElementsAre("true"));
    EXPECT_TRUE(stride.GetObject());
    EXPECT_EQ(stride.GetObject()->mName, Symbol("stride.anm"));
    EXPECT_THAT(
        Run("SymbolStringCompare(AnimationGetName('stride'), 'stride.anm'), AnimationGetName('nothing')"),
        ElementsAre("true", "nil"));
    // The game folder's "Animations" folder holds it, and it is never made again.
    const Bytes written = mGame.Read("Animations/stride.anm");
    EXPECT_FALSE(written.empty());
    EXPECT_THAT(Run("AnimationCreate('stride.chore'), AnimationCreate('')"), ElementsAre("false", "false"));
    EXPECT_EQ(mGame.Read("Animations/stride.anm"), written);
}

// A script gives a key's mode from 0, stepped, through knot and smooth to 3, flat; any other makes a knot.
TEST_F(SceneFunctions, AKeysModeRunsFromSteppedToFlat) {
    Animation& walk = *CacheNew<Animation>("walk.anm").GetObject();
    for (int mode = -1; mode <= 4; ++mode) {
        Run(fmt::format("AnimationAddPositionKey('walk', 'hip', {}, {{x = 0, y = 0, z = 0}}, {})", mode + 1,
                        mode));
    }
    // Without a mode the key is stepped.
    Run("AnimationAddPositionKey('walk', 'hip', 7, {x = 0, y = 0, z = 0})");
    ASSERT_EQ(walk.mValues.size(), 1u);
    const auto& keys = dynamic_cast<KeyframedValue<Vector3>&>(*walk.mValues[0]);
    std::vector<int> modes;
    for (const auto& key : keys.mSamples) modes.push_back(key.mTangentMode);
    EXPECT_EQ(modes, (std::vector<int>{eTangentKnot, eTangentStepped, eTangentKnot, eTangentSmooth,
                                       eTangentFlat, eTangentKnot, eTangentStepped}));
}

TEST_F(SceneFunctions, PlayingAnimationsTakesThePriorityOnlyAsTheLastOfThreeArguments) {
    Animation& walk = *CacheNew<Animation>("walk.anm").GetObject();
    walk.mLength = 2.0f;
    EXPECT_THAT(Run("AnimationAddPositionAndQuaternionKey('walk', 'absoluteNode', 0, {x = 1, y = 0, z = 0}, "
                    "{x = 0, y = 0, z = 0, w = 1})"),
                ElementsAre("true"));
    Run("c1 = PlayAnimation(hero, 'walk', 5.7) c2 = PlayAnimation(hero, 'walk', 5.7, 1) "
        "c3 = PlayAnimationLooping(hero, 'walk')");
    std::vector<int> priorities;
    bool looping = false;
    PlaybackController::GetAll().ForEach([&](PlaybackController& controller) {
        priorities.push_back(controller.mPriority);
        looping = controller.mFlags.Has(PlaybackController::kLooping);
    });
    EXPECT_EQ(priorities, (std::vector<int>{5, 0, 0}));
    EXPECT_TRUE(looping);
    EXPECT_EQ(walk.mValues.size(), 2u);
    EXPECT_THAT(Run("ControllerGetLength(c1), ControllerGetLength(c3)"), ElementsAre("2", "2"));
    EXPECT_THAT(Run("AnimationGetLength('nothing'), AnimationClear('nothing'), AnimationFinalize('nothing')"),
                ElementsAre("0", "false", "false"));
    // Finalized, an animation's keys begin at 0 and its length spans them.
    CacheNew<Animation>("late.anm");
    Run("AnimationAddPositionKey('late', 'hip', 1, {x = 0, y = 0, z = 0}) "
        "AnimationAddPositionKey('late', 'hip', 3, {x = 1, y = 0, z = 0})");
    EXPECT_THAT(Run("AnimationFinalize('late'), AnimationGetLength('late')"), ElementsAre("true", "2"));
    EXPECT_THAT(Run("PlayAnimation(hero, 'nothing'), PlayAnimation('nobody', 'walk')"),
                ElementsAre("nil", "nil"));
    EXPECT_THAT(Run("AnimationGetLength('walk'), AnimationClear('walk'), AnimationGetLength('walk')"),
                ElementsAre("2", "true", "0"));
}

// Who waits for an animation waits for the end of its play, also when its end pause holds the controller
// there.
TEST_F(SceneFunctions, WaitingForAnAnimationEndsWithItsPlayWhileTheEndPauseHoldsIt) {
    CacheNew<Animation>("walk.anm").GetObject()->mLength = 1.0f;
    Run("ThreadStart(function() PlayAnimationAndWait(hero, 'walk') walked = true end)");
    ScriptManager::Update(0.1f);
    const Ptr<PlaybackController> controller(PlaybackController::GetAll().GetTail());
    ASSERT_TRUE(controller);
    controller->mFlags.Set(PlaybackController::kEndPause);
    for (int frame = 0; frame < 14; ++frame) {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        ScriptManager::Update(0.1f);
    }
    EXPECT_THAT(Run("return walked"), ElementsAre("true"));
    EXPECT_FLOAT_EQ(controller->GetTime(), 1.0f);
}

// The navigation setters write keys of the camera agent, navigated or not; settling needs a navigation
// camera.
TEST_F(SceneFunctions, NavigationFunctionsWriteTheCameraAgentsKeys) {
    const PropertySet& props = *Agent::FindAgent("Cam")->GetProps();
    const auto mode = [&] { return int(props.Get<NavCam::EnumMode>(kNavCamMode, NavCam::eNone)); };
    Run("CameraSetNavMode(cam, 'eOrbit')");
    EXPECT_EQ(mode(), NavCam::eOrbit);
    // Names in another case, and the modes that scripts may not choose, change nothing.
    Run("CameraSetNavMode(cam, 'elookat') CameraSetNavMode(cam, 'eScenePosition')");
    EXPECT_EQ(mode(), NavCam::eOrbit);
    Run("CameraSetNavMode(cam, 'eAnimation_Pos_ProceduralLookAt')");
    EXPECT_EQ(mode(), NavCam::eAnimation_Pos_ProceduralLookAt);

    Run("CameraSetNavTarget(cam, hero) CameraSetNavHome(cam, 1, 2, 3) CameraSetNavTargetOffset(cam, 0, 0.5, "
        "0) "
        "CameraSetNavResetOnActivate(cam, false)");
    EXPECT_THAT(Run("AgentGetProperty(cam, 'NavCam - Target Agent'), AgentGetProperty(cam, 'NavCam - Home "
                    "Position').y, AgentGetProperty(cam, 'NavCam - Target Offset').y, AgentGetProperty(cam, "
                    "'NavCam - Reset on Activate')"),
                ElementsAre("Hero", "2", "0.5", "false"));
    EXPECT_THAT(Run("CameraGetSettled(cam), CameraGetSettled('nobody')"), ElementsAre("true", "true"));
}

// Settling makes a navigated camera on its way stand at its goal at once; the flag is read only from a call
// of exactly two arguments, and true is meant without it.
TEST_F(SceneFunctions, SettlingANavigatedCameraTakesTheFlagOnlyAsTheSecondOfTwoArguments) {
    MakeNavigatedCameraClass(mCache, mModules.mhCameraClass);
    CameraFrames frames;
    Run("nav = AgentCreate('Nav', 'nav_class') CameraActivate(nav) CameraSetNavTarget(nav, hero)");
    const std::pair<const char*, bool> cases[] = {
        {"CameraSettle(nav)", true},
        {"CameraSettle(nav, false)", false},
        {"CameraSettle(nav, true)", true},
        {"CameraSettle(nav, false, false)", true},
    };
    float side = 1.0f;
    for (const auto& [call, settled] : cases) {
        // A frame puts the camera in place, which a settle asks once more in the frame after it; then the
        // hero steps far aside, and the camera turns after it over frames.
        CameraFrames::Frame();
        side = -side;
        Run(fmt::format("AgentSetPos(hero, {{x = {}, y = 0, z = 1}})", 20.0f * side));
        CameraFrames::Frame();
        ASSERT_THAT(Run("CameraGetSettled(nav)"), ElementsAre("false")) << call;
        Run(call);
        EXPECT_THAT(Run("CameraGetSettled(nav)"), ElementsAre(settled ? "true" : "false")) << call;
    }
}

}  // namespace
}  // namespace kestrune
