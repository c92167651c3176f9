// Effects: the named ways of drawing that the draw pass and the after effects use. Every feature mask of a
// scene set has one ("Scene_" and the mask), glowing sets have "SceneGlow" and "SceneGlow_Deformable", and
// the after effects the eight "FX_" names. All run on the three programs.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "core/math/matrix.h"
#include "core/string.h"
#include "core/symbol.h"
#include "render/shaders.h"

namespace kestrune {

class K3Texture;

// The parameters of one draw with an effect, filled when it is submitted, as plain values. What every draw
// reads comes first, so that a draw touches few lines of it.
struct EffectParameterBundle {
    // The after-effect texture slots: render-target keys 0 to 8, and 10 for the previous pass.
    static constexpr int kSlotCount = 11;

    // Tells the parameters of one submission from those of the next in the same bundle: the submitter numbers
    // them.
    std::uint32_t mSerial = 0;
    // The number that NumberShaderLights gave the lights; 0 for none.
    std::uint32_t mLightsNumber = 0;
    const ShaderParams* mpSet = nullptr;
    // The texture drawn in place of the set's diffuse map, when there is one.
    K3Texture* mpDiffuse = nullptr;
    // The bone palette of a skinned draw.
    std::span<const Matrix4> mBones;
    float mPixelScale = 1.0f;
    Matrix4 mWorld;
    Matrix4 mTextureMatrix;
    ShaderLights mLights;

    std::array<K3Texture*, kSlotCount> mTargets{};
    Vector2 mClipPlanes{0.1f, 1000.0f};
    // Near distance, near ramp, far distance, far ramp.
    Color mFocus{0, 0, 0, 0};
    float mDimAmount = 0.0f;
};

// A number for the lights, the same as the last one's when they give the programs the same values bit for
// bit, so that a draw can tell that its lights are those sent before without reading them. Never 0.
[[nodiscard]] std::uint32_t NumberShaderLights(const ShaderLights& lights);

class K3EffectInstance {
public:
    enum Kind : int { eScene, eGlow, eScreen };
    // The parameter kinds of the old interface table, for UsesInterface.
    enum Interface : int {
        kMatrices,
        kSkinning,
        kMaterial,
        kTextures,
        kLights,
        kAfterEffect,
        kAfterEffectTextures,
        kDebug,
        kAfterEffectFullScreen
    };

    // Null when no effect has the name.
    [[nodiscard]] static K3EffectInstance* Find(Symbol name);
    [[nodiscard]] static std::span<K3EffectInstance> GetAll();
    // The effect of a scene set with the features: bit 0 deformable, 1 bump, 2 specular colour map, 3 light
    // map, 4 environment, 5 ambient map.
    [[nodiscard]] static String GetEffectName(int mask);

    [[nodiscard]] const String& GetName() const { return mName; }
    [[nodiscard]] Kind GetKind() const { return mKind; }
    // The order of registration, for sorting.
    [[nodiscard]] int GetNumber() const { return mNumber; }
    [[nodiscard]] int GetPassCount() const { return mPassCount; }
    [[nodiscard]] bool UsesInterface(int kind) const;

    int Begin();
    // Takes the parameters for the passes that follow; true when they differ from the last ones. Depth-only
    // drawing binds no textures.
    bool Apply(const EffectParameterBundle& bundle, bool depthOnly);
    void BeginPass(int pass);
    void CommitChanges();
    void EndPass();
    void End();

    K3EffectInstance(String name, Kind kind, int features, int mode, int input, int passes, int number);

private:
    // All that the effect sets at the start of a pass, or only what one draw's parameters change.
    void Bind(bool pass);

    String mName;
    Kind mKind;
    int mFeatures;
    int mMode;
    int mInput;
    int mPassCount;
    int mNumber;
    const EffectParameterBundle* mpBundle = nullptr;
    std::uint32_t mAppliedSerial = 0;
    bool mbDepthOnly = false;
    int mPass = -1;
    // What the pass sent last: the material of a set, which the draws of one set in a row share, and the
    // lights, which neighbours share. Nothing else sets the program's uniforms while a pass runs.
    const ShaderParams* mpSentMaterial = nullptr;
    // Whether the features of depth-only drawing were sent, and no material since.
    bool mbSentDepthFeatures = false;
    std::optional<ShaderLights> mSentLights;
    // The number of the lights sent, when they had one.
    std::uint32_t mSentLightsNumber = 0;
};

// Quality: a level 1 to 3 and a sub-level 0 to 2, all available; only level 3 brings the after effects.
void GetCurQualityLevel(int& level, int& subLevel);
// The level and sub-level that a device starts with: level 3, the after effects, wants pixel shaders 3, four
// processors and hardware vertex shaders; fewer processors lower the sub-level.
[[nodiscard]] std::pair<int, int> ChooseStartQualityLevel(int pixelShaderLevel, bool softwareVertexShaders,
                                                          int processors);
bool SetCurQualityLevel(int level, int subLevel);
[[nodiscard]] bool IsQualityLevelAvailable(int level, int subLevel);
// The quality as one index, level x 3 + sub-level - 2: 1 to 9.
bool SetQualityIndex(int index);
[[nodiscard]] bool AreAfterEffectsQuality();

}  // namespace kestrune
