#include "script/conversion.h"

#include "core/console.h"
#include "core/math/scalar.h"
#include "meta/operations.h"
#include "platform/classic_numbers.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

using Key = ScriptManager::Key;

void Complain(lua_State* state, std::string_view message) {
    Log(Channel::kScriptError, "{}{}", ScriptManager::GetScriptLocation(state), message);
}

void ComplainAboutObject(lua_State* state, int index, std::string_view reason) {
    Log(Channel::kScriptError, "{}: Parameter at index {} is not a valid K3 object! ({})\n",
        ScriptManager::GetScriptLocation(state), index, reason);
}

// As many tables as the interpreter follows from one read.
constexpr int kIndexChainLimit = 100;

// Pushes the field of the table, at an absolute index, nil when it is none. The read follows the "__index"
// tables of metatables as an ordinary read does, but calls no function there: a script's code run in the
// middle of a conversion could end what the bound function has already taken from its other arguments.
void PushField(lua_State* state, int table, Key key) {
    ScriptManager::PushKey(state, key);
    lua_rawget(state, table);
    if (!lua_isnil(state, -1) || !lua_getmetatable(state, table)) return;
    // Stack: nil, the metatable. Each turn puts the metatable's index table in its place and reads it.
    lua_replace(state, -2);
    for (int depth = 1; depth < kIndexChainLimit; ++depth) {
        ScriptManager::PushKey(state, Key::eIndex);
        lua_rawget(state, -2);
        lua_replace(state, -2);
        if (!lua_istable(state, -1)) break;
        ScriptManager::PushKey(state, key);
        lua_rawget(state, -2);
        if (!lua_isnil(state, -1) || !lua_getmetatable(state, -2)) {
            lua_replace(state, -2);
            return;
        }
        lua_replace(state, -3);
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    lua_pushnil(state);
}

// A field of the table, as a number; 0 when it is none.
float Field(lua_State* state, int table, Key key) {
    PushField(state, table, key);
    const float value = static_cast<float>(lua_tonumber(state, -1));
    lua_pop(state, 1);
    return value;
}

int Absolute(lua_State* state, int index) {
    return index < 0 ? lua_gettop(state) + index + 1 : index;
}

// Fills the fields from a table, or reports the message.
template <class Fill>
void FromTable(lua_State* state, int index, std::string_view message, Fill fill) {
    index = Absolute(state, index);
    if (!lua_istable(state, index)) return Complain(state, message);
    fill(index);
}

template <class T>
bool FromText(lua_State* state, int index, T& value) {
    if (!LuaIsString(state, index)) return false;
    Meta::FromString(ObjectRef{&value, FindType<T>()}, LuaToText(state, index));
    return true;
}

const HandleObjectInfo* RecordOf(const ScriptObject* object) {
    return object && object->GetClassDescription() == FindType<HandleObjectInfo>()
               ? static_cast<const HandleObjectInfo*>(object->GetObject())
               : nullptr;
}

}  // namespace

bool LuaIsString(lua_State* state, int index) {
    return index <= lua_gettop(state) && lua_isstring(state, index);
}

String LuaToText(lua_State* state, int index) {
    // A number is written with a decimal point, as the texts that the engine reads have it.
    const platform::ClassicNumbers classic;
    std::size_t size = 0;
    const char* text = LuaIsString(state, index) ? lua_tolstring(state, index, &size) : nullptr;
    return text ? String(text, size) : String();
}

bool LuaIsNil(lua_State* state, int index) {
    return index <= lua_gettop(state) && lua_isnil(state, index);
}

ScriptObject* LuaToScriptObject(lua_State* state, int index, bool quiet) {
    if (LuaIsNil(state, index)) return nullptr;
    if (index > lua_gettop(state) || !lua_istable(state, index)) {
        ComplainAboutObject(state, index, "no table");
        return nullptr;
    }
    index = Absolute(state, index);
    PushField(state, index, Key::eScriptObject);
    ScriptObject* object = nullptr;
    if (lua_isuserdata(state, -1)) {
        object = ScriptObject::FromUserdata(lua_touserdata(state, -1));
    } else if (!lua_isnil(state, -1)) {
        ComplainAboutObject(state, index, "script object not userdata");
    } else if (!quiet) {
        ComplainAboutObject(state, index, "no script object");
    }
    lua_pop(state, 1);
    return object;
}

