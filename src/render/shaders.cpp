#include "render/shaders.h"

#include <algorithm>

#include "core/console.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "render/render_device.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

// The outline's push, in units per pixel of the outline's half size: about a pixel per unit at a width of
// 800.
constexpr float kOutlinePushScale = 0.0125f;

constexpr int kLight = P::kFeatureLightMap, kEnv = P::kFeatureEnvironment, kBump = P::kFeatureBump;

D3DShader gVertexShaders[] = {
    {"Simple", D3DShader::eMesh, false, false},
    {"SimpleDeform", D3DShader::eMesh, true, false},
    {"Lightmap", D3DShader::eMesh, false, false},
    {"Env", D3DShader::eMesh, false, false},
    {"EnvDeform", D3DShader::eMesh, true, false},
    {"EnvLightmap", D3DShader::eMesh, false, false},
    {"Bump", D3DShader::eMesh, false, false},
    {"BumpDeform", D3DShader::eMesh, true, false},
    {"BumpLightmap", D3DShader::eMesh, false, false},
    {"BumpDiffuse", D3DShader::eMesh, false, false},
    {"BumpDiffuseLightmap", D3DShader::eMesh, false, false},
    {"Cartoon", D3DShader::eCartoon, false, true},
    {"CartoonDeform", D3DShader::eCartoon, true, true},
    {"CartoonDeformEnv", D3DShader::eCartoon, true, true},
    {"CartoonDeformNoNormals", D3DShader::eCartoon, true, true},
    {"CartoonDeformNoOutline", D3DShader::eCartoon, true, false},
    {"CartoonEnv", D3DShader::eCartoon, false, true},
    {"CartoonNoOutline", D3DShader::eCartoon, false, false},
    {"Text", D3DShader::eText, false, false},
    {"Billboard", D3DShader::eBillboard, false, false},
    {"VertexAlpha", D3DShader::eVertexAlpha, false, false},
};

K3PixelShader gPixelShaders[] = {
    {"Simple", 0, 0, false, false},
    {"Default", 0, 0, false, true},
    {"Env", 0, kEnv, false, false},
    {"Bump", 0, kBump, false, false},
    {"BumpDiffuseLightmap", 0, kBump | kLight, false, false},
    {"Cartoon", 1, 0, true, false},
    {"CartoonNoOutline", 1, 0, true, false},
    {"EnvLightmap", 1, kEnv | kLight, false, false},
    {"BumpLightmap", 1, kBump | kLight, false, false},
    {"Lightmap", 1, kLight, false, false},
    {"BumpDiffuse", 2, kBump, false, false},
};

template <class Shader, std::size_t N>
Shader* Find(Shader (&table)[N], Symbol name) {
    for (Shader& shader : table) {
        if (Symbol(shader.mpName) == name) return &shader;
    }
    return nullptr;
}

}  // namespace

D3DShader* D3DShader::FindShader(Symbol name) {
    D3DShader* shader = Find(gVertexShaders, name);
    if (!shader) Log(Channel::kRender, "Unable to find shader\n");
    return shader;
}

std::span<D3DShader> D3DShader::GetAll() {
    return gVertexShaders;
}

int D3DShader::GetPassCount(const ShaderParams& set) const {
    if (!mbOutlined) return 1;
    const auto* triangleSet = dynamic_cast<const D3DMesh::TriangleSet*>(&set);
    const float size = triangleSet ? triangleSet->mToonOutlineSize : set.GetToonOutlineHalfSize() * 2.0f;
    return size != 0.0f ? 2 : 1;
}

int D3DShader::GetVariant(int pass, const ShaderParams&) const {
    return pass;
}

ShaderPrograms::Kind D3DShader::GetProgram() const {
    switch (mKind) {
    case eText:
    case eBillboard:
        return P::eFlat;
    default:
        return mbDeformable ? P::eMeshSkinned : P::eMeshRigid;
    }
}

