#include "render/selection_render_object.h"

#include <algorithm>
#include <cmath>

#include "core/frame_clock.h"
#include "engine/game_window.h"
#include "meta/describe.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/selectable.h"

namespace kestrune {
namespace {

constexpr float kDegreesToRadians = 0.0174532924f;

bool gbHighlightSwitch = false;

Color WithAlpha(const Color& color, float alpha) {
    return {color.r, color.g, color.b, alpha};
}

Color Scaled(const Color& color, float factor) {
    return {color.r * factor, color.g * factor, color.b * factor, color.a * factor};
}

}  // namespace

void Describe(TypeBuilder<RenderObject_Selectable>& type) {
    type.Member("mbRender", &RenderObject_Selectable::mbRender);
}

void RenderObject_Selectable::SetHighlightSwitch(bool on) {
    gbHighlightSwitch = on;
}

bool RenderObject_Selectable::IsHighlightSwitchOn() {
    return gbHighlightSwitch;
}

float RenderObject_Selectable::StepAmount(float amount, float target, float frameTime) {
    const float step = kFadeRate * frameTime;
    amount = amount < target ? std::min(amount + step, target) : std::max(amount - step, target);
    return std::clamp(amount, 0.0f, kMaxAmount);
}

RenderObject_Selectable::RenderObject_Selectable(Scene* scene) : RenderObjectInterface(scene) {
    SetRenderLayer(kRenderLayer);
}

RenderObject_Selectable::~RenderObject_Selectable() = default;

void RenderObject_Selectable::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    Selectable::SetupAgent(agent, module);
    Node* node = agent.GetNode();
    if (!node || !Selectable::GetSelectable(*node) || node->GetObject<RenderObject_Selectable>()) return;
    auto highlight = std::make_unique<RenderObject_Selectable>(agent.GetScene());
    highlight->SetAgent(&agent);
    node->AddObject(std::move(highlight));
}

void RenderObject_Selectable::InstallModule() {
    AgentModules::SetSetup(AgentModules::kSelectable, SetupAgent);
}

const Selectable* RenderObject_Selectable::GetSelectable() const {
    const Agent* agent = GetAgent();
    const Node* node = agent ? agent->GetNode() : nullptr;
    return node ? Selectable::GetSelectable(*node) : nullptr;
}

void RenderObject_Selectable::Render(int pass) {
    const Agent* agent = GetAgent();
    if (!mbRender || !GameWindow::GetCurrent() || !GetSelectable() || pass != 0 || !agent ||
        !agent->GetSceneCamera())
        return;
    mTarget = gbHighlightSwitch ? kMaxAmount : 0.0f;
    mAmount = StepAmount(mAmount, mTarget, GetFrameClock().GetFrameTime());
    if (mAmount != 0.0f) RenderObjectInterface::Render(0);
}

void RenderObject_Selectable::DoRender(int) {
    Agent* agent = GetAgent();
    Node* node = agent ? agent->GetNode() : nullptr;
    Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    const Selectable* selectable = GetSelectable();
    if (!selectable || !node || !camera) return;
    const Selectable& selection = *selectable;
    const Vector3& min = selection.mBoundingBox.mMin;
    const Vector3& max = selection.mBoundingBox.mMax;
    const float time = GetFrameClock().GetTotalTime();

    RenderDevice::SetCameraTransforms(camera);
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    RenderDevice::SetCullMode(RenderDevice::kCullCounterClockwise);
    RenderDevice::SetZWrite(false);
    RenderDevice::SetZTestFunction(3);
    RenderDevice::SetZEnable(true);
    RenderDevice::UnbindAllTextures();
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::SetDefaultPixelShader();
    const Transform& world = node->GetGlobalTransform();
    RenderDevice::SetWorldTransform(world.mTrans, world.mRot, 1.0f);

    const Color color = WithAlpha(selection.mSelectionColor, mAmount);
    Color fill = WithAlpha(selection.mSelectionColor, mAmount * 0.5f);
    const Color white{1, 1, 1, mAmount};
    if (selection.mbFastBlink)
        fill.a = (std::cos(time * 180.0f * kDegreesToRadians) + 1.0f) * 0.5f * 0.15f + mAmount * 0.5f;
    const Color& edge = selection.mbGameSelectable ? white : color;
    if (selection.mbGameSelectable) RenderDevice::DrawDebugBox(fill, min, max);
    RenderDevice::DrawDebugBoxOutline(edge, min, max);

    if (!selection.mbBlink && !selection.mbFastBlink) return;
    const float rate = selection.mbFastBlink ? 480.0f : 240.0f;
    if (std::cos(time * rate * kDegreesToRadians) <= 0.0f) return;
    RenderDevice::DrawDebugBoxOutline(Scaled(edge, 0.8f), min, max);
    RenderDevice::SetCullMode(RenderDevice::kCullNone);
    // Discs at the corners, turned like the camera so that they face it.
    Node* cameraNode = camera->GetAgent() ? camera->GetAgent()->GetNode() : nullptr;
    const Quaternion facing = cameraNode ? cameraNode->GetGlobalTransform().mRot : Quaternion{};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local{corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y,
                            corner & 4 ? max.z : min.z};
        const Vector3 position = world.mRot * local + world.mTrans;
        RenderDevice::SetWorldTransform(position, facing, 1.0f);
        RenderDevice::DrawDebugSector(edge, camera->GetPixelScale(position) * 0.02f, 0.0f, 360.0f);
    }
}

}  // namespace kestrune
