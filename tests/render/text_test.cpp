#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <limits>
#include <optional>

#include "anim/animated_value_types.h"
#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "device_fixture.h"
#include "engine/game_window.h"
#include "render/text/text_render_object.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "script/script_manager.h"
#include "support/render_assets.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

// A text agent at (0, 0, 5) before a camera at the origin, in an 800 x 450 window whose reference size is
// its own, so that one texel of the font is one pixel. The font's glyphs are 8 x 16 texels, white, and 'b'
// lies on a second page, which is green.
class Texts : public DeviceFixture {
protected:
    Texts() {
        RegisterAnimationTypes();
        RegisterSceneTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            CacheNew<PropertySet>(AgentModules::kFileNames[slot]);
        AgentModules::Initialize();
        for (const auto slot : {AgentModules::kCamera, AgentModules::kText})
            AgentModules::FillDefaults(slot, *AgentModules::GetHandle(slot).GetObject());
        mWindow.Create("Test", Rect{.left = 0, .right = kWidth, .top = 0, .bottom = kHeight});
        Font font = MakeFont();
        font.mTexturePages.Append(MakeTexture(128, 256, [](int, int) { return Texel{0, 255, 0, 255}; }));
        font.mGlyphInfo['b'].mTexturePage = 1;
        font.mGlyphInfo['c'].mTexturePage = 7;
        mhFont = mCache.CacheObject("test.font", std::make_unique<Font>(std::move(font)));

        mScene.mName = "room.scene";
        mScene.Activate();
        Agent* camera =
            mScene.CreateAgent("cam", ClassOf("camera_class.prop", AgentModules::kCamera), {}, {}, true);
        PropertySet::ProcessModifiedList();
        mScene.PushCamera(camera->GetNode()->GetObject<Camera>());
        mpAgent =
            mScene.CreateAgent("label", ClassOf("text_class.prop", AgentModules::kText), {0, 0, 5}, {}, true);
        Set(kTextFontKey, mhFont);
        Set(kTextReferenceScreenSizeKey, Vector2{800, 450});
        Set(kTextShadowHeightKey, 0.0f);
        mpText = mpAgent->GetNode()->GetObject<RenderObject_Text>();
    }
    ~Texts() override {
        mScene.Remove();
        PlaybackController::DeleteUnreferenced();
        AgentModules::Shutdown();
        mWindow.Destroy();
        RenderObject_Text::SetRenderEmptyChars(false);
    }

    Handle<PropertySet> ClassOf(std::string_view name, AgentModules::Slot slot) {
        Handle<PropertySet> handle = CacheNew<PropertySet>(name);
        handle.GetObject()->AddParent(AgentModules::GetHandle(slot));
        return handle;
    }

    template <class T>
    void Set(Symbol key, const T& value) {
        mpAgent->GetProps()->Set(key, value);
        PropertySet::ProcessModifiedList();
    }

    void Draw() {
        RenderDevice::ClearFrame();
        ASSERT_TRUE(RenderDevice::BeginScene());
        mScene.Render(false, 0);
        RenderDevice::EndScene();
    }

    // The x of the first vertex of a quad.
    [[nodiscard]] float QuadX(int quad) {
        mpText->mGlyphPositions.Lock(true);
        const float x = mpText->mGlyphPositions.GetFloat(4 * quad, 0);
        mpText->mGlyphPositions.Unlock();
        return x;
    }

    GameWindow mWindow;
    Scene mScene;
    Handle<Font> mhFont;
    Agent* mpAgent = nullptr;
    RenderObject_Text* mpText = nullptr;
};

