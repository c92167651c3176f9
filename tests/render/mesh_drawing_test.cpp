#include <cstring>

#include "device_fixture.h"
#include "render/assets/mesh.h"
#include "render/effects.h"
#include "render/shaders.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

template <class T>
void Fill(K3VertexBuffer& buffer, int type, const std::vector<T>& values) {
    buffer.Create(int(values.size()), int(sizeof(T)), type);
    ASSERT_TRUE(buffer.Lock());
    std::memcpy(buffer.GetBytes().data(), values.data(), values.size() * sizeof(T));
    buffer.Unlock();
}

// The corners after first vertices of nothing, which no index names.
template <class T>
std::vector<T> After(int first, std::initializer_list<T> corners) {
    std::vector<T> values(static_cast<std::size_t>(first));
    values.insert(values.end(), corners);
    return values;
}

// A quad of two units facing the camera at the origin, which looks along +Z; v = 0 at its top. Its corners
// follow first unused vertices.
struct Quad {
    explicit Quad(int first = 0) {
        Fill(mPositions, K3VertexBuffer::ePositions,
             After<Vector3>(first, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}));
        Fill(mTexCoords, K3VertexBuffer::eTexCoords, After<Vector2>(first, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        Fill(mNormals, K3VertexBuffer::eNormals,
             After<Vector3>(first, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}));
        Fill(mWeights, K3VertexBuffer::eWeights,
             After<Vector3>(first, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
        // Bone 1, named four times over as the blend-index bytes do.
        using Bytes = std::array<std::uint8_t, 4>;
        Fill(mBones, K3VertexBuffer::eRaw,
             After<Bytes>(first, {{4, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0}}));
        mIndices.Create(6, first + 4 > 0xFFFF ? K3IndexBuffer::kFormat32 : K3IndexBuffer::kFormat16);
        EXPECT_TRUE(mIndices.Lock());
        for (int i = 0; const int index : {0, 1, 2, 0, 2, 3}) mIndices.SetIndex(i++, first + index);
        mIndices.Unlock();
        mSet.mbSelfIlluminated = true;
        mSet.mAlphaMode = RenderDevice::kBlendNormal;
        mVertexCount = first + 4;
    }

    void Draw(const char* vertexShader, const ShaderLights* lights = nullptr) {
        D3DShader* shader = D3DShader::FindShader(vertexShader);
        ASSERT_TRUE(shader);
        mSet.mpDiffuseTexture = mpTexture;
        RenderDevice::SetVertexShaderVariant(shader, 0);
        shader->SetConstants(mSet, 0, lights);
        K3PixelShader::FindShader("Simple")->Apply(mSet, 0);
        RenderDevice::SetCullMode(RenderDevice::kCullNone);
        RenderDevice::SetZEnable(true);
        RenderDevice::SetZWrite(true);
        RenderDevice::SetStreamSource(platform::kAttrPosition, &mPositions);
        RenderDevice::SetStreamSource(platform::kAttrTexCoord0, &mTexCoords);
        RenderDevice::SetStreamSource(platform::kAttrNormal, &mNormals);
        RenderDevice::SetStreamSource(platform::kAttrWeights, &mWeights);
        RenderDevice::SetStreamSource(platform::kAttrBoneBytes, &mBones);
        RenderDevice::SetStreamSource(platform::kAttrAlpha, mpAlpha);
        RenderDevice::SetIndices(&mIndices);
        RenderDevice::DrawIndexedPrimitive(platform::Primitive::eTriangles, 0, mVertexCount, 0, 2);
        RenderDevice::UnbindStreams();
    }

    struct Set : ShaderParams {
        K3Texture* GetDiffuseMap() const override { return mpDiffuseTexture; }
        bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
        int GetAlphaMode() const override { return mAlphaMode; }
        Color GetAmbientColor() const override { return mAmbient; }
        K3Texture* mpDiffuseTexture = nullptr;
        bool mbSelfIlluminated = false;
        int mAlphaMode = 0;
        Color mAmbient{0, 0, 0, 1};
    };

    K3VertexBuffer mPositions, mTexCoords, mNormals, mWeights, mBones;
    K3IndexBuffer mIndices;
    int mVertexCount = 0;
    Set mSet;
    K3Texture* mpTexture = nullptr;
    K3VertexBuffer* mpAlpha = nullptr;  // Without one the alpha is 1.
};

class MeshDrawing : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        RenderDevice::SetBackgroundColor({0, 0, 0, 1});
        RenderDevice::ClearFrame();
        RenderDevice::SetViewFromPose({0, 0, 0}, {});
        RenderDevice::SetPerspective(0.1f, 100.0f, 1.0f);
        RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
        mTexture = MakeTexture(4, 4, [](int, int y) {
            return y == 0 ? Texel{0, 0, 255, 255} : Texel{255, 0, 0, 255};
        });
        mTexture.mbIsWrapV = false;
        mQuad.mpTexture = &mTexture;
    }

