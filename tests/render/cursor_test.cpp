#include <gmock/gmock.h>

#include "render/cursor.h"
#include "render/render_device.h"
#include "render/render_fixture.h"
#include "scene/rollover.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

// An agent with a rollover whose cursor set makes the cursor big and red, and a default set that makes it
// small; without a window, so that nothing is picked or drawn.
class Cursors : public RenderFixture {
protected:
    Cursors() {
        RegisterAnimationTypes();
        mhDefault = CacheNew<PropertySet>("default_cursor.prop");
        mhDefault.GetObject()->Set(kCursorSizeKey, 16.0f);
        mhDefault.GetObject()->Set(kCursorTextureKey, Handle<K3Texture>("arrow.d3dtx"));
        mhHover = CacheNew<PropertySet>("hover_cursor.prop");
        mhHover.GetObject()->Set(kCursorSizeKey, 40.0f);
        mhHover.GetObject()->Set(kCursorColorKey, Color{1, 0, 0, 1});
        mhHover.GetObject()->Set(kCursorOffsetXKey, 3.0f);
        const Handle<PropertySet> hoverParent = CacheNew<PropertySet>("hover_parent.prop");
        hoverParent.GetObject()->Set(kCursorOffsetYKey, 5.0f);
        mhHover.GetObject()->AddParent(hoverParent);
        Rollover::FillModuleDefaults(*AgentModules::GetHandle(AgentModules::kRollover).GetObject());
        Handle<PropertySet> thing = CacheNew<PropertySet>("thing.prop");
        thing.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kRollover));
        thing.GetObject()->Set(kRolloverCursorPropsKey, mhHover);
        mScene.mName = "room.scene";
        mScene.Activate();
        mpThing = mScene.CreateAgent("thing", thing, {}, {}, true);
        mpPlain = mScene.CreateAgent("plain", mModules.mhPlain, {}, {}, true);
        PropertySet::ProcessModifiedList();
    }
    ~Cursors() override {
        mScene.Remove();
        RenderDevice::ReleaseCursorTextures();
        RenderDevice::SetCursorSize(24.0f);
        RenderDevice::SetCursorColor({1, 1, 1, 1});
        RenderDevice::SetCursorOffset(1.0f, 1.0f);
        RenderDevice::SetRolledOnCallback({});
    }

    SceneModules mModules{mCache};
    Scene mScene;
    Handle<PropertySet> mhDefault, mhHover;
    Agent* mpThing = nullptr;
    Agent* mpPlain = nullptr;
};

TEST_F(Cursors, ARolledOverAgentLendsItsLookUntilItIsLeft) {
    Cursor::SetProperties(mhDefault);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 16.0f);
    EXPECT_EQ(RenderDevice::GetCursorTexture().GetObjectName(), "arrow.d3dtx");

    Cursor::RollOn(mpThing);
    EXPECT_EQ(Cursor::GetRolledOverAgent(), mpThing);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 40.0f);
    EXPECT_EQ(RenderDevice::GetCursorColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(RenderDevice::GetCursorOffset(), (Vector2{3, 5})) << "the y from the set's parent";
    EXPECT_TRUE(RenderDevice::GetCursorTexture().IsEmpty()) << "a set without a texture clears it";

    // Back to the default set: its missing colour and offsets leave the red and the offsets.
    Cursor::RollOff();
    EXPECT_EQ(Cursor::GetRolledOverAgent(), nullptr);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 16.0f);
    EXPECT_EQ(RenderDevice::GetCursorColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(RenderDevice::GetCursorOffset(), (Vector2{3, 5}));

    // An agent without a rollover is not remembered; with a rolled-on function the look stays.
    Cursor::RollOn(mpPlain);
    EXPECT_EQ(Cursor::GetRolledOverAgent(), nullptr);
    RenderDevice::SetRolledOnCallback("NoSuchFunction");
    Cursor::RollOn(mpThing);
    EXPECT_EQ(Cursor::GetRolledOverAgent(), mpThing);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 16.0f);
    Cursor::ResetRollover();
    EXPECT_EQ(Cursor::GetRolledOverAgent(), nullptr);
}

TEST_F(Cursors, AnAgentRemovedUnderTheCursorGivesBackTheDefaultLook) {
    Cursor::SetProperties(mhDefault);
    Cursor::RollOn(mpThing);
    ASSERT_EQ(RenderDevice::GetCursorSize(), 40.0f);
    mScene.QueueAgentDestroy(mpThing);
    mScene.ProcessAgentDestroys();
    ASSERT_EQ(Agent::FindAgent("thing"), nullptr);
    Cursor::RollOff();
    EXPECT_EQ(RenderDevice::GetCursorSize(), 16.0f);
    EXPECT_EQ(Cursor::GetCurrentProperties(), mhDefault);
    EXPECT_EQ(Cursor::GetRolledOverAgent(), nullptr);
}

TEST_F(Cursors, TheSquareIsHeldToTheViewWithItsCornerAtTheBottomLeft) {
    RenderDevice::SetCursorSize(24.0f);
    RenderDevice::SetCursorOffset(1.0f, 1.0f);
    const Cursor::Square outside = Cursor::GetSquare(-20, 900, 1024, 768);
    EXPECT_EQ(outside.mX, 1.0f);
    EXPECT_EQ(outside.mY, -23.0f);
    const Cursor::Square inside = Cursor::GetSquare(100, 100, 1024, 768);
    EXPECT_EQ(inside.mX, 101.0f);
    EXPECT_EQ(inside.mY, 768.0f - 100.0f - 24.0f + 1.0f);
}

}  // namespace
}  // namespace kestrune
