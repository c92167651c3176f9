#include "render/effects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "render/assets/texture.h"
#include "render/render_device.h"

namespace kestrune {
namespace {

using P = ShaderPrograms;

constexpr int kSceneMasks = 64;

struct ScreenEffect {
    const char* mpName;
    int mMode;
    int mInput;
    int mPasses;
};

constexpr ScreenEffect kScreenEffects[] = {
    {"FX_Simple", P::ePostCopy, 0, 1},         {"FX_GaussianBlurX1", P::ePostBlur, 0, 2},
    {"FX_GaussianBlurX2", P::ePostBlur, 1, 2}, {"FX_GaussianBlurX3", P::ePostBlur, 2, 2},
    {"FX_GaussianBlurX4", P::ePostBlur, 3, 2}, {"FX_DepthOfField", P::ePostDepthOfField, 0, 1},
    {"FX_Glow", P::ePostGlow, 0, 1},           {"FX_DimSelection", P::ePostDimSelection, 6, 1},
};

std::vector<K3EffectInstance>& Effects() {
    static std::vector<K3EffectInstance> effects = [] {
        std::vector<K3EffectInstance> list;
        for (int mask = 0; mask < kSceneMasks; ++mask) {
            list.emplace_back(K3EffectInstance::GetEffectName(mask), K3EffectInstance::eScene, mask,
                              P::eModeLit, 0, 1, int(list.size()));
        }
        list.emplace_back("SceneGlow", K3EffectInstance::eGlow, 0, P::eModeGlow, 0, 1, int(list.size()));
        list.emplace_back("SceneGlow_Deformable", K3EffectInstance::eGlow, P::kFeatureDeformable,
                          P::eModeGlow, 0, 1, int(list.size()));
        for (const ScreenEffect& effect : kScreenEffects) {
            list.emplace_back(effect.mpName, K3EffectInstance::eScreen, 0, effect.mMode, effect.mInput,
                              effect.mPasses, int(list.size()));
        }
        return list;
    }();
    return effects;
}

void BindTarget(int unit, K3Texture* texture) {
    platform::Sampler sampler;
    sampler.mbMip = false;
    sampler.mbWrapU = sampler.mbWrapV = false;
    RenderDevice::SetSampler(unit, sampler);
    RenderDevice::SetTexture(unit, texture);
}

// Whether the lights give the programs the same values, bit for bit.
bool SendSameLights(const ShaderLights& a, const ShaderLights& b) {
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    if (a.mPointCount != b.mPointCount || a.mbHasDirectional != b.mbHasDirectional) return false;
    for (int i = 0; i < std::clamp(a.mPointCount, 0, 3); ++i) {
        const ShaderLights::Point &p = a.mPoints[i], &q = b.mPoints[i];
        if (!same(p.mPosition, q.mPosition) || !same(p.mColor, q.mColor) || !same(p.mReach, q.mReach) ||
            p.mbOnLightMap != q.mbOnLightMap)
            return false;
    }
    return same(a.mDirection, b.mDirection) && same(a.mDirectionalColor, b.mDirectionalColor) &&
           same(a.mAmbient, b.mAmbient);
}

struct NumberedLights {
    ShaderLights mLights;
    std::uint32_t mNumber = 0;
};

Vector2 TexelStep(K3Texture* texture, bool horizontal) {
    if (!texture) return {0, 0};
    const auto [width, height] = texture->GetLevelSize(0);
    if (horizontal) return {width > 0 ? 1.0f / float(width) : 0.0f, 0.0f};
    return {0.0f, height > 0 ? 1.0f / float(height) : 0.0f};
}

}  // namespace

std::uint32_t NumberShaderLights(const ShaderLights& lights) {
    static NumberedLights last;
    if (last.mNumber == 0 || !SendSameLights(last.mLights, lights)) {
        last.mLights = lights;
        last.mNumber = last.mNumber == std::numeric_limits<std::uint32_t>::max() ? 1 : last.mNumber + 1;
    }
    return last.mNumber;
}

K3EffectInstance::K3EffectInstance(String name, Kind kind, int features, int mode, int input, int passes,
                                   int number)
    : mName(std::move(name)),
      mKind(kind),
      mFeatures(features),
      mMode(mode),
      mInput(input),
      mPassCount(passes),
      mNumber(number) {}

K3EffectInstance* K3EffectInstance::Find(Symbol name) {
    for (K3EffectInstance& effect : Effects()) {
        if (Symbol(effect.mName) == name) return &effect;
    }
    return nullptr;
}

std::span<K3EffectInstance> K3EffectInstance::GetAll() {
    return Effects();
}

String K3EffectInstance::GetEffectName(int mask) {
    return String("Scene_" + std::to_string(mask & (kSceneMasks - 1)));
}

bool K3EffectInstance::UsesInterface(int kind) const {
    switch (mKind) {
    case eScene:
        return kind == kMatrices || kind == kMaterial || kind == kTextures || kind == kLights ||
               (kind == kSkinning && (mFeatures & P::kFeatureDeformable));
    case eGlow:
        return kind == kMatrices || kind == kMaterial || kind == kTextures ||
               (kind == kSkinning && (mFeatures & P::kFeatureDeformable));
    case eScreen:
        return kind == kMatrices || kind == kAfterEffect || kind == kAfterEffectTextures ||
               kind == kAfterEffectFullScreen;
    }
    return false;
}

int K3EffectInstance::Begin() {
    mPass = -1;
    return mPassCount;
}

bool K3EffectInstance::Apply(const EffectParameterBundle& bundle, bool depthOnly) {
    const bool changed = mpBundle != &bundle || mAppliedSerial != bundle.mSerial ||
                         mbDepthOnly != depthOnly || mKind == eScreen;
    mpBundle = &bundle;
    mAppliedSerial = bundle.mSerial;
    mbDepthOnly = depthOnly;
    return changed;
}

void K3EffectInstance::BeginPass(int pass) {
    mPass = pass;
    Bind(true);
}

void K3EffectInstance::CommitChanges() {
    if (mPass >= 0) Bind(false);
}

void K3EffectInstance::EndPass() {}

void K3EffectInstance::End() {
    mPass = -1;
    mpBundle = nullptr;
}

void K3EffectInstance::Bind(bool pass) {
    static const EffectParameterBundle empty;
    const EffectParameterBundle& bundle = mpBundle ? *mpBundle : empty;
    if (mKind == eScreen) {
        RenderDevice::UseProgram(P::ePost);
        RenderDevice::SetUniform(P::uMode, mMode);
        const auto& slots = bundle.mTargets;
        switch (mMode) {
        case P::ePostBlur: {
            K3Texture* input = mPass == 0 ? slots[mInput] : slots[10];
            BindTarget(0, input);
            RenderDevice::SetUniform(P::uStep, TexelStep(input, mPass == 0));
            break;
        }
        case P::ePostGlow:
            BindTarget(0, slots[0]);
            BindTarget(1, slots[4]);
            break;
        case P::ePostDepthOfField:
            BindTarget(0, slots[0]);
            BindTarget(1, slots[1]);
            BindTarget(2, slots[2]);
            RenderDevice::SetD3DTexture(3, RenderDevice::GetSceneDepthTexture());
            RenderDevice::SetUniform(P::uClipPlanes, bundle.mClipPlanes);
            RenderDevice::SetUniform(P::uFocus, bundle.mFocus);
            break;
        case P::ePostDimSelection:
            BindTarget(0, slots[0]);
            BindTarget(1, slots[6]);
            RenderDevice::SetUniform(P::uDimAmount, bundle.mDimAmount);
            break;
        default:
            BindTarget(0, slots[0]);
            break;
        }
        return;
    }
    const bool deformable = (mFeatures & P::kFeatureDeformable) != 0;
    // The program, the camera and the mode stay for the pass: a run's draws follow each other.
    if (pass) {
        RenderDevice::UseProgram(deformable ? P::eMeshSkinned : P::eMeshRigid);
        RenderDevice::SetUniform(P::uView, RenderDevice::GetViewMatrix());
        RenderDevice::SetUniform(P::uProjection, RenderDevice::GetProjectionMatrix());
        RenderDevice::SetUniform(P::uEyePosition, RenderDevice::GetEyePosition());
        // The depth pre-pass writes depth alone: its pixels are not lit.
        RenderDevice::SetUniform(P::uMode, mbDepthOnly ? int(P::eModeDepthOnly) : mMode);
        mpSentMaterial = nullptr;
        mbSentDepthFeatures = false;
        mSentLights.reset();
        mSentLightsNumber = 0;
    }
    RenderDevice::SetUniform(P::uWorld, bundle.mWorld);
    RenderDevice::SetUniform(P::uTextureMatrix, bundle.mTextureMatrix);
    if (deformable && !bundle.mBones.empty()) RenderDevice::SetBonePalette(bundle.mBones);
    if (bundle.mpSet && !mbDepthOnly) {
        if (bundle.mpSet != mpSentMaterial) {
            ApplyMaterial(*bundle.mpSet, mKind == eGlow ? 0 : mFeatures, false);
            mpSentMaterial = bundle.mpSet;
            mbSentDepthFeatures = false;
            if (bundle.mpDiffuse) SetMaterialTexture(P::kUnitDiffuse, bundle.mpDiffuse);
        } else {
            // The set's material is there; only the diffuse map can differ from draw to draw.
            SetMaterialTexture(P::kUnitDiffuse,
                               bundle.mpDiffuse ? bundle.mpDiffuse : bundle.mpSet->GetDiffuseMap());
        }
    } else if (bundle.mpSet) {
        // Depth only still needs the diffuse alpha for the alpha test.
        RenderDevice::SetTexture(P::kUnitDiffuse,
                                 bundle.mpDiffuse ? bundle.mpDiffuse : bundle.mpSet->GetDiffuseMap());
        if (!mbSentDepthFeatures) RenderDevice::SetUniform(P::uFeatures, int(P::kFeatureDiffuse));
        mbSentDepthFeatures = true;
        mpSentMaterial = nullptr;
    }
    // Lights of the number sent last are those sent, and need not be read.
    const bool sent = bundle.mLightsNumber != 0 && bundle.mLightsNumber == mSentLightsNumber;
    if (!sent && (!mSentLights || !SendSameLights(*mSentLights, bundle.mLights))) {
        ApplyLights(&bundle.mLights);
        mSentLights = bundle.mLights;
    }
    mSentLightsNumber = bundle.mLightsNumber;
}

namespace {

// Until a device chooses the start level.
int& QualityLevel() {
    static int level = 2;
    return level;
}

int gQualitySubLevel = 2;

}  // namespace

std::pair<int, int> ChooseStartQualityLevel(int pixelShaderLevel, bool softwareVertexShaders,
                                            int processors) {
    int level = pixelShaderLevel < 2 || softwareVertexShaders ? 1 : 2;
    if (pixelShaderLevel == 3 && processors >= 4 && !softwareVertexShaders) level = 3;
    const int subLevel = softwareVertexShaders || processors < 2 ? 2 : processors < 4 ? 1 : 0;
    return {level, subLevel};
}

void GetCurQualityLevel(int& level, int& subLevel) {
    level = QualityLevel();
    subLevel = gQualitySubLevel;
}

bool IsQualityLevelAvailable(int level, int subLevel) {
    return level >= 1 && level <= 3 && subLevel >= 0 && subLevel <= 2;
}

bool SetCurQualityLevel(int level, int subLevel) {
    if (!IsQualityLevelAvailable(level, subLevel)) return false;
    QualityLevel() = level;
    gQualitySubLevel = subLevel;
    return true;
}

bool SetQualityIndex(int index) {
    return SetCurQualityLevel((index + 2) / 3, (index + 2) % 3);
}

bool AreAfterEffectsQuality() {
    return QualityLevel() >= 3;
}

}  // namespace kestrune
