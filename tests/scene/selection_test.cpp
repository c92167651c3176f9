#include <gmock/gmock.h>

#include "resource/handle_object_info.h"
#include "scene/rollover.h"
#include "scene/selectable.h"
#include "support/math_matchers.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

// A scene whose camera stands at the origin and looks along +Z, with a selectable class made from the
// selectable module's defaults: a unit cube around the agent.
class Selection : public SceneFixture {
protected:
    Selection() {
        Selectable::FillModuleDefaults(Module(AgentModules::kSelectable));
        Rollover::FillModuleDefaults(Module(AgentModules::kRollover));
        mhBoxClass = CacheNew<PropertySet>("box_class.prop");
        mhBoxClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSelectable));
        mhBoxClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kRollover));
    }

    static PropertySet& Module(AgentModules::Slot slot) { return *AgentModules::GetHandle(slot).GetObject(); }

    Scene& MakeRoom(const String& name, int priority) {
        Scene& scene = MakeScene(name, priority);
        scene.Activate();
        Agent* camera = scene.CreateAgent(name + "cam", mhCameraClass, {}, {}, true);
        scene.PushCamera(camera->GetNode()->GetObject<Camera>());
        return scene;
    }

    Agent* AddBox(Scene& scene, const String& name, const Vector3& position) {
        Agent* agent = scene.CreateAgent(name, mhBoxClass, position, {}, true);
        PropertySet::ProcessModifiedList();
        return agent;
    }

    static Agent* Picked(int x = 400, int y = 225, bool gameOnly = true) {
        const Selectable* picked = Selectable::GetSelectableAtScreenPos(x, y, gameOnly);
        return picked ? picked->GetAgent() : nullptr;
    }

    Handle<PropertySet> mhBoxClass;
};

TEST_F(Selection, TheNearerBoxIsPickedUnlessTheFartherOnesSceneComesFirst) {
    Scene& room = MakeRoom("room.scene", 0);
    Agent* nearer = AddBox(room, "near", {0, 0, 5});
    AddBox(room, "far", {0, 0, 9});
    EXPECT_EQ(Picked(), nearer);
    EXPECT_EQ(Picked(10, 10), nullptr);

    Scene& overlay = MakeRoom("overlay.scene", 5);
    Agent* behind = AddBox(overlay, "behind", {0, 0, 20});
    EXPECT_EQ(Picked(), behind);
    EXPECT_TRUE(nearer->GetNode()->GetObject<Selectable>()->IsUnderScreenPos(400, 225));

    // Hidden agents, scenes without input and boxes out of the game are not picked.
    behind->SetHidden(true);
    EXPECT_EQ(Picked(), nearer);
    room.SetInputEnabled(false);
    EXPECT_EQ(Picked(), nullptr);
    room.SetInputEnabled(true);
    nearer->GetProps()->Set(kGameSelectableKey, false);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(Picked()->GetName(), "far");
    EXPECT_EQ(Picked(400, 225, false), nearer);
}

// Whatever order the boxes were made in, the nearer one of a scene is picked, and none of a scene below one
// that is hit; nor a box of a hidden scene, nor the box of the camera that looks.
TEST_F(Selection, NeitherTheOrderOfTheBoxesNorTheCamerasOwnBoxDecidesThePick) {
    Scene& room = MakeRoom("room.scene", 0);
    AddBox(room, "far", {0, 0, 9});
    Agent* nearer = AddBox(room, "near", {0, 0, 5});
    EXPECT_EQ(Picked(), nearer);
    Scene& overlay = MakeRoom("overlay.scene", 5);
    Agent* behind = AddBox(overlay, "behind", {0, 0, 20});
    Agent* nearest = AddBox(room, "nearest", {0, 0, 3});
    EXPECT_EQ(Picked(), behind);
    overlay.SetHidden(true);
    EXPECT_EQ(Picked(), nearest);

    // A camera whose own box lies ahead of it, before every other box.
    const Handle<PropertySet> boxedCamera = CacheNew<PropertySet>("boxed_camera.prop");
    boxedCamera.GetObject()->AddParent(mhBoxClass);
    boxedCamera.GetObject()->AddParent(mhCameraClass);
    Agent* camera = room.CreateAgent("boxed", boxedCamera, {}, {}, true);
    camera->GetProps()->Set(kExtentsMinKey, Vector3{-0.5f, -0.5f, 1.5f});
    camera->GetProps()->Set(kExtentsMaxKey, Vector3{0.5f, 0.5f, 2.5f});
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(Picked(), camera) << "seen by the room's camera";
    room.PushCamera(camera->GetNode()->GetObject<Camera>());
    EXPECT_EQ(Picked(), nearest);
}

// A box placed at no number lies nowhere: it is under no position and takes the pick from no box of its own
// scene or of a scene below.
TEST_F(Selection, ABoxThatIsNowhereIsNotPicked) {
    Scene& room = MakeRoom("room.scene", 0);
    Agent* nearer = AddBox(room, "near", {0, 0, 5});
    Scene& overlay = MakeRoom("overlay.scene", 5);
    const Agent* nowhere = AddBox(overlay, "nowhere", {std::nanf(""), 0, 20});
    EXPECT_EQ(Picked(), nearer);
    EXPECT_EQ(Picked(10, 10), nullptr);
    EXPECT_FALSE(nowhere->GetNode()->GetObject<Selectable>()->IsUnderScreenPos(10, 10));
}

