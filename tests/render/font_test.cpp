#include "render/render_fixture.h"

namespace kestrune {
namespace {

class Fonts : public RenderFixture {};

TEST_F(Fonts, GlyphsFallBackToTheFirstRecord) {
    Font font = MakeFont();
    font.mGlyphInfo[65].mGlyph.right = font.mGlyphInfo[65].mGlyph.left;
    font.mGlyphInfo[66].mGlyph.right = -1.0f;
    EXPECT_EQ(&font.GetGlyph(65), &font.mGlyphInfo[0]);
    EXPECT_EQ(&font.GetGlyph(66), &font.mGlyphInfo[66]);
    EXPECT_EQ(&font.GetGlyph('\xE9'), &font.mGlyphInfo[0xE9]);
    font.mGlyphInfo.RemoveElement(255);
    EXPECT_EQ(&font.GetGlyph(255), &font.mGlyphInfo[0]);
    EXPECT_EQ(&font.GetGlyph(-4), &font.mGlyphInfo[0]);
    EXPECT_EQ(Font().GetGlyph(65).mGlyph.right, 0.0f);

    const Font fresh;
    EXPECT_EQ(fresh.mHeight, 0.0f);
    EXPECT_TRUE(fresh.mbFiltered);
    EXPECT_EQ(fresh.mWiiScale, 0.5f);
}

// A page made in memory declares no size, so the page's own is measured.
TEST_F(Fonts, GlyphsMeasureByThePagesDeclaredSize) {
    Font font = MakeFont(8, 16);
    EXPECT_FLOAT_EQ(font.GetGlyphWidth(font.GetGlyph('a')), 8.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphHeight(font.GetGlyph('a')), 16.0f);

    font.mTexturePages[0].mWidth *= 2;  // Declared wider than the image that it holds.
    Font readBack;
    ASSERT_TRUE(RoundTrip(font, readBack));
    EXPECT_TRUE(Logged("WARNING - Texture image size does not match actual image size in file"));
    EXPECT_EQ(readBack.mTexturePages[0].mWidth, 128u);
    EXPECT_FLOAT_EQ(readBack.GetGlyphWidth(readBack.GetGlyph('a')), 16.0f);
    EXPECT_EQ(readBack.mGlyphInfo.GetSize(), 256);
    EXPECT_EQ(TexelAt(readBack.mTexturePages[0], 5, 5), (Texel{255, 255, 255, 255}));
    EXPECT_EQ(WriteBody(RefTo(readBack)).size(), WriteBody(RefTo(font)).size());
}

TEST_F(Fonts, AFontWithADamagedPageFailsToLoad) {
    const Font font = MakeFont();
    Bytes file = WriteStreamFile(RefTo(font));
    file.resize(file.size() - 10);
    Font readBack;
    EXPECT_FALSE(ReadStreamFile(RefTo(readBack), file));
}

TEST_F(Fonts, AlignmentsAreReadFromTheirTexts) {
    TextAlignmentType alignment;
    EXPECT_TRUE(Succeeded(Meta::FromString(alignment, String("Right Justified"))));
    EXPECT_EQ(alignment.mAlignmentType, TextAlignmentType::kRightJustified);
    EXPECT_TRUE(Succeeded(Meta::FromString(alignment, String("centered"))));
    EXPECT_EQ(alignment.mAlignmentType, TextAlignmentType::kRightJustified);
    EXPECT_TRUE(Logged("Attempt to set unknown text alignment type \"centered\""));
}

}  // namespace
}  // namespace kestrune
