#include <gmock/gmock.h>

#include "anim/animated_value_types.h"
#include "core/frame_clock.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "support/growth.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

class SceneTest : public SceneFixture {
protected:
    struct TwoCameras {
        Scene& mScene;
        Agent* mpA;
        Agent* mpB;
        Camera* mpCameraA;
        Camera* mpCameraB;
    };

    // The active "room.scene" with the camera agents A and B.
    TwoCameras MakeTwoCameras() {
        Scene& scene = MakeScene("room.scene");
        scene.Activate();
        Agent* a = scene.CreateAgent("A", mhCameraClass, {}, {}, true);
        Agent* b = scene.CreateAgent("B", mhCameraClass, {}, {}, true);
        return {scene, a, b, a->GetNode()->GetObject<Camera>(), b->GetNode()->GetObject<Camera>()};
    }
};

TEST_F(SceneTest, ActiveScenesStandInPriorityOrderAndAreFoundIgnoringCase) {
    Scene& first = MakeScene("first.scene", 5);
    Scene& zero = MakeScene("zero.scene", 0);
    Scene& second = MakeScene("second.scene", 5);
    for (Scene* scene : {&first, &zero, &second}) scene->Activate();
    std::vector<Scene*> order;
    for (Scene& scene : Scene::GetActiveScenes()) order.push_back(&scene);
    EXPECT_EQ(order, (std::vector<Scene*>{&zero, &first, &second}));
    EXPECT_EQ(Scene::FindScene("FIRST.SCENE"), &first);
    EXPECT_EQ(Scene::FindScene("ZERO.SCENE"), &zero);
    zero.SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), &first);
    EXPECT_EQ(Scene::GetBottomSceneName(), "first.scene");
    for (Scene* scene : {&first, &second}) scene->SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
    EXPECT_EQ(Scene::GetBottomSceneName(), "");
}

TEST_F(SceneTest, AgentsOfOneNameInTwoScenesHandTheNameOverAndDestroysAreSafe) {
    Scene& a = MakeScene("a.scene");
    Scene& b = MakeScene("b.scene");
    Scene& c = MakeScene("c.scene");
    for (Scene* scene : {&a, &b, &c}) scene->Activate();
    Agent* older = a.CreateAgent("Hero", mhPlain, {}, {}, true);
    Agent* passing = c.CreateAgent("HERO", mhPlain, {}, {}, true);
    Agent* newer = b.CreateAgent("hero", mhPlain, {}, {}, true);
    EXPECT_EQ(Agent::FindAgent("HERO"), newer);
    // One that the name does not find goes, and the name still knows how many are left.
    c.QueueAgentDestroy(passing);
    c.ProcessAgentDestroys();
    EXPECT_EQ(Agent::FindAgent("Hero"), newer);

    // Queued twice; the second entry finds nothing.
    b.QueueAgentDestroy(newer);
    b.QueueAgentDestroy(newer);
    b.ProcessAgentDestroys();
    EXPECT_EQ(Agent::FindAgent("hero"), older);
    EXPECT_EQ(b.FindAgentInfo("hero"), nullptr);
}

int gProgressUpdates = 0;

void CountProgressUpdate(int) {
    ++gProgressUpdates;
}

// A loading display gets its chance before each agent that a scene creates.
TEST_F(SceneTest, CreatingAnAgentUpdatesTheLoadingProgress) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    mCache.GetProgressListeners().Add(MakeCallback(&CountProgressUpdate));
    gProgressUpdates = 0;
    scene.CreateAgent("Hero", mhPlain, {}, {}, true);
    EXPECT_GE(gProgressUpdates, 1);
    const int before = gProgressUpdates;
    scene.CreateAgent("Hero", mhPlain, {}, {}, true);
    EXPECT_EQ(gProgressUpdates, before + 1);
}

TEST_F(SceneTest, DestroyingAParentLeavesTheChildInPlaceAndRenamesKeepRecordsApart) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    Agent* parent = scene.CreateAgent("Parent", mhPlain, {1.0f, 0.0f, 0.0f}, {}, true);
    Agent* child = scene.CreateAgent("Child", mhPlain, {}, {}, true);
    parent->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle(Vector3::kUnitZ, 1.5707964f));
    child->GetNode()->SetLocalPosition({1.0f, 0.0f, 0.0f});
    child->GetNode()->AttachTo(parent->GetNode(), false);

    EXPECT_FALSE(scene.RenameAgent(child, "PARENT"));
    EXPECT_TRUE(scene.RenameAgent(child, "CHILD"));
    EXPECT_EQ(scene.FindAgentInfo("child")->mAgentName, "CHILD");

    const WeakPtr<Agent> watched(child);
    scene.QueueAgentDestroy(parent);
    scene.ProcessAgentDestroys();
    ASSERT_TRUE(watched.Get());
    EXPECT_EQ(child->GetNode()->GetParent(), nullptr);
    EXPECT_THAT(child->GetWorldPosition(), IsNear({1.0f, 1.0f, 0.0f}));
}

// An agent restored from its record takes back what was captured into it: its place, the node that it hangs
// from and whether it shows. Captured while it hangs from nothing, it is restored hanging from nothing.
TEST_F(SceneTest, ARestoredAgentTakesBackWhatWasCaptured) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    Agent* table = scene.CreateAgent("Table", mhPlain, {5.0f, 0.0f, 0.0f}, {}, false);
    Agent* lamp = scene.CreateAgent("Lamp", mhPlain, {}, {}, false);
    lamp->GetNode()->AttachTo(table->GetNode(), false);
    lamp->GetNode()->SetLocalPosition({1.0f, 2.0f, 3.0f});
    lamp->SetVisible(false);
    constexpr std::uint32_t kAll = Scene::kPlacement | Scene::kVisibility;
    scene.CaptureAgentInfo(lamp, kAll);

    lamp->DetachNode();
    lamp->GetNode()->SetLocalPosition({});
    lamp->SetVisible(true);
    scene.RestoreAgent(lamp, kAll);
    EXPECT_EQ(lamp->GetNode()->GetParent(), table->GetNode());
    EXPECT_EQ(lamp->GetNode()->mLocalTransform.mTrans, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(lamp->IsHidden());

    lamp->DetachNode();
    scene.CaptureAgentInfo(lamp, Scene::kPlacement);
    scene.RestoreAgent(lamp, Scene::kPlacement);
    EXPECT_EQ(lamp->GetNode()->GetParent(), nullptr);
}

