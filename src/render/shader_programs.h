// The three GLSL programs that draw everything, compiled from the text built into the engine, with every
// uniform looked up once. The mesh program is compiled twice, rigid and skinned.

#pragma once

#include <array>
#include <string>

#include "platform/graphics_device.h"

namespace kestrune {

class ShaderPrograms {
public:
    enum Kind : int { eMeshRigid, eMeshSkinned, eFlat, ePost, kKindCount };

    // What the mesh program does with the picture of a set.
    enum MeshMode : int { eModeLit, eModeToon, eModeOutline, eModeGlow, eModeDepthOnly };
    // Bits of the mesh program's feature word beside the effect's own six.
    enum MeshFeature : int {
        kFeatureDeformable = 0x1,
        kFeatureBump = 0x2,
        kFeatureSpecularMap = 0x4,
        kFeatureLightMap = 0x8,
        kFeatureEnvironment = 0x10,
        kFeatureAmbientMap = 0x20,
        kFeatureDiffuse = 0x40,
        kFeatureBumpAsNormalMap = 0x80,
        kFeatureSelfIlluminated = 0x100,
        kFeatureBaseTextureOnly = 0x200,
        kFeatureLightmapsOnly = 0x400,
    };
    enum PostMode : int { ePostCopy, ePostBlur, ePostGlow, ePostDepthOfField, ePostDimSelection };

    // The texture units of the mesh program.
    enum MeshUnit : int {
        kUnitDiffuse,
        kUnitLightMap,
        kUnitBump,
        kUnitEnvironment,
        kUnitSpecular,
        kUnitAmbient,
        kUnitToonRamp
    };

    // Every uniform of every program; -1 where a program has none of that name.
    enum Uniform : int {
        uWorld,
        uView,
        uProjection,
        uTextureMatrix,
        uMode,
        uOutlinePush,
        uFeatures,
        uAlphaTest,
        uEyePosition,
        uSpecularColor,
        uEccentricity,
        uAmbientColor,
        uReflectivity,
        uBumpHeight,
        uGlowIntensity,
        uSceneAmbient,
        uPointCount,
        uPointPosition,
        uPointColor,
        uPointReach,
        uPointOnLightMap,
        uHasDirectional,
        uDirectionalDirection,
        uDirectionalColor,
        uToonMaterialColor,
        uToonOutlineColor,
        uToonOffset,
        uMatrix,
        uBillboard,
        uBillboardScaleOffset,
        uColor,
        uTextured,
        uStep,
        uClipPlanes,
        uFocus,
        uDimAmount,
        kUniformCount
    };

    // Compiles all four; false, with the compiler's log, when one fails.
    bool Create(platform::GraphicsDevice& device, std::string& log);
    void Destroy(platform::GraphicsDevice& device);

    [[nodiscard]] platform::ProgramId GetProgram(Kind kind) const { return mPrograms[kind]; }
    [[nodiscard]] int Location(Kind kind, Uniform uniform) const { return mLocations[kind][uniform]; }

    // The program's text, by file name: "mesh.vert" and the like. Empty for a name that is not built in.
    [[nodiscard]] static std::string_view GetText(std::string_view fileName);

private:
    std::array<platform::ProgramId, kKindCount> mPrograms{};
    std::array<std::array<int, kUniformCount>, kKindCount> mLocations{};
};

}  // namespace kestrune