HandleBase LuaToHandle(lua_State* state, int index, const MetaClassDescription& type,
                       ExtensionChoice extension) {
    if (LuaIsString(state, index)) {
        String name = LuaToText(state, index);
        if (extension)
            name.SetExtension(*extension == kDefaultExtensionMarker ? type.GetExtension() : *extension);
        return HandleBase(name, &type);
    }
    const HandleObjectInfo* record = RecordOf(LuaToScriptObject(state, index));
    if (!record) return {};
    // A resource of another class is no handle of this one.
    if (record->GetClassDescription() != &type) {
        ScriptObjectTypeError(nullptr);
        return {};
    }
    return HandleBase(const_cast<HandleObjectInfo*>(record));
}

HandleBase LuaToHandleBase(lua_State* state, int index) {
    if (LuaIsString(state, index)) {
        const String name = LuaToText(state, index);
        const MetaClassDescription* type = MetaClassDescription::FindByExtension(name.Extension());
        return type ? HandleBase(name, type) : HandleBase();
    }
    const HandleObjectInfo* record = RecordOf(LuaToScriptObject(state, index));
    return record ? HandleBase(const_cast<HandleObjectInfo*>(record)) : HandleBase();
}

Symbol LuaToSymbol(lua_State* state, int index) {
    if (LuaIsString(state, index)) {
        const platform::ClassicNumbers classic;
        return Symbol(lua_tostring(state, index));
    }
    const ScriptObject* object = LuaToScriptObject(state, index);
    return object && object->GetState() == ScriptObject::State::eSymbol ? object->GetSymbol() : Symbol();
}

int LuaToKeyMode(lua_State* state, int index) {
    if (index <= lua_gettop(state) && lua_isnumber(state, index)) {
        const int mode = TruncateToInt(lua_tonumber(state, index));
        if (mode >= 0 && mode <= 3) return mode + 1;
    }
    Complain(state, " Key mode parameter is not a number!\n");
    return 0;
}

void LuaToVector2(lua_State* state, int index, Vector2& value) {
    FromTable(state, index, " Vector2 parameter is not a lua table!\n", [&](int table) {
        value = {Field(state, table, Key::eX), Field(state, table, Key::eY)};
    });
}

void LuaToVector3(lua_State* state, int index, Vector3& value) {
    if (FromText(state, index, value)) return;
    FromTable(state, index, " Vector3 parameter is not a string or lua table!\n", [&](int table) {
        value = {Field(state, table, Key::eX), Field(state, table, Key::eY), Field(state, table, Key::eZ)};
    });
}

void LuaToQuaternion(lua_State* state, int index, Quaternion& value) {
    if (FromText(state, index, value)) return;
    FromTable(state, index, " Quaternion parameter is not a string or lua table!\n", [&](int table) {
        value = {Field(state, table, Key::eX), Field(state, table, Key::eY), Field(state, table, Key::eZ),
                 Field(state, table, Key::eW)};
    });
}

void LuaToColor(lua_State* state, int index, Color& value) {
    FromTable(state, index, " Color parameter is not a lua table!\n", [&](int table) {
        value = {Field(state, table, Key::eR), Field(state, table, Key::eG), Field(state, table, Key::eB),
                 Field(state, table, Key::eA)};
    });
}

void LuaToPolar(lua_State* state, int index, Polar& value) {
    FromTable(state, index, " Polar parameter is not a lua table!\n", [&](int table) {
        value.mR = Field(state, table, Key::eR);
        value.mTheta = Field(state, table, Key::eYaw);
        value.mPhi = Field(state, table, Key::ePitch);
    });
}

void LuaToRange(lua_State* state, int index, TRange<float>& value) {
    FromTable(state, index, " Range parameter is not a lua table!\n", [&](int table) {
        value.min = Field(state, table, Key::eMin);
        value.max = Field(state, table, Key::eMax);
    });
}

}  // namespace kestrune
