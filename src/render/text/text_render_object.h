// The text that an agent shows: a string laid out with a bitmap font in a screen-aligned space anchored at
// the agent, with alignment, word wrap, pages of a few lines, a reveal that a playback controller paces, a
// drop shadow and a bevelled background panel. The text module gives one to each agent that inherits
// "module_text.prop", and it follows the agent's text keys. Key changes arrive with the modification pass;
// the layout is rebuilt lazily, by the next draw, page query or measure that needs it.
//
// Text space is in texels of the font's pages, x to the right and y upwards, the anchor at the origin. The
// orthographic screen space is the reference height high, and as wide as the view's aspect makes it.

#pragma once

#include <optional>

#include <cstdint>

#include "core/math/color.h"
#include "core/math/vector.h"
#include "core/ptr.h"
#include "meta/containers/array.h"
#include "meta/declare.h"
#include "props/key_bindings.h"
#include "render/assets/font.h"
#include "render/assets/vertex_buffer.h"
#include "render/render_property_types.h"
#include "scene/render_object.h"

namespace kestrune {

class PlaybackController;

inline constexpr Symbol kTextColorKey{"Text Color"};
inline constexpr Symbol kTextFontKey{"Text Font"};
inline constexpr Symbol kTextScaleKey{"Text Scale"};
inline constexpr Symbol kTextNonProportionalScaleKey{"Non-Proportional Text Scale"};
inline constexpr Symbol kTextKerningKey{"Text Kerning"};
inline constexpr Symbol kTextLeadingKey{"Text Leading"};
inline constexpr Symbol kTextStringKey{"Text String"};
inline constexpr Symbol kTextAlignmentHorizontalKey{"Text Alignment Horizontal"};
inline constexpr Symbol kTextAlignmentVerticalKey{"Text Alignment Vertical"};
inline constexpr Symbol kTextBackgroundKey{"Text Background"};
inline constexpr Symbol kTextBackgroundColorKey{"Text Background Color"};
inline constexpr Symbol kTextShadowColorKey{"Text Shadow Color"};
inline constexpr Symbol kTextShadowHeightKey{"Text Shadow Height"};
inline constexpr Symbol kTextWidthKey{"Text Width"};
inline constexpr Symbol kTextMinWidthKey{"Text Min Width"};
inline constexpr Symbol kTextMinHeightKey{"Text Min Height"};
inline constexpr Symbol kTextExtrudeXKey{"Text Extrude X"};
inline constexpr Symbol kTextExtrudeYKey{"Text Extrude Y"};
inline constexpr Symbol kTextOffsetKey{"Text Offset"};
inline constexpr Symbol kTextConfineKey{"Text Confine"};
inline constexpr Symbol kTextReferenceScreenSizeKey{"Text Reference Screen Size"};
inline constexpr Symbol kTextMaxLinesKey{"Text Max Lines To Display"};
inline constexpr Symbol kTextPlaybackSpeedKey{"Text Playback Speed"};
inline constexpr Symbol kTextPercentToDisplayKey{"Text Percent To Display"};
inline constexpr Symbol kTextRenderLayerKey{"Text Render Layer"};
inline constexpr Symbol kTextDialogFileKey{"Text Dialog File"};
inline constexpr Symbol kTextDialogTextResourceKey{"Text Dialog Text Resource"};
inline constexpr Symbol kTextWorldSpaceZKey{"Text World Space Z"};

class RenderObject_Text : public RenderObjectInterface {
public:
    // Bits of mTextFlags.
    enum : std::uint32_t {
        kLeft = 0x01,
        kCentered = 0x02,
        kRight = 0x04,
        kTop = 0x08,
        kMiddle = 0x10,
        kBottom = 0x20,
        kHorizontalBits = kLeft | kCentered | kRight,
        kVerticalBits = kTop | kMiddle | kBottom,
        kShadow = 0x40,
        kBackground = 0x80,
        kWrap = 0x100,
        kConfine = 0x200,
    };
    // A page draws at most this many quads: 16-bit indices reach no further.
    static constexpr int kMaxQuads = 16384;

    // The text module's set-up and default keys.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillModuleDefaults(PropertySet& module);
    static void InstallModule();
    // Characters whose glyph has no width still take part in layout and drawing.
    static void SetRenderEmptyChars(bool on);

    explicit RenderObject_Text(Scene* scene);
    ~RenderObject_Text() override;

    void Render(int pass) override;
    void DoRender(int pass) override;
    void SetAgent(Agent* agent) override;
    // Paces the reveal and chooses the page; null unlinks.
    void SetPlaybackController(PlaybackController* controller);
    [[nodiscard]] PlaybackController* GetPlaybackController() const { return mpPlaybackController.Get(); }

    // Measures, in texels; every one is 0 without a font. Positions index the whole text.
    [[nodiscard]] float GetWordWidth(int pos) const;
    [[nodiscard]] float GetLineWidth(int pos) const;
    [[nodiscard]] float GetTextWidth() const { return GetLineWidth(0); }
    // (lines - 2) x the font height: negative for one line.
    [[nodiscard]] float GetTextHeight() const;
    [[nodiscard]] float GetLineStartX(int pos) const;
    [[nodiscard]] float GetStartY() const;
    [[nodiscard]] float GetLineHeight() const;
    // Of another text, with every setting of this one.
    [[nodiscard]] float MeasureWidth(const String& text);
    [[nodiscard]] float MeasureHeight(const String& text);