void D3DShader::SetConstants(const ShaderParams& set, int variant, const ShaderLights* lights,
                             float pixelScale) const {
    RenderDevice::UseProgram(GetProgram());
    if (mKind == eBillboard) {
        const Vector3 scale = set.GetExtraVector1(), offset = set.GetExtraVector2();
        const Matrix4* matrix = set.GetExtraMatrix1();
        RenderDevice::SetUniform(P::uMatrix, matrix ? *matrix : Matrix4());
        RenderDevice::SetUniform(P::uBillboard, 1);
        RenderDevice::SetUniform(P::uColor, set.GetExtraColor());
        RenderDevice::SetUniform(P::uBillboardScaleOffset, Color{scale.x, scale.y, offset.x, offset.y});
        return;
    }
    if (mKind == eText) {
        RenderDevice::SetUniform(P::uMatrix, RenderDevice::GetWorldMatrix() * RenderDevice::GetViewMatrix() *
                                                 RenderDevice::GetProjectionMatrix());
        RenderDevice::SetUniform(P::uBillboard, 0);
        RenderDevice::SetUniform(P::uColor, set.GetExtraColor());
        return;
    }
    RenderDevice::SetUniform(P::uWorld, RenderDevice::GetWorldMatrix());
    RenderDevice::SetUniform(P::uView, RenderDevice::GetViewMatrix());
    RenderDevice::SetUniform(P::uProjection, RenderDevice::GetProjectionMatrix());
    RenderDevice::SetUniform(P::uEyePosition, RenderDevice::GetEyePosition());
    RenderDevice::SetUniform(P::uTextureMatrix, RenderDevice::GetTextureMatrix());
    const bool outline = IsCartoon() && variant == 1;
    RenderDevice::SetUniform(P::uMode, outline ? P::eModeOutline : IsCartoon() ? P::eModeToon : P::eModeLit);
    RenderDevice::SetUniform(P::uOutlinePush, set.GetToonOutlineHalfSize() * pixelScale * kOutlinePushScale);
    if (outline) RenderDevice::SetCullMode(RenderDevice::kCullCounterClockwise);
    ApplyLights(lights);
}

K3PixelShader* K3PixelShader::FindShader(Symbol name) {
    K3PixelShader* shader = Find(gPixelShaders, name.IsEmpty() ? Symbol("Simple") : name);
    if (!shader) {
        Log(Channel::kRender, "K3PixelShader::FindShader:Unable to find pixel shader \"{}\"\n",
            name.AsString());
    }
    return shader;
}

std::span<K3PixelShader> K3PixelShader::GetAll() {
    return gPixelShaders;
}

void K3PixelShader::Apply(const ShaderParams& set, int) const {
    if (mbDefault) {
        if (RenderDevice::GetProgram() == P::eFlat) {
            RenderDevice::SetUniform(P::uTextured, RenderDevice::IsTextureBound(0) ? 1 : 0);
        }
        return;
    }
    RenderDevice::SetBlendMode(set.GetAlphaMode());
    ApplyMaterial(set, mFeatures, mbCartoon);
}

void SetMaterialTexture(int unit, K3Texture* texture) {
    platform::Sampler sampler;
    if (texture) {
        sampler.mFilter = texture->mbIsFiltered ? platform::Sampler::eAnisotropic : platform::Sampler::ePoint;
        sampler.mbMip = texture->mbIsMipMapped;
        sampler.mbWrapU = texture->mbIsWrapU;
        sampler.mbWrapV = texture->mbIsWrapV;
    }
    RenderDevice::SetSampler(unit, sampler);
    RenderDevice::SetTexture(unit, texture);
}

int MeshFeaturesOf(const ShaderParams& set, int features, bool cartoon) {
    int word = features & ~P::kFeatureDeformable;
    if (!set.GetLightMap()) word &= ~P::kFeatureLightMap;
    if (!set.GetBumpMap()) word &= ~P::kFeatureBump;
    if (!set.GetEnvMap()) word &= ~P::kFeatureEnvironment;
    if (set.GetSpecularColorMap()) word |= P::kFeatureSpecularMap;
    if (set.GetAmbientMap()) word |= P::kFeatureAmbientMap;
    // A missing diffuse map draws the grey stand-in, except for toon sets, which take their material colour.
    if (!cartoon || set.GetDiffuseMap()) word |= P::kFeatureDiffuse;
    if (set.IsBumpNormalMap()) word |= P::kFeatureBumpAsNormalMap;
    if (set.IsSelfIlluminated()) word |= P::kFeatureSelfIlluminated;
    if (RenderDevice::IsBaseTextureOnly()) word |= P::kFeatureBaseTextureOnly;
    if (RenderDevice::IsLightmapsOnly()) word |= P::kFeatureLightmapsOnly;
    return word;
}

