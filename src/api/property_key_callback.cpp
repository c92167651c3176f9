#include "api/property_key_callback.h"

#include "api/typed_object.h"

#include "core/bytes.h"
#include "core/crc.h"
#include "script/lua.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {

LUAPropertyKeyCallback::LUAPropertyKeyCallback(std::uint32_t nameHash, Symbol key, PropertySet& set)
    : mIdentity(CRC32(nameHash, BytesOf(key.mCrc64))), mKey(key), mSet(set), mpType(set.GetKeyType(key)) {}

LUAPropertyKeyCallback::LUAPropertyKeyCallback(std::string_view functionName, Symbol key, PropertySet& set)
    : LUAPropertyKeyCallback(functionName.empty() ? 0 : String(functionName).Crc32(true), key, set) {
    mpFunction = std::make_unique<LUAFunction>(functionName);
}

LUAPropertyKeyCallback::LUAPropertyKeyCallback(lua_State* state, int index, Symbol key, PropertySet& set)
    : LUAPropertyKeyCallback(0, key, set) {
    mpFunction = std::make_unique<LUAFunction>(state, index);
}

void LUAPropertyKeyCallback::Call(ValueRef) {
    lua_State* state = ScriptManager::GetLuaState();
    const int reference = mpFunction ? mpFunction->GetReference() : 0;
    if (!state || reference <= 0) return;
    ScriptManager::RunProtected(state, [&](lua_State* inner) {
        if (!lua_checkstack(inner, 4)) return;
        const int top = lua_gettop(inner);
        ScriptManager::PushReference(inner, reference);
        // The value is taken before the key is pushed, which may run a finalizer of the script's that lets
        // the set go.
        LuaPushPropertyValue(inner, mSet, mKey);
        PushValue(inner, RegisteredRef(mKey));
        lua_insert(inner, -2);
        ScriptManager::CallWithArguments(inner, top + 1);
    });
}

bool LUAPropertyKeyCallback::IsSameCallback(const FunctionBase& other) const {
    const auto* same = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    return same && same->mIdentity == mIdentity;
}

}  // namespace kestrune
