#include <gmock/gmock.h>

#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "api/script_groups.h"
#include "core/frame_clock.h"
#include "scene/animation_manager.h"
#include "scene/mover.h"
#include "scene/skeleton_instance.h"
#include "script/script_manager.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"
#include "support/script_fixture.h"
#include "support/stream_files.h"

namespace kestrune {
namespace {

// An agent "Hero" with the skeleton pelvis > spine, and a plain agent "Box".
class AnimationTest : public SceneFixture {
protected:
    AnimationTest() {
        Skeleton& skeleton = *(mhSkeleton = CacheNew<Skeleton>("hero.skl")).GetObject();
        for (const auto& [name, parent, y] : {std::tuple{"pelvis", -1, 1.0f}, {"spine", 0, 0.5f}}) {
            Skeleton::Entry& entry = skeleton.mEntries.Append({});
            entry.mJointName = name;
            entry.mParentIndex = parent;
            entry.mLocalPos = {0.0f, y, 0.0f};
        }
        mhHeroClass = CacheNew<PropertySet>("hero.prop");
        PropertySet& hero = *mhHeroClass.GetObject();
        hero.AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        hero.Set(kSkeletonFileSymbol, mhSkeleton);
        hero.Set(kMoodKey, 0.0f);
        hero.Set(Symbol("Title"), String("hero"));
        mScene = &MakeScene("room.scene");
        mScene->Activate();
        mpHero = mScene->CreateAgent("Hero", mhHeroClass, {}, {}, true);
        mpBox = mScene->CreateAgent("Box", mhPlain, {}, {}, true);
    }

    // An animation of that name in the cache, with its values.
    Animation& MakeAnimation(std::string_view name, float length = 1.0f) {
        Animation& animation = *CacheNew<Animation>(name).GetObject();
        animation.mName = Symbol(name);
        animation.mLength = length;
        return animation;
    }

    template <class T>
    static KeyframedValue<T>& AddTrack(Animation& animation, Symbol name, int kind, const T& from,
                                       const T& to) {
        auto track = std::make_unique<KeyframedValue<T>>();
        track->mName = name;
        track->SetKind(kind);
        track->SetValue(0.0f, from, 2);
        track->SetValue(1.0f, to, 2);
        return static_cast<KeyframedValue<T>&>(animation.AddValue(std::move(track)));
    }

    // Plays the animation on the agent and lets the frame that starts it pass.
    Ptr<PlaybackController> Play(Agent& agent, Animation& animation, int mask = AnimationManager::kApplyAll) {
        AnimationManager& manager = agent.GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(&agent);
        Ptr<PlaybackController> controller = MakeController(animation.mLength);
        manager.ApplyAnimation(*controller, animation, mask);
        Start(*controller, 0.0f);
        return controller;
    }

    static void Frame(float dt) {
        PlaybackController::UpdateAll(dt, dt);
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
        Mover::UpdateAll(dt);
    }

    static constexpr Symbol kMoodKey{"Mood"};
    Handle<Skeleton> mhSkeleton;
    Handle<PropertySet> mhHeroClass;
    Scene* mScene = nullptr;
    Agent* mpHero = nullptr;
    Agent* mpBox = nullptr;
};

TEST_F(AnimationTest, BonesFollowTheirTracksAndLetGoOfAttachedAgentsWhenTheSkeletonGoes) {
    SkeletonInstance* instance = mpHero->GetNode()->GetObject<SkeletonInstance>();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetRootNode()->mName, kSkeletonInstanceSymbol);
    Node* spine = mpHero->FindNode(Symbol("spine"));
    ASSERT_NE(spine, nullptr);
    EXPECT_THAT(spine->GetGlobalTransform().mTrans, IsNear({0, 1.5f, 0}));

    Animation& bend = MakeAnimation("bend.anm");
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 2);
    AddTrack(bend, Symbol("pelvis"), AnimationValueInterfaceBase::kBone, quarter, quarter);
    const Ptr<PlaybackController> controller = Play(*mpHero, bend);
    Frame(0.5f);
    // The frame leaves the skeletons to their readers.
    instance->Update();
    EXPECT_THAT(spine->GetGlobalTransform().mTrans, IsNear({-0.5f, 1, 0}));
    instance->Update();

    mpBox->GetNode()->AttachTo(spine, false);
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({-0.5f, 1, 0}));
    mScene->QueueAgentDestroy(mpHero);
    mScene->ProcessAgentDestroys();
    EXPECT_EQ(mpBox->GetNode()->GetParent(), nullptr);
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({-0.5f, 1, 0}));
}