TEST_F(Texts, KeysSetTheirFlagsAndValues) {
    ASSERT_TRUE(mpText);
    Set(kTextWidthKey, 0.1f);
    EXPECT_FLOAT_EQ(mpText->mWrapWidth, 10.0f);
    EXPECT_FALSE(mpText->mTextFlags & RenderObject_Text::kWrap);
    Set(kTextWidthKey, 0.11f);
    EXPECT_TRUE(mpText->mTextFlags & RenderObject_Text::kWrap);
    Set(kTextShadowHeightKey, 0.1f);
    EXPECT_TRUE(mpText->mTextFlags & RenderObject_Text::kShadow);
    Set(kTextShadowHeightKey, 0.099f);
    EXPECT_FALSE(mpText->mTextFlags & RenderObject_Text::kShadow);
    Set(kTextExtrudeXKey, -3.0f);
    EXPECT_EQ(mpText->mExtrudeX, 0.0f);
    Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kTop});
    EXPECT_EQ(mpText->mTextFlags & 0x3F, 0x08u);

    // A fresh object has the shadow off although its height is 2, and waits for its keys.
    const RenderObject_Text fresh(nullptr);
    EXPECT_EQ(fresh.mShadowHeight, 2.0f);
    EXPECT_EQ(fresh.mTextFlags, 0u);
}

TEST_F(Texts, WordsLinesAndHeightsAreMeasuredInTexels) {
    Set(kTextKerningKey, 2.0f);
    Set(kTextStringKey, String("abc"));
    EXPECT_FLOAT_EQ(mpText->GetTextWidth(), 48.0f);
    Set(kTextKerningKey, 1.0f);
    Set(kTextStringKey, String("  ab cd"));
    EXPECT_FLOAT_EQ(mpText->GetWordWidth(0), 32.0f);
    EXPECT_FLOAT_EQ(mpText->MeasureWidth("ab\ncdef"), 16.0f);
    EXPECT_EQ(mpText->mText, "  ab cd");
    // A tab measures twice its glyph; a word ends before a tab or a hyphen.
    EXPECT_FLOAT_EQ(mpText->MeasureWidth("ab\tcd"), 48.0f);
    Set(kTextStringKey, String("ab-cde\tf"));
    EXPECT_FLOAT_EQ(mpText->GetWordWidth(0), 16.0f);
    EXPECT_FLOAT_EQ(mpText->GetWordWidth(3), 24.0f);
    // (lines - 2) font heights.
    Set(kTextMaxLinesKey, 4);
    EXPECT_FLOAT_EQ(mpText->MeasureHeight("a"), -16.0f);
    EXPECT_FLOAT_EQ(mpText->MeasureHeight("a\nb"), 0.0f);
    EXPECT_FLOAT_EQ(mpText->GetLineHeight(), 16.0f);
    Set(kTextStringKey, String());
    EXPECT_EQ(mpText->GetNumLines(), 1);
}

TEST_F(Texts, LinesMakePagesAndTheControllerChoosesOne) {
    Set(kTextMaxLinesKey, 2);
    Set(kTextStringKey, String("a\nb\nc\nd"));
    EXPECT_EQ(mpText->GetNumPages(), 2);
    EXPECT_THAT(std::vector<int>(mpText->GetPageStarts().begin(), mpText->GetPageStarts().end()),
                testing::ElementsAre(0, 4, 7));
    mpText->SetCurrentPage(-1);
    mpText->SetCurrentPage(2);
    EXPECT_EQ(mpText->GetCurrentPage(), 0);

    const Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(10.0f);
    controller->SetTime(6.0f);
    mpText->SetPlaybackController(controller.Get());
    EXPECT_EQ(mpText->GetPageAtPlayback(), 1);
    // A draw lays out the page that the controller has reached, though no key has changed: "a\nb\n" takes
    // four quads' vertices, "c\nd" three.
    controller->SetTime(1.0f);
    Draw();
    EXPECT_EQ(mpText->GetCurrentPage(), 0);
    EXPECT_EQ(mpText->mGlyphVertexCount, 16);
    controller->SetTime(6.0f);
    Draw();
    EXPECT_EQ(mpText->GetCurrentPage(), 1);
    EXPECT_EQ(mpText->mGlyphVertexCount, 12);
    mpText->SetCurrentPage(1);
    EXPECT_TRUE(mpText->AdvancePage());
    EXPECT_FLOAT_EQ(controller->GetTime(), 10.0f);
    EXPECT_TRUE(controller->mFlags.Has(PlaybackController::kTimeSetExplicitly));

    Set(kTextMaxLinesKey, 0);
    EXPECT_EQ(mpText->GetNumPages(), 1);
    // A count of lines below 0, however far, limits them no more than 0 does.
    Set(kTextMaxLinesKey, std::numeric_limits<int>::min());
    EXPECT_EQ(mpText->GetNumPages(), 1);
    EXPECT_FLOAT_EQ(mpText->GetTextHeight(), 32.0f);
}

