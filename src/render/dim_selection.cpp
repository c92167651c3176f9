#include "render/dim_selection.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "core/math/scalar.h"
#include "engine/game_window.h"
#include "meta/describe.h"
#include "render/assets/texture.h"
#include "render/render_constants.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/selectable.h"

namespace kestrune {
namespace {

constexpr std::string_view kDimSelectionTexture = "DimSelection.d3dtx";

LinkedList<AfterEffect>& GetAfterEffects() {
    static LinkedList<AfterEffect> objects;
    return objects;
}

}  // namespace

void Describe(TypeBuilder<AfterEffect>& type) {
    type.Member("mSelectable", &AfterEffect::mSelectable);
}

void AfterEffect::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    auto object = std::make_unique<AfterEffect>();
    object->SetAgent(&agent);
    agent.GetNode()->AddObject(std::move(object));
}

void AfterEffect::InstallModule() {
    AgentModules::SetSetup(AgentModules::kAfterEffect, SetupAgent);
}

int AfterEffect::GetCount() {
    return GetAfterEffects().GetSize();
}

AfterEffect::AfterEffect() {
    GetAfterEffects().PushBack(this);
}

AfterEffect::AfterEffect(const AfterEffect&) : AfterEffect() {}

AfterEffect::~AfterEffect() {
    mKeys.Detach();
}

Agent* AfterEffect::GetAgent() const {
    return mpAgent.Get();
}

void AfterEffect::SetAgent(Agent* agent) {
    mpAgent = WeakPtr<Agent>(agent);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) {
        mKeys.Detach();
        return;
    }
    mKeys.Attach(*props).Bind(kSelectableKey, &AfterEffect::mSelectable).CallAll();
}

std::optional<RenderDevice::Box> DimSelectionRect(const RenderDevice::Rect& view, const Vector2& min,
                                                  const Vector2& max) {
    const float width = float(view.mRight - view.mLeft), height = float(view.mBottom - view.mTop);
    const int left = TruncateToInt(width * min.x), top = TruncateToInt(height * min.y);
    const int right = TruncateToInt(width * max.x), bottom = TruncateToInt(height * max.y);
    // An edge that no int holds, or that is no number, truncates to the lowest int: such a box is none.
    const std::int64_t boxWidth = std::int64_t{right} - left, boxHeight = std::int64_t{bottom} - top;
    if (boxWidth <= 0 || boxHeight <= 0 || boxWidth > INT32_MAX || boxHeight > INT32_MAX) return std::nullopt;
    return RenderDevice::Box{left, top, int(boxWidth), int(boxHeight)};
}

bool DrawAgentDimSelection(Agent* agent) {
    if (!agent || !agent->GetNode()) return false;
    const AfterEffect* marker = agent->GetNode()->GetObject<AfterEffect>();
    if (!marker || !marker->mSelectable) return false;
    const PropertySet* props = agent->GetProps();
    if (!props || !props->ExistKey(kExtentsMinKey) || !props->ExistKey(kExtentsMaxKey)) return false;
    Camera* camera = agent->GetScene() ? agent->GetScene()->GetCamera() : nullptr;
    if (!camera) return false;
    const Vector3 min = props->Get<Vector3>(kExtentsMinKey, {});
    const Vector3 max = props->Get<Vector3>(kExtentsMaxKey, {});

    // The node's rotation and translation place the box; scale does not.
    const Transform& world = agent->GetNode()->GetGlobalTransform();
    Vector2 low{9999.0f, 9999.0f}, high{-9999.0f, -9999.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local{corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y,
                            corner & 4 ? max.z : min.z};
        const Vector3 screen = camera->WorldToScreen(world.mRot * local + world.mTrans);
        if (screen.z <= 0.0f) return false;
        low = {std::min(low.x, screen.x), std::min(low.y, screen.y)};
        high = {std::max(high.x, screen.x), std::max(high.y, screen.y)};
    }
    const std::optional<RenderDevice::Box> box = DimSelectionRect(RenderDevice::GetViewportRect(), low, high);
    if (!box) return false;
    RenderDevice::DrawDimSelection(box->mX, box->mY, box->mWidth, box->mHeight);
    return true;
}

void RenderDevice::DrawDimSelection(int x, int y, int width, int height) {
    if (!HasDevice()) return;
    float viewWidth = 0.0f, viewHeight = 0.0f;
    if (IsLetterbox()) {
        const Rect view = GetViewportRect();
        viewWidth = float(view.mRight - view.mLeft);
        viewHeight = float(view.mBottom - view.mTop);
    } else {
        const auto [clientWidth, clientHeight] = GetClientSize();
        viewWidth = float(clientWidth);
        viewHeight = float(clientHeight);
        // The far edges stay where they are, so that a box that begins outside the window does not reach
        // further into it.
        const std::int64_t right = std::int64_t{x} + width, bottom = std::int64_t{y} + height;
        x = std::clamp(x, 0, clientWidth);
        y = std::clamp(y, 0, clientHeight);
        if (right <= x || bottom <= y) return;
        width = int(right - x);
        height = int(bottom - y);
    }
    const Handle<K3Texture> texture{kDimSelectionTexture};
    SetTexture(0, texture.GetObject());
    // The quad's origin is its bottom left corner.
    DrawBillboardQuad({viewWidth, viewHeight}, {float(x), viewHeight - float(y) - float(height), 0.0f},
                      {float(width), float(height), 1.0f}, {1, 1, 1, 1}, false);
}

}  // namespace kestrune
