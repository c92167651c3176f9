// The text object's life, its keys and the module; and its drawing.

#include "render/text/text_render_object.h"

#include <algorithm>

#include "anim/playback_controller.h"
#include "core/math/scalar.h"
#include "engine/game_window.h"
#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "render/load_watch.h"
#include "render/render_device.h"
#include "render/shaders.h"
#include "resource/handle_types.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/selectable.h"

namespace kestrune {
namespace {

constexpr float kMinimumAlpha = 1e-6f;
constexpr int kDepthLessEqual = 3;
constexpr float kShadowThreshold = 0.1f;
constexpr float kWrapThreshold = 10.0f;
// Text units are taken as thousandths of the screen when the text is confined to it.
constexpr float kConfineUnit = 0.001f;
constexpr float kConfineMargin = 0.025f;
// The depth range of text drawn on the screen rather than at its agent's depth.
constexpr float kScreenNearZ = 0.01f;
constexpr float kScreenFarZ = 100.0f;

// What the "Text" shader reads for one draw: the colour.
class TextShaderParams final : public ShaderParams {
public:
    explicit TextShaderParams(const Color& color) : mColor(color) {}
    Color GetExtraColor() const override { return mColor; }

private:
    Color mColor;
};

// Left-handed, off centre, with x and y from 0 to the size; z from near to far onto 0 to 1, or unchanged.
Matrix4 TextProjection(const Vector2& size, float nearZ, float farZ, bool passDepth) {
    Matrix4 m;
    m.m[0][0] = 2.0f / size.x;
    m.m[1][1] = 2.0f / size.y;
    m.m[3][0] = -1.0f;
    m.m[3][1] = -1.0f;
    m.m[2][2] = passDepth ? 1.0f : 1.0f / (farZ - nearZ);
    m.m[3][2] = passDepth ? 0.0f : nearZ / (nearZ - farZ);
    return m;
}

}  // namespace

// The module

void RenderObject_Text::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    Node* node = agent.GetNode();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !node) return;
    if (node->GetObject<RenderObject_Text>()) return;
    auto text = std::make_unique<RenderObject_Text>(agent.GetScene());
    text->SetAgent(&agent);
    node->AddObject(std::move(text));
}

void RenderObject_Text::FillModuleDefaults(PropertySet& module) {
    module.Set(kTextColorKey, Color{1, 1, 1, 1});
    module.Set(kTextFontKey, Handle<Font>());
    module.Set(kTextScaleKey, 1.0f);
    module.Set(kTextNonProportionalScaleKey, Vector3{1, 1, 1});
    module.Set(kTextKerningKey, 1.0f);
    module.Set(kTextLeadingKey, 1.0f);
    module.Set(kTextStringKey, String());
    module.Set(kTextAlignmentHorizontalKey, TextAlignmentType{TextAlignmentType::kCentered});
    module.Set(kTextAlignmentVerticalKey, TextAlignmentType{TextAlignmentType::kNone});
    module.Set(kTextBackgroundKey, false);
    module.Set(kTextBackgroundColorKey, Color{0.27451f, 0.447059f, 0.843137f, 1.0f});
    module.Set(kTextShadowColorKey, Color{0, 0, 0, 1});
    module.Set(kTextShadowHeightKey, 1.0f);
    module.Set(kTextWidthKey, 0.0f);
    module.Set(kTextMinWidthKey, 0.0f);
    module.Set(kTextMinHeightKey, 0.0f);
    module.Set(kTextExtrudeXKey, 2.0f);
    module.Set(kTextExtrudeYKey, 2.0f);
    module.Set(kTextOffsetKey, Vector3{});
    module.Set(kTextConfineKey, false);
    module.Set(kTextReferenceScreenSizeKey, Vector2{800, 600});
    module.Set(kTextMaxLinesKey, 0);
    module.Set(kTextPlaybackSpeedKey, 5.0f);
    module.Set(kTextPercentToDisplayKey, 1.0f);
    module.Set(kTextRenderLayerKey, 0);
    module.Set(kTextDialogFileKey, Handle<DialogResource>());
    module.Set(kTextDialogTextResourceKey, String());
    module.Set(kTextWorldSpaceZKey, false);
}