// A text whose last page ends with a line feed, or with the spaces of a wrap, has no page after it: a page of
// nothing at the end would be the page that a text at rest, or a line at its end, shows.
TEST_F(Texts, ABreakAtTheEndOfTheTextStartsNoEmptyPage) {
    Set(kTextMaxLinesKey, 2);
    Set(kTextWidthKey, 0.3f);
    for (const auto& [text, pages] :
         {std::pair{"a\nb\n", 1}, {"a\nb\r", 1}, {"aa bbb  ", 1}, {"a\nb\nc\nd\n", 2}}) {
        SCOPED_TRACE(testing::PrintToString(text));
        Set(kTextStringKey, String(text));
        EXPECT_EQ(mpText->GetNumPages(), pages);
        Draw();
        // The first line of the last page: one letter from x 396, or two from 392.
        EXPECT_EQ(ReadPixel(397, 217), (Texel{255, 255, 255, 255}));
    }
}

// After a wrap at a hyphen the next line is measured from the character after it, and the hyphen is not
// drawn.
TEST_F(Texts, AWrapAtAHyphenCentresTheNextLineOnItsOwnCharacters) {
    Set(kTextWidthKey, 0.4f);
    Set(kTextMaxLinesKey, 4);
    Set(kTextStringKey, String("aaaa-bb"));
    mpText->BuildGeometry();
    EXPECT_THAT(mpText->mGlyphRuns, testing::ElementsAre(testing::Pair(0, 4), testing::Pair(1, 2)));
    EXPECT_FLOAT_EQ(QuadX(0), -16.0f);
    EXPECT_FLOAT_EQ(QuadX(4), -8.0f);
    EXPECT_EQ(mpText->GetNumLines(), 2);
    Set(kTextMaxLinesKey, std::numeric_limits<int>::min());
    mpText->BuildGeometry();
    EXPECT_THAT(mpText->mGlyphRuns, testing::ElementsAre(testing::Pair(0, 4), testing::Pair(1, 2)));
}

// The height counts the lines that the layout makes: the spaces of a wrap are one break, however many there
// are, as they are for the pages and the drawing, so a long run of them is neither a line for each space nor
// measured again from each.
TEST_F(Texts, TheHeightCountsTheLinesOfTheLayout) {
    Set(kTextWidthKey, 0.4f);
    Set(kTextMaxLinesKey, 0);
    for (const std::string& text :
         {std::string("ab cd ef gh"), std::string("ab  cd  ef"), std::string("ab\ncd"),
          "ab" + std::string(12, ' ') + "cd", "ab" + std::string(20000, ' ') + "cd"}) {
        SCOPED_TRACE(text.size());
        Set(kTextStringKey, String(text));
        EXPECT_FLOAT_EQ(mpText->GetTextHeight(), static_cast<float>(mpText->GetNumLines() - 2) * 16.0f);
    }
}

TEST_F(Texts, TheRevealFollowsTheFractionAndTheSpeed) {
    Set(kTextStringKey, String("abcd"));
    Set(kTextPercentToDisplayKey, 0.5f);
    Set(kTextPlaybackSpeedKey, 1.0f);
    mpText->BuildGeometry();
    EXPECT_EQ(mpText->GetRevealCount(), 2);
    Set(kTextPlaybackSpeedKey, 0.0f);
    EXPECT_EQ(mpText->GetRevealCount(), 0);
    Set(kTextPercentToDisplayKey, 1.0f);
    Set(kTextPlaybackSpeedKey, 5.0f);
    EXPECT_EQ(mpText->GetRevealCount(), 4);
    // A controller of no length gives no fraction at all, which shows nothing.
    const Ptr<PlaybackController> controller(new PlaybackController());
    mpText->SetPlaybackController(controller.Get());
    EXPECT_EQ(mpText->GetRevealCount(), 0);
    controller->SetLength(2.0f);
    controller->SetTime(2.0f);
    EXPECT_EQ(mpText->GetRevealCount(), 4);
}