// Positions homogenized against one skeleton play on another at the lengths of its own bones, and a bone that
// plays them takes no plain positions beside them.
TEST_F(AnimationTest, HomogenizedPositionsFitTheBonesOfTheSkeletonThatPlaysThem) {
    const Handle<Skeleton> tall = CacheNew<Skeleton>("tall.skl");
    for (const auto& [name, parent, y] : {std::tuple{"pelvis", -1, 2.0f}, {"spine", 0, 2.0f}}) {
        Skeleton::Entry& entry = tall.GetObject()->mEntries.Append({});
        entry.mJointName = name;
        entry.mParentIndex = parent;
        entry.mLocalPos = {0.0f, y, 0.0f};
    }
    tall.GetObject()->ComputeRestPose();
    Animation& reach = MakeAnimation("reach.anm");
    auto& positions = AddTrack(reach, Symbol("spine"), AnimationValueInterfaceBase::kBone, Vector3{0, 3, 0},
                               Vector3{0, 3, 0});
    ASSERT_TRUE(positions.Homogenize(tall));
    Animation& lift = MakeAnimation("lift.anm");
    AddTrack(lift, Symbol("spine"), AnimationValueInterfaceBase::kBone, Vector3{0, 7, 0}, Vector3{0, 7, 0});

    const Ptr<PlaybackController> reaching = Play(*mpHero, reach);
    const Ptr<PlaybackController> lifting = Play(*mpHero, lift);
    Frame(0.25f);
    SkeletonInstance& instance = *mpHero->GetNode()->GetObject<SkeletonInstance>();
    instance.Update();
    // Three halves of the tall spine's length are three halves of the hero's spine of 0.5.
    EXPECT_THAT(mpHero->FindNode(Symbol("spine"))->mLocalTransform.mTrans, IsNear({0, 0.75f, 0}));
    EXPECT_EQ(CountLines("Can't mix homogenized and non-homogonized animation data! ("), 1);
}

// A skeleton that hangs from another agent's bone poses that agent first, so that a reader of its bones sees
// them where the other's animation puts them in the same frame, whichever of the two is drawn first.
TEST_F(AnimationTest, ASkeletonOnAnotherAgentsBonePosesThatAgentFirst) {
    Agent* rider = mScene->CreateAgent("Rider", mhHeroClass, {}, {}, true);
    rider->GetNode()->AttachTo(mpHero->FindNode(Symbol("spine")), false);
    Animation& bend = MakeAnimation("bend.anm");
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 2);
    AddTrack(bend, Symbol("pelvis"), AnimationValueInterfaceBase::kBone, quarter, quarter);
    const Ptr<PlaybackController> controller = Play(*mpHero, bend);
    Frame(0.5f);
    rider->GetNode()->GetObject<SkeletonInstance>()->Update();
    // The hero's spine bends to (-0.5, 1); the rider's pelvis stands one above it along the bent spine.
    EXPECT_THAT(rider->FindNode(Symbol("pelvis"))->GetGlobalTransform().mTrans, IsNear({-1.5f, 1, 0}));
}

TEST_F(AnimationTest, PropertiesTakeTheMixedValueOfTheirOwnTypeAndKeepItAfterCompletion) {
    Animation& mood = MakeAnimation("mood.anm");
    AddTrack(mood, kMoodKey, 5, 2.0f, 2.0f).AddFlags(AnimationValueInterfaceBase::kPropertyValue);
    // A text for a number, and a number for a text: both left out.
    AddTrack(mood, Symbol("Title"), 5, 3.0f, 3.0f).AddFlags(AnimationValueInterfaceBase::kPropertyValue);
    AddTrack(mood, kMoodKey, 5, String("x"), String("x"))
        .AddFlags(AnimationValueInterfaceBase::kPropertyValue);
    const Ptr<PlaybackController> controller = Play(*mpHero, mood);
    Frame(0.25f);
    EXPECT_EQ(mpHero->GetProps()->GetKeyValue<float>(kMoodKey), 2.0f);
    EXPECT_EQ(mpHero->GetProps()->GetKeyValue<String>(Symbol("Title")), String("hero"));

    controller->Complete();
    Frame(0.25f);
    EXPECT_EQ(mpHero->GetProps()->GetKeyValue<float>(kMoodKey), 2.0f);
}

