// Transforms, camera matrices and the screen passes: the full-screen quad, render targets, copies of the back
// buffer, full-screen textures and the billboard quad. Matrices are row-vector matrices throughout.

#include <cmath>
#include <cstring>

#include "render/render_device_state.h"
#include "render/shaders.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "scene/node.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

constexpr float kNearScreen = 0.01f;
constexpr float kFarScreen = 100.0f;
constexpr float kLetterboxAspect = 1.7777778f;

Matrix4 Rows(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t) {
    Matrix4 m;
    const Vector3 rows[] = {x, y, z, t};
    for (int i = 0; i < 4; ++i) {
        m.m[i][0] = rows[i].x, m.m[i][1] = rows[i].y, m.m[i][2] = rows[i].z;
        m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return m;
}

Matrix4 LookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    const Vector3 z = (eye - at).Normalized();
    const Vector3 x = Cross(up, z).Normalized();
    const Vector3 y = Cross(z, x);
    Matrix4 m =
        Rows({x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}, {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye)});
    return m;
}

// A quad of two triangles with position, colour and one texture coordinate, 24 bytes a vertex.
struct ScreenVertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

constexpr platform::ClientAttribute kScreenVertexLayout[] = {
    {platform::kAttrPosition, 3, platform::AttributeSource::eFloat, 0},
    {platform::kAttrColor, 4, platform::AttributeSource::eColorBytes, 12},
    {platform::kAttrTexCoord0, 2, platform::AttributeSource::eFloat, 16},
};

}  // namespace

void DrawScreenQuad(float width, float y0, float height, K3Texture* texture) {
    // The texture's first row at the top.
    const ScreenVertex vertices[] = {
        {0, y0, 1, 0xFFFFFFFF, 0, 1},
        {0, y0 + height, 1, 0xFFFFFFFF, 0, 0},
        {width, y0 + height, 1, 0xFFFFFFFF, 1, 0},
        {width, y0 + height, 1, 0xFFFFFFFF, 1, 0},
        {width, y0, 1, 0xFFFFFFFF, 1, 1},
        {0, y0, 1, 0xFFFFFFFF, 0, 1},
    };
    RenderDevice::SetTexture(0, texture);
    RenderDevice::SetDefaultPixelShader();
    RenderDevice::DrawPrimitiveUP(
        platform::Primitive::eTriangles, 2,
        std::span(reinterpret_cast<const std::uint8_t*>(vertices), sizeof(vertices)), sizeof(ScreenVertex),
        kScreenVertexLayout, false);
}

// The state of a picture drawn over the whole screen: no depth and no culling; the caller sets the blending.
void SetScreenState(const Matrix4& projection) {
    RenderDevice::SetWorldMatrix(Matrix4());
    RenderDevice::SetViewMatrix(Matrix4());
    RenderDevice::SetProjectionMatrix(projection);
    RenderDevice::SetCullMode(RenderDevice::kCullNone);
    RenderDevice::SetZEnable(false);
    RenderDevice::SetZWrite(false);
    RenderDevice::SetZTestFunction(3);
    RenderDevice::SetVertexShader(nullptr);
    platform::Sampler sampler;
    sampler.mbWrapU = sampler.mbWrapV = false;
    RenderDevice::SetSampler(0, sampler);
}

void RenderDevice::SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale) {
    SetWorldTransform(position, rotation, Vector3{scale, scale, scale});
}

Matrix4 BuildTransformMatrix(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
    Matrix4 world = Matrix4::FromTransform(Transform{rotation, position});
    const float factors[] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) world.m[row][column] *= factors[row];
    }
    return world;
}

void RenderDevice::SetWorldTransform(const Vector3& position, const Quaternion& rotation,
                                     const Vector3& scale) {
    SetWorldMatrix(BuildTransformMatrix(position, rotation, scale));
}

void RenderDevice::SetCameraTransforms(Camera* camera) {
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return;
    node->UpdateGlobalTransform();
    SetViewFromPose(node->mGlobalTransform.mTrans, node->mGlobalTransform.mRot);
    SetProjectionMatrix(camera->GetProjectionMatrix());
}

void RenderDevice::SetWorldTransformFromAxes(const Vector3& translation, const Vector3& x, const Vector3& y,
                                             const Vector3& z, float sx, float sy, float sz) {
    SetWorldMatrix(Rows(x * sx, y * sy, z * sz, translation));
}