    // The columns and rows that the quad covers.
    static std::pair<RenderDevice::Box, Texel> Coverage(const platform::Image& image,
                                                        Texel* bottomLeft = nullptr) {
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Texel texel = PixelAt(image, x, y);
                if (texel[0] || texel[1] || texel[2]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        }
        if (bottomLeft && bottom >= 0) *bottomLeft = PixelAt(image, left + 2, bottom - 1);
        return {{left, top, right - left + 1, bottom - top + 1}, PixelAt(image, left + 2, top + 1)};
    }

    K3Texture mTexture;
    Quad mQuad;
};

TEST_F(MeshDrawing, WorldPlusXIsOnTheLeftAndTheTexturesFirstRowOnTop) {
    RenderDevice::SetWorldTransform({1, 0, 5}, {}, 1.0f);
    mQuad.Draw("Simple");
    Texel bottomLeft{};
    const auto [box, topLeft] = Coverage(RenderDevice::GetDevice()->ReadBackBuffer(), &bottomLeft);
    ASSERT_GT(box.mWidth, 0);
    EXPECT_EQ(bottomLeft, (Texel{255, 0, 0, 255}));
    EXPECT_LT(box.mX + box.mWidth / 2, kWidth / 2);
    EXPECT_NEAR(box.mY + box.mHeight / 2, kHeight / 2, 1);
    EXPECT_EQ(topLeft, (Texel{0, 0, 255, 255})) << "Self-illuminated: the texture as it is.";
}

// The default alpha buffer holds 65535 ones; the vertices of a larger mesh without alpha of its own read 1
// too, and pass the alpha test.
TEST_F(MeshDrawing, TheDefaultAlphaIsOneForEveryVertexOfALargeMesh) {
    RenderDevice::SetWorldTransform({0, 0, 5}, {}, 1.0f);
    for (const int first : {0, 0x10000}) {
        SCOPED_TRACE(first);
        Quad quad(first);
        quad.mpTexture = &mTexture;
        quad.mSet.mAlphaMode = RenderDevice::kBlendAlphaTest;
        quad.mpAlpha = RenderDevice::GetDefaultAlphaBuffer();
        RenderDevice::ClearFrame();
        quad.Draw("Simple");
        EXPECT_GT(Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first.mWidth, 0);
    }
}

// A stream of fewer vertices than the positions, or of vertices smaller than one value, would be read past
// its end: it goes as its attribute's constant, as an absent one does.
TEST_F(MeshDrawing, AStreamShorterThanThePositionsIsReadAsItsConstant) {
    RenderDevice::SetWorldTransform({0, 0, 5}, {}, 1.0f);
    K3VertexBuffer alpha;
    Fill(alpha, K3VertexBuffer::eVertexAlpha, std::vector<float>(4, 1.0f));
    Quad quad(4);
    quad.mpTexture = &mTexture;
    quad.mSet.mAlphaMode = RenderDevice::kBlendAlphaTest;
    quad.mpAlpha = &alpha;
    quad.Draw("Simple");
    EXPECT_GT(Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first.mWidth, 0);
}