// A font without pages measures its glyphs as empty; drawn all the same, they have no page to show.
TEST_F(Texts, AFontWithoutPagesDrawsItsEmptyGlyphsWithoutAPage) {
    Font bare = MakeFont();
    bare.mTexturePages.ClearElements();
    Set(kTextFontKey, mCache.CacheObject("bare.font", std::make_unique<Font>(std::move(bare))));
    RenderObject_Text::SetRenderEmptyChars(true);
    Set(kTextStringKey, String("ab"));
    Draw();
    EXPECT_THAT(mpText->mGlyphRuns, testing::ElementsAre(testing::Pair(0, 2)));
    EXPECT_EQ(ReadPixel(400, 225), (Texel{0, 0, 0, 0}));
}

// The background panel reaches at least its minimum width and height, from the side that the alignment
// holds, or evenly about the middle; a minimum below the text's own size changes nothing.
TEST_F(Texts, TheBackgroundPanelReachesItsMinimumSizeFromTheAlignedSide) {
    Set(kTextStringKey, String("ab"));
    Set(kTextBackgroundKey, true);
    using A = TextAlignmentType;
    struct Case {
        int mHorizontal, mVertical;
        float mMinWidth, mMinHeight;
        // Left, bottom, right and top of the panel in text units.
        std::array<float, 4> mPanel;
    };
    // "ab" is 16 by 16: centred it spans -8 to 8 across, and -8 to 8, -16 to 0 or 0 to 16 up.
    const Case cases[] = {
        {A::kCentered, A::kNone, 0.1f, 0.1f, {-8, -8, 8, 8}},
        {A::kCentered, A::kMiddle, 0.5f, 0.4f, {-25, -20, 25, 20}},
        {A::kLeftJustified, A::kTop, 0.5f, 0.4f, {0, -40, 50, 0}},
        {A::kRightJustified, A::kBottom, 0.5f, 0.4f, {-50, 0, 0, 40}},
    };
    for (const Case& test : cases) {
        Set(kTextAlignmentHorizontalKey, A{test.mHorizontal});
        Set(kTextAlignmentVerticalKey, A{test.mVertical});
        Set(kTextMinWidthKey, test.mMinWidth);
        Set(kTextMinHeightKey, test.mMinHeight);
        mpText->BuildGeometry();
        K3VertexBuffer& panel = mpText->mBackgroundPositions;
        panel.Lock(true);
        // Vertex 4 is the panel's inner bottom left corner and vertex 7 its inner top right one.
        const std::array drawn{panel.GetFloat(4, 0), panel.GetFloat(4, 1), panel.GetFloat(7, 0),
                               panel.GetFloat(7, 1)};
        panel.Unlock();
        EXPECT_EQ(drawn, test.mPanel) << test.mHorizontal << " " << test.mVertical;
    }
}

// A tab moves the pen on by two spaces and draws nothing.
TEST_F(Texts, ATabMovesThePenByTwoSpaces) {
    Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kLeftJustified});
    Set(kTextStringKey, String("a\tb"));
    mpText->BuildGeometry();
    EXPECT_FLOAT_EQ(QuadX(0), 0.0f);
    EXPECT_FLOAT_EQ(QuadX(1), 8.0f + 2 * 8.0f);
    EXPECT_EQ(mpText->mGlyphVertexCount, 12);
}

