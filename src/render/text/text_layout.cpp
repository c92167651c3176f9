// Measuring, paging and the layout of the glyph quads and the background panel.

#include <algorithm>
#include <cmath>

#include "anim/playback_controller.h"
#include "core/console.h"
#include "render/load_watch.h"
#include "render/text/text_render_object.h"

namespace kestrune {
namespace {

bool gbRenderEmptyChars = false;

bool IsBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-';
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

int Length(const String& text) {
    return static_cast<int>(text.size());
}

}  // namespace

void RenderObject_Text::SetRenderEmptyChars(bool on) {
    gbRenderEmptyChars = on;
}

float RenderObject_Text::Advance(const Font& font, char c) const {
    return mKerning * font.GetGlyphWidth(font.GetGlyph(c));
}

// Measures

float RenderObject_Text::GetWordWidth(int pos) const {
    const Font* font = GetFont();
    if (!font || pos < 0) return 0.0f;
    float width = 0.0f;
    bool seenWord = false;
    for (int i = pos; i < Length(mText); ++i) {
        const char c = mText[i];
        if (c == '\t' || IsLineEnd(c) || c == '-' || (c == ' ' && seenWord)) break;
        seenWord |= c != ' ';
        width += Advance(*font, c);
    }
    return width;
}

float RenderObject_Text::GetLineWidth(int pos) const {
    const Font* font = GetFont();
    if (!font || pos < 0) return 0.0f;
    const bool wrap = mTextFlags & kWrap;
    float width = 0.0f;
    for (int i = pos; i < Length(mText); ++i) {
        const char c = mText[i];
        if (IsLineEnd(c)) break;
        if (wrap && IsBreak(c) && mWrapWidth < width + GetWordWidth(i + 1)) break;
        width += Advance(*font, c) * (c == '\t' ? 2.0f : 1.0f);
    }
    return width;
}

float RenderObject_Text::GetTextHeight() const {
    const Font* font = GetFont();
    if (!font) return 0.0f;
    const bool wrap = mTextFlags & kWrap;
    int lineEnds = 0;
    float width = 0.0f;
    for (int i = 0; i < Length(mText); ++i) {
        const char c = mText[i];
        const bool wraps = wrap && IsBreak(c) && mWrapWidth < width + GetWordWidth(i + 1);
        if (IsLineEnd(c) || wraps) {
            width = 0.0f;
            if (lineEnds + 1 == mMaxLinesToDisplay) break;
            ++lineEnds;
            // The spaces of a wrap are one break, as for the pages and the layout.
            while (wraps && i + 1 < Length(mText) && mText[i + 1] == ' ') ++i;
        } else if (wrap) {
            width += Advance(*font, c) * (c == '\t' ? 2.0f : 1.0f);
        }
    }
    return static_cast<float>(lineEnds - 1) * font->mHeight;
}

float RenderObject_Text::GetLineStartX(int pos) const {
    if (IsLeft()) return 0.0f;
    if (IsCentered()) return -(GetLineWidth(pos) * 0.5f);
    return -GetLineWidth(pos);
}

float RenderObject_Text::GetStartY() const {
    const Font* font = GetFont();
    const float height = font ? font->mHeight : 0.0f;
    if (mTextFlags & kTop) return -height;
    if (!(mTextFlags & kBottom)) return GetTextHeight() * 0.5f;
    return GetTextHeight() + height;
}

float RenderObject_Text::GetLineHeight() const {
    const Font* font = GetFont();
    return font ? font->mHeight * mLeading : 0.0f;
}

float RenderObject_Text::MeasureWidth(const String& text) {
    const String own = std::exchange(mText, text);
    const float width = GetTextWidth();
    mText = own;
    return width;
}

float RenderObject_Text::MeasureHeight(const String& text) {
    const String own = std::exchange(mText, text);
    const float height = GetTextHeight();
    mText = own;
    return height;
}

// Pages and the reveal

void RenderObject_Text::BuildPages() {
    mPageStarts.ClearElements();
    mPageStarts.Append(0);
    const Font* font = GetFont();
    const bool wrap = mTextFlags & kWrap;
    int lines = 0;
    float width = 0.0f;
    // A page full at the end of the text starts no page after it, which would hold nothing and be shown at
    // rest.
    const auto countLine = [&](int next) {
        if (++lines == mMaxLinesToDisplay && next < Length(mText)) {
            mPageStarts.Append(next);
            lines = 0;
        }
        width = 0.0f;
    };
    for (int i = 0; i < Length(mText); ++i) {
        const char c = mText[i];
        if (wrap && IsBreak(c) && mWrapWidth < GetWordWidth(i + 1) + width) {
            // The next page starts at the first character after the spaces of the break.
            while (i + 1 < Length(mText) && mText[i + 1] == ' ') ++i;
            countLine(i + 1);
            continue;
        }
        if (wrap && font) width += Advance(*font, c) * (c == '\t' ? 2.0f : 1.0f);
        if (IsLineEnd(c)) countLine(i + 1);
    }
    mPageStarts.Append(Length(mText));
}

int RenderObject_Text::GetNumPages() {
    if (mPageStarts.IsEmpty() || mbLayoutDirty) BuildPages();
    return mPageStarts.GetSize() - 1;
}

float RenderObject_Text::GetPercentShown() const {
    if (mPercentToDisplay < 1.0f) return mPercentToDisplay;
    const PlaybackController* controller = mpPlaybackController.Get();
    if (!controller) return 1.0f;
    return controller->GetTime() / controller->mLength;
}

int RenderObject_Text::GetPageAtPlayback() {
    if (mPageStarts.IsEmpty()) BuildPages();
    const float shown = GetPercentShown();
    const float length = static_cast<float>(Length(mText));
    const int entries = mPageStarts.GetSize();
    int i = 0;
    while (i < entries && !(shown < static_cast<float>(mPageStarts[i]) / length)) ++i;
    return std::max(std::min(entries - 2, i - 1), 0);
}

void RenderObject_Text::SetCurrentPage(int page) {
    if (page == mCurrentPage || page < 0 || page > mPageStarts.GetSize() - 2) return;
    mCurrentPage = page;
    mbLayoutDirty = true;
}

bool RenderObject_Text::AdvancePage() {
    PlaybackController* controller = mpPlaybackController.Get();
    if (!controller) return false;
    if (mPageStarts.IsEmpty() || mbLayoutDirty) BuildPages();
    float end = 1.0f;
    if (mCurrentPage < mPageStarts.GetSize() - 1)
        end = static_cast<float>(mPageStarts[mCurrentPage + 1]) / static_cast<float>(Length(mText));
    const float step = controller->mLength * end - controller->GetTime();
    PlaybackController* root = controller->GetRootController();
    const float time = root->GetTime() + step;
    root->SetTime(time < root->mLength ? time : root->mLength);
    root->mFlags.Set(PlaybackController::kTimeSetExplicitly);
    return true;
}

int RenderObject_Text::GetRevealCount() const {
    if (mCurrentPage < 0 || mCurrentPage + 1 >= mPageStarts.GetSize()) return 0;
    const int first = mPageStarts[mCurrentPage], end = mPageStarts[mCurrentPage + 1];
    const int count = end - first;
    const double length = Length(mText);
    const double start = first / length, stop = end / length;
    const double fraction = (GetPercentShown() - start) / (stop - start) * mPlaybackSpeed;
    // Not a number and below zero show nothing; infinity and beyond the page show it all.
    if (!(fraction >= 0.0)) return 0;
    if (fraction >= 1.0) return count;
    return std::min(count, static_cast<int>(fraction * count));
}

// The line rules that the layout and the line count share: wraps at break characters and at words longer
// than the line, tabs and line ends. The visitor's OnWrap answers whether the walk goes on.
template <class Visitor>
void RenderObject_Text::Walk(const Font& font, int start, int count, Visitor& visitor) const {
    const bool wrap = mTextFlags & kWrap;
    const float lineHeight = GetLineHeight();
    float penX = GetLineStartX(start), penY = GetStartY();
    int lastWrap = 0;
    for (int k = 0; k < count;) {
        const char c = mText[start + k];
        const Font::GlyphInfo& glyph = font.GetGlyph(c);
        const float gw = font.GetGlyphWidth(glyph), gh = font.GetGlyphHeight(glyph);
        if (wrap && IsBreak(c)) {
            float effective = penX, limit = mWrapWidth;
            if (IsCentered()) {
                effective = 2.0f * penX;
            } else if (!IsLeft()) {
                limit = 0.0f;
            }
            if (limit < GetWordWidth(start + k + 1) + effective) {
                lastWrap = k;
                bool passedSpace = false;
                while (k < count - 1 && mText[start + k] == ' ') {
                    ++k;
                    passedSpace = true;
                }
                if (!visitor.OnWrap()) return;
                // The next line is measured from its first character, also after a hyphen or a line end.
                penX = GetLineStartX(start + k + (passedSpace ? 0 : 1));
                penY -= lineHeight;
                // A break character that is not a space is not drawn.
                if (!passedSpace) ++k;
                continue;
            }
        } else if (wrap && penX > mWrapWidth) {
            if (!visitor.OnWrap()) return;
            penX = GetLineStartX(start + lastWrap + 1);
            penY -= lineHeight;
        }
        if (c == '\t') {
            penX += 2.0f * ((font.GetGlyph(' ').mGlyph.right - font.GetGlyph(' ').mGlyph.left) *
                            font.GetPageSize(font.GetGlyphPage(glyph)).first);
            ++k;
            continue;
        }
        if (IsLineEnd(c)) {
            visitor.OnLineEnd();
            penX = GetLineStartX(start + k + 1);
            penY -= lineHeight;
            ++k;
            continue;
        }
        if (gw > 0.0f || gbRenderEmptyChars) {
            visitor.OnGlyph(c, glyph, gw, gh, penX, penY);
            penX += mKerning * gw;
            visitor.OnAdvanced(penX);
        }
        ++k;
    }
}

int RenderObject_Text::GetNumLines() const {
    struct Counter {
        int mLines = 1;
        int mMax;
        bool OnWrap() {
            if (mLines + 1 == mMax) return false;
            ++mLines;
            return true;
        }
        void OnLineEnd() { ++mLines; }
        void OnGlyph(char, const Font::GlyphInfo&, float, float, float, float) {}
        void OnAdvanced(float) {}
    } counter{.mMax = mMaxLinesToDisplay};
    if (const Font* font = GetFont()) Walk(*font, 0, Length(mText), counter);
    return counter.mLines;
}

namespace {

RenderObject_Text::DialogTextHook gDialogText = nullptr;

}  // namespace

void RenderObject_Text::SetDialogTextHook(DialogTextHook hook) {
    gDialogText = hook;
}

// Lays the glyphs of a page into the text's buffers as the walk of the text meets them, and measures them.
struct RenderObject_Text::GlyphBuilder {
    RenderObject_Text& mText;
    int mMaxQuads;
    int mMaxLines;
    int mLines = 0;
    int mQuads = 0;
    float mMinX = 0, mMaxX = 0, mMinY = 0, mMaxY = 0;