// The records of the agents that hang from a renamed agent, from its root or from a node of its own below it,
// name the new name, so that they hang from it again when placed from their records.
TEST_F(SceneTest, TheAgentsHangingFromARenamedAgentNameItsNewName) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    Agent* table = scene.CreateAgent("Table", mhPlain, {}, {}, false);
    Agent* lamp = scene.CreateAgent("Lamp", mhPlain, {}, {}, false);
    Agent* cup = scene.CreateAgent("Cup", mhPlain, {}, {}, false);
    const Ptr<Node> top = Node::Create();
    top->SetAgent(table);
    top->mName = Symbol("Top");
    top->AttachTo(table->GetNode(), false);
    lamp->GetNode()->AttachTo(table->GetNode(), false);
    cup->GetNode()->AttachTo(top, false);
    ASSERT_TRUE(scene.RenameAgent(table, "Desk"));
    const auto hangsFrom = [&](const char* agent) {
        const PropertySet* props = scene.GetAgentSceneProps(agent).GetObject();
        return std::pair(props->Get<String>(kSceneAttachAgent), props->Get<Symbol>(kSceneAttachNode));
    };
    EXPECT_EQ(hangsFrom("Lamp"), std::pair(String("Desk"), Symbol("Desk")));
    EXPECT_EQ(hangsFrom("Cup"), std::pair(String("Desk"), Symbol("Top")));
}

// A record hangs its agent from the node that it names as the agents are set up; a record that names the
// agent's own node hangs it from nothing and forgets the name, so that no node is its own parent. An agent or
// a node that is not there leaves the agent hanging from nothing, with the names kept.
TEST_F(SceneTest, ARecordHangsItsAgentFromTheNodeItNamesAndNeverFromItself) {
    Scene& scene = MakeScene("room.scene");
    scene.AddAgent("Table", mhPlain);
    for (const char* name : {"Lamp", "Loop", "Vase", "Cup"}) scene.AddAgent(name, mhPlain);
    const auto hangFrom = [&](const char* name, const char* agent, const char* node) {
        PropertySet& props = scene.FindAgentInfo(name)->mAgentSceneProps;
        props.Set(kSceneAttached, true);
        props.Set(kSceneAttachAgent, String(agent));
        props.Set(kSceneAttachNode, Symbol(node));
    };
    hangFrom("Lamp", "Table", "Table");
    hangFrom("Loop", "Loop", "Loop");
    hangFrom("Vase", "Ghost", "Ghost");
    hangFrom("Cup", "Table", "leg");
    scene.Activate();
    Agent::SetupPendingAgents();
    EXPECT_EQ(Agent::FindAgent("Lamp")->GetNode()->GetParent(), Agent::FindAgent("Table")->GetNode());
    EXPECT_EQ(Agent::FindAgent("Loop")->GetNode()->GetParent(), nullptr);
    for (const char* name : {"Vase", "Cup"}) {
        EXPECT_EQ(Agent::FindAgent(name)->GetNode()->GetParent(), nullptr) << name;
        EXPECT_FALSE(scene.FindAgentInfo(name)->mAgentSceneProps.Get<String>(kSceneAttachAgent).empty())
            << name;
    }
    const PropertySet& loop = scene.FindAgentInfo("Loop")->mAgentSceneProps;
    EXPECT_EQ(loop.Get<String>(kSceneAttachAgent), "");
    EXPECT_TRUE(loop.Get<Symbol>(kSceneAttachNode).IsEmpty());
    scene.Remove();
}

// An agent that goes hands the agents hanging from it to the node that it hung from, where they keep their
// place in the world.
TEST_F(SceneTest, TheAgentsHangingFromAnAgentThatGoesHangFromItsParent) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    Agent* table = scene.CreateAgent("Table", mhPlain, {1.0f, 0.0f, 0.0f}, {}, true);
    Agent* tray = scene.CreateAgent("Tray", mhPlain, {0.0f, 1.0f, 0.0f}, {}, true);
    Agent* cup = scene.CreateAgent("Cup", mhPlain, {0.0f, 0.0f, 1.0f}, {}, true);
    tray->GetNode()->AttachTo(table->GetNode(), false);
    cup->GetNode()->AttachTo(tray->GetNode(), false);
    scene.QueueAgentDestroy(tray);
    scene.ProcessAgentDestroys();
    EXPECT_EQ(cup->GetNode()->GetParent(), table->GetNode());
    EXPECT_THAT(cup->GetWorldPosition(), IsNear({1.0f, 1.0f, 1.0f}));
}

// An agent's own nodes, as a skeleton file's bones make them, may form a chain deeper than the stack: hiding
// the agent with its attachments reaches the agent hung below the chain and the one attached to that.
TEST_F(SceneTest, HidingWithAttachmentsReachesBelowAChainOfOwnNodesDeeperThanTheStack) {
    Scene& scene = MakeScene("room.scene");
    scene.Activate();
    Agent* holder = scene.CreateAgent("Holder", mhPlain, {}, {}, true);
    Agent* held = scene.CreateAgent("Held", mhPlain, {}, {}, true);
    Agent* worn = scene.CreateAgent("Worn", mhPlain, {}, {}, true);
    Agent* apart = scene.CreateAgent("Apart", mhPlain, {}, {}, true);
    std::vector<Ptr<Node>> bones(300000);
    for (Ptr<Node>& bone : bones) {
        bone = Node::Create();
        bone->SetAgent(holder);
    }
    // Attached from the foot up, so that each attach finds a short line of parents above it.
    for (std::size_t i = bones.size(); i-- > 1;) bones[i]->AttachTo(bones[i - 1], false);
    bones.front()->AttachTo(holder->GetNode(), false);
    // A node of no agent's, met first, is passed over.
    const Ptr<Node> loose = Node::Create();
    loose->AttachTo(holder->GetNode(), false);
    held->GetNode()->AttachTo(bones.back(), false);
    worn->GetNode()->AttachTo(held->GetNode(), false);

    for (const bool hidden : {true, false}) {
        holder->SetHiddenRecursive(hidden);
        EXPECT_EQ(held->IsHidden(), hidden);
        EXPECT_EQ(worn->IsHidden(), hidden);
        EXPECT_FALSE(holder->IsHidden() || apart->IsHidden());
    }
}

