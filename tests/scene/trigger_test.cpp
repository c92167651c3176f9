#include <gmock/gmock.h>

#include "api/script_groups.h"
#include "scene/selectable.h"
#include "scene/trigger.h"
#include "script/lua.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// DestroyNow(name): the agent goes at once, as scene removal ends an agent, rather than at the next frame.
int DestroyNow(lua_State* state) {
    Agent* agent = Agent::FindAgent(lua_tostring(state, 1) ? lua_tostring(state, 1) : "");
    if (Scene* scene = agent ? agent->GetScene() : nullptr) {
        scene->QueueAgentDestroy(agent);
        scene->ProcessAgentDestroys();
    }
    return 0;
}

// An active scene "room.scene" with a trigger agent Gate, whose box is the trigger module's default, at the
// origin, and a unit cube Guard of the selectable module at x = -3. Script callbacks note what they are
// called with in the global list `log`.
class Triggers : public ScriptFixture {
protected:
    Triggers() : ScriptFixture(GetScriptFunctionGroups()) {
        Selectable::FillModuleDefaults(Module(AgentModules::kSelectable));
        Trigger::FillModuleDefaults(Module(AgentModules::kTrigger));
        ClassOf("box.prop", AgentModules::kSelectable);
        ClassOf("gate.prop", AgentModules::kTrigger);
        mhRoom = CacheNew<Scene>("room.scene");
        mhRoom.GetObject()->mName = "room.scene";
        mhRoom.GetObject()->Activate();
        lua_register(State(), "DestroyNow", DestroyNow);
        Run(R"(
            log = {}
            function Note(text) log[#log + 1] = text end
            function Names(...)
                local names = {}
                for i, agent in ipairs({...}) do names[i] = AgentGetName(agent) end
                return table.concat(names, ' ')
            end
            function GuardEnteredGate(...) Note('GuardEnteredGate ' .. select('#', ...)) end
            function GuardExitedGate(...) Note('GuardExitedGate ' .. select('#', ...)) end
            function OnEntered(...) Note('entered ' .. Names(...)) end
            function OnExited(...) Note('exited ' .. Names(...)) end
            gate = AgentCreate('Gate', 'gate', {x = 0, y = 0, z = 0})
            guard = AgentCreate('Guard', 'box', {x = -3, y = 0, z = 0})
        )");
        PropertySet::ProcessModifiedList();
    }
    ~Triggers() override { Scene::RemoveAll(); }

    static PropertySet& Module(AgentModules::Slot slot) { return *AgentModules::GetHandle(slot).GetObject(); }

    Handle<PropertySet> ClassOf(std::string_view name, AgentModules::Slot slot) {
        Handle<PropertySet> handle = CacheNew<PropertySet>(name);
        handle.GetObject()->AddParent(AgentModules::GetHandle(slot));
        return handle;
    }

    // Runs the text, then a frame of triggers.
    static void Frame(std::string_view text = {}) {
        if (!text.empty()) Run(text);
        PropertySet::ProcessModifiedList();
        Trigger::UpdateAll();
    }

    // Guard steps along x through the given points, a frame at each.
    static void Walk(std::string_view agent, std::initializer_list<float> xs) {
        for (const float x : xs)
            Frame(std::string("AgentSetPos('") + std::string(agent) + "', {x = " + std::to_string(x) +
                  ", y = 0, z = 0})");
    }

    static std::vector<String> Log() {
        std::vector<String> lines;
        for (const String& line : Run("unpack(log)")) lines.push_back(line);
        return lines;
    }

    static bool IsLive(const Selectable* selectable) {
        for (const Selectable& live : Selectable::GetAll())
            if (&live == selectable) return true;
        return false;
    }

    static Trigger& TriggerOf(std::string_view name) {
        return *Agent::FindAgent(name)->GetNode()->GetObject<Trigger>();
    }

    SceneModules mModules{mCache};
    Handle<Scene> mhRoom;
};

TEST_F(Triggers, AGuardWalkingThroughTheGateEntersAndLeavesOnce) {
    // An agent of another scene on the gate is never tested.
    Scene& other = *CacheNew<Scene>("other.scene").GetObject();
    other.mName = "other.scene";
    other.Activate();
    other.CreateAgent("Stranger", Handle<PropertySet>("box.prop"), {}, {}, true);
    Run("function StrangerEnteredGate() Note('stranger') end");
    PropertySet::ProcessModifiedList();

    const Trigger& gate = TriggerOf("Gate");
    EXPECT_EQ(gate.mbEnabled, true);
    EXPECT_EQ(gate.mEnteredCallback, "");
    Walk("Guard", {-3, -1.5f, -0.5f});
    EXPECT_THAT(Log(), ElementsAre("GuardEnteredGate 0"));
    ASSERT_EQ(gate.GetOccupants().size(), 1u);
    EXPECT_EQ(gate.GetOccupants()[0], Selectable::GetSelectable(*Agent::FindAgent("Guard")->GetNode()));
    Walk("Guard", {0, 0.5f, 1.5f, 3});
    EXPECT_THAT(Log(), ElementsAre("GuardEnteredGate 0", "GuardExitedGate 0"));
    EXPECT_THAT(gate.GetOccupants(), IsEmpty());
}

// A guard placed or turned by no number is nowhere, inside no trigger.
TEST_F(Triggers, AGuardThatIsNowhereIsInNoTrigger) {
    Frame("AgentSetPos(guard, {x = 0 / 0, y = 0, z = 0})");
    EXPECT_THAT(Log(), IsEmpty());
    Walk("Guard", {0});
    Frame("AgentSetRot(guard, {x = 0 / 0, y = 0, z = 0})");
    EXPECT_THAT(Log(), ElementsAre("GuardEnteredGate 0", "GuardExitedGate 0"));
}

TEST_F(Triggers, NamedCallbacksTargetsHidingAndDisabling) {
    Run("Thief = AgentCreate('Thief', 'box', {x = 5, y = 0, z = 0})");
    Frame(
        "AgentSetProperty(gate, 'Trigger Entered Callback', 'OnEntered') "
        "AgentSetProperty(gate, 'Trigger Exited Callback', 'OnExited')");
    Walk("Guard", {0});
    EXPECT_THAT(Log(), ElementsAre("entered Guard Gate"));

    // With a target, only that agent is tested, and the callback gets the trigger alone.
    Frame("AgentSetProperty(gate, 'Trigger Target Name', 'Guard')");
    Walk("Thief", {0});
    Walk("Guard", {4});
    EXPECT_THAT(Log(), ElementsAre("entered Guard Gate", "exited Gate"));

    // A hidden agent is never inside.
    Walk("Guard", {0});
    Frame("AgentHide(guard, true)");
    Frame("AgentHide(guard, false)");
    EXPECT_THAT(Log(), ElementsAre("entered Guard Gate", "exited Gate", "entered Gate", "exited Gate",
                                   "entered Gate"));

    // Disabled, the trigger keeps its occupants until it looks again.
    Frame("AgentSetProperty(gate, 'Trigger Enabled', false)");
    Walk("Guard", {4});
    EXPECT_EQ(TriggerOf("Gate").GetOccupants().size(), 1u);
    Frame("AgentSetProperty(gate, 'Trigger Enabled', true)");
    EXPECT_EQ(Log().back(), "exited Gate");
    EXPECT_THAT(TriggerOf("Gate").GetOccupants(), IsEmpty());
}

// Whatever a callback destroys, the walks go on over what is left, and nothing stays in an occupant list.
TEST_F(Triggers, CallbacksMayDestroyAnything) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"DestroyNow('Gate')", {"Gate2", "Guard", "Thief"}},
        {"DestroyNow('Guard') DestroyNow('Thief')", {"Gate", "Gate2"}},
        {"DestroyNow('Gate2')", {"Gate", "Guard", "Thief"}},
        {"DestroyNow('Gate') DestroyNow('Gate2') DestroyNow('Thief')", {"Guard"}},
        {"SceneRemoveAll()", {}},
    };
    for (const auto& [action, survivors] : cases) {
        Scene::RemoveAll();
        mhRoom.GetObject()->Activate();
        Run(std::string("log = {} function GuardEnteredGate() Note('called') ") + action + " end");
        Run("AgentCreate('Gate', 'gate') AgentCreate('Gate2', 'gate') AgentCreate('Guard', 'box') "
            "AgentCreate('Thief', 'box')");
        Frame();
        EXPECT_THAT(Log(), ElementsAre("called")) << action;
        std::vector<String> alive;
        for (const char* name : {"Gate", "Gate2", "Guard", "Thief"})
            if (Agent::FindAgent(name)) alive.push_back(name);
        EXPECT_EQ(alive, survivors) << action;
        Frame();
        for (const char* name : {"Gate", "Gate2"}) {
            if (!Agent::FindAgent(name)) continue;
            for (const Selectable* occupant : TriggerOf(name).GetOccupants())
                EXPECT_TRUE(IsLive(occupant)) << action;
        }
    }
}