    bool OnWrap() {
        if (mLines + 1 == mMaxLines) return false;
        ++mLines;
        return true;
    }
    void OnLineEnd() {}
    void OnGlyph(char c, const Font::GlyphInfo& glyph, float gw, float gh, float x, float y) {
        if (c != ' ' && mQuads < mMaxQuads) AddQuad(glyph, gw, gh, x, y);
        mMinX = std::min(mMinX, x);
        mMinY = std::min(mMinY, y);
        mMaxY = std::max(mMaxY, y + gh);
    }
    void OnAdvanced(float x) { mMaxX = std::max(mMaxX, x); }

    // The glyph's quad: its corners, their places on the glyph's page, and its two triangles.
    void AddQuad(const Font::GlyphInfo& glyph, float gw, float gh, float x, float y) {
        const int b = 4 * mQuads;
        const TRect<float>& r = glyph.mGlyph;
        mText.mGlyphPositions.SetVector3(b + 0, {x, y + gh, 1.0f});
        mText.mGlyphPositions.SetVector3(b + 1, {x, y, 1.0f});
        mText.mGlyphPositions.SetVector3(b + 2, {x + gw, y, 1.0f});
        mText.mGlyphPositions.SetVector3(b + 3, {x + gw, y + gh, 1.0f});
        const float uv[4][2] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
        for (int v = 0; v < 4; ++v) {
            mText.mGlyphTexCoords.SetFloat(b + v, 0, uv[v][0]);
            mText.mGlyphTexCoords.SetFloat(b + v, 1, uv[v][1]);
        }
        constexpr int kQuad[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) mText.mGlyphIndices.SetIndex(6 * mQuads + i, b + kQuad[i]);
        // Runs of quads of one page draw together.
        auto& runs = mText.mGlyphRuns;
        const int page = mText.mhFont.GetObject()->GetGlyphPage(glyph);
        if (runs.empty() || runs.back().first != page) runs.emplace_back(page, 0);
        ++runs.back().second;
        ++mQuads;
    }
};

bool RenderObject_Text::BuildGeometry() {
    mbLayoutDirty = false;
    const Font* font = GetFont();
    if (!font) return true;
    if (gDialogText && mhDialogFile.IsSet()) {
        // The dialog's load may run the loading call, whose script may remove the agent with this object or
        // let go of the font: the text is then laid out at its next draw.
        const Handle<DialogResource> file = mhDialogFile;
        const String name = mDialogTextName;
        const LoadWatch watch(*this);
        std::optional<String> text = gDialogText(file, name);
        if (!watch.IsObjectLeft()) return false;
        if (watch.HasCallRun()) {
            mbLayoutDirty = true;
            return false;
        }
        if (text) mText = std::move(*text);
    }
    BuildPages();
    if (mText.empty() && !(mTextFlags & kBackground)) return true;

    const int page = GetPageAtPlayback();
    mCurrentPage = page;
    const int start = mPageStarts[page];
    const int count = mPageStarts[page + 1] - start;
    if (6 * count > 65535) Log("Text is too long...\n");
    const int quads = std::min(count, kMaxQuads);

    mGlyphIndices.Create(6 * quads, K3IndexBuffer::kFormat16);
    mGlyphVertexCount = 4 * quads;
    mGlyphPositions.Create(4 * quads, 12, K3VertexBuffer::ePositions);
    mGlyphTexCoords.Create(4 * quads, 8, K3VertexBuffer::eTexCoords);
    mGlyphIndices.Lock();
    mGlyphPositions.Lock();
    mGlyphTexCoords.Lock();
    mGlyphRuns.clear();

    GlyphBuilder builder{.mText = *this, .mMaxQuads = quads, .mMaxLines = mMaxLinesToDisplay};
    Walk(*font, start, count, builder);

    for (int slot = 6 * builder.mQuads; slot < 6 * quads; ++slot) mGlyphIndices.SetIndex(slot, 0);
    mGlyphIndices.Unlock();
    mGlyphPositions.Unlock();
    mGlyphTexCoords.Unlock();
    if (mTextFlags & kBackground) BuildBackground(builder.mMinX, builder.mMaxX, builder.mMinY, builder.mMaxY);
    return true;
}

void RenderObject_Text::BuildBackground(float minX, float maxX, float minY, float maxY) {
    if (mMinWidth > maxX - minX) {
        if (IsLeft()) {
            maxX = mMinWidth;
        } else if (IsCentered()) {
            minX = -mMinWidth * 0.5f;
            maxX = mMinWidth * 0.5f;
        } else {
            minX = maxX - mMinWidth;
        }
    }
    if (mMinHeight > maxY - minY) {
        if (mTextFlags & kTop) {
            minY = maxY - mMinHeight;
        } else if (mTextFlags & kBottom) {
            maxY = mMinHeight;
        } else {
            const float half = (mMinHeight - (maxY - minY)) * 0.5f;
            minY -= half;
            maxY += half;
        }
    }
    const float ex = mExtrudeX, ey = mExtrudeY;
    // The extents widened by the extrusion on every side, with the corners cut off.
    const Vector3 corners[kPanelVertices] = {
        {minX - ex, maxY, 1}, {minX - ex, minY, 1}, {minX, maxY + ey, 1}, {minX, maxY, 1},
        {minX, minY, 1},      {minX, minY - ey, 1}, {maxX, maxY + ey, 1}, {maxX, maxY, 1},
        {maxX, minY, 1},      {maxX, minY - ey, 1}, {maxX + ex, maxY, 1}, {maxX + ex, minY, 1},
    };
    mBackgroundPositions.Create(kPanelVertices, sizeof(Vector3), K3VertexBuffer::ePositions);
    mBackgroundPositions.Lock();
    for (int i = 0; i < kPanelVertices; ++i) mBackgroundPositions.SetVector3(i, corners[i]);
    mBackgroundPositions.Unlock();
    mBackgroundTexCoords.Create(kPanelVertices, 2 * sizeof(float), K3VertexBuffer::eTexCoords);
    mBackgroundTexCoords.Lock();
    for (int i = 0; i < kPanelVertices; ++i) {
        mBackgroundTexCoords.SetFloat(i, 0, 0.0f);
        mBackgroundTexCoords.SetFloat(i, 1, 0.0f);
    }
    mBackgroundTexCoords.Unlock();
    static constexpr int kTriangles[3 * kPanelTriangles] = {0,  1,  3, 3, 1, 4, 2, 3, 6, 6, 3,  7,  7,  3,
                                                            4,  7,  4, 8, 8, 4, 5, 8, 5, 9, 7,  8,  10, 8,
                                                            11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8,  9};
    mBackgroundIndices.Create(3 * kPanelTriangles, K3IndexBuffer::kFormat16);
    mBackgroundIndices.Lock();
    for (int i = 0; i < 3 * kPanelTriangles; ++i) mBackgroundIndices.SetIndex(i, kTriangles[i]);
    mBackgroundIndices.Unlock();
}

}  // namespace kestrune