// A word longer than the wrap width breaks where the pen passes the width, and goes on at the start of the
// next line.
TEST_F(Texts, AWordLongerThanTheLineBreaksWhereItPassesTheWidth) {
    Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kLeftJustified});
    Set(kTextWidthKey, 0.11f);
    Set(kTextStringKey, String("abcd"));
    mpText->BuildGeometry();
    mpText->mGlyphPositions.Lock(true);
    std::vector<std::pair<float, float>> corners;
    for (int quad = 0; quad < 4; ++quad)
        corners.emplace_back(mpText->mGlyphPositions.GetFloat(4 * quad + 1, 0),
                             mpText->mGlyphPositions.GetFloat(4 * quad + 1, 1));
    mpText->mGlyphPositions.Unlock();
    const float first = corners[0].second;
    EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{
                           {0, first}, {8, first}, {0, first - 16}, {8, first - 16}}));
}

// A right-aligned text wraps where its next word would pass the right edge, so that every line ends there.
TEST_F(Texts, ARightAlignedTextWrapsEachLineAtTheRightEdge) {
    Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kRightJustified});
    Set(kTextStringKey, String("aa bb cc"));
    for (const auto& [width, lines] : {std::pair{0.3f, std::vector<float>{-16, -8, -16, -8, -16, -8}},
                                       {0.4f, {-40, -32, -16, -8, -16, -8}}}) {
        SCOPED_TRACE(width);
        Set(kTextWidthKey, width);
        mpText->BuildGeometry();
        std::vector<float> xs;
        for (int quad = 0; quad < 6; ++quad) xs.push_back(QuadX(quad));
        EXPECT_EQ(xs, lines);
        EXPECT_EQ(mpText->GetNumLines(), width < 0.4f ? 3 : 2);
    }
}

TEST_F(Texts, TheOrthographicSpaceIsTheReferenceHeightAtTheViewsAspect) {
    EXPECT_THAT(mpText->GetOrthoSize(1280, 720), testing::Eq(Vector2{800, 450}));
    EXPECT_THAT(mpText->GetOrthoSize(1024, 768), testing::Eq(Vector2{600, 450}));
}

TEST_F(Texts, TextBackgroundAndShadowAreDrawnAtTheAgent) {
    Set(kTextStringKey, String("ab"));
    Set(kTextColorKey, Color{1, 0, 0, 1});
    Set(kTextBackgroundKey, true);
    Set(kTextBackgroundColorKey, Color{0, 0, 1, 1});
    Draw();
    // 'a' spans x 392 to 400 and 'b' 400 to 408, rows 217 to 233; the panel reaches 2 texels further.
    EXPECT_EQ(ReadPixel(396, 225), (Texel{0, 0, 255, 255})) << "white times red";
    EXPECT_EQ(ReadPixel(404, 225), (Texel{0, 0, 0, 255})) << "green times red";
    EXPECT_EQ(ReadPixel(391, 225), (Texel{255, 0, 0, 255})) << "the panel in its own colour";
    EXPECT_EQ(ReadPixel(380, 225), (Texel{0, 0, 0, 0}));

    Set(kTextBackgroundKey, false);
    Set(kTextColorKey, Color{1, 1, 1, 1});
    Set(kTextShadowHeightKey, 2.0f);
    Set(kTextStringKey, String("ac"));
    RenderDevice::SetBackgroundColor({0, 0, 1, 1});
    Draw();
    EXPECT_EQ(ReadPixel(404, 225), (Texel{255, 255, 255, 255})) << "a page outside the font is page 0";
    EXPECT_FLOAT_EQ(mpText->GetTextWidth(), 16.0f);
    EXPECT_EQ(ReadPixel(409, 225), (Texel{0, 0, 0, 255})) << "the shadow two texels right";
    EXPECT_EQ(ReadPixel(409, 218), (Texel{255, 0, 0, 0})) << "and two down";
}

