#include <gmock/gmock.h>

#include "anim/animated_value_types.h"
#include "render/render_property_types.h"
#include "scene/agent_modules.h"
#include "scene/lights.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "support/resource_fixture.h"

namespace kestrune {
namespace {

constexpr Symbol kGroupsKey{"Light Groups"};

class Lights : public ResourceFixture {
protected:
    Lights() {
        RegisterAnimationTypes();
        RegisterSceneTypes();
        RegisterRenderTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            CacheNew<PropertySet>(AgentModules::kFileNames[slot]);
        AgentModules::Initialize();
        AgentModules::FillDefaults(AgentModules::kLight,
                                   *AgentModules::GetHandle(AgentModules::kLight).GetObject());
        mhLightClass = CacheNew<PropertySet>("light_class.prop");
        mhLightClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kLight));
        mScene.mName = "lights.scene";
        mScene.Activate();
    }
    ~Lights() override {
        mScene.Remove();
        AgentModules::Shutdown();
    }

    LightInstance* AddLight(const String& name, const Vector3& position, int type = LightType::kPoint) {
        Agent* agent = mScene.CreateAgent(name, mhLightClass, position, {}, true);
        agent->GetProps()->Set(Symbol("Light Type"), LightType{type});
        PropertySet::ProcessModifiedList();
        return agent->GetNode()->GetObject<LightInstance>();
    }

    Scene mScene;
    Handle<PropertySet> mhLightClass;
};

TEST_F(Lights, TheThreeNearestPointLightsAreChosenTheEarlierOfTwoEqualFirst) {
    LightInstance* far = AddLight("far", {3, 0, 0});
    LightInstance* equalA = AddLight("a", {0, 2, 0});
    LightInstance* near = AddLight("near", {1, 0, 0});
    LightInstance* equalB = AddLight("b", {0, 0, 2});
    LightInstance* sun = AddLight("sun", {0, 0, 0}, LightType::kDirectional);
    AddLight("odd", {0, 0, 0}, 3);
    LightGroup* group = mScene.GetLightGroup("default");
    ASSERT_TRUE(group);
    const LightGroup::Choice choice = group->Choose({});
    EXPECT_EQ(choice.mpPoint0, near);
    EXPECT_EQ(choice.mpPoint1, equalA);
    EXPECT_EQ(choice.mpPoint2, equalB);
    EXPECT_EQ(choice.mpDirectional, sun);
    EXPECT_EQ(sun->GetPosition().z, -1000.0f);
    (void)far;

    // The nearest is off: the others move up and it keeps its place in the group.
    near->GetAgent()->GetProps()->Set(Symbol("Light Turned On"), false);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(group->Choose({}).mpPoint2, far);
    EXPECT_EQ(group->GetLights().size(), 6u);
}

// The choice walks the lights once; it must choose as the searches of one kind each do, ties, lights that
// are off and lights that give no bump light among them.
TEST_F(Lights, TheChoiceIsThatOfTheSearchesOfOneKindEach) {
    AddLight("p1", {1, 0, 0});
    AddLight("p2", {-1, 0, 0});
    AddLight("p3", {0, 3, 0});
    AddLight("p4", {0, 0, -2});
    AddLight("sun", {0, 5, 0}, LightType::kDirectional);
    AddLight("moon", {0, -5, 0}, LightType::kDirectional);
    AddLight("sky", {2, 2, 0}, LightType::kAmbient);
    AddLight("fill", {-2, 2, 0}, LightType::kAmbient);
    AddLight("off", {0.5f, 0, 0})->GetAgent()->GetProps()->Set(Symbol("Light Turned On"), false);
    AddLight("flat", {0, 0.5f, 0})->GetAgent()->GetProps()->Set(Symbol("Light Bump Light"), false);
    PropertySet::ProcessModifiedList();
    const LightGroup* group = mScene.GetLightGroup("default");
    ASSERT_TRUE(group);
    const Vector3 positions[] = {{}, {3, 0, 0}, {-3, 1, 0}, {0, 2, 0}, {0, -4, 1}, {0, 0, 2}, {1e7f, 0, 0}};
    for (const Vector3& position : positions) {
        const LightGroup::Choice choice = group->Choose(position);
        const LightInstance *point0 = nullptr, *point1 = nullptr, *point2 = nullptr;
        const LightInstance *directional = nullptr, *ambient = nullptr;
        group->FindThreeNearestPoint(position, point0, point1, point2);
        group->FindNearestDirectional(position, directional);
        group->FindNearestAmbient(position, ambient);
        const std::array<const LightInstance*, 6> expected{
            point0, point1, point2, directional, ambient, group->FindNearestBumpLight(position)};
        EXPECT_EQ((std::array{choice.mpPoint0, choice.mpPoint1, choice.mpPoint2, choice.mpDirectional,
                              choice.mpAmbient, choice.mpBump}),
                  expected)
            << position.x << " " << position.y << " " << position.z;
    }
}