TEST_F(SceneTest, ARemovedSceneKeepsWhatLastsAndDropsWhatIsTransient) {
    Scene& scene = MakeScene("room.scene");
    scene.AddAgent("Lamp", mhPlain);
    scene.Activate();
    Agent* lamp = Agent::FindAgent("Lamp");
    ASSERT_TRUE(lamp);
    lamp->SetHidden(true);
    lamp->GetNode()->SetLocalPosition({4.0f, 0.0f, 0.0f});
    scene.CreateAgent("Ghost", mhPlain, {}, {}, true);

    scene.Remove();
    EXPECT_EQ(Agent::FindAgent("Lamp"), nullptr);
    EXPECT_EQ(scene.FindAgentInfo("Ghost"), nullptr);
    scene.Activate();
    lamp = Agent::FindAgent("Lamp");
    ASSERT_TRUE(lamp);
    EXPECT_TRUE(lamp->IsHidden());
    EXPECT_THAT(lamp->GetWorldPosition(), IsNear({}));
    EXPECT_EQ(Agent::FindAgent("Ghost"), nullptr);
}

// Each agent that goes leaves its name, and its record the scene's, without a search among the others.
TEST_F(SceneTest, ASceneOfManyAgentsGoesInTimeThatGrowsAsItsAgentsDo) {
    const auto seconds = [&](int count) {
        Scene scene;
        scene.mName = "crowd.scene";
        for (int i = 0; i < count; ++i) scene.AddAgent(String(fmt::format("Agent{}", i)), mhPlain);
        scene.Activate();
        return SecondsOf([&] { scene.Remove(); });
    };
    EXPECT_LT(GrowthOfSeconds(500, 8000, seconds), 64);
}

// Weak references find at most 4,096 agents: one more is refused, where it was made and could then never be
// found or destroyed.
TEST_F(SceneTest, AnAgentPastWhatWeakReferencesFindIsRefused) {
    const int before = Agent::GetAll().GetSize();
    {
        Scene scene;
        scene.mName = "crowd.scene";
        for (int i = 0; i < 4100; ++i) scene.AddAgent(String(fmt::format("Agent{}", i)), mhPlain);
        scene.Activate();
        EXPECT_EQ(Agent::GetAll().GetSize(), 4096);
        EXPECT_FALSE(scene.CreateAgent("One more", mhPlain, {}, {}, true));
        EXPECT_THAT(mConsole.GetText(),
                    testing::HasSubstr("Unable to create agent \"One more\": too many agents"));
        scene.Remove();
    }
    EXPECT_EQ(Agent::GetAll().GetSize(), before);
}

// A record moves before the first whose name is the other's exactly, found without a search of the rest.
TEST_F(SceneTest, ARecordMovesBeforeTheOneOfExactlyTheOtherName) {
    const auto names = [](const Scene& scene) {
        std::vector<String> order;
        for (const Scene::AgentInfo& info : scene.GetAgentList()) order.push_back(info.mAgentName);
        return order;
    };
    Scene& scene = MakeScene("room.scene");
    for (const char* name : {"Lamp", "Post", "Door"}) scene.AddAgent(name, mhPlain);
    scene.MoveAgentInfoBefore("door", "POST");
    scene.MoveAgentInfoBefore("Lamp", "Nobody");
    EXPECT_EQ(names(scene), (std::vector<String>{"Lamp", "Post", "Door"}));
    scene.MoveAgentInfoBefore("door", "Post");
    EXPECT_EQ(names(scene), (std::vector<String>{"Lamp", "Door", "Post"}));

    const auto seconds = [&](int count) {
        Scene crowd;
        std::vector<String> many;
        for (int i = 0; i < count; ++i) crowd.AddAgent(many.emplace_back(fmt::format("Agent{}", i)), mhPlain);
        return SecondsOf([&] {
            for (const String& name : many) crowd.MoveAgentInfoBefore(name, many.front());
        });
    };
    // Sixteen times the records no longer fit the caches that a thousand do, so each lookup of the map costs
    // more; a search of every record would grow 256 times.
    EXPECT_LT(GrowthOfSeconds(1000, 16000, seconds), 100);
}

// An inactive scene takes its agents with it when it goes, even those after one whose destroy callback moves
// its record to the end of the list by renaming it.
TEST_F(SceneTest, AGoingSceneTakesEveryAgentWithItWhateverItsCallbacksDo) {
    auto scene = std::make_unique<Scene>();
    scene->mName = "attic.scene";
    Agent* box = scene->CreateAgent("Box", mhPlain, {}, {}, true);
    scene->CreateAgent("Chest", mhPlain, {}, {}, true);
    ASSERT_TRUE(box && Agent::FindAgent("Chest"));
    box->mOnDestroyCallbacks.Add(
        MakeCallback(+[](Agent* going) { going->GetScene()->RenameAgent(going, "Crate"); }));
    scene.reset();
    EXPECT_EQ(Agent::FindAgent("Chest"), nullptr);
    EXPECT_EQ(Agent::FindAgent("Crate"), nullptr);
}

// A callback of an agent that goes with its scene may revert the scene's file, which deletes the scene in the
// middle of its removal: whether the agent was queued for destruction or goes with the rest.
TEST_F(SceneTest, ASceneThatACallbackOfItsRemovalRevertsEndsThere) {
    Scene file;
    file.AddAgent("Lamp", mhPlain);
    file.AddAgent("Post", mhPlain);
    WriteResource("room.scene", file);
    static Handle<Scene> room;
    room = Handle<Scene>("room.scene");
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued);
        ASSERT_TRUE(room.GetObject());
        room.GetObject()->Activate();
        Agent* lamp = Agent::FindAgent("Lamp");
        ASSERT_TRUE(lamp);
        static int heard;
        heard = 0;
        lamp->mOnDestroyCallbacks.Add(MakeCallback(+[](Agent*) {
            ++heard;
            (void)room.Revert();
        }));
        if (queued) room.GetObject()->QueueAgentDestroy(lamp);
        room.GetObject()->Remove();
        EXPECT_TRUE(Scene::GetActiveScenes().IsEmpty());
        EXPECT_FALSE(Agent::FindAgent("Lamp") || Agent::FindAgent("Post"));
        // The scene that goes inside the callback destroys the agent again, which hears of it once.
        EXPECT_EQ(heard, 1);
    }
    room.Clear();
}

