#include "script/push_value.h"

#include "core/console.h"
#include "meta/containers/container_interface.h"
#include "meta/operations.h"
#include "platform/classic_numbers.h"
#include "resource/handle.h"
#include "script/conversion.h"
#include "script/script_host.h"

namespace kestrune {
namespace {

using Key = ScriptManager::Key;

void SetField(lua_State* state, Key key, float value) {
    ScriptManager::PushKey(state, key);
    lua_pushnumber(state, value);
    lua_rawset(state, -3);
}

// In text mode a value is one text: its type's own, or for a type without one its numbers as a vector's are
// written, since a push of nothing would leave whoever reads one value with whatever lay below.
template <class T>
int PushFields(lua_State* state, const T& value, std::initializer_list<std::pair<Key, float>> fields,
               bool hasText) {
    if (ScriptManager::IsTextMode()) {
        String text;
        if (hasText) {
            Meta::ToString(ObjectRef{const_cast<T*>(&value), FindType<T>()}, text);
        } else {
            for (const auto& [key, number] : fields)
                text.append(text.empty() ? "" : ",").append(String(number));
        }
        lua_pushlstring(state, text.data(), text.size());
        return lua_gettop(state);
    }
    lua_createtable(state, 0, static_cast<int>(fields.size()));
    for (const auto& [key, number] : fields) SetField(state, key, number);
    return lua_gettop(state);
}

// Pushes the table of a record made for this push alone, and gives it to the collector. A heap that has no
// room for the table raises its error on the way, and the record goes with it: no other push would find it.
void PushFreshRecord(lua_State* state, ScriptObject* record) {
    struct ReleaseUnlessPushed {
        ScriptObject* mpRecord;
        ~ReleaseUnlessPushed() { ScriptManager::ReleaseScriptObject(mpRecord); }
    } pending{record};
    record->PushTable(state);
    pending.mpRecord = nullptr;
    record->GiveToCollector(state, true);
}

// Every push of such a value makes a fresh table.
void PushTransient(lua_State* state, void* object, const MetaClassDescription* type) {
    PushFreshRecord(state, ScriptManager::CreateScriptObject(object, type));
}

// The set of the table, held loaded: a key or a value given as a number becomes a text, which may run a
// finalizer of the script's that unloads the set.
HandleLock<PropertySet> SetOfTable(lua_State* state) {
    const ScriptObject* object = LuaToScriptObject(state, 1);
    if (!object || object->GetClassDescription() != FindType<HandleObjectInfo>()) return {};
    return HandleLock<PropertySet>(HandleBase(static_cast<HandleObjectInfo*>(object->GetObject())));
}

// A value that names an animation or a chore. Its class belongs to a higher layer, so it is known here by
// its name and its two handle members.
constexpr Symbol kAnimOrChoreName{"AnimOrChore"}, kAnimationName{"Animation"}, kChoreName{"Chore"};

bool IsAnimOrChore(const MetaClassDescription& type) {
    return type.MatchesTypeSymbol(kAnimOrChoreName);
}

// The later of the animation and the chore whose object can be had, loading on demand; else an empty handle.
// Both are taken out before either loads: the load may run the loading call, whose script may change or
// remove the key that holds the value.
HandleBase GetNamedResource(ObjectRef value) {
    HandleBase handles[2];
    const std::string_view names[] = {"mhAnim", "mhChore"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const MetaMemberDescription* member = value.mpType->FindMember(names[i]);
        if (member && member->mpType->GetFlags().Has(ClassFlag::kHandle))
            handles[i] = *static_cast<const HandleBase*>(member->In(value.mpObject).mpObject);
    }
    HandleBase named;
    for (const HandleBase& handle : handles) {
        if (handle.GetObject()) named = handle;
    }
    return named;
}

// The text goes through the key type's FromString, in the set's own copy of the key.
void SetFromText(PropertySet& set, Symbol key, const String& text) {
    if (!set.ExistKey(key, KeyScope::eLocal)) set.MakeLocal(key);
    PropertySet::KeyInfo* info = set.GetKeyInfo(key, KeyScope::eLocal);
    if (!info || !info->GetValue().mpObject) return;
    Meta::FromString(info->GetValue(), text);
    set.NotifyKeyChanged(key);
}

// Fields that the table leaves out keep the key's value.
template <class T>
void SetConverted(PropertySet& set, Symbol key, lua_State* state, int index,
                  void (*convert)(lua_State*, int, T&)) {
    T value = set.Get<T>(key);
    convert(state, index, value);
    set.Set(key, value);
}

String KeyText(lua_State* state) {
    const platform::ClassicNumbers classic;
    return lua_isstring(state, 2) ? String(lua_tostring(state, 2)) : String();
}

}  // namespace

int PushVector2(lua_State* state, const Vector2& value) {
    return PushFields(state, value, {{Key::eX, value.x}, {Key::eY, value.y}}, false);
}

int PushVector3(lua_State* state, const Vector3& value) {
    return PushFields(state, value, {{Key::eX, value.x}, {Key::eY, value.y}, {Key::eZ, value.z}}, true);
}

int PushQuaternion(lua_State* state, const Quaternion& value) {
    return PushFields(state, value,
                      {{Key::eX, value.x}, {Key::eY, value.y}, {Key::eZ, value.z}, {Key::eW, value.w}}, true);
}

int PushColor(lua_State* state, const Color& value) {
    return PushFields(state, value,
                      {{Key::eR, value.r}, {Key::eG, value.g}, {Key::eB, value.b}, {Key::eA, value.a}}, true);
}

int PushPolar(lua_State* state, const Polar& value) {
    return PushFields(state, value,
                      {{Key::eR, value.mR}, {Key::eYaw, value.mTheta}, {Key::ePitch, value.mPhi}}, true);
}

int PushRange(lua_State* state, const TRange<float>& value) {
    return PushFields(state, value, {{Key::eMin, value.min}, {Key::eMax, value.max}}, false);
}

void PushValue(lua_State* state, ObjectRef value) {
    const MetaClassDescription* type = value.mpType;
    if (!value.mpObject || !type) return lua_pushnil(state);
    const bool text = ScriptManager::IsTextMode();
    if (const int* number = value.As<int>(); number && type == FindType<int>()) {
        return text ? (void)lua_pushstring(state, String(*number).c_str()) : lua_pushnumber(state, *number);
    }
    if (type == FindType<float>()) {
        const float number = *static_cast<const float*>(value.mpObject);
        return text ? (void)lua_pushstring(state, String(number).c_str()) : lua_pushnumber(state, number);
    }
    if (type == FindType<bool>()) {
        const bool flag = *static_cast<const bool*>(value.mpObject);
        return text ? (void)lua_pushstring(state, flag ? "true" : "false") : lua_pushboolean(state, flag);
    }
    if (type == FindType<String>()) {
        // A copy: the push may run a finalizer of the script's, which may change or remove the value first.
        const String string = *static_cast<const String*>(value.mpObject);
        return lua_pushlstring(state, string.data(), string.size());
    }
    if (type == FindType<Vector3>())
        return (void)PushVector3(state, *static_cast<const Vector3*>(value.mpObject));
    if (type == FindType<Vector2>())
        return (void)PushVector2(state, *static_cast<const Vector2*>(value.mpObject));
    if (type == FindType<Color>()) return (void)PushColor(state, *static_cast<const Color*>(value.mpObject));
    if (type == FindType<Polar>()) return (void)PushPolar(state, *static_cast<const Polar*>(value.mpObject));
    if (type == FindType<TRange<float>>())
        return (void)PushRange(state, *static_cast<const TRange<float>*>(value.mpObject));
    if (type == FindType<Symbol>()) {
        ScriptObject* symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
        symbol->SetSymbol(*static_cast<const Symbol*>(value.mpObject));
        return PushFreshRecord(state, symbol);
    }
    const Flags flags = type->GetFlags();
    if (flags.Has(ClassFlag::kContainer)) return PushTransient(state, value.mpObject, type);
    if (flags.Has(ClassFlag::kScriptEnum)) {
        const String current = Meta::GetText(value);
        return lua_pushlstring(state, current.data(), current.size());
    }
    if (flags.Has(ClassFlag::kHandle)) {
        // Copied before it loads, as an idle's handles are.
        const HandleBase handle = *static_cast<const HandleBase*>(value.mpObject);
        if (handle.GetObject() && ScriptManager::PushObject(state, handle)) return;
        return lua_pushnil(state);
    }
    if (IsAnimOrChore(*type)) {
        const HandleBase named = GetNamedResource(value);
        if (!named.IsEmpty() && ScriptManager::PushObject(state, named)) return;
        return lua_pushnil(state);
    }
    ScriptManager::GetScriptObject(value.mpObject, type)->PushTable(state, false);
}

void PushElement(lua_State* state, ObjectRef element) {
    PushValue(state, element);
    if (!lua_istable(state, -1)) return;
    if (ScriptObject* record = LuaToScriptObject(state, -1, true);
        record && record->GetObject() == element.mpObject)
        record->HoldAsElement();
}

void LuaPushPropertyValue(lua_State* state, const PropertySet& set, Symbol key) {
    PropertySet::KeyInfo* info = set.GetKeyInfo(key);
    if (!info) return lua_pushnil(state);
    const ObjectRef value = info->GetValue();
    if (!value.mpType) {
        Log("{}:Property Value Key \"{}\" was not found.\n", ScriptManager::GetScriptLocation(state),
            key.AsString());
        return lua_pushnil(state);
    }
    // A container that a script holds may change in place, so its key is never dropped as redundant.
    if (value.mpType->GetFlags().Has(ClassFlag::kContainer)) info->Keep();
    PushValue(state, value);
}

void LuaGetProperty(lua_State* state, const Handle<PropertySet>& handle, Symbol key) {
    if (const PropertySet* set = handle.GetObject()) return LuaPushPropertyValue(state, *set, key);
    lua_pushnil(state);
}

void LuaSetPropertyValue(lua_State* state, PropertySet& set, Symbol key, int index) {
    if (!set.ExistKey(key)) {
        Log(Channel::kScriptError, "Key \"UNKNOWN\" not found in property set\n");
        return;
    }
    if (!set.mPropertyFlags.Has(PropertySet::kDontSaveInSaveGames | PropertySet::kRuntime))
        set.mPropertyFlags.Set(PropertySet::kSaveInSaveGames);
    const MetaClassDescription* type = set.GetKeyType(key);
    if (!type || index > lua_gettop(state) || lua_isnil(state, index)) return;

    // A text that reads as a number counts as one.
    const int kind = lua_isnumber(state, index) ? LUA_TNUMBER : lua_type(state, index);
    switch (kind) {
    case LUA_TNUMBER: {
        const float number = static_cast<float>(lua_tonumber(state, index));
        if (type == FindType<float>()) {
            set.Set(key, number);
        } else if (type == FindType<int>()) {
            set.Set(key, TruncateToInt(number));
        } else if (type == FindType<String>()) {
            // The number becomes a text first, which may run a finalizer of the script's that lets the set
            // go.
            const PropertySet::WeakRef alive(set);
            const String text = LuaToText(state, index);
            if (alive) set.Set(key, text);
        }
        return;
    }
    case LUA_TBOOLEAN:
        // Stored as a bool whatever the key's type: a local key of another type refuses it, and a key that
        // only a parent holds becomes a local bool.
        set.Set(key, static_cast<bool>(lua_toboolean(state, index)));
        return;
    case LUA_TSTRING:
        SetFromText(set, key, LuaToText(state, index));
        return;
    case LUA_TTABLE:
        break;
    default:
        return;
    }

    if (type == FindType<Vector3>()) {
        SetConverted(set, key, state, index, LuaToVector3);
    } else if (type == FindType<Vector2>()) {
        SetConverted(set, key, state, index, LuaToVector2);
    } else if (type == FindType<Color>()) {
        SetConverted(set, key, state, index, LuaToColor);
    } else if (type == FindType<Polar>()) {
        SetConverted(set, key, state, index, LuaToPolar);
    } else if (type == FindType<TRange<float>>()) {
        SetConverted(set, key, state, index, LuaToRange);
    } else if (IsAnimOrChore(*type)) {
        // An animation's or a chore's name says by its extension which of the two it is.
        const HandleBase resource = LuaToHandleBase(state, index);
        const MetaClassDescription* resourceType = resource.GetClassDescription();
        if (resourceType &&
            (resourceType->MatchesTypeSymbol(kAnimationName) || resourceType->MatchesTypeSymbol(kChoreName)))
            SetFromText(set, key, resource.GetObjectName());
    } else if (type->GetFlags().Has(ClassFlag::kHandle)) {
        HandleBase handle = LuaToHandleBase(state, index);
        set.SetKeyValue(key, {&handle, type});
    } else if (type == FindType<String>()) {
        const ScriptObject* object = LuaToScriptObject(state, index);
        const String text = object && object->GetObject()
                                ? Meta::GetText(ValueRef{object->GetObject(), object->GetClassDescription()})
                                : String();
        if (text.empty()) {
            Log(Channel::kScriptError, "{} Property value not a supported type!\n",
                ScriptManager::GetScriptLocation(state));
            return;
        }
        set.Set(key, text);
    } else {
        Log(Channel::kScriptError, "{} Property value not a supported type!\n",
            ScriptManager::GetScriptLocation(state));
    }
}

void LuaSetProperty(lua_State* state, const Handle<PropertySet>& handle, Symbol key, int index) {
    if (PropertySet* set = handle.GetObject()) LuaSetPropertyValue(state, *set, key, index);
}

int PropertySetIndexHandler(lua_State* state) {
    const HandleLock<PropertySet> held = SetOfTable(state);
    const String key = KeyText(state);
    if (key.empty()) return 0;
    lua_settop(state, 2);
    if (const PropertySet* set = held.GetObject()) {
        LuaPushPropertyValue(state, *set, Symbol(key));
    } else {
        lua_pushnil(state);
    }
    return 1;
}

int PropertySetNewIndexHandler(lua_State* state) {
    const HandleLock<PropertySet> held = SetOfTable(state);
    const String key = KeyText(state);
    if (PropertySet* set = held.GetObject(); set && !key.empty())
        LuaSetPropertyValue(state, *set, Symbol(key), 3);
    return 0;
}

int SymbolEqualHandler(lua_State* state) {
    lua_pushboolean(state, LuaToSymbol(state, 1) == LuaToSymbol(state, 2));
    return 1;
}

}  // namespace kestrune
