// The vertex- and pixel-shader classes: two tables of names over the three programs. A vertex shader picks
// the program and sets the transforms and lights of a draw; a pixel shader binds a set's textures and
// material and says which features the mesh program is to use.

#pragma once

#include <array>
#include <span>

#include "core/math/color.h"
#include "core/math/matrix.h"
#include "core/symbol.h"
#include "render/assets/shader_params.h"
#include "render/shader_programs.h"

namespace kestrune {

// The lights that a draw takes from its set's light group, with colour already times dimmer and intensity.
struct ShaderLights {
    struct Point {
        Vector3 mPosition;
        Color mColor{0, 0, 0, 1};
        float mReach = 0.0f;
        bool mbOnLightMap = false;
    };

    std::array<Point, 3> mPoints;
    int mPointCount = 0;
    bool mbHasDirectional = false;
    Vector3 mDirection{0, 0, 1};
    Color mDirectionalColor{0, 0, 0, 1};
    // The scene's ambient colour plus the nearest ambient light.
    Color mAmbient{0, 0, 0, 1};
};

// The record a billboard draw hands its shader: xy times the scale, plus the offset, through the matrix.
class BillboardShaderParams : public ShaderParams {
public:
    BillboardShaderParams(const Vector3& scale, const Vector3& offset, const Color& color,
                          const Matrix4* matrix)
        : mScale(scale), mOffset(offset), mColor(color), mpMatrix(matrix) {}

    Vector3 GetExtraVector1() const override { return mScale; }
    Vector3 GetExtraVector2() const override { return mOffset; }
    Color GetExtraColor() const override { return mColor; }
    const Matrix4* GetExtraMatrix1() const override { return mpMatrix; }

private:
    Vector3 mScale;
    Vector3 mOffset;
    Color mColor;
    const Matrix4* mpMatrix;
};

class D3DShader {
public:
    enum Kind : int { eMesh, eCartoon, eText, eBillboard, eVertexAlpha };

    // Null, with a line on the channel "Render", for a name that is not in the table.
    [[nodiscard]] static D3DShader* FindShader(Symbol name);
    [[nodiscard]] static std::span<D3DShader> GetAll();

    [[nodiscard]] const char* GetName() const { return mpName; }
    [[nodiscard]] bool IsCartoon() const { return mKind == eCartoon; }
    [[nodiscard]] bool IsDeformable() const { return mbDeformable; }
    [[nodiscard]] Kind GetKind() const { return mKind; }
    // Two for the outlined cartoon classes when the set's outline has a size, else one.
    [[nodiscard]] int GetPassCount(const ShaderParams& set) const;
    // The variant of a pass: 0 draws the set, 1 its outline.
    [[nodiscard]] int GetVariant(int pass, const ShaderParams& set) const;
    [[nodiscard]] ShaderPrograms::Kind GetProgram() const;

    // Binds the program and sets what a draw of the set needs: the transforms of the device, the eye, the
    // lights, and for an outline its push. The pixel scale is that of the camera at the set's depth.
    void SetConstants(const ShaderParams& set, int variant, const ShaderLights* lights,
                      float pixelScale = 1.0f) const;

    const char* mpName;
    Kind mKind;
    bool mbDeformable;
    bool mbOutlined;
};

class K3PixelShader {
public:
    // The empty name is "Simple". Null, with a line on the channel "Render", for an unknown name.
    [[nodiscard]] static K3PixelShader* FindShader(Symbol name);
    [[nodiscard]] static std::span<K3PixelShader> GetAll();

    [[nodiscard]] const char* GetName() const { return mpName; }
    [[nodiscard]] int GetDiffuseStage() const { return mDiffuseStage; }
    [[nodiscard]] bool IsDefault() const { return mbDefault; }
    // "Default" binds nothing and keeps the blend mode, which its callers set; the others set the set's
    // blend mode, bind its textures and material, and the features of the mesh program.
    void Apply(const ShaderParams& set, int pass) const;

    const char* mpName;
    int mDiffuseStage;
    int mFeatures;
    bool mbCartoon;
    bool mbDefault;
};

// The mesh program's feature word for a set drawn with these features, with the renderer's settings.
[[nodiscard]] int MeshFeaturesOf(const ShaderParams& set, int features, bool cartoon);

// Binds a set's textures and sets its material, for the mesh program; features as MeshFeaturesOf.
void ApplyMaterial(const ShaderParams& set, int features, bool cartoon);

// Binds a texture to a unit with the texture's own filtering, mip chain and wrapping.
void SetMaterialTexture(int unit, K3Texture* texture);

// Sets the mesh program's lights.
void ApplyLights(const ShaderLights* lights);

}  // namespace kestrune
