// The group "LuaCursor": the game's cursor, its look, where it is and what lies under it. Positions are
// fractions of the view; the cursor's own position answers fractions of the client area.

#include "api/scene_arguments.h"
#include "api/screen_view.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "engine/game_window.h"
#include "render/assets/texture.h"
#include "render/cursor.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// CursorReset() reads the look again from the current cursor set
int CursorReset(ScriptCall& call) {
    call.KeepArguments();
    Cursor::LoadProperties();
    return call.Return();
}

// CursorSet(set): the set becomes the default and the current look
int CursorSet(ScriptCall& call) {
    const Handle<PropertySet> set = LuaToHandle<PropertySet>(call.GetState(), 1, kDefaultExtensionMarker);
    if (set.GetObject()) Cursor::SetProperties(set);
    return call.Return();
}

// CursorSetTexture(texture)
int CursorSetTexture(ScriptCall& call) {
    const Handle<K3Texture> texture = LuaToHandle<K3Texture>(call.GetState(), 1, kDefaultExtensionMarker);
    if (texture.GetObject()) RenderDevice::SetCursorTexture(HandleLock<K3Texture>(texture));
    return call.Return();
}

// CursorGetTexture() -> the cursor's texture
int CursorGetTexture(ScriptCall& call) {
    call.KeepArguments();
    const Handle<K3Texture> texture = RenderDevice::GetCursorTexture();
    call.BeginResults();
    if (ScriptManager::PushObject(call.GetState(), texture) == 0) call.Push(Nil{});
    return call.GetResultCount();
}

// CursorSetSize(size)
int CursorSetSize(ScriptCall& call) {
    RenderDevice::SetCursorSize(call.Number(1));
    return call.Return();
}

// CursorSetOffset(x, y)
int CursorSetOffset(ScriptCall& call) {
    RenderDevice::SetCursorOffset(call.Number(1), call.Number(2));
    return call.Return();
}

// CursorSetColor(r, g, b, a), as they come
int CursorSetColor(ScriptCall& call) {
    RenderDevice::SetCursorColor(Color{call.Number(1), call.Number(2), call.Number(3), call.Number(4)});
    return call.Return();
}

// CursorHide(hide = false): a hidden cursor is neither drawn nor rolls over agents
int CursorHide(ScriptCall& call) {
    Cursor::SetVisible(!call.Bool(1));
    return call.Return();
}

// CursorHidden() -> whether it is hidden
int CursorHidden(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(!Cursor::IsVisible());
}

// CursorEnable(enable = false): a disabled cursor keeps its last position
int CursorEnable(ScriptCall& call) {
    SetCursorEnabled(call.Bool(1));
    return call.Return();
}

// CursorIsEnabled() -> whether it follows the mouse
int CursorIsEnabled(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(IsCursorEnabled());
}

// CursorGetPos() -> the cursor as fractions of the client area
int CursorGetPos(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(GetNormalizedCursorPosition());
}

// CursorSetPos(position): fractions of the view
int CursorSetPos(ScriptCall& call) {
    const auto [x, y] = ViewToClient(ViewFractionToPixels(call.Vector2D(1)));
    SetCursorPosition(x, y);
    return call.Return();
}

// CursorSetAtScreenCenter() puts the cursor in the middle of the view
int CursorSetAtScreenCenter(ScriptCall& call) {
    call.KeepArguments();
    if (GameWindow::GetCurrent()) {
        const auto [x, y] = ViewToClient(ViewFractionToPixels(Vector2{0.5f, 0.5f}));
        SetCursorPosition(x, y);
    }
    return call.Return();
}

// Holds the cursor inside a rectangle of fractions of the view, wherever the window stands on the screen.
void ConfineToView(GameWindow& window, const Vector2& topLeft, const Vector2& bottomRight) {
    platform::Window& platformWindow = window.GetPlatformWindow();
    const auto [left, top] = ViewToClient(ViewFractionToPixels(topLeft));
    const auto [right, bottom] = ViewToClient(ViewFractionToPixels(bottomRight));
    const auto [screenLeft, screenTop] = platformWindow.ClientToScreen(left, top);
    const auto [screenRight, screenBottom] = platformWindow.ClientToScreen(right, bottom);
    window.ConfineCursorToRect(screenLeft, screenTop, screenRight, screenBottom);
}

// CursorConfine(on = true), or CursorConfine(topLeft, bottomRight) with fractions of the view
int CursorConfine(ScriptCall& call) {
    GameWindow* window = GameWindow::GetCurrent();
    const int count = call.GetArgumentCount();
    if (count >= 3) {
        Log("Too many arguments:  {}\n", count);
    } else if (!window) {
    } else if (count == 0 || (count == 1 && lua_isboolean(call.GetState(), 1))) {
        const bool on = count == 0 || call.Bool(1);
        if (on && RenderDevice::IsLetterbox()) {
            ConfineToView(*window, {0.0f, 0.0f}, {1.0f, 1.0f});
        } else {
            window->ConfineCursor(on);
        }
    } else if (count == 2 && call.IsTable(1) && call.IsTable(2)) {
        ConfineToView(*window, call.Vector2D(1), call.Vector2D(2));
    }
    return call.Return();
}