void RenderObject_Text::InstallModule() {
    AgentModules::SetSetup(AgentModules::kText, SetupAgent);
    AgentModules::SetDefaults(AgentModules::kText, FillModuleDefaults);
}

// Life

// The text lives with its agent and is never stored; its description names the settings that it draws with.
void Describe(TypeBuilder<RenderObject_Text>& type) {
    using T = RenderObject_Text;
    type.MemberAs<Flags>("mFlags", &T::mTextFlags)
        .MemberWithoutStorage<WeakPtr<Agent>>("mpAgent")
        .Member("mhFont", &T::mhFont)
        .Member("mbDraw", &T::mbVisible)
        .Member("mText", &T::mText)
        .Member("mScale", &T::mScale)
        .Member("mScaleNonProportional", &T::mNonProportionalScale)
        .Member("mColor", &T::mTextColor)
        .Member("mShadowColor", &T::mShadowColor)
        .Member("mbWorldSpaceZ", &T::mbWorldSpaceZ);
}

RenderObject_Text::RenderObject_Text(Scene* scene) : RenderObjectInterface(scene) {}

RenderObject_Text::~RenderObject_Text() {
    mKeys.Detach();
}

void RenderObject_Text::SetAgent(Agent* agent) {
    RenderObjectInterface::SetAgent(agent);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return;
    mKeys.Attach(*props)
        .Bind(kTextColorKey, &RenderObject_Text::SetTextColor)
        .Bind(kTextFontKey, &RenderObject_Text::SetFont)
        .Bind(kTextScaleKey, &RenderObject_Text::mScale)
        .Bind(kTextNonProportionalScaleKey, &RenderObject_Text::mNonProportionalScale)
        .Bind(kTextKerningKey, &RenderObject_Text::SetKerning)
        .Bind(kTextLeadingKey, &RenderObject_Text::SetLeading)
        .Bind(kTextStringKey, &RenderObject_Text::SetText)
        .Bind(kTextAlignmentHorizontalKey, &RenderObject_Text::SetHorizontalAlignment)
        .Bind(kTextAlignmentVerticalKey, &RenderObject_Text::SetVerticalAlignment)
        .Bind(kTextBackgroundKey, &RenderObject_Text::SetBackground)
        .Bind(kTextBackgroundColorKey, &RenderObject_Text::SetBackgroundColor)
        .Bind(kTextShadowColorKey, &RenderObject_Text::SetShadowColor)
        .Bind(kTextShadowHeightKey, &RenderObject_Text::SetShadowHeight)
        .Bind(kTextWidthKey, &RenderObject_Text::SetWrapWidth)
        .Bind(kTextMinWidthKey, &RenderObject_Text::SetMinWidth)
        .Bind(kTextMinHeightKey, &RenderObject_Text::SetMinHeight)
        .Bind(kTextExtrudeXKey, &RenderObject_Text::SetExtrudeX)
        .Bind(kTextExtrudeYKey, &RenderObject_Text::SetExtrudeY)
        .Bind(kTextOffsetKey, &RenderObject_Text::mOffset)
        .Bind(kTextConfineKey, &RenderObject_Text::SetConfine)
        .Bind(kTextReferenceScreenSizeKey, &RenderObject_Text::mReferenceScreenSize)
        .Bind(kTextMaxLinesKey, &RenderObject_Text::SetMaxLines)
        .Bind(kTextPlaybackSpeedKey, &RenderObject_Text::mPlaybackSpeed)
        .Bind(kTextPercentToDisplayKey, &RenderObject_Text::mPercentToDisplay)
        .Bind(kTextRenderLayerKey, &RenderObject_Text::SetRenderLayerKey)
        .Bind(kTextDialogFileKey, &RenderObject_Text::SetDialogFile)
        .Bind(kTextDialogTextResourceKey, &RenderObject_Text::SetDialogTextName)
        .Bind(kTextWorldSpaceZKey, &RenderObject_Text::mbWorldSpaceZ)
        .CallAll();
}