// A panel is drawn whatever the text's own alpha; an empty text shows its panel only when it has a minimum
// size, and nothing at all, not even the extruded edges, without one.
TEST_F(Texts, AnEmptyTextShowsItsPanelOnlyAtAMinimumSize) {
    Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kCentered});
    Set(kTextAlignmentVerticalKey, TextAlignmentType{TextAlignmentType::kMiddle});
    Set(kTextBackgroundKey, true);
    Set(kTextBackgroundColorKey, Color{0, 0, 1, 1});
    Set(kTextColorKey, Color{1, 0, 0, 0});
    Set(kTextStringKey, String("ab"));
    Draw();
    EXPECT_EQ(ReadPixel(396, 225), (Texel{255, 0, 0, 255})) << "a text of no alpha over its panel";

    Set(kTextStringKey, String());
    Set(kTextMinWidthKey, 0.2f);
    Set(kTextMinHeightKey, 0.2f);
    Draw();
    EXPECT_EQ(ReadPixel(400, 225), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(409, 234), (Texel{255, 0, 0, 255})) << "ten texels from the middle, inside the edges";
    Set(kTextMinWidthKey, 0.0f);
    Set(kTextMinHeightKey, 0.0f);
    Draw();
    EXPECT_EQ(ReadPixel(400, 225), (Texel{0, 0, 0, 0}));
}

// A text in the world's depth is hidden by what stands before its anchor; any other is drawn over it.
TEST_F(Texts, ATextInTheWorldsDepthIsHiddenByWhatStandsBeforeIt) {
    AgentModules::FillDefaults(AgentModules::kRenderable,
                               *AgentModules::GetHandle(AgentModules::kRenderable).GetObject());
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    cube->mTriangleSets[0].mbSelfIlluminated = true;
    cube->mTriangleSets[0].mbDoubleSided = true;
    cube->UpdateDerivedState(false);
    Agent* wall = mScene.CreateAgent("wall", ClassOf("wall_class.prop", AgentModules::kRenderable),
                                     {0, 0, 2.5f}, {}, true);
    wall->GetProps()->Set(Symbol("D3D Mesh"), mCache.CacheObject("wall.d3dmesh", std::move(cube)));
    Set(kTextStringKey, String("a"));
    for (const bool world : {false, true}) {
        Set(kTextWorldSpaceZKey, world);
        Draw();
        // The glyph in white, or the grey wall.
        EXPECT_EQ(ReadPixel(396, 225), world ? (Texel{127, 127, 127, 255}) : (Texel{255, 255, 255, 255}))
            << world;
    }
}

// The pixels that a draw covers, as a text of white on the clear picture shows them: left, top, right and
// bottom, or none.
[[nodiscard]] std::optional<std::array<int, 4>> DrawnBox() {
    const platform::Image picture = RenderDevice::GetDevice()->ReadBackBuffer();
    std::optional<std::array<int, 4>> box;
    for (int y = 0; y < 450; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (picture.GetLevel(0).GetRow(y)[x * 4 + 2] < 128) continue;
            if (!box) box = std::array{x, y, x, y};
            *box = {std::min((*box)[0], x), std::min((*box)[1], y), std::max((*box)[2], x),
                    std::max((*box)[3], y)};
        }
    }
    return box;
}