// A referenced scene may load as the scene that references it becomes active, and the load may run the
// loading call, whose script may read that scene again, which deletes it: its activation ends there.
TEST_F(SceneTest, ASceneThatTheLoadOfItsReferenceRevertsEndsItsActivation) {
    Scene cellar;
    cellar.mName = "cellar.scene";
    cellar.AddAgent("Barrel", mhPlain);
    WriteResource("cellar.scene", cellar);
    {
        Scene file;
        file.mName = "room.scene";
        file.AddAgent("Lamp", mhPlain);
        file.AddReferencedScene(Handle<Scene>("cellar.scene"));
        WriteResource("room.scene", file);
    }
    ASSERT_TRUE(Handle<Scene>("cellar.scene").Unload());
    static Handle<Scene> room;
    room = Handle<Scene>("room.scene");
    ASSERT_TRUE(room.GetObject());
    mCache.SetLoadingProgressHook([] {
        static bool reverted = false;
        if (!std::exchange(reverted, true)) (void)room.Revert();
    });
    room.GetObject()->Activate();
    mCache.SetLoadingProgressHook(nullptr);
    EXPECT_FALSE(room.GetObject()->mbActive);
    EXPECT_TRUE(Scene::GetActiveScenes().IsEmpty());
    EXPECT_FALSE(Agent::FindAgent("Lamp") || Agent::FindAgent("Barrel"));
    room.Clear();
}

// A scene lends the agents of the scenes that it references while it is active, and only then: an inactive
// one neither makes them nor takes their names from the agents of the scene that it references.
TEST_F(SceneTest, ReferencedAgentsComeWithTheActivationOfTheSceneThatReferencesThem) {
    const Handle<Scene> hall = CacheNew<Scene>("hall.scene");
    hall.GetObject()->mName = "hall.scene";
    hall.GetObject()->AddAgent("Lamp", mhPlain);
    hall.GetObject()->Activate();
    Agent* own = Agent::FindAgent("Lamp");
    ASSERT_TRUE(own);
    Scene& room = MakeScene("room.scene");
    room.AddReferencedScene(hall);
    EXPECT_EQ(room.GetReferencedScenes().GetSize(), 1);
    EXPECT_EQ(Agent::FindAgent("Lamp"), own);
    EXPECT_FALSE(room.FindAgentInfo("Lamp"));

    room.Activate();
    Agent* lent = Agent::FindAgent("Lamp");
    ASSERT_TRUE(lent && lent != own);
    EXPECT_EQ(lent->GetScene(), &room);
    EXPECT_FALSE(mConsole.GetText().find("Can't create referenced agent") != std::string::npos);
    room.Remove();
    EXPECT_EQ(Agent::FindAgent("Lamp"), own);
}

// A reference added to an active scene lends its agents at once, and only once however often it is added; a
// lent agent whose name an agent of the scene already has is not made, with its lines.
TEST_F(SceneTest, AReferenceAddedToAnActiveSceneLendsItsAgentsAtOnce) {
    const Handle<Scene> hall = CacheNew<Scene>("hall.scene");
    hall.GetObject()->mName = "hall.scene";
    hall.GetObject()->AddAgent("Lamp", mhPlain);
    hall.GetObject()->AddAgent("Post", mhPlain);
    Scene& room = MakeScene("room.scene");
    room.AddAgent("Post", mhPlain);
    room.Activate();
    Agent* post = Agent::FindAgent("Post");
    room.AddReferencedScene(hall);
    room.AddReferencedScene(hall);
    EXPECT_EQ(room.GetReferencedScenes().GetSize(), 1);
    Agent* lamp = Agent::FindAgent("Lamp");
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->GetScene(), &room);
    EXPECT_EQ(Agent::FindAgent("Post"), post);
    EXPECT_THAT(mConsole.GetText(),
                testing::HasSubstr("Scene::CreateReferencedAgents: An agent named \"Post\" already exists\n"
                                   "Scene::CreateReferencedAgents: Can't create referenced agent.\n"));
    room.Remove();
    EXPECT_FALSE(Agent::FindAgent("Lamp"));
}

// The record named like the scene gives the scene's own agent, which is made before all others, and which
// alone hides the scene with itself; every record gives one agent.
TEST_F(SceneTest, ActivationMakesOneAgentForEachRecordAndTheScenesOwnFirst) {
    Scene& room = MakeScene("room.scene");
    room.AddAgent("Lamp", mhPlain);
    room.AddAgent("room.scene", mhPlain);
    room.Activate();
    std::vector<String> names;
    for (const Agent& agent : Agent::GetAll()) names.push_back(agent.GetName());
    EXPECT_EQ(names, (std::vector<String>{"room.scene", "Lamp"}));
    ASSERT_EQ(room.GetSceneAgent(), Agent::FindAgent("room.scene"));
    Agent::FindAgent("Lamp")->SetVisible(false);
    EXPECT_FALSE(room.mbHidden);
    room.GetSceneAgent()->SetVisible(false);
    EXPECT_TRUE(room.mbHidden);
    room.Remove();
    EXPECT_TRUE(Agent::GetAll().IsEmpty());
}

// A class that stands for its parents gives a record those parents in its place; any other class is the
// record's one parent.
TEST_F(SceneTest, ARecordTakesTheParentsOfAClassThatStandsForThem) {
    const Handle<PropertySet> lamp = CacheNew<PropertySet>("lamp.prop");
    const Handle<PropertySet> bundle = CacheNew<PropertySet>("bundle.prop");
    bundle.GetObject()->AddParent(mhPlain);
    bundle.GetObject()->AddParent(lamp);
    Scene& room = MakeScene("room.scene");
    EXPECT_TRUE(room.AddAgent("Whole", bundle)->mAgentSceneProps.GetParents() == std::vector{bundle});
    bundle.GetObject()->mPropertyFlags.Set(PropertySet::kStandsForParents);
    const std::vector<Handle<PropertySet>> parents =
        room.AddAgent("Parts", bundle)->mAgentSceneProps.GetParents();
    EXPECT_EQ(parents.size(), 2u);
    EXPECT_TRUE(parents == bundle.GetObject()->GetParents());
}

// A record that a referenced scene lends is written without its link to the lender's record, which no file
// can name, but with its other parents; after the write it holds its parents as before, in their order.
TEST_F(SceneTest, ALentRecordIsWrittenWithoutItsLendersRecordAndKeepsItsParents) {
    const Handle<Scene> hall = CacheNew<Scene>("hall.scene");
    hall.GetObject()->mName = "hall.scene";
    hall.GetObject()->AddAgent("Lamp", mhPlain);
    hall.GetObject()->Activate();
    Scene& room = MakeScene("room.scene");
    room.AddReferencedScene(hall);
    room.Activate();
    PropertySet& props = room.FindAgentInfo("Lamp")->mAgentSceneProps;
    const Handle<PropertySet> shade = CacheNew<PropertySet>("shade.prop");
    props.AddParent(shade);
    const std::vector<Handle<PropertySet>> parents = props.GetParents();
    ASSERT_EQ(parents.size(), 2u);

    Scene read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(room))));
    EXPECT_TRUE(props.GetParents() == parents);
    const Scene::AgentInfo* written = read.FindAgentInfo("Lamp");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->mAgentSceneProps.GetParents() == std::vector{shade});
    room.Remove();
}