void ApplyMaterial(const ShaderParams& set, int features, bool cartoon) {
    const int word = MeshFeaturesOf(set, features, cartoon);
    SetMaterialTexture(P::kUnitDiffuse, set.GetDiffuseMap());
    if (word & P::kFeatureLightMap) SetMaterialTexture(P::kUnitLightMap, set.GetLightMap());
    if (word & P::kFeatureBump) {
        K3Texture* bump = set.GetBumpMap();
        SetMaterialTexture(P::kUnitBump, set.IsBumpNormalMap() ? bump : bump->GetNormalMap());
    }
    if (word & P::kFeatureEnvironment) SetMaterialTexture(P::kUnitEnvironment, set.GetEnvMap());
    if (word & P::kFeatureSpecularMap) SetMaterialTexture(P::kUnitSpecular, set.GetSpecularColorMap());
    if (word & P::kFeatureAmbientMap) SetMaterialTexture(P::kUnitAmbient, set.GetAmbientMap());
    if (cartoon) {
        const auto* triangleSet = dynamic_cast<const D3DMesh::TriangleSet*>(&set);
        const int shades = triangleSet ? triangleSet->mToonNumShades : D3DMesh::TriangleSet::kNumToonShades4;
        K3Texture* ramp = shades == D3DMesh::TriangleSet::kNumToonShadesUseTexture
                              ? set.GetToonLightTexture()
                              : RenderDevice::GetToonTexture(7 - shades);
        SetMaterialTexture(P::kUnitToonRamp, ramp);
    }
    RenderDevice::SetUniform(P::uFeatures, word);
    RenderDevice::SetUniform(P::uSpecularColor, set.GetSpecularColor());
    RenderDevice::SetUniform(P::uEccentricity, set.GetEccentricity());
    RenderDevice::SetUniform(P::uAmbientColor, set.GetAmbientColor());
    RenderDevice::SetUniform(P::uReflectivity, set.GetReflectivity());
    RenderDevice::SetUniform(P::uBumpHeight, set.GetBumpHeight());
    RenderDevice::SetUniform(P::uGlowIntensity, set.GetGlowIntensity());
    RenderDevice::SetUniform(P::uToonMaterialColor, set.GetToonMaterialColor());
    RenderDevice::SetUniform(P::uToonOutlineColor, set.GetToonOutlineColor());
    RenderDevice::SetUniform(P::uToonOffset, set.GetToonOffset());
}

void ApplyLights(const ShaderLights* lights) {
    const ShaderLights none;
    const ShaderLights& use = lights ? *lights : none;
    std::array<float, 9> positions{}, colors{};
    std::array<float, 3> reaches{}, onLightMap{};
    const int count = std::clamp(use.mPointCount, 0, 3);
    for (int i = 0; i < count; ++i) {
        const ShaderLights::Point& point = use.mPoints[i];
        positions[i * 3] = point.mPosition.x, positions[i * 3 + 1] = point.mPosition.y;
        positions[i * 3 + 2] = point.mPosition.z;
        colors[i * 3] = point.mColor.r, colors[i * 3 + 1] = point.mColor.g,
                   colors[i * 3 + 2] = point.mColor.b;
        reaches[i] = point.mReach;
        onLightMap[i] = point.mbOnLightMap ? 1.0f : 0.0f;
    }
    RenderDevice::SetUniform(P::uPointCount, count);
    RenderDevice::SetUniformVectors(P::uPointPosition, 3, positions);
    RenderDevice::SetUniformVectors(P::uPointColor, 3, colors);
    RenderDevice::SetUniformVectors(P::uPointReach, 1, reaches);
    RenderDevice::SetUniformVectors(P::uPointOnLightMap, 1, onLightMap);
    RenderDevice::SetUniform(P::uHasDirectional, use.mbHasDirectional ? 1 : 0);
    RenderDevice::SetUniform(P::uDirectionalDirection, use.mDirection);
    RenderDevice::SetUniform(P::uDirectionalColor, Vector3{use.mDirectionalColor.r, use.mDirectionalColor.g,
                                                           use.mDirectionalColor.b});
    RenderDevice::SetUniform(P::uSceneAmbient, Vector3{use.mAmbient.r, use.mAmbient.g, use.mAmbient.b});
}

}  // namespace kestrune