// A light whose place is no number is at no known distance: it takes no other light's place, whether it comes
// before or after it.
TEST_F(Lights, ALightWithoutAPlaceIsNeverTheNearest) {
    const float lost = std::nanf("");
    AddLight("lost point", {lost, 0, 0});
    LightInstance* lamp = AddLight("lamp", {1, 0, 0});
    LightInstance* sun = AddLight("sun", {0, 5, 0}, LightType::kDirectional);
    LightInstance* sky = AddLight("sky", {2, 2, 0}, LightType::kAmbient);
    AddLight("lost point after", {lost, 0, 0});
    AddLight("lost sun", {lost, 0, 0}, LightType::kDirectional);
    AddLight("lost sky", {lost, 0, 0}, LightType::kAmbient);
    const LightGroup* group = mScene.GetLightGroup("default");
    ASSERT_TRUE(group);
    const LightGroup::Choice choice = group->Choose({});
    EXPECT_EQ((std::array{choice.mpPoint0, choice.mpPoint1, choice.mpPoint2, choice.mpDirectional,
                          choice.mpAmbient}),
              (std::array<const LightInstance*, 5>{lamp, nullptr, nullptr, sun, sky}));
    const LightInstance* directional = nullptr;
    group->FindNearestDirectional({}, directional);
    EXPECT_EQ(directional, sun);
}

TEST_F(Lights, GroupsFollowTheKeyAndAGoneLightLeavesThem) {
    LightInstance* light = AddLight("lamp", {});
    PropertySet& props = *light->GetAgent()->GetProps();
    props.Set(kGroupsKey, Set<String>{"a", "default"});
    PropertySet::ProcessModifiedList();
    ASSERT_TRUE(mScene.GetLightGroup("a"));
    EXPECT_EQ(mScene.GetLightGroup("a")->GetLights().size(), 1u);
    EXPECT_EQ(mScene.GetLightGroup("A"), nullptr) << "names are case-sensitive";

    props.Set(kGroupsKey, Set<String>{});
    PropertySet::ProcessModifiedList();
    EXPECT_TRUE(mScene.GetLightGroup("a")->GetLights().empty());
    props.Set(kGroupsKey, Set<String>{"a"});
    PropertySet::ProcessModifiedList();
    mScene.QueueAgentDestroy(light->GetAgent());
    mScene.ProcessAgentDestroys();
    EXPECT_TRUE(mScene.GetLightGroup("a")->GetLights().empty());
    EXPECT_EQ(mScene.GetLightInstances().GetSize(), 0);
}

TEST_F(Lights, TheRefreshNotesMovesAndChanges) {
    LightInstance* light = AddLight("lamp", {});
    LightGroup& group = *mScene.GetLightGroup("default");
    group.PeriodicCall();
    EXPECT_TRUE(group.HaveLightsMoved()) << "the list was new";
    group.PeriodicCall();
    EXPECT_FALSE(group.HaveLightsMoved());
    light->GetAgent()->GetNode()->SetLocalPosition({0, 1, 0});
    group.PeriodicCall();
    EXPECT_TRUE(group.HaveLightsMoved());
}

}  // namespace
}  // namespace kestrune