// The own agent of a referenced scene is lent like any other, and its scene keys set the scene that it
// belongs to, not the one that borrows it.
TEST_F(SceneTest, ALentSceneAgentLeavesTheSceneThatBorrowsItAsItIs) {
    const Handle<PropertySet> hallKeys = CacheNew<PropertySet>("hall_keys.prop");
    hallKeys.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kScene));
    hallKeys.GetObject()->Set(kSceneRenderPriorityKey, 7);
    const Handle<Scene> hall = CacheNew<Scene>("hall.scene");
    hall.GetObject()->mName = "hall.scene";
    hall.GetObject()->AddAgent("hall.scene", hallKeys);
    Scene& room = MakeScene("room.scene");
    room.AddReferencedScene(hall);
    room.Activate();
    ASSERT_TRUE(Agent::FindAgent("hall.scene"));
    EXPECT_EQ(room.GetRenderPriority(), 0);
    room.Remove();
    hall.GetObject()->Activate();
    EXPECT_EQ(hall.GetObject()->GetRenderPriority(), 7);
}

// A destroy callback of an agent that goes with its scene may remove every scene: the others go at once, and
// the scene whose removal is under way ends it.
TEST_F(SceneTest, EveryScenesRemovalFromACallbackOfARemovalEnds) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        Scene& room = MakeScene("room.scene");
        Scene& hall = MakeScene("hall.scene", 5);
        room.Activate();
        hall.Activate();
        room.CreateAgent("Lamp", mhPlain, {}, {}, true)->mOnDestroyCallbacks.Add(MakeCallback(+[](Agent*) {
            Scene::RemoveAll();
        }));
        if (all) {
            Scene::RemoveAll();
        } else {
            room.Remove();
        }
        EXPECT_TRUE(Scene::GetActiveScenes().IsEmpty());
        EXPECT_EQ(Agent::FindAgent("Lamp"), nullptr);
    }
}

// The runtime sets of transient agents leave the cache with their scene, so that it does not grow with every
// name, while the set of a lasting record that holds a value stays. An active scene has the default light
// group, and a removed one none.
TEST_F(SceneTest, ARemovedSceneLeavesNeitherEmptyRuntimeSetsNorLightGroups) {
    Scene& scene = MakeScene("room.scene");
    scene.AddAgent("Chair", mhPlain);
    scene.AddAgent("Stool", mhPlain);
    scene.Activate();
    ASSERT_TRUE(scene.GetLightGroup(String(Scene::kDefaultLightGroup)));
    for (int i = 0; i < 100; ++i) scene.CreateAgent("Ghost" + std::to_string(i), mhPlain, {}, {}, true);
    Agent::FindAgent("Chair")->mhProps.GetObject()->Set("Seats", 2);
    // A value that the class gives already is not the agent's own, and follows the class from then on.
    mhPlain.GetObject()->Set("Legs", 4);
    Agent::FindAgent("Stool")->mhProps.GetObject()->Set("Legs", 4);
    const auto runtimeSet = [](std::string_view agent) {
        return "\"" + std::string(agent) + ":room.scene\" Runtime Properties";
    };
    ASSERT_TRUE(mCache.ResourceExists(runtimeSet("Ghost99")));

    Scene::RemoveAll();
    mCache.FlushAll();
    EXPECT_TRUE(scene.GetLightGroups().IsEmpty());
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(mCache.ResourceExists(runtimeSet("Ghost" + std::to_string(i))));
    ASSERT_TRUE(mCache.ResourceExists(runtimeSet("Chair")));

    mhPlain.GetObject()->Set("Legs", 3);
    scene.Activate();
    EXPECT_EQ(Agent::FindAgent("Chair")->mhProps.GetObject()->Get<int>("Seats"), 2);
    EXPECT_EQ(Agent::FindAgent("Stool")->mhProps.GetObject()->Get<int>("Legs"), 3);
    EXPECT_TRUE(scene.GetLightGroup(String(Scene::kDefaultLightGroup)));
}

// A scene that the set-up of its agents removes again stays removed, and keeps no light group.
TEST_F(SceneTest, ASceneRemovedWhileItsAgentsAreSetUpHasNoLightGroups) {
    Scene& scene = MakeScene("room.scene");
    scene.AddAgent("Chair", mhPlain);
    Agent::SetPlacementHook([] { Scene::RemoveAll(); });
    scene.Activate();
    Agent::SetPlacementHook(nullptr);
    EXPECT_TRUE(Scene::GetActiveScenes().IsEmpty());
    EXPECT_TRUE(scene.GetLightGroups().IsEmpty());
}

// An agent's objects answer its keys for as long as they live, not as long as the agent's set: a set that
// holds a value outlasts its agent, and a change to it afterwards reaches neither the scene nor the camera
// that the agent had.
TEST_F(SceneTest, AnAgentsLastingSetLetsGoOfItsObjectsWhenTheAgentGoes) {
    const Handle<PropertySet> sceneClass =
        mCache.CacheObject("room_class.prop", std::make_unique<PropertySet>());
    sceneClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kScene));
    Scene& scene = MakeScene("room.scene");
    scene.AddAgent("room.scene", sceneClass);
    scene.AddAgent("Cam", mhCameraClass);
    scene.Activate();
    const Handle<PropertySet> sceneKeys = Agent::FindAgent("room.scene")->mhProps;
    const Handle<PropertySet> cameraKeys = Agent::FindAgent("Cam")->mhProps;
    ASSERT_TRUE(sceneKeys.GetObject() && cameraKeys.GetObject());
    sceneKeys.GetObject()->Set(kSceneRenderPriorityKey, 3);
    cameraKeys.GetObject()->Set(kFieldOfViewKey, 50.0f);
    PropertySet::ProcessModifiedList();
    ASSERT_EQ(scene.GetRenderPriority(), 3);

    scene.Remove();
    sceneKeys.GetObject()->Set(kSceneRenderPriorityKey, 7);
    cameraKeys.GetObject()->Set(kFieldOfViewKey, 30.0f);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(scene.GetRenderPriority(), 3);

    scene.Activate();
    EXPECT_EQ(scene.GetRenderPriority(), 7);
    Camera* camera = Agent::FindAgent("Cam")->GetNode()->GetObject<Camera>();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetFieldOfViewDegrees(), 30.0f);
}

