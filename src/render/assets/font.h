// A bitmap font: glyph rectangles on texture pages, indexed by the byte value of a character, with a line
// height. Fonts are ".font" files, which carry their pages inside them.

#pragma once

#include "core/range.h"
#include "meta/containers/array.h"
#include "render/assets/texture.h"

namespace kestrune {

class Font {
public:
    struct GlyphInfo {
        int mTexturePage = 0;
        TRect<float> mGlyph;  // On the page, from 0 to 1.
    };

    // Record 0 stands in for a glyph of no width and for a code beyond the table. An empty table gives a
    // glyph of no size.
    [[nodiscard]] const GlyphInfo& GetGlyph(int code) const;
    [[nodiscard]] const GlyphInfo& GetGlyph(char character) const {
        return GetGlyph(static_cast<int>(static_cast<unsigned char>(character)));
    }

    // What text is measured with: the size that the font's file declared for the page, or the page's own
    // for a page that was never read. 0 x 0 for a page that does not exist.
    [[nodiscard]] std::pair<float, float> GetPageSize(int page) const;
    // The page that a glyph is measured and drawn with: a page that the font lacks means page 0.
    [[nodiscard]] int GetGlyphPage(const GlyphInfo& glyph) const;
    [[nodiscard]] float GetGlyphWidth(const GlyphInfo& glyph) const;
    [[nodiscard]] float GetGlyphHeight(const GlyphInfo& glyph) const;

    String mName;
    bool mbFiltered = true;
    float mHeight = 0.0f;
    float mWiiScale = 0.5f;
    DCArray<GlyphInfo> mGlyphInfo;
    DCArray<K3Texture> mTexturePages;
};

KESTRUNE_REFLECT(class, Font);
KESTRUNE_REFLECT(struct, Font::GlyphInfo);

}  // namespace kestrune