TEST_F(AnimationTest, CompletionTakesEveryVariantOutOfEveryConsumer) {
    Animation& plain = MakeAnimation("x_walk.anm");
    Animation& a = MakeAnimation("a_walk.anm");
    Animation& b = MakeAnimation("b_walk.anm");
    for (Animation* animation : {&plain, &a, &b}) {
        AddTrack(*animation, Symbol("spine"), AnimationValueInterfaceBase::kBone, Quaternion(), Quaternion());
        AddTrack(*animation, kMoodKey, 5, 1.0f, 1.0f).AddFlags(AnimationValueInterfaceBase::kPropertyValue);
        AddTrack(*animation, Symbol("absoluteNode"), AnimationValueInterfaceBase::kNode, Vector3(),
                 Vector3());
    }
    AnimationManager& manager = mpHero->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.mAnimationSets = {"a", "b"};
    const int locksBefore = mCache.FindObjectInfo("a_walk.anm").GetRecord()->GetLockCount();
    PlaybackController* controller = Play(*mpHero, plain).Get();
    EXPECT_EQ(manager.mNumAnimations, 3);
    EXPECT_GT(mCache.FindObjectInfo("a_walk.anm").GetRecord()->GetLockCount(), locksBefore);
    EXPECT_EQ(mpHero->GetNode()
                  ->GetObject<SkeletonInstance>()
                  ->FindNodeData(Symbol("spine"))
                  ->mRotMixer.mMixedValues.GetSize(),
              3);

    controller->Complete();
    PlaybackController::DeleteUnreferenced();
    EXPECT_FALSE(IsListed(controller));
    EXPECT_EQ(mpHero->GetNode()
                  ->GetObject<SkeletonInstance>()
                  ->FindNodeData(Symbol("spine"))
                  ->mRotMixer.mMixedValues.GetSize(),
              0);
    EXPECT_EQ(mCache.FindObjectInfo("a_walk.anm").GetRecord()->GetLockCount(), locksBefore);
}

// A variant's load may run the loading call, whose script may read the animation again: the animation that
// was read plays, with its variant.
TEST_F(AnimationTest, AnAnimationThatTheLoadingCallReadsAgainAsItsVariantLoadsPlaysAsItWasRead) {
    Animation& plain = MakeAnimation("x_walk.anm");
    AddTrack(plain, Symbol("spine"), AnimationValueInterfaceBase::kBone, Quaternion(), Quaternion());
    mGame.Write("x_walk.anm", WriteStreamFile(RefTo(plain)));
    mGame.Write("a_walk.anm", WriteStreamFile(RefTo(plain)));
    AnimationManager& manager = mpHero->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.mAnimationSets = {"a"};
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    {
        const LoadingCallScope loading(mCache, "reverted = Revert('x_walk.anm')");
        (void)Play(*mpHero, plain);
        EXPECT_THAT(ScriptManager::ExecuteCommand("return reverted"), testing::ElementsAre("true"));
    }
    ScriptManager::Shutdown();
    EXPECT_EQ(manager.mNumAnimations, 2);
    EXPECT_EQ(mpHero->GetNode()
                  ->GetObject<SkeletonInstance>()
                  ->FindNodeData(Symbol("spine"))
                  ->mRotMixer.mMixedValues.GetSize(),
              2);
}

// A load may run the loading call, whose script may remove the agent that it is for: a variant that loads as
// an animation is bound, or the skeleton that loads as an agent is set up or as its instance is given it. The
// agent's objects go with it, and nothing is bound to them after.
TEST_F(AnimationTest, AnAgentThatALoadRemovesIsLeftAlone) {
    Animation& plain = MakeAnimation("x_walk.anm");
    AddTrack(plain, Symbol("spine"), AnimationValueInterfaceBase::kBone, Quaternion(), Quaternion());
    mGame.Write("a_walk.anm", WriteStreamFile(RefTo(plain)));
    mpHero->GetNode()->GetOrCreateObject<AnimationManager>().mAnimationSets = {"a"};
    {
        const AgentsRemovedAtLoad removing(mCache, *mScene, {"Hero", "Walker"});
        const Ptr<PlaybackController> controller = Play(*mpHero, plain);
        EXPECT_FALSE(Agent::FindAgent("Hero"));
        controller->Complete();

        mGame.Write("far.skl", WriteStreamFile(RefTo(*mhSkeleton.GetObject())));
        const Handle<PropertySet> walker = CacheNew<PropertySet>("walker.prop");
        walker.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        walker.GetObject()->Set(kSkeletonFileSymbol, Handle<Skeleton>("far.skl"));
        EXPECT_FALSE(mScene->CreateAgent("Walker", walker, {}, {}, true));
    }
    EXPECT_TRUE(Handle<Skeleton>("far.skl").IsLoaded());

    // Or the skeleton that an instance is given.
    mGame.Write("farther.skl", WriteStreamFile(RefTo(*mhSkeleton.GetObject())));
    mpHero = mScene->CreateAgent("Hero", mhHeroClass, {}, {}, true);
    {
        const AgentsRemovedAtLoad removing(mCache, *mScene, {"Hero"});
        mpHero->GetNode()->GetObject<SkeletonInstance>()->SetSkeleton(Handle<Skeleton>("farther.skl"));
    }
    EXPECT_TRUE(Handle<Skeleton>("farther.skl").IsLoaded());
    EXPECT_FALSE(Agent::FindAgent("Hero"));
}