    // Pages and the reveal.
    void BuildPages();
    [[nodiscard]] int GetNumPages();
    [[nodiscard]] float GetPercentShown() const;
    [[nodiscard]] int GetPageAtPlayback();
    // Only a page of the last page list, and only until the next layout.
    void SetCurrentPage(int page);
    [[nodiscard]] int GetCurrentPage() const { return mCurrentPage; }
    // Moves the controller's root to where the next page starts; false without a controller.
    bool AdvancePage();
    [[nodiscard]] int GetNumLines() const;
    // The layout. False when a load that it made ran the loading call, whose script may have removed the
    // agent with this object, which must then not be touched; one that is left lays out at its next draw.
    bool BuildGeometry();
    // How many characters of the current page the reveal shows.
    [[nodiscard]] int GetRevealCount() const;
    [[nodiscard]] const DCArray<int>& GetPageStarts() const { return mPageStarts; }
    [[nodiscard]] bool IsLayoutDirty() const { return mbLayoutDirty; }

    // Where the text goes: the orthographic size of a view of that many pixels.
    [[nodiscard]] Vector2 GetOrthoSize(int width, int height) const;

    Handle<Font> mhFont;
    K3VertexBuffer mGlyphPositions;
    K3VertexBuffer mGlyphTexCoords;
    int mGlyphVertexCount = 0;
    K3IndexBuffer mGlyphIndices;
    K3VertexBuffer mBackgroundPositions;
    K3VertexBuffer mBackgroundTexCoords;
    K3IndexBuffer mBackgroundIndices;
    // The page of each run of quads, in quad order.
    std::vector<std::pair<int, int>> mGlyphRuns;
    Handle<DialogResource> mhDialogFile;
    String mDialogTextName;
    bool mbLayoutDirty = false;
    std::uint32_t mTextFlags = 0;
    bool mbVisible = true;
    String mText;
    float mScale = 1.0f;
    Vector3 mNonProportionalScale{1, 1, 1};
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    Color mTextColor{1, 1, 1, 1};
    float mShadowHeight = 2.0f;
    float mWrapWidth = 0.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    float mPercentToDisplay = 1.0f;
    Vector3 mOffset;
    Color mBackgroundColor{0.5f, 0, 0, 1};
    Color mShadowColor{0, 0, 0, 1};
    int mMaxLinesToDisplay = 2;
    int mCurrentPage = 0;
    DCArray<int> mPageStarts;
    Vector2 mReferenceScreenSize{800, 450};
    float mPlaybackSpeed = 0.0f;
    bool mbWorldSpaceZ = false;

    // Key callbacks.
    void SetTextColor(const Color& color);
    void SetFont(const Handle<Font>& font);
    void SetKerning(float kerning);
    void SetLeading(float leading);
    void SetText(const String& text);
    void SetHorizontalAlignment(const TextAlignmentType& alignment);
    void SetVerticalAlignment(const TextAlignmentType& alignment);
    void SetBackground(bool on);
    void SetBackgroundColor(const Color& color);
    void SetShadowColor(const Color& color);
    void SetShadowHeight(float height);
    void SetWrapWidth(float width);
    void SetMinWidth(float width);
    void SetMinHeight(float height);
    void SetExtrudeX(float extrude);
    void SetExtrudeY(float extrude);
    void SetConfine(bool on);
    void SetMaxLines(int lines);
    void SetRenderLayerKey(int layer) { SetRenderLayer(layer); }
    void SetDialogFile(const Handle<DialogResource>& file);
    void SetDialogTextName(const String& name);

    // The text of the dialog resource's text of that name, from the game's language, without director's
    // comments or acting commands; nothing when the resource does not load or has no such text. The dialog
    // layer fills it at start-up; without it a text agent shows its own string.
    using DialogTextHook = std::optional<String> (*)(const Handle<DialogResource>& file, const String& name);
    static void SetDialogTextHook(DialogTextHook hook);

private:
    // The background panel: the text's extents widened on every side, with the corners cut off.
    static constexpr int kPanelVertices = 12;
    static constexpr int kPanelTriangles = 14;

    // The agent's offset moved by its selection box, when the text is aligned or confined to that.
    [[nodiscard]] Vector3 AnchorOffset(const Agent& agent) const;
    // A confined text's screen position, kept so that the whole text stays on the screen.
    [[nodiscard]] Vector3 ConfineToScreen(Vector3 screen) const;
    // Lays the characters of a stretch of the text out line by line and tells the visitor.
    template <class Visitor>
    void Walk(const Font& font, int start, int count, Visitor& visitor) const;
    [[nodiscard]] const Font* GetFont() const { return mhFont.GetObject(); }
    [[nodiscard]] float Advance(const Font& font, char c) const;
    [[nodiscard]] bool IsLeft() const { return mTextFlags & kLeft; }
    [[nodiscard]] bool IsCentered() const { return !IsLeft() && (mTextFlags & kCentered); }
    void SetFlag(std::uint32_t bit, bool on) { mTextFlags = on ? mTextFlags | bit : mTextFlags & ~bit; }
    void BuildBackground(float minX, float maxX, float minY, float maxY);
    struct Placement;
    struct GlyphBuilder;
    void Draw();
    static void SetDrawState(const Font& font);
    void DrawPanel(const Placement& placement, const Vector3& screen);
    void DrawGlyphs(const Placement& placement, const Vector3& screen);

    Ptr<PlaybackController> mpPlaybackController;
    KeyBindings<RenderObject_Text> mKeys{this};
};

KESTRUNE_REFLECT(class, RenderObject_Text);

}  // namespace kestrune