void RenderObject_Text::SetPlaybackController(PlaybackController* controller) {
    mpPlaybackController = controller;
}

// Keys

void RenderObject_Text::SetTextColor(const Color& color) {
    mTextColor = color;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetFont(const Handle<Font>& font) {
    mhFont = font;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetKerning(float kerning) {
    mKerning = kerning;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetLeading(float leading) {
    mLeading = leading;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetText(const String& text) {
    mText = text;
    mCurrentPage = 0;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetHorizontalAlignment(const TextAlignmentType& alignment) {
    mTextFlags = (mTextFlags & ~kHorizontalBits) | static_cast<std::uint32_t>(alignment.mAlignmentType);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetVerticalAlignment(const TextAlignmentType& alignment) {
    mTextFlags = (mTextFlags & ~kVerticalBits) | static_cast<std::uint32_t>(alignment.mAlignmentType);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackground(bool on) {
    SetFlag(kBackground, on);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetBackgroundColor(const Color& color) {
    mBackgroundColor = color;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetShadowColor(const Color& color) {
    mShadowColor = color;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetShadowHeight(float height) {
    mShadowHeight = height;
    SetFlag(kShadow, height >= kShadowThreshold);
}

void RenderObject_Text::SetWrapWidth(float width) {
    mWrapWidth = width * 100.0f;
    SetFlag(kWrap, mWrapWidth > kWrapThreshold);
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinWidth(float width) {
    mMinWidth = width * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetMinHeight(float height) {
    mMinHeight = height * 100.0f;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetExtrudeX(float extrude) {
    extrude = std::max(extrude, 0.0f);
    if (extrude == mExtrudeX) return;
    mExtrudeX = extrude;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetExtrudeY(float extrude) {
    extrude = std::max(extrude, 0.0f);
    if (extrude == mExtrudeY) return;
    mExtrudeY = extrude;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetConfine(bool on) {
    SetFlag(kConfine, on);
}

void RenderObject_Text::SetMaxLines(int lines) {
    mMaxLinesToDisplay = lines;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogFile(const Handle<DialogResource>& file) {
    mhDialogFile = file;
    mbLayoutDirty = true;
}

void RenderObject_Text::SetDialogTextName(const String& name) {
    mDialogTextName = name;
    mbLayoutDirty = true;
}

// Drawing

Vector2 RenderObject_Text::GetOrthoSize(int width, int height) const {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Vector2& reference = mReferenceScreenSize;
    return {reference.x * ((w / h) / (reference.x / reference.y)), reference.y};
}

void RenderObject_Text::Render(int pass) {
    if (!mbVisible || pass != 1) return;
    // The font's load may run the loading call, whose script may remove the agent with this object.
    const LoadWatch watch(*this);
    const bool font = mhFont.GetObject() != nullptr;
    if (!watch.IsObjectLeft() || !font) return;
    if (mTextColor.a < kMinimumAlpha && !(mTextFlags & kBackground)) return;
    const Agent* agent = GetAgent();
    if (!GameWindow::GetCurrent() || !agent || !agent->GetSceneCamera()) return;
    RenderObjectInterface::Render(1);
}

void RenderObject_Text::DoRender(int) {
    Draw();
}

Vector3 RenderObject_Text::AnchorOffset(const Agent& agent) const {
    Vector3 offset = mOffset;
    const Selectable* selectable = Selectable::GetSelectable(*agent.GetNode());
    if (!selectable) return offset;
    const BoundingBox& box = selectable->mBoundingBox;
    const Vector3 centre = box.GetCenter();
    if (mTextFlags & kVerticalBits) {
        offset.y += centre.y;
        if (mTextFlags & kTop) {
            offset.y += (box.mMax.y - box.mMin.y) * 0.5f;
        } else if (mTextFlags & kBottom) {
            offset.y -= (box.mMax.y - box.mMin.y) * 0.5f;
        }
    }
    if (mTextFlags & kConfine) {
        offset.x += centre.x;
        offset.z += centre.z;
        if (mTextFlags & kLeft) {
            offset.x -= (box.mMax.x - box.mMin.x) * 0.5f;
        } else if (mTextFlags & kRight) {
            offset.x += (box.mMax.x - box.mMin.x) * 0.5f;
        }
    }
    return offset;
}

Vector3 RenderObject_Text::ConfineToScreen(Vector3 screen) const {
    const float hw = GetTextWidth() * kConfineUnit, hh = GetTextHeight() * kConfineUnit * 0.5f;
    float low = kConfineMargin + hw, high = 1.0f - kConfineMargin;
    if (IsLeft()) {
        low = kConfineMargin;
        high = 1.0f - kConfineMargin - hw;
    } else if (IsCentered()) {
        low = kConfineMargin + hw * 0.5f;
        high = 1.0f - kConfineMargin - hw * 0.5f;
    }
    screen.x = Clamp(screen.x, low, high);
    screen.y = std::min(std::max(screen.y, kConfineMargin + hh), 1.0f - kConfineMargin - hh);
    return screen;
}

// Where a draw of the text goes: its shader, the size of the picture in text units, the depth and the scale.
struct RenderObject_Text::Placement {
    D3DShader* mpShader = nullptr;
    Vector2 mOrtho;
    float mBaseZ = 0.0f;
    Vector3 mScale;

    // Puts the next draw at a point of the screen, from 0 to 1, in a colour.
    void Place(float x, float y, const Color& color) const {
        RenderDevice::SetWorldTransform(Vector3{x * mOrtho.x, y * mOrtho.y, mBaseZ}, Quaternion(), mScale);
        mpShader->SetConstants(TextShaderParams(color), 0, nullptr);
        RenderDevice::SetDefaultPixelShader();
    }
};

void RenderObject_Text::Draw() {
    Agent* agent = GetAgent();
    const Font* font = GetFont();
    if (!agent || !font || !agent->GetNode()) return;
    if ((mbLayoutDirty || GetPageAtPlayback() != mCurrentPage) && !BuildGeometry()) return;
    // The layout's loads may remove the camera's agent alone: the camera is the one that the scene shows
    // after.
    Camera* camera = agent->GetSceneCamera();
    if (!camera) return;
    const bool background = mTextFlags & kBackground;
    if (mText.empty() && !(background && (mMinWidth >= kMinimumAlpha || mMinHeight >= kMinimumAlpha))) return;

    RenderDevice::SetCameraTransforms(camera);
    const Matrix4 cameraViewProjection = RenderDevice::GetViewMatrix() * RenderDevice::GetProjectionMatrix();
    SetDrawState(*font);
    Placement placement;
    placement.mpShader = D3DShader::FindShader("Text");
    RenderDevice::SetVertexShader(placement.mpShader);
    if (!placement.mpShader) return;

    const Vector3 world = agent->GetNode()->GetGlobalTransform() * AnchorOffset(*agent);
    Vector3 screen = camera->WorldToScreen(world);
    screen.y = 1.0f - screen.y;
    if (mTextFlags & kConfine) screen = ConfineToScreen(screen);

    const RenderDevice::Rect view = RenderDevice::GetViewportRect();
    const int width = view.mRight - view.mLeft, height = view.mBottom - view.mTop;
    if (width <= 0 || height <= 0) return;
    placement.mOrtho = GetOrthoSize(width, height);
    const float nearZ = mbWorldSpaceZ ? camera->mNearClip : kScreenNearZ;
    const float farZ = mbWorldSpaceZ ? camera->mFarClip : kScreenFarZ;
    RenderDevice::SetProjectionMatrix(TextProjection(placement.mOrtho, nearZ, farZ, mbWorldSpaceZ));
    RenderDevice::SetViewMatrix(Matrix4());
    placement.mBaseZ = mbWorldSpaceZ ? cameraViewProjection.TransformPoint(world).z - 1.0f : 0.0f;
    placement.mScale = {mScale * mNonProportionalScale.x, mScale * mNonProportionalScale.y,
                        mbWorldSpaceZ ? 1.0f : mScale * mNonProportionalScale.z};
    RenderDevice::SetStreamSource(platform::kAttrColor, nullptr);
    RenderDevice::SetStreamConstant(platform::kAttrColor, {1, 1, 1, 1});

    if (background) DrawPanel(placement, screen);
    DrawGlyphs(placement, screen);
}

void RenderObject_Text::SetDrawState(const Font& font) {
    RenderDevice::SetCullMode(RenderDevice::kCullNone);
    RenderDevice::SetZEnable(true);
    RenderDevice::SetZWrite(false);
    RenderDevice::SetZTestFunction(kDepthLessEqual);
    platform::Sampler sampler;
    sampler.mFilter = font.mbFiltered ? platform::Sampler::eLinear : platform::Sampler::ePoint;
    sampler.mbMip = font.mbFiltered;
    sampler.mbWrapU = sampler.mbWrapV = true;
    RenderDevice::SetSampler(0, sampler);
}

void RenderObject_Text::DrawPanel(const Placement& placement, const Vector3& screen) {
    // No texture: the panel is its colour alone.
    RenderDevice::UnbindAllTextures();
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    placement.Place(screen.x, screen.y, mBackgroundColor);
    RenderDevice::SetIndices(&mBackgroundIndices);
    RenderDevice::SetStreamSource(platform::kAttrPosition, &mBackgroundPositions);
    RenderDevice::SetStreamSource(platform::kAttrTexCoord0, &mBackgroundTexCoords);
    RenderDevice::DrawIndexedPrimitive(platform::Primitive::eTriangles, 0, kPanelVertices, 0,
                                       kPanelTriangles);
}

void RenderObject_Text::DrawGlyphs(const Placement& placement, const Vector3& screen) {
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    RenderDevice::SetIndices(&mGlyphIndices);
    RenderDevice::SetStreamSource(platform::kAttrPosition, &mGlyphPositions);
    RenderDevice::SetStreamSource(platform::kAttrTexCoord0, &mGlyphTexCoords);
    const int shown = GetRevealCount();
    if (shown <= 0) return;
    const auto drawAt = [&](float x, float y, const Color& color) {
        // Each run of quads with the page of its glyphs.
        DCArray<K3Texture>& pages = mhFont.GetObject()->mTexturePages;
        int quad = 0, left = shown;
        for (const auto& [page, count] : mGlyphRuns) {
            if (left <= 0) break;
            const int drawn = std::min(count, left);
            // A font without pages has none to bind, and its glyphs measure nothing.
            RenderDevice::SetTexture(0, pages.IsValidIndex(page) ? &pages[page] : nullptr);
            placement.Place(x, y, color);
            RenderDevice::DrawIndexedPrimitive(platform::Primitive::eTriangles, 0, mGlyphVertexCount,
                                               6 * quad, 2 * drawn);
            quad += count;
            left -= drawn;
        }
    };
    if (mTextFlags & kShadow) {
        const Color shadow{mShadowColor.r, mShadowColor.g, mShadowColor.b, mTextColor.a * mShadowColor.a};
        drawAt(screen.x + mShadowHeight / placement.mOrtho.x, screen.y - mShadowHeight / placement.mOrtho.y,
               shadow);
    }
    drawAt(screen.x, screen.y, mTextColor);
}

}  // namespace kestrune