// A stream or a script can add a controller that is not there; it sorts first.
TEST_F(AnimationTest, TheManagerPassesOverAControllerThatIsNotThere) {
    AnimationManager& manager = mpHero->GetNode()->GetOrCreateObject<AnimationManager>();
    const Ptr<PlaybackController> controller = Play(*mpHero, MakeAnimation("walk.anm"));
    controller->mName = "walk";
    auto* controllers =
        FindType<AnimationManager>()->FindMember("mpControllers")->In(&manager).As<ContainerInterface>();
    ASSERT_TRUE(controllers);
    controllers->AddElement(0, nullptr, nullptr);
    EXPECT_EQ(controllers->GetSize(), 2);
    EXPECT_EQ(manager.FindController("walk"), controller.Get());
    manager.RemoveAllControllers();
    EXPECT_EQ(controllers->GetSize(), 0);
}

TEST_F(AnimationTest, TheMoverPlacesAbsolutelyAndMovesRelativelyInTheAgentsFrame) {
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::kUnitY, kPi / 2);
    mpBox->GetNode()->SetLocalRotation(quarter);
    Animation& walk = MakeAnimation("walk.anm", 10.0f);
    AddTrack(walk, Symbol("relativeNode"), AnimationValueInterfaceBase::kNode, Vector3{0, 0, 2},
             Vector3{0, 0, 2});
    const Ptr<PlaybackController> controller = Play(*mpBox, walk);
    Frame(0.5f);
    // Forward is +x once turned.
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({1, 0, 0}));
    mpBox->GetNode()->GetObject<Mover>()->mbMoverEnabled = false;
    Frame(0.5f);
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({1, 0, 0}));

    Animation& place = MakeAnimation("place.anm");
    AddTrack(place, Symbol("absoluteNode"), AnimationValueInterfaceBase::kNode, Vector3{5, 0, 0},
             Vector3{5, 0, 0});
    mpBox->GetNode()->GetObject<Mover>()->mbMoverEnabled = true;
    controller->Complete();
    const Ptr<PlaybackController> placing = Play(*mpBox, place);
    Frame(0.25f);
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({5, 0, 0}));

    // A placement played in part takes the agent that part of the way, and turns it that part of the turn.
    placing->Complete();
    Frame(0.25f);
    mpBox->GetNode()->SetLocalPosition({1, 0, 0});
    mpBox->GetNode()->SetLocalRotation(Quaternion());
    Animation& lean = MakeAnimation("lean.anm");
    AddTrack(lean, Symbol("absoluteNode"), AnimationValueInterfaceBase::kNode, Vector3{5, 0, 0},
             Vector3{5, 0, 0});
    AddTrack(lean, Symbol("absoluteNode"), AnimationValueInterfaceBase::kNode, quarter, quarter);
    const Ptr<PlaybackController> leaning = Play(*mpBox, lean);
    leaning->mContribution = 0.5f;
    Frame(0.25f);
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({3, 0, 0}));
    EXPECT_THAT(mpBox->GetNode()->mLocalTransform.mRot * Vector3::kUnitZ,
                IsNear(Quaternion::FromAxisAngle(Vector3::kUnitY, kPi / 4) * Vector3::kUnitZ));
}