// A memo answers again only for the view and the question that it holds.
TEST_F(SceneTest, ACullingMemoFollowsTheObjectItsBoundsAndTheView) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    const BoundingBox box{{-1.0f, -1.0f, 4.0f}, {1.0f, 1.0f, 6.0f}};
    const Vector3 one{1.0f, 1.0f, 1.0f};
    Transform behind;
    behind.mTrans = {0.0f, 0.0f, -10.0f};
    Camera::CullMemo boxMemo, sphereMemo;
    EXPECT_TRUE(cameraA->IsBoxVisible(box, {}, one, boxMemo));
    EXPECT_FALSE(cameraA->IsBoxVisible(box, behind, one, boxMemo)) << "moved behind";
    EXPECT_FALSE(cameraA->IsBoxVisible({{-1.0f, -1.0f, -6.0f}, {1.0f, 1.0f, -4.0f}}, {}, one, boxMemo))
        << "bounds behind";
    EXPECT_TRUE(cameraA->IsBoxVisible(box, {}, one, boxMemo));
    EXPECT_TRUE(cameraA->IsSphereVisible({{0.0f, 0.0f, 5.0f}, 1.0f}, {}, one, sphereMemo));
    a->GetNode()->SetLocalRotation(Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f));
    EXPECT_FALSE(cameraA->IsBoxVisible(box, {}, one, boxMemo)) << "the camera turned away";
    EXPECT_FALSE(cameraA->IsSphereVisible({{0.0f, 0.0f, 5.0f}, 1.0f}, {}, one, sphereMemo));
    EXPECT_TRUE(cameraB->IsBoxVisible(box, {}, one, boxMemo)) << "another camera";
}

// Culling keeps what the view shows up to its edges, in a tall view, a wide one and one so wide that the
// angle of its width is more than a half turn, and still drops what lies behind the camera.
TEST_F(SceneTest, ACameraCullsNothingThatItsViewShows) {
    static Camera::ScreenArea area;
    Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> { return area; });
    auto [scene, a, b, camera, other] = MakeTwoCameras();
    ASSERT_TRUE(camera);
    for (const auto& [width, height] :
         {std::pair{800, 450}, {450, 800}, {300, 1000}, {2000, 400}, {3000, 300}}) {
        area = {0, 0, width, height};
        Camera::RefreshAllFrustums();
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        for (const auto& [x, y] : {std::pair{1, height / 2},
                                   {width - 1, height / 2},
                                   {width / 2, 1},
                                   {width / 2, height - 1},
                                   {1, 1},
                                   {width - 1, height - 1}}) {
            const Vector3 edge = camera->ScreenToWorld(x, y, 5.0f, false);
            EXPECT_TRUE(camera->IsSphereVisible({edge, 0.0f}, {}, {1.0f, 1.0f, 1.0f})) << x << ", " << y;
            EXPECT_TRUE(camera->IsPointInFrustum(edge)) << x << ", " << y;
        }
        EXPECT_FALSE(camera->IsSphereVisible({{0.0f, 0.0f, -5.0f}, 0.5f}, {}, {1.0f, 1.0f, 1.0f}));
    }
    // A point is seen from the near clip to the far one, both included.
    camera->SetNearClip(1.0f);
    camera->SetFarClip(50.0f);
    for (const auto& [depth, seen] :
         {std::pair{-5.0f, false}, {0.5f, false}, {1.0f, true}, {50.0f, true}, {50.5f, false}})
        EXPECT_EQ(camera->IsPointInFrustum({0.0f, 0.0f, depth}), seen) << depth;
    // Beside a tall view, by its own width.
    area = {0, 0, 450, 800};
    Camera::RefreshAllFrustums();
    EXPECT_FALSE(
        camera->IsSphereVisible({camera->ScreenToWorld(-450, 400, 5.0f, false), 0.0f}, {}, {1, 1, 1}));
    EXPECT_FALSE(
        camera->IsSphereVisible({camera->ScreenToWorld(900, 400, 5.0f, false), 0.0f}, {}, {1, 1, 1}));
}

// Asked again, a camera sees from where its node is now: moved by a write to its placement that nobody
// announced, or through the node it hangs from.
TEST_F(SceneTest, ACamerasViewFollowsItsNodeHoweverItMoves) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    const BoundingBox box{{-1.0f, -1.0f, 4.0f}, {1.0f, 1.0f, 6.0f}};
    const Vector3 one{1.0f, 1.0f, 1.0f};
    Node& node = *a->GetNode();
    const Quaternion ahead = node.mLocalTransform.mRot;
    const Matrix4 view = cameraA->GetViewMatrix();
    ASSERT_TRUE(cameraA->IsBoxVisible(box, {}, one));
    node.mLocalTransform.mRot = Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
    EXPECT_FALSE(cameraA->IsBoxVisible(box, {}, one)) << "turned away unannounced";
    node.mLocalTransform.mRot = ahead;
    EXPECT_TRUE(cameraA->IsBoxVisible(box, {}, one)) << "turned back";
    EXPECT_EQ(cameraA->GetViewMatrix(), view);

    Node& holder = *b->GetNode();
    node.AttachTo(&holder, false);
    holder.SetLocalPosition({0.0f, 0.0f, 10.0f});
    EXPECT_FALSE(cameraA->IsBoxVisible(box, {}, one)) << "carried past the box";
    holder.SetLocalPosition({});
    EXPECT_TRUE(cameraA->IsBoxVisible(box, {}, one)) << "carried back";
}

// A near clip of nothing, which a scene or a script may set, still shows the picture that a near one does.
TEST_F(SceneTest, ACameraWithoutANearClipProjectsAsANearOneDoes) {
    auto [scene, a, b, nearClip, noClip] = MakeTwoCameras();
    ASSERT_TRUE(nearClip && noClip);
    noClip->SetNearClip(0.0f);
    const Matrix4 projection = noClip->GetProjectionMatrix();
    for (const auto& row : projection.m)
        for (const float value : row) EXPECT_TRUE(std::isfinite(value));
    for (const Vector3& point : {Vector3{1.0f, 0.5f, 5.0f}, Vector3{-2.0f, -1.0f, 30.0f}}) {
        const Vector3 near =
            (nearClip->GetViewMatrix() * nearClip->GetProjectionMatrix()).TransformPoint(point);
        const Vector3 none = (noClip->GetViewMatrix() * projection).TransformPoint(point);
        EXPECT_NEAR(none.x, near.x, 1e-5f);
        EXPECT_NEAR(none.y, near.y, 1e-5f);
    }
}