void RenderDevice::SetWorldMatrix(const Matrix4& world) {
    if (Renderer* renderer = GetRenderer()) renderer->mWorld = world;
}

void RenderDevice::SetViewFromPose(const Vector3& position, const Quaternion& rotation) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    // The same pose, bit for bit, builds the same view.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (renderer->mViewPose && same(renderer->mViewPose->first, position) &&
        same(renderer->mViewPose->second, rotation))
        return;
    const Vector3 forward = rotation * Vector3{0, 0, 1}, up = rotation * Vector3{0, 1, 0};
    renderer->mView = LookAtRH(position, position + forward, up);
    renderer->mEye = position;
    renderer->mViewPose.emplace(position, rotation);
}

void RenderDevice::SetPerspective(float nearPlane, float farPlane, float fieldOfView) {
    if (IsLetterbox()) {
        SetProjectionMatrix(Matrix4::PerspectiveFovRH(fieldOfView, kLetterboxAspect, nearPlane, farPlane));
        return;
    }
    const auto [width, height] = GetClientSize();
    const float h = 2.0f * nearPlane * std::tan(fieldOfView / 2.0f);
    SetProjectionMatrix(Matrix4::PerspectiveRH(float(width) / float(height) * h, h, nearPlane, farPlane));
}

void RenderDevice::SetViewMatrix(const Matrix4& view) {
    if (Renderer* renderer = GetRenderer()) {
        renderer->mView = view;
        renderer->mViewPose.reset();
    }
}

void RenderDevice::SetProjectionMatrix(const Matrix4& projection) {
    if (Renderer* renderer = GetRenderer()) renderer->mProjection = projection;
}

const Matrix4& RenderDevice::GetWorldMatrix() {
    static const Matrix4 identity;
    return GetRenderer() ? GetRenderer()->mWorld : identity;
}

const Matrix4& RenderDevice::GetViewMatrix() {
    static const Matrix4 identity;
    return GetRenderer() ? GetRenderer()->mView : identity;
}

const Matrix4& RenderDevice::GetProjectionMatrix() {
    static const Matrix4 identity;
    return GetRenderer() ? GetRenderer()->mProjection : identity;
}

const Vector3& RenderDevice::GetEyePosition() {
    static const Vector3 origin;
    return GetRenderer() ? GetRenderer()->mEye : origin;
}

void RenderDevice::SetTextureMatrix(const Matrix4& matrix) {
    if (Renderer* renderer = GetRenderer()) renderer->mTextureMatrix = matrix;
}

const Matrix4& RenderDevice::GetTextureMatrix() {
    static const Matrix4 identity;
    return GetRenderer() ? GetRenderer()->mTextureMatrix : identity;
}

Matrix4 RenderDevice::OrthoOffCenter(float left, float right, float bottom, float top) {
    Matrix4 m;
    m.m[0][0] = 2.0f / (right - left);
    m.m[1][1] = 2.0f / (top - bottom);
    m.m[2][2] = 1.0f / (kFarScreen - kNearScreen);
    m.m[3][0] = (left + right) / (left - right);
    m.m[3][1] = (top + bottom) / (bottom - top);
    m.m[3][2] = kNearScreen / (kNearScreen - kFarScreen);
    return m;
}

void RenderDevice::DrawFullscreenQuad() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    renderer->mSavedCull = renderer->mState.mCull;
    SetCullMode(kCullNone);
    SetZEnable(false);
    SetZWrite(false);
    SetStreamSource(platform::kAttrPosition, &renderer->mQuadPositions);
    SetStreamSource(platform::kAttrTexCoord0, &renderer->mQuadTexCoords);
    renderer->mStatistics.mDraws += 1;
    renderer->mStatistics.mPrimitives += 2;
    renderer->mStatistics.mVertices += 4;
    PrepareDraw(*renderer);
    renderer->mpDevice->DrawArrays(platform::Primitive::eTriangleFan, 0, 4);
}

void RenderDevice::EndFullscreenQuad() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    // The saved value is the device's own, so the mirror flag must not turn it again.
    renderer->mState.mCull = renderer->mSavedCull;
    SetZEnable(true);
    SetZWrite(true);
    SetZTestFunction(3);
}

