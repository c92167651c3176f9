// The group "LuaInput": input mappers, their mappings, queued events and the names of input codes. A mapper
// is an ".imap" resource, which Create(name, false, true) makes in memory. An input code is a key's
// virtual-key code (Enter 13, Escape 27, Space 32, the digits 48 to 57, the letters 65 to 90, F1 to F12 112
// to 123) or one of the engine's own above 255 (the mouse buttons 768 to 770, a double click 772, a move 784,
// the wheel 801 and 802), which InputGetInputCodeName names. An event is of the type 0 as its input begins
// and 1 as it ends. A mapping's function is called with one table: code, type, x and y (the cursor, as
// fractions of the client area), controller, agent and agentName (the agent that the event names); in the
// function's name, "<AGENT>" stands for that agent's name.

#include <vector>

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/game_window.h"
#include "input/input_codes.h"
#include "input/input_mapper.h"
#include "scene/agent.h"
#include "script/conversion.h"
#include "script/lua.h"

namespace kestrune {
namespace {

// A mapper by name ("imap" put on) or by its handle's table; null unless it loads. A function that reads
// further arguments keeps the handle and finds the mapper after them.
Handle<InputMapper> MapperHandle(ScriptCall& call) {
    return Handle<InputMapper>(call.Resource(1, FindTypeOrBlank<InputMapper>(), kDefaultExtensionMarker));
}

InputMapper* MapperArgument(ScriptCall& call) {
    return MapperHandle(call).GetObject();
}

// InputMapperActivate(mapper, on = true)
int InputMapperActivate(ScriptCall& call) {
    InputMapper* mapper = MapperArgument(call);
    const bool on = call.Bool(2, true);
    if (mapper) mapper->SetActive(on);
    return call.Return();
}

// InputMapperDeactivate(mapper)
int InputMapperDeactivate(ScriptCall& call) {
    if (InputMapper* mapper = MapperArgument(call)) mapper->SetActive(false);
    return call.Return();
}

// InputMapperDeactivateAll(): every active mapper goes off; those activated in this frame stay on.
int InputMapperDeactivateAll(ScriptCall& call) {
    call.KeepArguments();
    InputMapper::DeactivateAllActive();
    return call.Return();
}

// InputMapperIsActive(mapper) -> whether it takes events
int InputMapperIsActive(ScriptCall& call) {
    const InputMapper* mapper = MapperArgument(call);
    return call.Return(mapper && mapper->IsActive());
}

// InputMapperGetActiveMapperNames() -> the names of the active mappers, in dispatch order
int InputMapperGetActiveMapperNames(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    // The names are taken first: each that goes into the table may run a script's finalizer, which may switch
    // a mapper off and unload it.
    std::vector<String> names;
    for (const InputMapper* mapper : InputMapper::GetActiveMappers()) names.push_back(mapper->mName);
    lua_State* state = call.GetState();
    lua_newtable(state);
    int index = 1;
    for (const String& name : names) {
        lua_pushlstring(state, name.data(), name.size());
        lua_rawseti(state, -2, index++);
    }
    return call.GetResultCount();
}

// InputMapperClear(mapper): removes all its mappings
int InputMapperClear(ScriptCall& call) {
    if (InputMapper* mapper = MapperArgument(call)) mapper->ClearEvents();
    return call.Return();
}

// InputMapperAddEvent(mapper, code, type, function): adds a mapping that calls the function of that name;
// from a call of more than four arguments it takes only the mapper.
int InputMapperAddEvent(ScriptCall& call) {
    const Handle<InputMapper> handle = MapperHandle(call);
    const int count = call.GetArgumentCount();
    const int code = count >= 2 && count <= 4 ? call.Int(2) : 0;
    const int type = count >= 3 && count <= 4 ? call.Int(3) : 0;
    const String function = count == 4 ? call.Text(4) : String();
    InputMapper* mapper = handle.GetObject();
    if (mapper) mapper->AddEvent(code, type, function);
    return call.Return();
}

// InputMapperDeleteEvent(mapper, index): removes that mapping
int InputMapperDeleteEvent(ScriptCall& call) {
    InputMapper* mapper = MapperArgument(call);
    const int index = call.Int(2);
    if (mapper) mapper->DeleteEvent(index);
    return call.Return();
}

// InputMapperSetInput(mapper, index, code): the mapping at the index answers that input code
int InputMapperSetInput(ScriptCall& call) {
    InputMapper* mapper = MapperArgument(call);
    const int index = call.Int(2);
    const int code = call.Int(3);
    if (mapper) mapper->SetEventInput(index, code);
    return call.Return();
}

// InputMapperSetEvent(mapper, index, type): the mapping at the index answers that kind of event
int InputMapperSetEvent(ScriptCall& call) {
    InputMapper* mapper = MapperArgument(call);
    const int index = call.Int(2);
    const int type = call.Int(3);
    if (mapper) mapper->SetEventType(index, type);
    return call.Return();
}

// InputMapperSetCallback(mapper, index, function): the mapping at the index calls the function of that name
int InputMapperSetCallback(ScriptCall& call) {
    const Handle<InputMapper> handle = MapperHandle(call);
    const int index = call.Int(2);
    const String function = call.Text(3);
    InputMapper* mapper = handle.GetObject();
    if (mapper) mapper->SetEventFunction(index, function);
    return call.Return();
}

// InputMapperQueueEvent(code, type, agent) queues an event at the cursor for the next frame
int InputMapperQueueEvent(ScriptCall& call) {
    const int code = call.Int(1);
    const int type = call.Int(2);
    const Agent* agent = call.GetArgumentCount() >= 3 ? LuaToAgent(call.GetState(), 3) : nullptr;
    if (code >= InputCode::kFirstQueueable && code <= InputCode::kLastQueueable) {
        const Vector2 cursor = GetNormalizedCursorPosition();
        InputMapper::QueueEvent(code, type, cursor.x, cursor.y, agent ? agent->GetWeakPointerID() : 0, -1,
                                nullptr);
    }
    return call.Return();
}

// InputGetInputCodeName(code) -> the name of the input code as the user reads it
int InputGetInputCodeName(ScriptCall& call) {
    return call.Return(InputCode::GetDisplayName(call.Int(1)));
}

ScriptFunctionEntry gFunctions[] = {
    {"InputMapperActivate", Bind<InputMapperActivate>},
    {"InputMapperDeactivate", Bind<InputMapperDeactivate>},
    {"InputMapperDeactivateAll", Bind<InputMapperDeactivateAll>},
    {"InputMapperIsActive", Bind<InputMapperIsActive>},
    {"InputMapperGetActiveMapperNames", Bind<InputMapperGetActiveMapperNames>},
    {"InputMapperClear", Bind<InputMapperClear>},
    {"InputMapperAddEvent", Bind<InputMapperAddEvent>},
    {"InputMapperDeleteEvent", Bind<InputMapperDeleteEvent>},
    {"InputMapperSetInput", Bind<InputMapperSetInput>},
    {"InputMapperSetEvent", Bind<InputMapperSetEvent>},
    {"InputMapperSetCallback", Bind<InputMapperSetCallback>},
    {"InputMapperQueueEvent", Bind<InputMapperQueueEvent>},
    {"InputGetInputCodeName", Bind<InputGetInputCodeName>},
};

}  // namespace

ScriptFunctionGroup gLuaInput{"LuaInput", gFunctions};

}  // namespace kestrune
