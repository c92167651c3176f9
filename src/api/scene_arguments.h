// How script arguments name agents and scenes, and how agents go back to scripts. Shared by the groups that
// take an agent or a scene; none of them raises a Lua error.

#pragma once

#include <span>

#include "core/weak_ptr.h"

struct lua_State;

namespace kestrune {

class Agent;
class Scene;
class ScriptCall;

// A name (any letter case) or number of a live agent, or an agent's table, or the table of a resource record
// of class Agent, loaded on demand; a record of another class writes the type-mismatch line.
[[nodiscard]] Agent* LuaToAgent(lua_State* state, int index);
// Nil gives none. A name (the extension "scene" put on) or a scene handle's table gives that scene, loaded on
// demand but not activated; an agent's table gives the agent's scene.
[[nodiscard]] Scene* LuaToScene(lua_State* state, int index);

// The agent's table, or nil.
void PushAgent(ScriptCall& call, Agent* agent);
// A table of the agents' tables from index 1, in order, without those that have gone. Each new table may run
// a finalizer of the script's, which may destroy any agent: a caller takes its agents first.
void PushAgentList(lua_State* state, std::span<const WeakPtr<Agent>> agents);

// Lets the lower layers reach agents: every agent's table gets the field "mProps", the table of its runtime
// set; input events name their agents and logic items find them. Once at start-up.
void InstallAgentHooks();

}  // namespace kestrune
