#include "sample_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace kestrune {
namespace {

constexpr int kPageSize = 512;
constexpr int kPadding = 1;

struct Library {
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    ~Library() {
        if (mFace) FT_Done_Face(mFace);
        if (mLibrary) FT_Done_FreeType(mLibrary);
    }
};

}  // namespace

std::optional<Font> RenderSampleFont(const std::string& fontFile, int pixelHeight) {
    Library ft;
    if (FT_Init_FreeType(&ft.mLibrary) || FT_New_Face(ft.mLibrary, fontFile.c_str(), 0, &ft.mFace) ||
        FT_Set_Pixel_Sizes(ft.mFace, 0, FT_UInt(pixelHeight))) {
        std::fprintf(stderr, "kestrune-sample: cannot read the font %s\n", fontFile.c_str());
        return std::nullopt;
    }
    const FT_Face face = ft.mFace;
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int lineHeight = int(face->size->metrics.height >> 6);

    Font font;
    font.mName = "sample.font";
    font.mHeight = float(lineHeight);
    font.mbFiltered = true;
    K3Texture& page = font.mTexturePages.Append();
    page.Create(kPageSize, kPageSize, true, false);
    page.mName = "sample_font_page";
    int pitch = 0;
    std::uint8_t* bits = page.Lock(pitch);
    if (!bits) return std::nullopt;
    std::fill(bits, bits + std::size_t(pitch) * kPageSize, std::uint8_t(0));
    for (int y = 0; y < kPageSize; ++y) {
        for (int x = 0; x < kPageSize; ++x) std::fill_n(bits + y * pitch + x * 4, 3, std::uint8_t(255));
    }

    for (int code = 0; code < 256; ++code) font.mGlyphInfo.Append();
    int penX = kPadding, penY = kPadding;
    for (int code = 32; code < 256; ++code) {
        if (code >= 127 && code < 160) continue;
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const int advance = int(glyph->advance.x >> 6);
        if (penX + advance + kPadding > kPageSize) {
            penX = kPadding;
            penY += lineHeight + kPadding;
        }
        if (penY + lineHeight > kPageSize) break;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (int row = 0; row < int(bitmap.rows); ++row) {
            const int y = penY + ascender - glyph->bitmap_top + row;
            for (int column = 0; column < int(bitmap.width); ++column) {
                const int x = penX + glyph->bitmap_left + column;
                if (x < penX || x >= penX + advance || y < penY || y >= penY + lineHeight) continue;
                bits[y * pitch + x * 4 + 3] = bitmap.buffer[row * bitmap.pitch + column];
            }
        }
        const float size = float(kPageSize);
        font.mGlyphInfo[code].mGlyph = {float(penX) / size, float(penX + advance) / size, float(penY) / size,
                                        float(penY + lineHeight) / size};
        penX += advance + kPadding;
    }
    page.Unlock();
    // Record 0 stands in for every character that the font leaves empty.
    font.mGlyphInfo[0] = font.mGlyphInfo['?'];
    return font;
}

}  // namespace kestrune
