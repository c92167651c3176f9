// The group "LuaEngine": the frame counter, the cache and the callbacks run for every new agent.

#include "api/script_groups.h"
#include "core/frame_clock.h"
#include "resource/obj_cache_mgr.h"
#include "script/lua.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

// EngineGetFrameNumber() -> the number of the frame, counted from the start of the program
int EngineGetFrameNumber(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(static_cast<float>(GetFrameClock().GetFrameNumber()));
}

// EngineFlushCache(): unloads every resource that can go; its arguments come back
int EngineFlushCache(ScriptCall& call) {
    call.KeepArguments();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) cache->FlushAll();
    return call.Return();
}

// EngineAddOnAgentSetupCallback(function): the value on top is kept, whatever it is
int EngineAddOnAgentSetupCallback(lua_State* state) {
    if (lua_gettop(state) > 0 && ScriptManager::GetLuaState()) {
        lua_pushvalue(state, -1);
        GetScriptHost().mAgentSetupCallbacks.push_back(ScriptManager::MakeReference(state));
    }
    lua_settop(state, 0);
    return 0;
}

ScriptFunctionEntry gFunctions[] = {
    {"EngineGetFrameNumber", Bind<EngineGetFrameNumber>},
    {"EngineFlushCache", Bind<EngineFlushCache>},
    {"EngineAddOnAgentSetupCallback", EngineAddOnAgentSetupCallback},
};

}  // namespace

ScriptFunctionGroup gLuaEngine{"LuaEngine", gFunctions};

}  // namespace kestrune
