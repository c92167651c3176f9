#include "render/cursor.h"

#include <algorithm>

#include "engine/game_window.h"
#include "render/assets/texture.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/rollover.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

struct CursorState {
    HandleLock<PropertySet> mhDefault;
    HandleLock<PropertySet> mhCurrent;
    WeakPtr<Agent> mpRolledOver;
    bool mbVisible = true;
};

CursorState& GetState() {
    static CursorState state;
    return state;
}

Agent* AgentOf(std::uint32_t id) {
    return id ? static_cast<Agent*>(Agent::GetSlotTable().Resolve(id)) : nullptr;
}

void CallWithAgent(const String& function, Agent& agent) {
    ScriptManager::CallFunctionWithObjects(function, agent.GetScriptObject(), nullptr);
}

}  // namespace

void Cursor::LoadProperties() {
    const PropertySet* props = GetState().mhCurrent.GetObject();
    if (!props) return;
    if (const auto size = props->GetKeyValue<float>(kCursorSizeKey)) RenderDevice::SetCursorSize(*size);
    Vector2 offset = RenderDevice::GetCursorOffset();
    if (const auto x = props->GetKeyValue<float>(kCursorOffsetXKey)) offset.x = *x;
    if (const auto y = props->GetKeyValue<float>(kCursorOffsetYKey)) offset.y = *y;
    RenderDevice::SetCursorOffset(offset.x, offset.y);
    if (const auto color = props->GetKeyValue<Color>(kCursorColorKey)) RenderDevice::SetCursorColor(*color);
    const auto texture = props->GetKeyValue<Handle<K3Texture>>(kCursorTextureKey);
    RenderDevice::SetCursorTexture(HandleLock<K3Texture>(texture.value_or(Handle<K3Texture>())));
}

void Cursor::SetProperties(const Handle<PropertySet>& props) {
    GetState().mhDefault = props;
    GetState().mhCurrent = props;
    LoadProperties();
}

const Handle<PropertySet>& Cursor::GetCurrentProperties() {
    return GetState().mhCurrent;
}

const Handle<PropertySet>& Cursor::GetDefaultProperties() {
    return GetState().mhDefault;
}

void Cursor::SetVisible(bool visible) {
    GetState().mbVisible = visible;
}

bool Cursor::IsVisible() {
    return GetState().mbVisible;
}

void Cursor::RollOn(Agent* agent) {
    Rollover* rollover = agent && agent->GetNode() ? agent->GetNode()->GetObject<Rollover>() : nullptr;
    if (!rollover) return;
    CursorState& state = GetState();
    state.mpRolledOver = agent;
    if (const String& function = RenderDevice::GetRolledOnCallback(); !function.empty()) {
        CallWithAgent(function, *agent);
        return;
    }
    state.mhCurrent = rollover->GetCursorProps();
    if (state.mhCurrent.GetObject()) {
        LoadProperties();
    } else {
        state.mhCurrent = state.mhDefault;
    }
}

void Cursor::RollOff() {
    CursorState& state = GetState();
    Agent* agent = state.mpRolledOver.Get();
    const String& function = RenderDevice::GetRolledOffCallback();
    // An agent removed under the cursor cannot be handed to a function, but its look must not outlive it.
    if (!agent && (state.mpRolledOver.mWeakPointerID == 0 || !function.empty())) return;
    if (!function.empty()) {
        CallWithAgent(function, *agent);
    } else {
        state.mhCurrent = state.mhDefault;
        LoadProperties();
    }
    state.mpRolledOver = {};
}

Agent* Cursor::GetRolledOverAgent() {
    return GetState().mpRolledOver.Get();
}

void Cursor::ResetRollover() {
    GetState().mpRolledOver = {};
}

Cursor::Square Cursor::GetSquare(int x, int y, int width, int height) {
    const float size = RenderDevice::GetCursorSize();
    const Vector2 offset = RenderDevice::GetCursorOffset();
    const int clampedX = std::clamp(x, 0, std::max(width, 0));
    const int clampedY = std::clamp(y, 0, std::max(height, 0));
    return {static_cast<float>(clampedX) + offset.x, static_cast<float>(height - clampedY) - size + offset.y,
            size};
}

void Cursor::Update() {
    if (!IsVisible() || !GameWindow::GetCurrent()) return;
    const auto [x, y] = GetCursorPosition();
    Agent* under = AgentOf(GetAgentAtScreenPosition(x, y, true));
    if (!under) {
        RollOff();
    } else if (under != GetRolledOverAgent()) {
        const WeakPtr<Agent> held(under);
        RollOff();
        RollOn(held.Get());
    }

    // Script code may have run; the texture is taken afresh.
    Handle<K3Texture> handle = RenderDevice::GetCursorTexture();
    K3Texture* texture = handle.GetObject();
    if (!texture || !RenderDevice::BeginScene()) return;
    const RenderDevice::Rect view = RenderDevice::GetViewportRect();
    const int width = view.mRight - view.mLeft, height = view.mBottom - view.mTop;
    const int relativeX = RenderDevice::IsLetterbox() ? x - view.mLeft : x;
    const int relativeY = RenderDevice::IsLetterbox() ? y - view.mTop : y;
    const Square square = GetSquare(relativeX, relativeY, width, height);
    RenderDevice::SetTexture(0, texture);
    RenderDevice::DrawBillboardQuad(
        Vector2{static_cast<float>(width), static_cast<float>(height)}, Vector3{square.mX, square.mY, 0.0f},
        Vector3{square.mSize, square.mSize, 1.0f}, RenderDevice::GetCursorColor(), false);
    RenderDevice::EndScene();
}

void Cursor::FillModuleDefaults(PropertySet& module) {
    module.Set(kCursorSizeKey, 24.0f);
    module.Set(kCursorOffsetXKey, 1.0f);
    module.Set(kCursorOffsetYKey, 1.0f);
    module.Set(kCursorColorKey, Color{1, 1, 1, 1});
    module.Set(kCursorTextureKey, Handle<K3Texture>());
}

void Cursor::Shutdown() {
    CursorState& state = GetState();
    state.mhDefault.Clear();
    state.mhCurrent.Clear();
    state.mpRolledOver = {};
}

}  // namespace kestrune