// A finalizer of the script's that removes every scene may come with any table or text that a named callback
// makes for its call, those of the two agents among them.
TEST_F(Triggers, AFinalizerThatRemovesEverySceneAsACallbackIsMadeEndsIt) {
    ArmFinalizer("SceneRemoveAll()");
    for (int turn = 1; turn <= 10; ++turn) {
        SCOPED_TRACE(turn);
        Scene& room = *mhRoom.GetObject();
        Scene::RemoveAll();
        room.Activate();
        // Made here, so that their tables are made for the call.
        room.CreateAgent("Door", Handle<PropertySet>("gate.prop"), {}, {}, true)
            ->GetProps()
            ->Set(kTriggerEnteredCallbackKey, String("OnEntered"));
        room.CreateAgent("Rat", Handle<PropertySet>("box.prop"), {-3, 0, 0}, {}, true);
        Frame();
        Agent::FindAgent("Rat")->GetNode()->SetLocalPosition({});
        Run(fmt::format("armed = {}", turn));
        Frame();
        EXPECT_THAT(Run("armed"), ElementsAre("false"));
    }
}

TEST_F(Triggers, ASelectableThatGoesLeavesEveryTriggerWithoutACallback) {
    // Just above the first, so that the two gates do not overlap.
    Run("AgentCreate('Gate2', 'gate', {x = 0, y = 0.3, z = 0})");
    Walk("Guard", {0});
    EXPECT_EQ(TriggerOf("Gate").GetOccupants().size(), 1u);
    EXPECT_EQ(TriggerOf("Gate2").GetOccupants().size(), 1u);
    Agent::FindAgent("Guard")->GetNode()->RemoveObject<Selectable>();
    EXPECT_THAT(TriggerOf("Gate").GetOccupants(), IsEmpty());
    EXPECT_THAT(TriggerOf("Gate2").GetOccupants(), IsEmpty());

    Run("AgentCreate('Thief', 'box')");
    Frame();
    EXPECT_EQ(TriggerOf("Gate").GetOccupants().size(), 1u);
    Run("DestroyNow('Thief')");
    EXPECT_THAT(TriggerOf("Gate").GetOccupants(), IsEmpty());
    Frame();
    EXPECT_THAT(Log(), ElementsAre("GuardEnteredGate 0"));

    Run("AgentCreate('Guard2', 'box')");
    Frame();
    EXPECT_FALSE(TriggerOf("Gate").GetOccupants().empty());
    Trigger::ClearAllOccupants();
    EXPECT_THAT(TriggerOf("Gate").GetOccupants(), IsEmpty());
}

// The module file names the selectable module as its parent, before its own keys.
TEST_F(Triggers, TheModuleDefaultsInheritTheSelectableModule) {
    PropertySet defaults;
    Trigger::FillModuleDefaults(defaults);
    EXPECT_TRUE(defaults.IsMyParent(AgentModules::GetHandle(AgentModules::kSelectable)));
    EXPECT_EQ(defaults.Get<Vector3>(kExtentsMinKey), (Vector3{-0.5f, 0.0f, -0.5f}));
    EXPECT_EQ(defaults.Get<bool>(kGameSelectableKey, true), false);
    EXPECT_EQ(defaults.Get<bool>(kTriggerEnabledKey), true);
}

}  // namespace
}  // namespace kestrune