// A view of no height or no width, as a letterbox in a window narrower than two pixels gives, puts what it
// cannot place in the middle of that side.
TEST_F(SceneTest, AViewWithoutAnAreaMapsTheWorldToNumbers) {
    static Camera::ScreenArea area;
    Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> { return area; });
    auto [scene, a, b, camera, other] = MakeTwoCameras();
    ASSERT_TRUE(camera);
    for (const bool forced : {false, true}) {
        area = {0, 0, 800, 0, forced};
        EXPECT_THAT(camera->WorldToScreen({1.0f, 1.0f, 5.0f}), IsNear({0.5f, 0.5f, 5.0f}));
        area = {0, 0, 0, 450, forced};
        EXPECT_THAT(camera->WorldToScreen({1.0f, 1.0f, 5.0f}), IsNear({0.5f, 0.2586f, 5.0f}));
        EXPECT_THAT(camera->WorldToScreen({0.0f, 0.0f, 5.0f}), IsNear({0.5f, 0.5f, 5.0f}));
    }
}

// A window that the desktop gave another shape than the back buffer shows the letterboxed 16:9 picture
// stretched over a rectangle of that other shape: the screen mapping and the picking agree with the
// projection there, as they do in a rectangle of the picture's own shape and in a window without a letterbox.
TEST_F(SceneTest, TheScreenMappingFollowsThePictureStretchedOverTheWindow) {
    static Camera::ScreenArea area;
    Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> { return area; });
    auto [scene, a, b, camera, other] = MakeTwoCameras();
    ASSERT_TRUE(camera);
    const Vector3 point{1.5f, -0.7f, 5.0f};
    for (const Camera::ScreenArea shown :
         {Camera::ScreenArea{0, 0, 800, 450, true}, Camera::ScreenArea{0, 0, 800, 600, true},
          Camera::ScreenArea{100, 0, 700, 800, true}, Camera::ScreenArea{0, 0, 800, 600, false}}) {
        area = shown;
        Camera::RefreshAllFrustums();
        GetFrameClock().UpdateFrameTimer();
        const int w = area.mRight - area.mLeft, h = area.mBottom - area.mTop;
        SCOPED_TRACE(testing::Message() << w << " x " << h << (area.mbForced16By9 ? " forced" : ""));
        const Vector3 projected =
            (camera->GetViewMatrix() * camera->GetProjectionMatrix()).TransformPoint(point);
        const float fx = (1.0f + projected.x) * 0.5f, fy = (1.0f - projected.y) * 0.5f;
        EXPECT_THAT(camera->WorldToScreen(point), IsNear({fx, fy, point.z}));
        // The pixel that shows the point, within the rectangle.
        const int x = static_cast<int>(std::lround(fx * static_cast<float>(w)));
        const int y = static_cast<int>(std::lround(fy * static_cast<float>(h)));
        EXPECT_THAT(camera->ScreenToWorld(x, y, point.z, false), IsNear(point, 0.02f));
        EXPECT_THAT(camera->ScreenPosToWorldDirection(x + area.mLeft, y + area.mTop),
                    IsNear(point * (1.0f / std::sqrt(Dot(point, point))), 0.005f));
    }
}

TEST_F(SceneTest, CamerasStackOnTheBaseLayerAndMapTheScreen) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    for (Camera* camera : {cameraA, cameraB, cameraA}) scene.PushCamera(camera);
    scene.RemoveCamera(cameraA);
    EXPECT_EQ(scene.GetCamera(), cameraB);
    scene.SetActiveCamera("room.scene:A");
    EXPECT_EQ(scene.GetCamera(), cameraA);

    EXPECT_THAT(cameraA->WorldToScreen({1.0f, 0.0f, 5.0f}), IsNear({0.3642f, 0.5f, 5.0f}));
    EXPECT_THAT(cameraA->WorldToScreen({0.0f, 1.0f, 5.0f}), IsNear({0.5f, 0.2586f, 5.0f}));
    EXPECT_NEAR(cameraA->GetPixelScale({0.0f, 0.0f, 5.0f}), 0.8391f, 1e-4f);
    // Clamped, the depth is held within its limits, on its own side of the camera.
    EXPECT_NEAR(cameraA->GetPixelScaleClamped({0.0f, 0.0f, 5.0f}, 2.0f, 0.0f), 0.8391f * 0.4f, 1e-4f);
    EXPECT_NEAR(cameraA->GetPixelScaleClamped({0.0f, 0.0f, 5.0f}, 0.0f, 10.0f), 0.8391f * 2.0f, 1e-4f);
    EXPECT_NEAR(cameraA->GetPixelScaleClamped({0.0f, 0.0f, -5.0f}, 0.0f, 10.0f), -0.8391f * 2.0f, 1e-4f);
    EXPECT_THAT(cameraA->ScreenPosToWorldDirection(400, 225), IsNear(Vector3::kUnitZ));
    EXPECT_FALSE(cameraA->IsBoxVisible({{-1.0f, -1.0f, -6.0f}, {1.0f, 1.0f, -4.0f}}, {}, {1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(
        cameraA->IsBoxVisible({{-1.0f, -1.0f, 300.0f}, {1.0f, 1.0f, 302.0f}}, {}, {1.0f, 1.0f, 1.0f}));
    // A mirrored object is seen where it stands.
    EXPECT_TRUE(cameraA->IsSphereVisible({{0.0f, 0.0f, -5.0f}, 1.0f}, {}, {1.0f, 1.0f, -1.0f}));

    // Destroying the current camera's agent brings the one below back.
    scene.QueueAgentDestroy(a);
    scene.ProcessAgentDestroys();
    EXPECT_EQ(scene.GetCamera(), nullptr);
    scene.PushCamera(cameraB);
    EXPECT_EQ(scene.GetCamera(), cameraB);
}

// A camera that its "Camera Push" key pushes is its scene's camera until the key or its agent goes, and the
// camera below it is the scene's again.
TEST_F(SceneTest, ACameraThatItsKeyPushesIsCurrentUntilTheKeyOrItsAgentGoes) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    scene.PushCamera(cameraA);
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "the key goes" : "the agent goes");
        Agent* pushed = scene.CreateAgent(byKey ? "C" : "D", mhCameraClass, {}, {}, true);
        pushed->GetProps()->Set(Symbol("Camera Push"), true);
        PropertySet::ProcessModifiedList();
        EXPECT_EQ(scene.GetCamera(), pushed->GetNode()->GetObject<Camera>());
        if (byKey) {
            pushed->GetProps()->Set(Symbol("Camera Push"), false);
            PropertySet::ProcessModifiedList();
        } else {
            scene.QueueAgentDestroy(pushed);
            scene.ProcessAgentDestroys();
        }
        EXPECT_EQ(scene.GetCamera(), cameraA);
    }
}