void RenderDevice::SetRenderTarget(K3Texture* texture, bool noDepth, bool clear, const Color& color) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !texture) return;
    renderer->mpDevice->BindRenderTarget(GetDeviceTexture(texture), !noDepth);
    renderer->mbTargetDepth = !noDepth;
    if (clear) renderer->mpDevice->Clear(ToColorBytes(color, false), std::nullopt);
}

void RenderDevice::PushRenderTarget() {
    if (Renderer* renderer = GetRenderer()) {
        renderer->mSavedTargets.emplace_back(renderer->mpDevice->GetBoundRenderTarget(),
                                             renderer->mbTargetDepth);
    }
}

void RenderDevice::PopRenderTarget() {
    Renderer* renderer = GetRenderer();
    if (!renderer || renderer->mSavedTargets.empty()) return;
    const auto [target, depth] = renderer->mSavedTargets.back();
    renderer->mSavedTargets.pop_back();
    renderer->mpDevice->BindRenderTarget(target, depth);
    renderer->mbTargetDepth = depth;
}

void RenderDevice::CopyBackBuffer(K3Texture* texture) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !texture) return;
    if (const platform::TextureId id = GetDeviceTexture(texture)) renderer->mpDevice->CopyBackBufferColor(id);
}

void RenderDevice::RenderFullscreenTexture(K3Texture* texture, bool keep16by9) {
    if (!GetRenderer()) return;
    const auto [width, height] = IsWindowed() ? GetClientSize() : GetBackBufferSize();
    const float w = float(width), h = float(height);
    float quadHeight = h, y0 = 0.0f;
    if (keep16by9) {
        quadHeight = float(double(w / h) / 1.7777777910232544) * h;
        y0 = (float(int(h)) - quadHeight) * 0.5f;
    }
    SetBlendMode(kBlendNormal);
    SetScreenState(OrthoOffCenter(0, w, 0, h));
    DrawScreenQuad(w, y0, quadHeight, texture);
}

void RenderDevice::CopyTextureToBackBuffer(K3Texture* texture) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !texture) return;
    platform::GraphicsDevice& device = *renderer->mpDevice;
    const platform::TextureId target = device.GetBoundRenderTarget();
    const platform::Viewport viewport = device.GetViewport();
    if (target) device.BindRenderTarget(0, true);
    const auto [width, height] = GetBackBufferSize();
    device.SetViewport({0, 0, width, height});
    const float w = float(width), h = float(height);
    SetBlendMode(kBlendNormal);
    SetScreenState(OrthoOffCenter(0, w, 0, h));
    platform::Sampler sampler;
    sampler.mFilter = platform::Sampler::ePoint;
    sampler.mbMip = false;
    sampler.mbWrapU = sampler.mbWrapV = false;
    SetSampler(0, sampler);
    DrawScreenQuad(w, 0.0f, h, texture);
    if (target) device.BindRenderTarget(target, renderer->mbTargetDepth);
    device.SetViewport(viewport);
}

void RenderDevice::DrawBillboardQuad(const Vector2& size, const Vector3& a, const Vector3& b,
                                     const Color& color, bool setUpOnly) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    SetCullMode(kCullNone);
    SetZEnable(false);
    SetZWrite(false);
    // The cursor and the dimming quad blend by their alpha, whatever was drawn before.
    SetBlendMode(kBlendAlpha);
    platform::Sampler sampler;
    sampler.mbWrapU = sampler.mbWrapV = false;
    SetSampler(0, sampler);
    if (!setUpOnly) {
        SetStreamSource(platform::kAttrPosition, &renderer->mQuadPositions);
        SetStreamSource(platform::kAttrTexCoord0, &renderer->mQuadTexCoords);
    }
    const Matrix4 projection = OrthoOffCenter(0, size.x, 0, size.y);
    D3DShader* shader = D3DShader::FindShader("Billboard");
    SetVertexShader(shader);
    if (shader) shader->SetConstants(BillboardShaderParams(b, a, color, &projection), 0, nullptr);
    SetDefaultPixelShader();
    if (setUpOnly) return;
    renderer->mStatistics.mDraws += 1;
    renderer->mStatistics.mPrimitives += 2;
    renderer->mStatistics.mVertices += 4;
    PrepareDraw(*renderer);
    renderer->mpDevice->DrawArrays(platform::Primitive::eTriangleFan, 0, 4);
}

}  // namespace kestrune
