// The group "LuaRollover": what happens as the cursor moves onto an agent and off it, and an agent's rollover
// text, colours and mesh. An agent argument that names no agent does nothing.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "input/input_mapper.h"
#include "render/assets/mesh.h"
#include "render/cursor.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "render/text/text_render_object.h"
#include "scene/agent.h"
#include "scene/rollover.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

Agent* AgentArgument(ScriptCall& call) {
    return LuaToAgent(call.GetState(), 1);
}

// RolloverSetRolledOnCallback(name = ""): a function called with the agent in place of the change of look
int RolloverSetRolledOnCallback(ScriptCall& call) {
    RenderDevice::SetRolledOnCallback(call.Text(1));
    return call.Return();
}

// RolloverSetRolledOffCallback(name = "")
int RolloverSetRolledOffCallback(ScriptCall& call) {
    RenderDevice::SetRolledOffCallback(call.Text(1));
    return call.Return();
}

// RolloverResetStatus(): the agent under the cursor counts as new at the next frame, without a roll-off
int RolloverResetStatus(ScriptCall& call) {
    call.KeepArguments();
    Cursor::ResetRollover();
    InputMapper::ResetRollover();
    return call.Return();
}

// RolloverGetText(agent) -> the agent's "Rollover Text", or nil
int RolloverGetText(ScriptCall& call) {
    const Agent* agent = AgentArgument(call);
    const PropertySet* props = agent ? agent->GetProps() : nullptr;
    const std::optional<String> text = props ? props->GetKeyValue<String>(kRolloverTextKey) : std::nullopt;
    return text ? call.Return(*text) : call.Return(Nil{});
}

// With on, the agent's rollover value of the key; else the value of its scene record. The agent's own key
// takes what is found.
template <class T, const Symbol& kRolloverKey, const Symbol& kKey>
int EnableRollover(ScriptCall& call) {
    Agent* agent = AgentArgument(call);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return call.Return();
    std::optional<T> value;
    if (call.Bool(2)) {
        value = props->GetKeyValue<T>(kRolloverKey);
    } else if (const PropertySet* parent = agent->GetSceneProperties().GetObject()) {
        value = parent->GetKeyValue<T>(kKey);
    }
    if (value) props->Set(kKey, *value);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"RolloverSetRolledOnCallback", Bind<RolloverSetRolledOnCallback>},
    {"RolloverSetRolledOffCallback", Bind<RolloverSetRolledOffCallback>},
    {"RolloverResetStatus", Bind<RolloverResetStatus>},
    {"RolloverGetText", Bind<RolloverGetText>},
    // RolloverEnableTextColor(agent, on): the text colour becomes the agent's rollover colour, or off that of
    // its scene record
    {"RolloverEnableTextColor", Bind<EnableRollover<Color, kRolloverTextColorKey, kTextColorKey>>},
    // RolloverEnableTextBackgroundColor(agent, on): the same for the colour behind the text
    {"RolloverEnableTextBackgroundColor",
     Bind<EnableRollover<Color, kRolloverTextBackgroundColorKey, kTextBackgroundColorKey>>},
    // RolloverEnableRolloverMesh(agent, on): the mesh becomes the agent's rollover mesh, or off that of its
    // scene record
    {"RolloverEnableRolloverMesh", Bind<EnableRollover<Handle<D3DMesh>, kRolloverMeshKey, kD3DMeshKey>>},
};

}  // namespace

ScriptFunctionGroup gLuaRollover{"LuaRollover", gFunctions};

}  // namespace kestrune
