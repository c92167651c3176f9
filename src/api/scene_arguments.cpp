#include "api/scene_arguments.h"

#include "api/typed_object.h"
#include "input/input_mapper.h"
#include "logic/logic_group.h"
#include "scene/scene.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_call.h"
#include "script/script_manager.h"

namespace kestrune {

Agent* LuaToAgent(lua_State* state, int index) {
    // All of the name, as AgentCreate and AgentFind take it.
    if (LuaIsString(state, index)) return Agent::FindAgent(LuaToText(state, index));
    return ScriptObjectAs<Agent>(state, index);
}

Scene* LuaToScene(lua_State* state, int index) {
    if (index > lua_gettop(state) || LuaIsNil(state, index)) return nullptr;
    if (!LuaIsString(state, index)) {
        ScriptObject* object = LuaToScriptObject(state, index);
        if (!object || !object->GetObject()) return nullptr;
        if (object->GetClassDescription() == FindType<Agent>())
            return static_cast<Agent*>(object->GetObject())->GetScene();
        if (object->GetClassDescription() != FindType<HandleObjectInfo>()) return nullptr;
    }
    return LuaToHandle<Scene>(state, index, kDefaultExtensionMarker).GetObject();
}

void PushAgent(ScriptCall& call, Agent* agent) {
    if (agent) {
        call.Push(agent->GetScriptObject());
    } else {
        call.Push(Nil{});
    }
}

void PushAgentList(lua_State* state, std::span<const WeakPtr<Agent>> agents) {
    lua_newtable(state);
    int key = 1;
    for (const WeakPtr<Agent>& weak : agents) {
        Agent* agent = weak.Get();
        if (!agent) continue;
        agent->GetScriptObject()->PushTable(state);
        // Nil when the agent went as its table was made.
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
        } else {
            lua_rawseti(state, -2, key++);
        }
    }
}

namespace {

Agent* AgentOfId(std::uint32_t id) {
    return id ? static_cast<Agent*>(Agent::GetSlotTable().Resolve(id)) : nullptr;
}

}  // namespace

void InstallAgentHooks() {
    ScriptObject::SetTableFiller(FindType<Agent>(), [](lua_State* state, void* object) {
        // Taken first: the text may run a finalizer of the script's, which may destroy the agent.
        const Handle<PropertySet> props = static_cast<Agent*>(object)->mhProps;
        lua_pushstring(state, "mProps");
        if (ScriptManager::PushObject(state, props) == 0) lua_pushnil(state);
        lua_rawset(state, -3);
    });
    InputMapper::AgentHooks hooks;
    hooks.mpGetName = [](std::uint32_t id) -> std::optional<String> {
        const Agent* agent = AgentOfId(id);
        return agent ? std::optional(agent->GetName()) : std::nullopt;
    };
    hooks.mpPushTable = [](lua_State* state, std::uint32_t id) {
        if (Agent* agent = AgentOfId(id)) {
            agent->GetScriptObject()->PushTable(state);
        } else {
            lua_pushnil(state);
        }
    };
    InputMapper::SetAgentHooks(hooks);
    LogicGroup::SetAgentPropsFinder([](std::string_view name) {
        const Agent* agent = Agent::FindAgent(name);
        return agent ? Handle<PropertySet>(agent->mhProps) : Handle<PropertySet>();
    });
}

}  // namespace kestrune