// The velocities are the animation's own, so they move the agent as fast as its scene's time runs: not at all
// while the scene's time stands still.
TEST_F(AnimationTest, TheMoverMovesRelativelyAsFastAsTheScenesTimeRuns) {
    Animation& walk = MakeAnimation("walk.anm", 10.0f);
    AddTrack(walk, Symbol("relativeNode"), AnimationValueInterfaceBase::kNode, Vector3{0, 0, 2},
             Vector3{0, 0, 2});
    const Ptr<PlaybackController> controller = Play(*mpBox, walk);
    struct Case {
        float mTimeScale;
        float mDistance;
    };
    for (const auto& [timeScale, distance] : {Case{1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {2.0f, 2.0f}}) {
        mScene->SetTimeScale(timeScale);
        const float before = mpBox->GetWorldPosition().z;
        Frame(0.5f);
        EXPECT_NEAR(mpBox->GetWorldPosition().z - before, distance, 1e-5f) << "time scale " << timeScale;
    }
    mScene->SetTimeScale(1.0f);
}

// A scene in stop motion holds the bones of its agents, but those that always animate, and their placements
// as long as no frame has moved the game on; from the first frame that does, everything plays.
TEST_F(AnimationTest, AStopMotionSceneHoldsItsAgentsUntilTheGameFirstMovesOn) {
    struct KeptClock {
        KeptClock() { GetFrameClock() = FrameClock(); }
        ~KeptClock() { GetFrameClock() = mKept; }
        const FrameClock mKept = GetFrameClock();
    } keptClock;
    const CameraFrames frames;
    // The spine animates always.
    mhSkeleton.GetObject()->mEntries[1].mFlags.Set(0x1);
    Agent* dancer = mScene->CreateAgent("Dancer", mhHeroClass, {}, {}, true);
    mScene->SetStopMotionEnabled(true);
    Animation& bend = MakeAnimation("bend.anm");
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 2);
    AddTrack(bend, Symbol("pelvis"), AnimationValueInterfaceBase::kBone, quarter, quarter);
    AddTrack(bend, Symbol("spine"), AnimationValueInterfaceBase::kBone, quarter, quarter);
    const Ptr<PlaybackController> bending = Play(*dancer, bend);
    Animation& place = MakeAnimation("place.anm");
    AddTrack(place, Symbol("absoluteNode"), AnimationValueInterfaceBase::kNode, Vector3{5, 0, 0},
             Vector3{5, 0, 0});
    const Ptr<PlaybackController> placing = Play(*mpBox, place);
    const auto frame = [&](float timeScale) {
        GetFrameClock().SetTimeScale(timeScale);
        GetFrameClock().UpdateFrameTimer();
        Frame(0.25f);
        dancer->GetNode()->GetObject<SkeletonInstance>()->Update();
    };

    frame(0.0f);
    ASSERT_TRUE(GetFrameClock().IsFirstFrame());
    EXPECT_THAT(dancer->FindNode(Symbol("pelvis"))->mLocalTransform.mRot, IsSameRotation(Quaternion()));
    EXPECT_THAT(dancer->FindNode(Symbol("spine"))->mLocalTransform.mRot, IsSameRotation(quarter));
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({0, 0, 0}));
    frame(1.0f);
    EXPECT_THAT(dancer->FindNode(Symbol("pelvis"))->mLocalTransform.mRot, IsSameRotation(quarter));
    EXPECT_THAT(mpBox->GetWorldPosition(), IsNear({5, 0, 0}));
}

// Each extra node comes after the extra nodes above it.
TEST_F(AnimationTest, ExtraNodesSortAfterTheExtraNodesAboveThem) {
    SkeletonInstance& instance = *mpHero->GetNode()->GetObject<SkeletonInstance>();
    const auto add = [&](const char* name, Node* parent) {
        Node* node = instance.FindOrAddExtraNode(Symbol(name), true)->mNode.Get();
        node->AttachTo(parent, false);
        return node;
    };
    const auto order = [&] {
        std::vector<Symbol> names;
        for (const auto& extra : instance.GetExtraNodes()) names.push_back(extra->mNode->mName);
        return names;
    };
    Node* aim = add("aim", instance.GetRootNode());
    add("eye", aim);
    add("lid", aim->GetFirstChild());
    instance.SortExtraNodes();
    EXPECT_EQ(order(), (std::vector<Symbol>{Symbol("aim"), Symbol("eye"), Symbol("lid")}))
        << "in order already";

    // A parent added after its children.
    aim->AttachTo(add("head", instance.GetRootNode()), false);
    instance.SortExtraNodes();
    EXPECT_EQ(order(), (std::vector<Symbol>{Symbol("head"), Symbol("aim"), Symbol("eye"), Symbol("lid")}));
}

}  // namespace
}  // namespace kestrune
