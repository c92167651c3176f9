// Which shaders draw a triangle set, in which passes, and the bones of a skinned mesh.

#include <algorithm>

#include "anim/skeleton.h"
#include "core/console.h"
#include "render/assets/buffer_locks.h"
#include "render/assets/mesh.h"
#include "render/effects.h"
#include "render/render_caps.h"
#include "render/shaders.h"

namespace kestrune {
namespace {

// A texture that was never tried counts as present: choosing shaders must not load anything.
bool IsUsable(const HandleBase& handle) {
    return handle.IsSet() && !handle.HasLoadFailed();
}

struct ShaderChoice {
    const char* mVertexShader;
    const char* mPixelShader;
};

}  // namespace

const Matrix4* D3DMesh::TriangleSet::GetExtraMatrix1() const {
    return &GetRenderCaps().mExtraMatrices[0];
}

const Matrix4* D3DMesh::TriangleSet::GetExtraMatrix2() const {
    return &GetRenderCaps().mExtraMatrices[1];
}

const Matrix4* D3DMesh::TriangleSet::GetExtraMatrix3() const {
    return &GetRenderCaps().mExtraMatrices[2];
}

bool D3DMesh::TriangleSet::SetVertexShader(Symbol name) {
    mVertexShaderName = name;
    mpVertexShader = D3DShader::FindShader(name);
    return mpVertexShader != nullptr;
}

bool D3DMesh::TriangleSet::SetPixelShader(Symbol name) {
    mPixelShaderName = name;
    mpPixelShader = K3PixelShader::FindShader(name);
    return mpPixelShader != nullptr;
}

bool D3DMesh::TriangleSet::SetEffect(Symbol name) {
    K3EffectInstance* effect = K3EffectInstance::Find(name);
    if (!effect) return false;
    mpEffect = effect;
    mEffectName = name;
    return true;
}

K3EffectInstance* D3DMesh::TriangleSet::GetPassEffect(int pass, bool deformable) const {
    if (pass != kGlowPass) return mpEffect;
    static constexpr Symbol kGlow{"SceneGlow"}, kGlowDeformable{"SceneGlow_Deformable"};
    return K3EffectInstance::Find(deformable ? kGlowDeformable : kGlow);
}

bool D3DMesh::TriangleSet::DrawsInPass(int pass, bool objectHasAlpha) const {
    if (!mbDrawable) return false;
    if (pass == kGlowPass || pass == 4 || pass == 5) {
        if (!(mGlowIntensity > 0.0f)) return false;
        if (pass == kGlowPass) return true;
    }
    const bool transparent = objectHasAlpha || mAlphaMode != kBlendNormal;
    return transparent ? pass == 1 || pass == 4 : pass != 1;
}

void D3DMesh::SelectShaders(TriangleSet& set) const {
    const bool reflective = set.mfReflectivity > 0.01f;
    const bool environment = IsUsable(set.mhEnvMap) && reflective;
    const bool bump = IsUsable(set.mhBumpMap), lightMap = IsUsable(set.mhLightMap);
    const bool lowQuality = mbLowQualityRender, deformable = mbDeformable;
    const bool toon = IsUsable(set.mhToonLightQuantized) || set.mbToonRendering;
    const bool outline = set.mToonOutlineSize != 0.0f, envLighting = set.mToonEnvLighting;

    std::optional<ShaderChoice> choice;
    if (toon && deformable && outline && envLighting) {
        choice = {"CartoonDeformEnv", "Cartoon"};
    } else if (toon && deformable && outline) {
        choice = {"CartoonDeform", "Cartoon"};
    } else if (toon && deformable) {
        choice = {"CartoonDeformNoOutline", "CartoonNoOutline"};
    } else if (toon && envLighting) {
        choice = {"CartoonEnv", "Cartoon"};
    } else if (toon && outline) {
        choice = {"Cartoon", "Cartoon"};
    } else if (toon) {
        choice = {"CartoonNoOutline", "CartoonNoOutline"};
    } else if (GetRenderCaps().IsNewRenderingSystem()) {
        // The renderer finds the effect of these features; the shader names stay.
        set.mEffectFeatures = (deformable ? 0x1 : 0) | (bump ? 0x2 : 0) |
                              (IsUsable(set.mhSpecularColorMap) ? 0x4 : 0) | (lightMap ? 0x8 : 0) |
                              (environment ? 0x10 : 0) | (IsUsable(set.mhAmbientMap) ? 0x20 : 0);
        set.SetEffect(Symbol(K3EffectInstance::GetEffectName(set.mEffectFeatures)));
    } else if (deformable && !lowQuality && environment) {
        choice = {"EnvDeform", "Env"};
    } else if (deformable && !lowQuality && bump) {
        choice = {"BumpDeform", "Bump"};
    } else if (deformable) {
        choice = {"SimpleDeform", "Simple"};
    } else if (lowQuality) {
        choice = lightMap ? ShaderChoice{"Lightmap", "Lightmap"} : ShaderChoice{"Simple", "Simple"};
    } else if (environment) {
        choice = lightMap ? ShaderChoice{"EnvLightmap", "EnvLightmap"} : ShaderChoice{"Env", "Env"};
    } else if (!bump) {
        choice = lightMap ? ShaderChoice{"Lightmap", "Lightmap"} : ShaderChoice{"Simple", "Simple"};
    } else if (set.mbBumpEffectsSpecular) {
        choice = lightMap ? ShaderChoice{"BumpLightmap", "BumpLightmap"} : ShaderChoice{"Bump", "Bump"};
    } else {
        choice = lightMap ? ShaderChoice{"BumpDiffuseLightmap", "BumpDiffuseLightmap"}
                          : ShaderChoice{"BumpDiffuse", "BumpDiffuse"};
    }
    if (!choice) return;
    set.SetVertexShader(Symbol(choice->mVertexShader));
    set.SetPixelShader(Symbol(choice->mPixelShader));
}

void D3DMesh::UpdateShaders() {
    const bool newRendering = GetRenderCaps().IsNewRenderingSystem();
    const bool lowQuality = GetRenderCaps().IsLowQuality();
    if (newRendering == mbNewRenderingSystem && lowQuality == mbLowQualityRender) return;
    mbNewRenderingSystem = newRendering;
    mbLowQualityRender = lowQuality;
    Log("Updating shaders: {}\n", mName);
    for (TriangleSet& set : mTriangleSets) SelectShaders(set);
}

void D3DMesh::SetVertexShaderForAll(const String& name) {
    for (TriangleSet& set : mTriangleSets) set.SetVertexShader(Symbol(name));
}

int D3DMesh::GetMaxBoneIndex() {
    if (mMaxBoneIndex >= 0) return mMaxBoneIndex;
    mMaxBoneIndex = 0;
    K3VertexBuffer* blendIndices = mVertexBuffers[eBlendIndices].get();
    if (!blendIndices) return mMaxBoneIndex;
    const BufferLocks locks(BufferLocks::ReadOnly{}, blendIndices);
    for (const TriangleSet& set : mTriangleSets) {
        if (!set.mbDrawable) continue;
        // The set's range is the file's hint: only the vertices that the buffer holds are read.
        const int last = std::min(set.mMaxVertIndex, blendIndices->mNumVerts - 1);
        for (int vertex = std::max(set.mMinVertIndex, 0); vertex <= last; ++vertex) {
            const std::span<const std::uint8_t> bones = blendIndices->GetVertex(vertex);
            for (std::size_t k = 0; k < std::min<std::size_t>(bones.size(), 3); ++k) {
                mMaxBoneIndex = std::max(mMaxBoneIndex, bones[k] / 4);
            }
        }
    }
    return mMaxBoneIndex;
}

void D3DMesh::ResolveBonePalettes(const Skeleton& skeleton) {
    if (mbBonePalettesResolved) return;
    mbBonePalettesResolved = true;
    const std::map<Symbol, int> bones = skeleton.GetEntryIndices();
    for (DCArray<PaletteEntry>& palette : mBonePalettes) {
        for (PaletteEntry& entry : palette) {
            const auto bone = bones.find(Symbol(entry.mBoneName));
            entry.mSkeletonIndex = bone == bones.end() ? -1 : bone->second;
        }
    }
}

void D3DMesh::SkinPositions(std::span<const Matrix4> bones, const TriangleSet& set) {
    if (!mbDeformable || !set.mbDrawable) return;
    K3VertexBuffer* positions = mVertexBuffers[ePositions].get();
    K3VertexBuffer* weights = mVertexBuffers[eBlendWeights].get();
    K3VertexBuffer* blendIndices = mVertexBuffers[eBlendIndices].get();
    if (!positions || !weights || !blendIndices || !mpIndexBuffer) return;
    mSkinnedPositions.resize(GetVertexCount());

    const BufferLocks locks(BufferLocks::ReadOnly{}, positions, weights, blendIndices, mpIndexBuffer.get());
    for (int i = 0; i < 3 * set.mNumPrimitives; ++i) {
        const int vertex = mpIndexBuffer->GetIndex(set.mStartIndex + i);
        const Vector3 point = positions->GetVector3(vertex);
        const std::span<const std::uint8_t> slots = blendIndices->GetVertex(vertex);
        Vector3 skinned;
        for (int k = 0; k < 3 && k < std::ssize(slots); ++k) {
            const std::size_t bone = slots[k] / 4;
            if (bone >= bones.size()) continue;
            const auto& m = bones[bone].m;
            const Vector3 moved{point.x * m[0][0] + point.y * m[1][0] + point.z * m[2][0] + m[3][0],
                                point.x * m[0][1] + point.y * m[1][1] + point.z * m[2][1] + m[3][1],
                                point.x * m[0][2] + point.y * m[1][2] + point.z * m[2][2] + m[3][2]};
            skinned += moved * weights->GetFloat(vertex, k);
        }
        mSkinnedPositions[vertex] = skinned;
    }
}

}  // namespace kestrune