// The camera that the cursor's ray starts from: of the bottom scene, or of the scene of the one argument.
Camera* RayCamera(ScriptCall& call) {
    Scene* scene = call.GetArgumentCount() == 1 ? LuaToScene(call.GetState(), 1) : Scene::GetBottomScene();
    return scene ? scene->GetCamera() : nullptr;
}

// CursorGet3DOrigin(scene = the bottom one) -> where the cursor's ray starts; (0, 0, 0) without a camera
int CursorGet3DOrigin(ScriptCall& call) {
    const Camera* camera = RayCamera(call);
    const Agent* agent = camera ? camera->GetAgent() : nullptr;
    return call.Return(agent && agent->GetNode() ? agent->GetNode()->GetGlobalTransform().mTrans : Vector3{});
}

// CursorGet3DDirection(scene = the bottom one) -> the direction of the cursor's ray; (0, 0, 1) without a
// camera
int CursorGet3DDirection(ScriptCall& call) {
    const Camera* camera = RayCamera(call);
    if (!camera) return call.Return(Vector3{0, 0, 1});
    const auto [x, y] = GetCursorPosition();
    return call.Return(camera->ScreenPosToWorldDirection(x, y));
}

// CursorGetAgent() -> the game-selectable agent under the cursor, or nil
int CursorGetAgent(ScriptCall& call) {
    call.KeepArguments();
    const std::uint32_t id = GetAgentAtCursor(true);
    call.BeginResults();
    PushAgent(call, id ? static_cast<Agent*>(Agent::GetSlotTable().Resolve(id)) : nullptr);
    return call.GetResultCount();
}

// CursorGetPointOnAgent(agent) -> where the cursor's ray enters the agent's box; the camera's position when
// it stands inside, (0, 0, 0) when the ray misses
int CursorGetPointOnAgent(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const Selectable* selectable =
        agent && agent->GetNode() ? Selectable::GetSelectable(*agent->GetNode()) : nullptr;
    const Camera* camera = agent ? agent->GetSceneCamera() : nullptr;
    if (!selectable || !selectable->mbGameSelectable || !camera) return call.Return(Vector3{});
    const auto [x, y] = GetCursorPosition();
    const std::optional<PickRay> ray = GetPickRay(*camera, *agent->GetNode(), x, y);
    if (!ray) return call.Return(Vector3{});
    const BoundingBox& box = selectable->mBoundingBox;
    Vector3 hit = ray->mFrom;
    if (!box.Contains(ray->mFrom)) {
        // The entry point, also when the far end of the ray lies inside the box.
        const std::optional<float> t = CrossBox(box, ray->mFrom, ray->mTo);
        if (!t) return call.Return(Vector3{});
        hit = ray->mFrom + (ray->mTo - ray->mFrom) * *t;
    }
    return call.Return(agent->GetNode()->GetGlobalTransform() * hit);
}

ScriptFunctionEntry gFunctions[] = {
    {"CursorReset", Bind<CursorReset>},
    {"CursorSet", Bind<CursorSet>},
    {"CursorSetTexture", Bind<CursorSetTexture>},
    {"CursorGetTexture", Bind<CursorGetTexture>},
    {"CursorSetSize", Bind<CursorSetSize>},
    {"CursorSetOffset", Bind<CursorSetOffset>},
    {"CursorSetColor", Bind<CursorSetColor>},
    {"CursorHide", Bind<CursorHide>},
    {"CursorHidden", Bind<CursorHidden>},
    {"CursorEnable", Bind<CursorEnable>},
    {"CursorIsEnabled", Bind<CursorIsEnabled>},
    {"CursorGetPos", Bind<CursorGetPos>},
    {"CursorSetPos", Bind<CursorSetPos>},
    {"CursorSetAtScreenCenter", Bind<CursorSetAtScreenCenter>},
    {"CursorConfine", Bind<CursorConfine>},
    {"CursorGet3DOrigin", Bind<CursorGet3DOrigin>},
    {"CursorGet3DDirection", Bind<CursorGet3DDirection>},
    {"CursorGetAgent", Bind<CursorGetAgent>},
    {"CursorGetPointOnAgent", Bind<CursorGetPointOnAgent>},
};

}  // namespace

ScriptFunctionGroup gLuaCursor{"LuaCursor", gFunctions};

}  // namespace kestrune
