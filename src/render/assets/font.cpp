#include "render/assets/font.h"

#include "meta/describe.h"

namespace kestrune {

const Font::GlyphInfo& Font::GetGlyph(int code) const {
    static const GlyphInfo kNone;
    if (mGlyphInfo.IsEmpty()) return kNone;
    const GlyphInfo& glyph = mGlyphInfo.IsValidIndex(code) ? mGlyphInfo[code] : mGlyphInfo[0];
    return glyph.mGlyph.right - glyph.mGlyph.left == 0.0f ? mGlyphInfo[0] : glyph;
}

std::pair<float, float> Font::GetPageSize(int page) const {
    if (!mTexturePages.IsValidIndex(page)) return {0.0f, 0.0f};
    const K3Texture& texture = mTexturePages[page];
    const bool declared =
        texture.IsSizeChanged() && texture.GetDeclaredWidth() && texture.GetDeclaredHeight();
    return {static_cast<float>(declared ? texture.GetDeclaredWidth() : texture.mWidth),
            static_cast<float>(declared ? texture.GetDeclaredHeight() : texture.mHeight)};
}

int Font::GetGlyphPage(const GlyphInfo& glyph) const {
    return mTexturePages.IsValidIndex(glyph.mTexturePage) ? glyph.mTexturePage : 0;
}

float Font::GetGlyphWidth(const GlyphInfo& glyph) const {
    return (glyph.mGlyph.right - glyph.mGlyph.left) * GetPageSize(GetGlyphPage(glyph)).first;
}

float Font::GetGlyphHeight(const GlyphInfo& glyph) const {
    return (glyph.mGlyph.bottom - glyph.mGlyph.top) * GetPageSize(GetGlyphPage(glyph)).second;
}

void Describe(TypeBuilder<Font::GlyphInfo>& type) {
    type.Member("mTexturePage", &Font::GlyphInfo::mTexturePage).Member("mGlyph", &Font::GlyphInfo::mGlyph);
}

void Describe(TypeBuilder<Font>& type) {
    type.Resource("font", "Font File")
        .Member("mName", &Font::mName)
        .Member("mbFiltered", &Font::mbFiltered)
        .Member("mHeight", &Font::mHeight)
        .Member("mWiiScale", &Font::mWiiScale)
        .Member("mGlyphInfo", &Font::mGlyphInfo)
        .Member("mTexturePages", &Font::mTexturePages);
    type.On(Meta::PrepareToArchive, Meta::DoNothing);
}

}  // namespace kestrune