// With an alignment that asks for it, a text stands at its selection box's top, middle or bottom, and a
// confined one at the side of the box that its alignment names: just where it would stand, with neither, at
// that point.
TEST_F(Texts, AnAlignedTextStandsAtTheSideOfItsSelectionBox) {
    Set(kTextStringKey, String("ab"));
    using A = TextAlignmentType;
    struct Case {
        const char* mName;
        int mHorizontal, mVertical;
        bool mbConfine;
        Vector3 mSide;
    };
    // A box of 4 by 2 by 2 whose centre lies 0.5 below the agent and 1 to its +X.
    const Case cases[] = {
        {"no alignment", A::kCentered, A::kNone, false, {0, 0, 0}},
        {"top", A::kCentered, A::kTop, false, {0, 0.5f, 0}},
        {"middle", A::kCentered, A::kMiddle, false, {0, -0.5f, 0}},
        {"bottom", A::kCentered, A::kBottom, false, {0, -1.5f, 0}},
        {"confined, centred", A::kCentered, A::kNone, true, {1, 0, 0.25f}},
        {"confined, left", A::kLeftJustified, A::kNone, true, {-1, 0, 0.25f}},
        {"confined, right", A::kRightJustified, A::kTop, true, {3, 0.5f, 0.25f}},
    };
    Node& node = *mpAgent->GetNode();
    for (const Case& test : cases) {
        Set(kTextAlignmentHorizontalKey, A{test.mHorizontal});
        Set(kTextAlignmentVerticalKey, A{test.mVertical});
        Set(kTextConfineKey, test.mbConfine);
        node.SetLocalPosition({0, 0, 5});
        node.GetOrCreateObject<Selectable>().mBoundingBox = {{-1, -1.5f, -0.75f}, {3, 0.5f, 1.25f}};
        Draw();
        const auto atTheBox = DrawnBox();
        node.RemoveObject<Selectable>();
        node.SetLocalPosition(Vector3{0, 0, 5} + test.mSide);
        Draw();
        ASSERT_TRUE(atTheBox) << test.mName;
        EXPECT_EQ(atTheBox, DrawnBox()) << test.mName;
    }
}

// A confined text keeps its anchor within the screen, less a margin of a fortieth: the text's width and
// height count as thousandths of the screen, its alignment says on which side of the anchor the width lies,
// and half the height lies on both. The height is the measure of the text's line ends, which for one line is
// less than none, so that one line comes to the edge itself.
TEST_F(Texts, AConfinedTextKeepsItsAnchorWithinTheScreen) {
    Set(kTextStringKey, String("ab"));
    Set(kTextConfineKey, true);
    using A = TextAlignmentType;
    struct Case {
        const char* mName;
        int mHorizontal;
        Vector3 mPosition;
        // The anchor, in fractions of the screen from its left and its bottom.
        float mX, mY;
    };
    // The text is 16 wide, 0.016, and measures -16 high, -0.008 for the half.
    const Case cases[] = {
        {"centred, off the left", A::kCentered, {50, 0, 5}, 0.025f + 0.008f, 0.5f},
        {"centred, off the right and the top", A::kCentered, {-50, 50, 5}, 0.975f - 0.008f, 0.975f + 0.008f},
        {"left, off the right", A::kLeftJustified, {-50, 0, 5}, 0.975f - 0.016f, 0.5f},
        {"left, off the left and the bottom", A::kLeftJustified, {50, -50, 5}, 0.025f, 0.025f - 0.008f},
        {"right, off the left", A::kRightJustified, {50, 0, 5}, 0.025f + 0.016f, 0.5f},
        {"right, off the right", A::kRightJustified, {-50, 0, 5}, 0.975f, 0.5f},
    };
    for (const Case& test : cases) {
        Set(kTextAlignmentHorizontalKey, A{test.mHorizontal});
        mpAgent->GetNode()->SetLocalPosition(test.mPosition);
        Draw();
        const auto drawn = DrawnBox();
        ASSERT_TRUE(drawn) << test.mName;
        // The same text unconfined at the middle of the screen, moved by the anchor's distance from it.
        Set(kTextConfineKey, false);
        mpAgent->GetNode()->SetLocalPosition({0, 0, 5});
        Draw();
        const auto middle = DrawnBox();
        Set(kTextConfineKey, true);
        ASSERT_TRUE(middle);
        const float dx = (test.mX - 0.5f) * 800, dy = (0.5f - test.mY) * 450;
        EXPECT_NEAR((*drawn)[0], (*middle)[0] + dx, 1.0f) << test.mName;
        EXPECT_NEAR((*drawn)[1], (*middle)[1] + dy, 1.0f) << test.mName;
        EXPECT_EQ((*drawn)[2] - (*drawn)[0], (*middle)[2] - (*middle)[0]) << test.mName;
    }
}

