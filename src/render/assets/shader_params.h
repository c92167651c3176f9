// What a shader reads of the thing it draws. Each answer has a neutral default; a triangle set of a mesh
// answers from its material.

#pragma once

#include "core/math/color.h"
#include "core/math/matrix.h"
#include "core/string.h"

namespace kestrune {

class K3Texture;

// The renderer's blend modes, by the numbers that meshes store in mAlphaMode.
struct BlendModes {
    enum BlendMode : int {
        kBlendNormal,
        kBlendAlpha,
        kBlendAlphaAlphaTest,
        kBlendAlphaTest,
        kBlendInvAlphaTest,
        kBlendAdd,
        kBlendMultiply,
        kBlendInvMultiply,
        kBlendAlphaAdd,
        kBlendAlphaSubtract
    };
};

class ShaderParams {
public:
    virtual ~ShaderParams() = default;

    virtual float GetBumpHeight() const { return 0.0f; }
    virtual K3Texture* GetBumpMap() const { return nullptr; }
    virtual K3Texture* GetLightMap() const { return nullptr; }
    virtual float GetEccentricity() const { return 0.0f; }
    virtual Color GetSpecularColor() const { return {0, 0, 0, 1}; }
    virtual Color GetAmbientColor() const { return {0, 0, 0, 1}; }
    virtual bool IsSelfIlluminated() const { return false; }
    virtual int GetAlphaMode() const { return 0; }
    virtual K3Texture* GetEnvMap() const { return nullptr; }
    virtual K3Texture* GetSpecularColorMap() const { return nullptr; }
    virtual K3Texture* GetAmbientMap() const { return nullptr; }
    virtual K3Texture* GetDiffuseMap() const { return nullptr; }
    virtual float GetReflectivity() const { return 0.0f; }
    virtual Vector3 GetExtraVector1() const { return {1, 1, 1}; }
    virtual Vector3 GetExtraVector2() const { return {0, 0, 0}; }
    virtual Color GetExtraColor() const { return {1, 1, 1, 1}; }
    virtual const Matrix4* GetExtraMatrix1() const { return nullptr; }
    virtual const Matrix4* GetExtraMatrix2() const { return nullptr; }
    virtual const Matrix4* GetExtraMatrix3() const { return nullptr; }
    virtual Vector3 GetCenter() const { return {0, 0, 0}; }
    virtual const String& GetLightingGroup() const { return String::EmptyString; }
    virtual K3Texture* GetToonLightTexture() const { return nullptr; }
    virtual Color GetToonOutlineColor() const { return {1, 1, 1, 1}; }
    virtual Color GetToonMaterialColor() const { return {1, 1, 1, 1}; }
    virtual float GetToonOutlineHalfSize() const { return 1.0f; }
    virtual Vector2 GetToonOffset() const { return {0, 0}; }
    virtual float GetToonMaxZConstOutlineSize() const { return 0.0f; }
    virtual float GetToonMinZConstOutlineSize() const { return 0.0f; }
    virtual bool NeedSWSkinning() const { return false; }
    virtual bool NeedComputeOutline() const { return false; }
    virtual bool NeedRenderOutline() const { return false; }
    virtual float GetGlowIntensity() const { return 0.0f; }
    virtual bool IsBumpNormalMap() const { return false; }
};

}  // namespace kestrune