TEST_F(SceneTest, ChoreCameraLayersAreKeptApartByOwnerAndNamedWhole) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    scene.PushCamera(cameraB);
    const int firstOwner = 1, secondOwner = 2;
    Scene::CameraLayer* first = scene.AddCameraLayer("cut", &firstOwner);
    Scene::CameraLayer* second = scene.AddCameraLayer("cut", &secondOwner);
    EXPECT_EQ(scene.GetCamera(), cameraB) << "empty layers let the ones below answer";

    // A value without ':' names the layer and the agent alike, so no layer here matches.
    scene.SetActiveCamera("A");
    EXPECT_EQ(scene.GetCamera(), cameraB);
    scene.SetActiveCamera("cut:A");
    EXPECT_EQ(scene.GetCamera(), cameraA);
    first->SetOnlyCamera(cameraB);

    scene.RemoveCameraLayer("cut", &firstOwner);
    EXPECT_EQ(scene.GetCamera(), cameraA) << "the other owner's layer of that name stays";
    second->SetOnlyCamera(nullptr);
    EXPECT_TRUE(second->mCameras.empty());
    EXPECT_EQ(scene.GetCamera(), cameraB);
    scene.RemoveCameraLayer("cut", &secondOwner);
    EXPECT_EQ(scene.GetCamera(), cameraB);
}

// A layer's name with ':' and no agent empties the layers of that name, but never the base layer of the
// scene's own name.
TEST_F(SceneTest, AnActiveCameraOfNoAgentEmptiesItsLayersButNeverTheBase) {
    auto [scene, a, b, cameraA, cameraB] = MakeTwoCameras();
    ASSERT_TRUE(cameraA && cameraB);
    scene.PushCamera(cameraB);
    const int owner = 1;
    Scene::CameraLayer* cut = scene.AddCameraLayer("cut", &owner);
    cut->SetOnlyCamera(cameraA);
    scene.SetActiveCamera("cut:");
    EXPECT_TRUE(cut->mCameras.empty());
    EXPECT_EQ(scene.GetCamera(), cameraB);
    scene.SetActiveCamera(scene.mName + ":");
    EXPECT_EQ(scene.GetCamera(), cameraB);
    scene.RemoveCameraLayer("cut", &owner);
}

// The packer writes a module file for every module, the after effect's last, whose agents cannot be picked; a
// file that cannot be written fails the whole.
TEST_F(SceneTest, TheDefaultModuleFilesAreWrittenForEveryModule) {
    std::vector<std::string> names;
    Bytes afterEffect;
    EXPECT_TRUE(AgentModules::WriteDefaultFiles([&](std::string_view name, ByteSpan bytes) {
        names.emplace_back(name);
        if (name == "module_after_effect.prop") afterEffect.assign(bytes.begin(), bytes.end());
        return true;
    }));
    EXPECT_EQ(names.size(), std::size_t{AgentModules::kSlotCount});
    EXPECT_EQ(names.back(), "module_after_effect.prop");
    PropertySet read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), afterEffect));
    EXPECT_EQ(read.GetKeyValue<bool>(kSelectableKey), false);
    EXPECT_FALSE(AgentModules::WriteDefaultFiles(
        [](std::string_view name, ByteSpan) { return name != "module_scene.prop"; }));
}

TEST_F(SceneTest, ASceneFileDropsTransientRecordsAndKeepsTheOrder) {
    Scene scene;
    scene.mName = "room.scene";
    scene.AddAgent("First", mhPlain);
    scene.AddAgentInfo("Temp", mhPlain, {}, {}, true);
    scene.AddAgent("Second", mhPlain);
    scene.FindAgentInfo("Second")->mAgentSceneProps.Set(kSceneStartPosition, Vector3{1.0f, 2.0f, 3.0f});

    Scene read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(scene))));
    EXPECT_EQ(read.GetAgentNames(), (std::vector<String>{"First", "Second"}));
    EXPECT_EQ(read.FindAgentInfo("SECOND")->mAgentSceneProps.Get<Vector3>(kSceneStartPosition),
              (Vector3{1.0f, 2.0f, 3.0f}));

    // Activated, a scene makes the agents of its kept records alone.
    Scene& hall = MakeScene("hall.scene");
    hall.AddAgent("Chair", mhPlain);
    hall.AddAgentInfo("Ghost", mhPlain, {}, {}, true);
    hall.Activate();
    EXPECT_TRUE(Agent::FindAgent("Chair"));
    EXPECT_FALSE(Agent::FindAgent("Ghost"));
}

// A file may hold two records whose names differ only in case. The one that a look-up finds may go, and
// the other is found then.
TEST_F(SceneTest, ARecordIsFoundWhenTheOneThatSharedItsNameGoes) {
    Scene scene;
    scene.mName = "room.scene";
    scene.AddAgent("Box", mhPlain);
    scene.AddAgentInfo("Temp", mhPlain, {}, {}, true)->mAgentName = "BOX";

    Scene read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(scene))));
    ASSERT_EQ(read.GetAgentNames(), std::vector<String>{"Box"});
    const Scene::AgentInfo* found = read.FindAgentInfo("box");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mAgentName, "Box");
}

// A file may hold two kept records whose names differ only in case. Renaming the agent of one renames that
// record alone, so that each name goes on finding a record of its own name until the scene goes.
TEST_F(SceneTest, RenamingOneOfTwoAgentsThatShareANameKeepsBothFound) {
    Scene scene;
    scene.mName = "room.scene";
    scene.AddAgent("Box", mhPlain);
    scene.AddAgent("Other", mhPlain)->mAgentName = "BOX";
    auto read = std::make_unique<Scene>();
    ASSERT_TRUE(ReadStreamFile(RefTo(*read), WriteStreamFile(RefTo(scene))));
    read->Activate();
    Agent* box = Agent::FindAgent("box");
    ASSERT_TRUE(box);
    ASSERT_TRUE(read->RenameAgent(box, "Crate"));
    for (const char* name : {"box", "crate"}) {
        const Scene::AgentInfo* found = read->FindAgentInfo(name);
        ASSERT_TRUE(found) << name;
        EXPECT_TRUE(found->mAgentName.IsEqualNoCase(name)) << name << " found " << found->mAgentName;
    }
    Agent* other = Agent::FindAgent("box");
    ASSERT_TRUE(other);
    read->QueueAgentDestroy(other);
    read->ProcessAgentDestroys();
    const Scene::AgentInfo* crate = read->FindAgentInfo("crate");
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->mAgentName, "Crate");
    read->Remove();
}

}  // namespace
}  // namespace kestrune
