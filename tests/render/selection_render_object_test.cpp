#include "render/selection_render_object.h"
#include "platform/clock.h"
#include "scene/selectable.h"
#include "scene_drawing_fixture.h"

namespace kestrune {
namespace {

TEST(SelectionHighlightAmount, MovesTowardsItsTargetBySixASecond) {
    struct Case {
        float mAmount, mTarget, mFrameTime, mExpected;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 1.0f / 30, 0.2f}, {0.2f, 0.5f, 1.0f / 30, 0.4f}, {0.4f, 0.5f, 1.0f / 30, 0.5f},
        {0.5f, 0.5f, 1.0f / 30, 0.5f}, {0.5f, 0.0f, 1.0f / 30, 0.3f}, {0.1f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RenderObject_Selectable::StepAmount(c.mAmount, c.mTarget, c.mFrameTime), c.mExpected,
                    1e-6f)
            << c.mAmount << " to " << c.mTarget;
}

// A selectable quad at (0, 0, 5) with a red highlight around a box larger than it, set up by the selectable
// module as the renderer installs it.
class SelectionHighlightTest : public SceneDrawing {
protected:
    SelectionHighlightTest() {
        RenderObject_Selectable::InstallModule();
        ApplyDefaults(AgentModules::kSelectable);
        Handle<PropertySet> selectableClass = ClassOf("selectable_mesh.prop", AgentModules::kSelectable);
        selectableClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kRenderable));
        mpAgent = mScene.CreateAgent("quad", selectableClass, {0, 0, 5}, {}, true);
        PropertySet& props = *mpAgent->GetProps();
        props.Set(kMeshKey, MakeQuadMesh("quad.d3dmesh"));
        props.Set(kExtentsMinKey, Vector3{-1.5f, -1.5f, -1.5f});
        props.Set(kExtentsMaxKey, Vector3{1.5f, 1.5f, 1.5f});
        props.Set(kSelectionColorKey, Color{1, 0, 0, 1});
        PropertySet::ProcessModifiedList();
        mpObject = mpAgent->GetNode()->GetObject<RenderObject_Selectable>();
        platform::SetClockStep(33);
    }
    ~SelectionHighlightTest() override {
        RenderObject_Selectable::SetHighlightSwitch(false);
        platform::SetClockStep(std::nullopt);
    }

    // A frame of 33 ms, then the red of a pixel inside the box but outside the quad.
    int RedBesideTheQuad() {
        GetFrameClock().UpdateFrameTimer();
        Draw();
        const Texel texel = ReadPixel(600, 225);
        EXPECT_EQ(texel[1], 0);
        return texel[2];
    }

    Agent* mpAgent = nullptr;
    RenderObject_Selectable* mpObject = nullptr;
};

TEST_F(SelectionHighlightTest, StandsBesideTheSelectableOfItsAgent) {
    ASSERT_NE(mpObject, nullptr);
    const Selectable* selectable = Selectable::GetSelectable(*mpAgent->GetNode());
    ASSERT_NE(selectable, nullptr);
    EXPECT_EQ(mpObject->GetSelectable(), selectable);
    EXPECT_EQ(mpObject->GetAgent(), mpAgent);
    EXPECT_EQ(mpObject->GetRenderLayer(), RenderObject_Selectable::kRenderLayer);

    // Without the module the agent gets neither.
    Agent* plain = AddMesh("plain", MakeQuadMesh("quad.d3dmesh"), {0, 0, 6});
    EXPECT_EQ(plain->GetNode()->GetObject<RenderObject_Selectable>(), nullptr);
}

TEST_F(SelectionHighlightTest, DrawsTheFlagsOfTheSelectableAsTheyAreNow) {
    RenderObject_Selectable::SetHighlightSwitch(true);
    for (int frame = 0; frame < 3; ++frame) RedBesideTheQuad();
    const int filled = RedBesideTheQuad();
    EXPECT_GT(filled, 0);
    // Not selectable by the game: the outline alone, so the inside of the box stays dark.
    mpAgent->GetProps()->Set(kGameSelectableKey, false);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(RedBesideTheQuad(), 0);
    mpAgent->GetProps()->Set(kGameSelectableKey, true);
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(RedBesideTheQuad(), filled);

    // Once the selectable has gone the highlight finds none and draws nothing.
    mpAgent->GetNode()->RemoveObject<Selectable>();
    EXPECT_EQ(mpObject->GetSelectable(), nullptr);
    EXPECT_EQ(RedBesideTheQuad(), 0);
}

TEST_F(SelectionHighlightTest, FadesInWhileTheSwitchIsOnAndDrawsOnBothRoads) {
    EXPECT_EQ(RedBesideTheQuad(), 0);
    EXPECT_EQ(mpObject->GetAmount(), 0.0f) << "the switch is off at start";
    RenderObject_Selectable::SetHighlightSwitch(true);
    mpObject->Render(1);
    EXPECT_EQ(mpObject->GetAmount(), 0.0f) << "only pass 0 fades";
    const int first = RedBesideTheQuad();
    EXPECT_NEAR(mpObject->GetAmount(), 0.198f, 1e-5f);
    EXPECT_GT(first, 0);
    RedBesideTheQuad();
    const int full = RedBesideTheQuad();
    EXPECT_EQ(mpObject->GetAmount(), 0.5f);
    EXPECT_GT(full, first);
    EXPECT_EQ(RedBesideTheQuad(), full);

    // Queued as a draw item without an effect, it draws the same in the flush.
    UseEffects(true);
    EXPECT_EQ(RedBesideTheQuad(), full);
    UseEffects(false);

    RenderObject_Selectable::SetHighlightSwitch(false);
    for (int frame = 0; frame < 3; ++frame) RedBesideTheQuad();
    EXPECT_EQ(RedBesideTheQuad(), 0);
}

TEST_F(SelectionHighlightTest, FollowsEveryObjectOfItsLayerOrLower) {
    Agent* later = AddMesh("later", MakeQuadMesh("quad.d3dmesh"), {0, 0, 6});
    Agent* above = AddMesh("above", MakeQuadMesh("quad.d3dmesh"), {0, 0, 7});
    above->GetProps()->Set(Symbol("Render Layer"), 2000);
    PropertySet::ProcessModifiedList();
    std::vector<const RenderObjectInterface*> order;
    mScene.GetRenderObjects().ForEach([&](const RenderObjectInterface& object) { order.push_back(&object); });
    const auto position = [&](const RenderObjectInterface* object) {
        return std::find(order.begin(), order.end(), object) - order.begin();
    };
    EXPECT_GT(position(mpObject), position(later->GetNode()->GetObject<RenderObject_Mesh>()));
    EXPECT_LT(position(mpObject), position(above->GetNode()->GetObject<RenderObject_Mesh>()));
}

}  // namespace
}  // namespace kestrune
