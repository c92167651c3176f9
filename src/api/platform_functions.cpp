// The group "LuaPlatform": small texts kept per user outside the game's files.

#include "api/script_groups.h"
#include "engine/platform_data.h"

namespace kestrune {
namespace {

// PlatformGlobalData_Set(section, name, value) -> whether the text of the value was stored
int PlatformGlobalData_Set(ScriptCall& call) {
    const String section = call.Text(1);
    const String name = call.Text(2);
    const bool storable = call.IsString(3);
    const String value = call.Text(3);
    return call.Return(storable && PlatformGlobalData::SetString(section, name, value));
}

// PlatformGlobalData_Get(section, name) -> the text; "" when there is none
int PlatformGlobalData_Get(ScriptCall& call) {
    const String section = call.Text(1);
    const String name = call.Text(2);
    String value;
    (void)PlatformGlobalData::GetString(section, name, value);
    return call.Return(value);
}

ScriptFunctionEntry gFunctions[] = {
    {"PlatformGlobalData_Set", Bind<PlatformGlobalData_Set>},
    {"PlatformGlobalData_Get", Bind<PlatformGlobalData_Get>},
};

}  // namespace

ScriptFunctionGroup gLuaPlatform{"LuaPlatform", gFunctions};

}  // namespace kestrune
