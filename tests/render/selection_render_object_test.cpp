#include "render/selection_render_object.h"
#include "platform/clock.h"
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

// A quad at (0, 0, 5) with a red highlight around a box larger than it.
class SelectionHighlightTest : public SceneDrawing {
protected:
    SelectionHighlightTest() {
        mpAgent = AddMesh("quad", MakeQuadMesh("quad.d3dmesh"), {0, 0, 5});
        mHighlight.mMin = {-1.5f, -1.5f, -1.5f};
        mHighlight.mMax = {1.5f, 1.5f, 1.5f};
        mHighlight.mColor = {1, 0, 0, 1};
        mpObject = mpAgent->GetNode()->AddObject(std::make_unique<RenderObject_Selectable>(&mScene));
        mpObject->SetAgent(mpAgent);
        mpObject->SetSelectable(&mHighlight);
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
    SelectionHighlight mHighlight;
    RenderObject_Selectable* mpObject = nullptr;
};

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