// A font that the cache let go loads again as the text draws, and a dialog's text loads as the text is laid
// out: either load may run the loading call, whose script may remove the agent with its text object, which
// is then left alone.
TEST_F(Texts, ATextWhoseLoadRemovesTheAgentIsLeftAlone) {
    ScriptManager::SetFunctionGroups(GetScriptFunctionGroups());
    ScriptManager::Init();
    WriteResource("test.font", *mhFont.GetObject());
    WriteResource("line.d3dtx", MakeTexture(1, 1, [](int, int) { return Texel{}; }));
    // A dialog's text, whose load the texture's stands for.
    RenderObject_Text::SetDialogTextHook([](const Handle<DialogResource>&, const String&) {
        (void)Handle<K3Texture>("line.d3dtx").GetObject();
        return std::optional<String>("ab");
    });
    // The first draws before the camera goes with the scene; the font loads before the text asks for one.
    const std::pair<const char*, std::function<void()>> loads[] = {
        {"the dialog's text", [&] { Set(kTextDialogFileKey, Handle<DialogResource>("talk.dlog")); }},
        {"the font", [&] { mhFont.Unload(); }},
    };
    for (const auto& [load, unload] : loads) {
        if (!mScene.mbActive) mScene.Activate();
        if (!Agent::FindAgent("label")) {
            mpAgent = mScene.CreateAgent("label", ClassOf("text_class.prop", AgentModules::kText), {0, 0, 5},
                                         {}, true);
            Set(kTextFontKey, mhFont);
        }
        Set(kTextStringKey, String("ab"));
        Draw();
        unload();
        const LoadingCallScope loading(mCache, "SceneRemoveAll() removed = true");
        Draw();
        EXPECT_THAT(ScriptManager::ExecuteCommand("return removed, AgentExists('label')"),
                    testing::ElementsAre("true", "false"))
            << load;
        (void)ScriptManager::ExecuteCommand("removed = nil");
    }
    RenderObject_Text::SetDialogTextHook(nullptr);
    ScriptManager::Shutdown();
}

// The dialog's text, or the font that the cache let go, loads as the text draws, and the load may remove the
// camera's agent alone: the text is left undrawn, and its agent stays.
TEST_F(Texts, ATextWhoseLoadRemovesTheCameraIsLeftUndrawn) {
    WriteResource("test.font", *mhFont.GetObject());
    WriteResource("line.d3dtx", MakeTexture(1, 1, [](int, int) { return Texel{}; }));
    RenderObject_Text::SetDialogTextHook([](const Handle<DialogResource>&, const String&) {
        (void)Handle<K3Texture>("line.d3dtx").GetObject();
        return std::optional<String>("ab");
    });
    static Scene* sRemoving = nullptr;
    sRemoving = &mScene;
    const std::pair<const char*, std::function<void()>> loads[] = {
        {"the dialog's text",
         [&] {
             (void)Handle<K3Texture>("line.d3dtx").Unload();
             Set(kTextDialogFileKey, Handle<DialogResource>("talk.dlog"));
         }},
        {"the font", [&] { mhFont.Unload(); }},
    };
    for (const auto& [load, unload] : loads) {
        if (!Agent::FindAgent("cam")) {
            Agent* camera =
                mScene.CreateAgent("cam", ClassOf("camera_class.prop", AgentModules::kCamera), {}, {}, true);
            PropertySet::ProcessModifiedList();
            mScene.PushCamera(camera->GetNode()->GetObject<Camera>());
        }
        Set(kTextStringKey, String("ab"));
        Draw();
        unload();
        mCache.SetLoadingProgressHook([] {
            if (Agent* agent = Agent::FindAgent("cam"); agent && sRemoving) {
                sRemoving->QueueAgentDestroy(agent);
                sRemoving->ProcessAgentDestroys();
            }
        });
        mpText->Render(1);
        mCache.SetLoadingProgressHook(nullptr);
        EXPECT_FALSE(Agent::FindAgent("cam")) << load;
        EXPECT_TRUE(Agent::FindAgent("label")) << load;
    }
    RenderObject_Text::SetDialogTextHook(nullptr);
}

}  // namespace
}  // namespace kestrune
