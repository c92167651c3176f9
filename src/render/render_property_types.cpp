#include "render/render_property_types.h"

#include "core/console.h"
#include "meta/describe.h"
#include "render/assets/font.h"
#include "render/assets/mesh.h"
#include "render/cursor.h"
#include "render/dim_selection.h"
#include "render/draw_pass.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "render/selection_render_object.h"
#include "render/text/text_render_object.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/rollover.h"
#include "scene/scene.h"
#include "script/loading_call.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Whole and case-sensitive, first match first.
constexpr std::pair<std::string_view, int> kAlignmentTexts[] = {
    {"Centered", TextAlignmentType::kCentered},
    {"Left Justified", TextAlignmentType::kLeftJustified},
    {"Right Justified", TextAlignmentType::kRightJustified},
    {"Top", TextAlignmentType::kTop},
    {"Middle", TextAlignmentType::kMiddle},
    {"Bottom", TextAlignmentType::kBottom},
    {"None", TextAlignmentType::kNone},
};

void SetAlignmentFromText(TextAlignmentType& alignment, const String& text) {
    for (const auto& [name, value] : kAlignmentTexts) {
        if (text == name) {
            alignment.mAlignmentType = value;
            return;
        }
    }
    Log("Attempt to set unknown text alignment type \"{}\"\n", text);
}

}  // namespace

void Describe(TypeBuilder<TextAlignmentType>& type) {
    type.Member("mAlignmentType", &TextAlignmentType::mAlignmentType);
    type.On(Meta::AddToPanel, Meta::DoNothing).On(Meta::FromString, SetAlignmentFromText);
}

void Describe(TypeBuilder<LightType>& type) {
    type.Member("mLightType", &LightType::mLightType).On(Meta::AddToPanel, Meta::DoNothing);
}

void Describe(TypeBuilder<ZTestFunction>& type) {
    type.Member("mZTestType", &ZTestFunction::mZTestType).On(Meta::AddToPanel, Meta::DoNothing);
}

void Describe(TypeBuilder<CameraFacingTypes>& type) {
    type.Member("mCameraFacingType", &CameraFacingTypes::mCameraFacingType)
        .On(Meta::AddToPanel, Meta::DoNothing);
}

void RegisterRenderTypes() {
    RegisterTypes<K3Texture, K3VertexBuffer, K3IndexBuffer, D3DMesh, D3DMesh::TriangleSet,
                  D3DMesh::PaletteEntry, Edge, Font, Font::GlyphInfo, TextAlignmentType, LightType,
                  ZTestFunction, CameraFacingTypes, LightInstance, RenderObjectInterface, RenderObject_Mesh,
                  RenderObject_Mesh::TextureInstance, RenderObject_Mesh::TriangleSetInstance, AfterEffect,
                  RenderObject_Selectable, RenderObject_Text>();
    RenderObject_Mesh::InstallModule();
    AfterEffect::InstallModule();
    RenderObject_Text::InstallModule();
    RenderObject_Selectable::InstallModule();
    AgentModules::SetDefaults(AgentModules::kRollover, [](PropertySet& module) {
        Rollover::FillModuleDefaults(module);
        module.Set(kRolloverMeshKey, Handle<D3DMesh>());
    });
    AgentModules::SetDefaults(AgentModules::kCursor, Cursor::FillModuleDefaults);
    DrawPass::InstallPassHooks();
    ScriptManager::GetShutdownHooks().mClearRolloverCallbacks = [] {
        RenderDevice::SetRolledOnCallback(String());
        RenderDevice::SetRolledOffCallback(String());
    };
    SetFrameSkipHook(RenderDevice::SkipPresents);
    LoadingCall::SetRenderHold({&RenderDevice::GetDelayFrames, &RenderDevice::SetDelayFrames});
    // Cameras map the screen to the letterboxed picture while there is one, as the renderer draws it.
    Camera::SetScreenAreaHook([]() -> std::optional<Camera::ScreenArea> {
        const std::optional<Camera::ScreenArea> client = Camera::GetClientArea();
        if (!client || !RenderDevice::IsLetterbox()) return client;
        const RenderDevice::Rect view = RenderDevice::GetViewportRect();
        return Camera::ScreenArea{view.mLeft, view.mTop, view.mRight, view.mBottom, true};
    });
}

}  // namespace kestrune
