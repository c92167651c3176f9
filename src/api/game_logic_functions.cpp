// The group "LuaGameLogic": what the runtime game-logic set holds.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "logic/runtime_game_logic.h"
#include "scene/agent.h"
#include "script/conversion.h"
#include "script/push_value.h"

namespace kestrune {
namespace {

// GameLogicClear(): empties the runtime game-logic set
int GameLogicClear(ScriptCall& call) {
    call.KeepArguments();
    RuntimeGameLogic::Clear();
    return call.Return();
}

// GameLogicSetAgent(agent) makes the agent's own set the game logic from now on
int GameLogicSetAgent(ScriptCall& call) {
    if (const Agent* agent = LuaToAgent(call.GetState(), 1)) RuntimeGameLogic::SetProps(agent->mhProps);
    return call.Return();
}

// GameLogicSet(set) makes the set the game logic's only parent, unless it is one already
int GameLogicSet(ScriptCall& call) {
    const Handle<PropertySet> set(call.Resource(1, FindTypeOrBlank<PropertySet>(), kDefaultExtensionMarker));
    RuntimeGameLogic::Set(set);
    return call.Return();
}

// GameLogicGet() -> the runtime game-logic set, or nil
int GameLogicGet(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    const Handle<PropertySet>& logic = RuntimeGameLogic::GetProps();
    if (logic.GetObject()) {
        PushValue(call.GetState(), RegisteredRef(logic));
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// GameLogicSetChangedCallback(name): nothing calls it back, since nothing here reports a change
int GameLogicSetChangedCallback(ScriptCall& call) {
    (void)call.Text(1);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"GameLogicClear", Bind<GameLogicClear>},
    {"GameLogicSetAgent", Bind<GameLogicSetAgent>},
    {"GameLogicSet", Bind<GameLogicSet>},
    {"GameLogicGet", Bind<GameLogicGet>},
    {"GameLogicSetChangedCallback", Bind<GameLogicSetChangedCallback>},
};

}  // namespace

ScriptFunctionGroup gLuaGameLogic{"LuaGameLogic", gFunctions};

}  // namespace kestrune
