#include "render/shader_programs.h"

#include <utility>

namespace kestrune {
namespace {

constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
#include "shader_texts.inc"
};

constexpr const char* kUniformNames[ShaderPrograms::kUniformCount] = {
    "uWorld",
    "uView",
    "uProjection",
    "uTextureMatrix",
    "uMode",
    "uOutlinePush",
    "uFeatures",
    "uAlphaTest",
    "uEyePosition",
    "uSpecularColor",
    "uEccentricity",
    "uAmbientColor",
    "uReflectivity",
    "uBumpHeight",
    "uGlowIntensity",
    "uSceneAmbient",
    "uPointCount",
    "uPointPosition",
    "uPointColor",
    "uPointReach",
    "uPointOnLightMap",
    "uHasDirectional",
    "uDirectionalDirection",
    "uDirectionalColor",
    "uToonMaterialColor",
    "uToonOutlineColor",
    "uToonOffset",
    "uMatrix",
    "uBillboard",
    "uBillboardScaleOffset",
    "uColor",
    "uTextured",
    "uStep",
    "uClipPlanes",
    "uFocus",
    "uDimAmount",
};

struct ProgramSource {
    const char* mVertex;
    const char* mFragment;
    const char* mDefine;
};

constexpr ProgramSource kSources[ShaderPrograms::kKindCount] = {
    {"mesh.vert", "mesh.frag", nullptr},
    {"mesh.vert", "mesh.frag", "SKINNED"},
    {"flat.vert", "flat.frag", nullptr},
    {"post.vert", "post.frag", nullptr},
};

}  // namespace

std::string_view ShaderPrograms::GetText(std::string_view fileName) {
    for (const auto& [name, text] : kTexts) {
        if (name == fileName) return text;
    }
    return {};
}

bool ShaderPrograms::Create(platform::GraphicsDevice& device, std::string& log) {
    for (int kind = 0; kind < kKindCount; ++kind) {
        const ProgramSource& source = kSources[kind];
        std::vector<std::string> defines;
        if (source.mDefine) defines.emplace_back(source.mDefine);
        std::string programLog;
        mPrograms[kind] =
            device.CreateProgram(GetText(source.mVertex), GetText(source.mFragment), defines, programLog);
        if (!mPrograms[kind]) {
            log += std::string(source.mVertex) + (source.mDefine ? " (SKINNED)" : "") + ": " + programLog;
            Destroy(device);
            return false;
        }
        for (int uniform = 0; uniform < kUniformCount; ++uniform) {
            mLocations[kind][uniform] = device.GetUniformLocation(mPrograms[kind], kUniformNames[uniform]);
        }
    }
    return true;
}

void ShaderPrograms::Destroy(platform::GraphicsDevice& device) {
    for (platform::ProgramId& program : mPrograms) {
        if (program) device.DestroyProgram(program);
        program = 0;
    }
}

}  // namespace kestrune
