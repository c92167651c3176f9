// The group "LuaWalkBoxes": the floor under the cursor, points moved onto the walkable floor, and triangles
// and vertices changed in the loaded walk boxes, which the next path search honours. Nothing is saved.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "engine/game_window.h"
#include "scene/agent.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/selectable.h"
#include "script/conversion.h"
#include "script/script_call.h"
#include "script/script_manager.h"
#include "walk/walk_boxes.h"

namespace kestrune {
namespace {

Handle<WalkBoxes> WalkBoxesHandle(const ScriptCall& call, int index) {
    return LuaToHandle<WalkBoxes>(call.GetState(), index, kDefaultExtensionMarker);
}

WalkBoxes* WalkBoxesArgument(const ScriptCall& call, int index) {
    return WalkBoxesHandle(call, index).GetObject();
}

WalkBoxes* BottomSceneWalkBoxes() {
    const Scene* scene = Scene::GetBottomScene();
    return scene ? scene->GetWalkBoxes().GetObject() : nullptr;
}

// An index argument, toward zero, when it names an element.
template <class Array>
std::optional<int> IndexArgument(const ScriptCall& call, int index, const Array& elements) {
    const int value = call.Int(index);
    return elements.IsValidIndex(value) ? std::optional<int>(value) : std::nullopt;
}

// WalkBoxesGetClickPos([walk boxes] | [ignored, scene]) -> the floor under the cursor, or nil
int WalkBoxesGetClickPos(ScriptCall& call) {
    const bool ofScene = call.GetArgumentCount() == 2;
    WalkBoxes* boxes = nullptr;
    if (call.GetArgumentCount() == 1) {
        boxes = WalkBoxesArgument(call, 1);
    } else if (ofScene) {
        const Scene* scene = LuaToScene(call.GetState(), 2);
        boxes = scene ? scene->GetWalkBoxes().GetObject() : nullptr;
    } else {
        boxes = BottomSceneWalkBoxes();
    }
    // The load of the walk boxes may run the loading call, whose script may read the scene again: it is found
    // after.
    Scene* scene = ofScene ? LuaToScene(call.GetState(), 2) : Scene::GetBottomScene();
    const Camera* camera = scene ? scene->GetCamera() : nullptr;
    const Agent* eye = camera ? camera->GetAgent() : nullptr;
    const String location = ScriptManager::GetScriptLocation(call.GetState());
    call.BeginResults();
    // A scene without a camera has nothing to look through.
    if (!boxes || !eye) {
        Log(Channel::kScriptError, "{} failed execution.\n", location);
        call.Push(Nil{});
        return call.GetResultCount();
    }
    const auto [x, y] = GetCursorPosition();
    const std::optional<WalkBoxes::Placement> hit =
        boxes->IntersectLine(eye->GetWorldPosition(), camera->ScreenPosToWorldDirection(x, y), 0.0f, false);
    call.Push(hit ? hit->mPos : Vector3{});
    return call.GetResultCount();
}

// WalkBoxesPosOnWalkBoxes(position, radius [, walk boxes]) -> the nearest walkable point; the walk boxes
// count only in a call of exactly three arguments, else those of the bottom scene
int WalkBoxesPosOnWalkBoxes(ScriptCall& call) {
    const Vector3 position = call.Vector(1);
    const float radius = call.Number(2);
    const WalkBoxes* boxes =
        call.GetArgumentCount() == 3 ? WalkBoxesArgument(call, 3) : BottomSceneWalkBoxes();
    const std::optional<WalkBoxes::Placement> placed =
        boxes ? boxes->GetNearestPos(position, radius, false) : std::nullopt;
    return call.Return(placed ? placed->mPos : Vector3{});
}

// WalkBoxesEnableAll(walk boxes): every triangle that a script disabled walks again
int WalkBoxesEnableAll(ScriptCall& call) {
    WalkBoxes* boxes = WalkBoxesArgument(call, 1);
    if (boxes) boxes->EnableAll();
    return call.Return();
}

// WalkBoxesDisableTri(walk boxes, triangle [, disable = true])
int WalkBoxesDisableTri(ScriptCall& call) {
    WalkBoxes* boxes = WalkBoxesArgument(call, 1);
    const std::optional<int> tri = boxes ? IndexArgument(call, 2, boxes->mTris) : std::nullopt;
    const bool disable = call.Bool(3, true);
    if (tri) {
        Flags& flags = boxes->mTris[*tri].mFlags;
        disable ? flags.Set(WalkBoxes::kTriDisabled) : flags.Clear(WalkBoxes::kTriDisabled);
    }
    return call.Return();
}

// The triangles that touch the agent's selection box, grown by the margin when one is given, in the agent's
// placement. An agent without a selectable changes nothing.
void SetAreaAroundAgent(ScriptCall& call, bool enable) {
    WalkBoxes* boxes = WalkBoxesArgument(call, 1);
    Agent* agent = LuaToAgent(call.GetState(), 2);
    float uniform = 0.0f;
    Vector3 margin;
    if (!enable && call.GetArgumentCount() >= 3) {
        if (call.IsNumber(3)) {
            uniform = call.Number(3);
        } else {
            margin = call.Vector(3);
        }
    }
    Node* node = agent ? agent->GetNode() : nullptr;
    const Selectable* selectable = node ? Selectable::GetSelectable(*node) : nullptr;
    if (!boxes || !selectable) return;
    BoundingBox box = selectable->mBoundingBox;
    const Vector3 grow{uniform + margin.x, uniform + margin.y, uniform + margin.z};
    box.mMin = box.mMin - grow;
    box.mMax = box.mMax + grow;
    boxes->SetAreaEnabled(box, node->GetGlobalTransform(), enable);
}

// WalkBoxesDisableAreaAroundAgent(walk boxes, agent [, margin: a number or a vector])
int WalkBoxesDisableAreaAroundAgent(ScriptCall& call) {
    SetAreaAroundAgent(call, false);
    return call.Return();
}

// WalkBoxesEnableAreaAroundAgent(walk boxes, agent): without a margin
int WalkBoxesEnableAreaAroundAgent(ScriptCall& call) {
    SetAreaAroundAgent(call, true);
    return call.Return();
}

// WalkBoxesValidatePosition(walk boxes, position) -> whether the point stands on an enabled triangle
int WalkBoxesValidatePosition(ScriptCall& call) {
    const Handle<WalkBoxes> handle = WalkBoxesHandle(call, 1);
    const Vector3 position = call.Vector(2);
    const WalkBoxes* boxes = handle.GetObject();
    const int tri = boxes ? boxes->FindTri(position) : -1;
    return call.Return(tri >= 0 && !boxes->mTris[tri].mFlags.Has(WalkBoxes::kTriDisabled));
}

// WalkBoxesSetVertexPos(walk boxes, vertex, position): moves the vertex and nothing else
int WalkBoxesSetVertexPos(ScriptCall& call) {
    const Handle<WalkBoxes> handle = WalkBoxesHandle(call, 1);
    const Vector3 position = call.Vector(3);
    WalkBoxes* boxes = handle.GetObject();
    const std::optional<int> vert = boxes ? IndexArgument(call, 2, boxes->mVerts) : std::nullopt;
    if (vert) boxes->SetVertPos(*vert, position);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"WalkBoxesGetClickPos", Bind<WalkBoxesGetClickPos>},
    {"WalkBoxesPosOnWalkBoxes", Bind<WalkBoxesPosOnWalkBoxes>},
    {"WalkBoxesEnableAll", Bind<WalkBoxesEnableAll>},
    {"WalkBoxesDisableTri", Bind<WalkBoxesDisableTri>},
    {"WalkBoxesDisableAreaAroundAgent", Bind<WalkBoxesDisableAreaAroundAgent>},
    {"WalkBoxesEnableAreaAroundAgent", Bind<WalkBoxesEnableAreaAroundAgent>},
    {"WalkBoxesValidatePosition", Bind<WalkBoxesValidatePosition>},
    {"WalkBoxesSetVertexPos", Bind<WalkBoxesSetVertexPos>},
};

}  // namespace

ScriptFunctionGroup gLuaWalkBoxes{"LuaWalkBoxes", gFunctions};

}  // namespace kestrune