TEST_F(MeshDrawing, ASkinnedQuadFollowsItsBoneAndDrawsLikeTheRigidOneAtRest) {
    RenderDevice::SetWorldTransform({0, 0, 5}, {}, 1.0f);
    mQuad.Draw("Simple");
    const auto rigid = Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first;

    std::array<Matrix4, 2> bones{};
    RenderDevice::SetBonePalette(bones);
    RenderDevice::ClearFrame();
    mQuad.Draw("SimpleDeform");
    EXPECT_EQ(Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first, rigid);

    bones[1].m[3][0] = 1.0f;
    RenderDevice::SetBonePalette(bones);
    RenderDevice::ClearFrame();
    mQuad.Draw("SimpleDeform");
    const auto skinned = Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first;

    RenderDevice::ClearFrame();
    RenderDevice::SetWorldTransform({1, 0, 5}, {}, 1.0f);
    mQuad.Draw("Simple");
    EXPECT_EQ(skinned, Coverage(RenderDevice::GetDevice()->ReadBackBuffer()).first);
}

TEST_F(MeshDrawing, APointLightWithinReachLightsTheQuadAndNothingElseDoes) {
    mQuad.mSet.mbSelfIlluminated = false;
    RenderDevice::SetWorldTransform({0, 0, 5}, {}, 1.0f);
    mQuad.Draw("Simple");
    EXPECT_EQ(ReadPixel(400, 300), (Texel{0, 0, 0, 255})) << "No light, no ambient.";

    ShaderLights lights;
    lights.mPointCount = 1;
    lights.mPoints[0] = {{0, 0, 3}, {2, 0, 0, 1}, 10.0f, false};
    lights.mAmbient = {0, 0, 0.25f, 1};
    RenderDevice::ClearFrame();
    mQuad.Draw("Simple", &lights);
    const platform::Image image = RenderDevice::GetDevice()->ReadBackBuffer();
    const Texel lit = PixelAt(image, 400, 240);
    EXPECT_GT(lit[0], 40) << "Blue texture times the ambient blue.";
    EXPECT_EQ(lit[2], 0) << "A red light on a blue texture adds no red.";
    EXPECT_GT(PixelAt(image, 400, 146)[2], 200) << "The red top row, lit by the red light.";

    lights.mPoints[0].mReach = 1.0f;
    lights.mAmbient = {0, 0, 0, 1};
    RenderDevice::ClearFrame();
    mQuad.Draw("Simple", &lights);
    EXPECT_EQ(ReadPixel(400, 146), (Texel{0, 0, 0, 255})) << "Out of the light's reach.";
}

TEST_F(MeshDrawing, EveryFeatureMaskHasAnEffectAndTheGlowPassItsOwn) {
    for (int mask = 0; mask < 64; ++mask) {
        K3EffectInstance* effect = K3EffectInstance::Find(Symbol(K3EffectInstance::GetEffectName(mask)));
        ASSERT_TRUE(effect) << mask;
        EXPECT_EQ(effect->GetPassCount(), 1);
    }
    for (const char* name :
         {"SceneGlow", "SceneGlow_Deformable", "FX_Simple", "FX_GaussianBlurX1", "FX_GaussianBlurX2",
          "FX_GaussianBlurX3", "FX_GaussianBlurX4", "FX_DepthOfField", "FX_Glow", "FX_DimSelection"}) {
        EXPECT_TRUE(K3EffectInstance::Find(name)) << name;
    }
    EXPECT_EQ(K3EffectInstance::Find("FX_GaussianBlurX3")->GetPassCount(), 2);
    EXPECT_FALSE(K3EffectInstance::Find("Scene_64"));

    D3DMesh::TriangleSet set;
    EXPECT_TRUE(set.SetEffect("Scene_5"));
    EXPECT_FALSE(set.SetEffect("Nothing"));
    EXPECT_EQ(set.GetEffect(), K3EffectInstance::Find("Scene_5"));
    EXPECT_EQ(set.GetPassEffect(2, true), K3EffectInstance::Find("SceneGlow_Deformable"));
    EXPECT_EQ(set.GetPassEffect(2, false), K3EffectInstance::Find("SceneGlow"));
    EXPECT_EQ(set.GetPassEffect(0, false), set.GetEffect());
}

}  // namespace
}  // namespace kestrune