TEST_F(Selection, ACameraInsideABoxDoesNotPickIt) {
    Scene& room = MakeRoom("room.scene", 0);
    Agent* around = AddBox(room, "around", {0, 0, 0.2f});
    EXPECT_EQ(Picked(), nullptr);
    EXPECT_FALSE(around->GetNode()->GetObject<Selectable>()->IsUnderScreenPos(400, 225));
    const BoundingBox& box = around->GetNode()->GetObject<Selectable>()->mBoundingBox;
    EXPECT_THAT(box.mMin, IsNear({-0.5f, -0.5f, -0.5f}));
}

TEST_F(Selection, SegmentsEnterTheNearestFaceOrEndInside) {
    const BoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    EXPECT_NEAR(*EnterBox(box, {0, 0, -5}, {0, 0, 5}), 0.4f, 1e-6f);
    EXPECT_EQ(*EnterBox(box, {0, 0, -5}, {0, 0, 0}), 1.0f);
    EXPECT_NEAR(*CrossBox(box, {0, 0, -5}, {0, 0, 0}), 0.8f, 1e-6f);
    EXPECT_FALSE(EnterBox(box, {0, 2, -5}, {0, 2, 5}));
    // An edge grazed exactly counts.
    EXPECT_TRUE(EnterBox(box, {-5, 1, 1}, {5, 1, 1}));
}

TEST_F(Selection, OrientedBoxesCollideAndContain) {
    const BoundingBox unit{{-1, -1, -1}, {1, 1, 1}}, half{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const Transform origin;
    EXPECT_TRUE(IntersectsOriented(unit, origin, unit, Transform{{}, {2, 0, 0}}));
    EXPECT_FALSE(IntersectsOriented(unit, origin, unit, Transform{{}, {2.0001f, 0, 0}}));
    EXPECT_TRUE(ContainsOriented(unit, origin, half, origin));
    EXPECT_TRUE(ContainsOriented(unit, origin, unit, origin));
    EXPECT_FALSE(ContainsOriented(half, origin, unit, origin));
    EXPECT_TRUE(
        ContainsOriented(unit, origin, half, Transform{Quaternion::FromAxisAngle({0, 1, 0}, 0.785398f), {}}));
    EXPECT_FALSE(ContainsOriented(unit, origin, half, Transform{{}, {0.6f, 0, 0}}));
    // The spheres reach only as far as the two stored corners: a small box in another corner of a large one
    // is rejected by them, although the boxes overlap.
    const BoundingBox large{{-3, 0, -1}, {0, 3, 1}}, small{{-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}};
    EXPECT_FALSE(IntersectsOriented(large, origin, small, Transform{{}, {-2.9f, 2.9f, 0}}));
    EXPECT_TRUE(IntersectsOriented(large, origin, small, Transform{{}, {-1.5f, 1.5f, 0}}));
}

// Turned alike, at any angle and anywhere, an agent holds itself, and a crate holds a box that shares its
// floor, as the bounds are inclusive.
TEST_F(Selection, AnAgentTurnedAsItsContainerIsLiesWithinItsBounds) {
    const BoundingBox room{{-1, -0.5f, -1}, {1, 2, 1}}, crate{{-0.5f, -0.5f, -0.5f}, {0.5f, 1, 0.5f}};
    std::vector<std::string> outside;
    for (const Vector3& axis : {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0.6f, 0.8f, 0}}) {
        for (int degrees = 0; degrees < 360; ++degrees) {
            for (const Vector3& at : {Vector3{}, Vector3{123.4f, 61.7f, -123.4f}}) {
                const Transform place{Quaternion::FromAxisAngle(axis, float(degrees) * kRadiansPerDegree),
                                      at};
                const Transform beside{place.mRot, at + place.mRot * Vector3{0.25f, 0, 0}};
                const std::string turn = std::to_string(degrees) + " degrees about " +
                                         std::to_string(axis.x) + ", " + std::to_string(axis.y);
                if (!ContainsOriented(room, place, room, place)) outside.push_back("itself, " + turn);
                // A turn about the upright leaves the floors level, to the last bit.
                if (axis.y == 1.0f && !ContainsOriented(room, place, crate, beside))
                    outside.push_back("the crate, " + turn);
            }
        }
    }
    EXPECT_THAT(outside, testing::IsEmpty());
}

TEST_F(Selection, ARolloverMovesItsLockToTheNewCursorSet) {
    Scene& room = MakeRoom("room.scene", 0);
    Agent* agent = AddBox(room, "box", {0, 0, 5});
    ASSERT_TRUE(agent->GetNode()->GetObject<Rollover>());
    const Handle<PropertySet> first = CacheNew<PropertySet>("first.prop");
    const Handle<PropertySet> second = CacheNew<PropertySet>("second.prop");
    const auto locks = [](const Handle<PropertySet>& set) { return set.GetRecord()->GetLockCount(); };
    const int start = locks(first);
    agent->GetProps()->Set(kRolloverCursorPropsKey, first);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(locks(first), start + 1);
    agent->GetProps()->Set(kRolloverCursorPropsKey, second);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(locks(first), start);
    EXPECT_EQ(locks(second), start + 1);
    agent->GetProps()->Set(kRolloverCursorPropsKey, Handle<PropertySet>());
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(locks(second), start);

    Agent* plain = room.CreateAgent("plain", mhPlain, {}, {}, true);
    EXPECT_EQ(plain->GetNode()->GetObject<Rollover>(), nullptr);
    EXPECT_EQ(plain->GetNode()->GetObject<Selectable>(), nullptr);
}

}  // namespace
}  // namespace kestrune
