// The group "LuaPropertySet": keys, parents ("globals") and key callbacks of property sets.

#include "api/property_key_callback.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Handle<PropertySet> SetArgument(ScriptCall& call, int index) {
    return Handle<PropertySet>(call.Resource(index, FindTypeOrBlank<PropertySet>(), kDefaultExtensionMarker));
}

Symbol KeyArgument(ScriptCall& call, int index) {
    return LuaToSymbol(call.GetState(), index);
}

KeyScope ScopeArgument(ScriptCall& call, int index, bool withParents) {
    return call.Bool(index, withParents) ? KeyScope::eInherited : KeyScope::eLocal;
}

void MarkChangedByScript(PropertySet& set) {
    if (!set.mPropertyFlags.Has(PropertySet::kDontSaveInSaveGames))
        set.mPropertyFlags.Set(PropertySet::kSaveInSaveGames);
}

// Pushes a set as a value: its script object, or nil when it does not load.
void PushSet(ScriptCall& call, const Handle<PropertySet>& set) {
    if (set.GetObject()) {
        PushValue(call.GetState(), RegisteredRef(set));
    } else {
        call.Push(Nil{});
    }
}

void PushKeyTable(ScriptCall& call, const PropertySet& set) {
    // Taken first: the table may run a script's finalizer, which may unload the set.
    const std::set<Symbol> keys = set.GetKeys(KeyScope::eInherited);
    lua_State* state = call.GetState();
    lua_newtable(state);
    int index = 1;
    for (const Symbol key : keys) {
        PushValue(state, RegisteredRef(key));
        lua_rawseti(state, -2, index++);
    }
}

// PropertyDontSaveInSaveGames(set): saves leave the set out
int PropertyDontSaveInSaveGames(ScriptCall& call) {
    if (PropertySet* set = SetArgument(call, 1).GetObject()) {
        set->mPropertyFlags.Clear(PropertySet::kSaveInSaveGames);
        set->mPropertyFlags.Set(PropertySet::kDontSaveInSaveGames);
    }
    return call.Return();
}

// PropertyClearKeys(set): removes the set's own keys and every key callback of the set
int PropertyClearKeys(ScriptCall& call) {
    if (PropertySet* set = SetArgument(call, 1).GetObject()) set->ClearKeys(true);
    return call.Return();
}

// PropertyClearGlobals(set): removes the set's parents
int PropertyClearGlobals(ScriptCall& call) {
    if (PropertySet* set = SetArgument(call, 1).GetObject()) set->ClearParents();
    return call.Return();
}

// PropertyRemove(set, key) removes a local key; its callbacks have run when it returns
int PropertyRemove(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    if (PropertySet* set = handle.GetObject()) {
        set->RemoveKey(key);
        set->ProcessModified(true);
    }
    return call.Return();
}

// PropertyExists(set, key, parents = true) -> whether the set, or with parents one of them, has the key
int PropertyExists(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const KeyScope scope = ScopeArgument(call, 3, true);
    const PropertySet* set = handle.GetObject();
    return call.Return(set && set->ExistKey(key, scope));
}

// PropertyGet(set, key) -> the key's value, from the set or its parents, or nil
int PropertyGet(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    call.BeginResults();
    const PropertySet* set = handle.GetObject();
    if (!set) {
        call.Push(Nil{});
        return call.GetResultCount();
    }
    LuaPushPropertyValue(call.GetState(), *set, key);
    return call.GetResultCount();
}

// PropertyGetKeyType(set, key) -> the symbol of the type's name, or nil
int PropertyGetKeyType(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const PropertySet* set = handle.GetObject();
    call.BeginResults();
    const MetaClassDescription* type = set ? set->GetKeyType(key) : nullptr;
    if (type) {
        PushValue(call.GetState(), RegisteredRef(Symbol(type->GetTypeName())));
    } else {
        call.Push(Nil{});
    }
    return call.GetResultCount();
}

// PropertySet(set, key, value): sets the key in the set, of the type that it has; without a value nothing
int PropertySetFunction(ScriptCall& call) {
    // Locked: a value given as a number for a text becomes one, which may run a finalizer of the script's
    // that unloads the set.
    const HandleLock<PropertySet> handle(SetArgument(call, 1));
    const Symbol key = KeyArgument(call, 2);
    if (PropertySet* set = handle.GetObject(); set && call.Has(3))
        LuaSetPropertyValue(call.GetState(), *set, key, 3);
    return call.Return();
}

// PropertyAddGlobal(set, parent): the parent's keys show through in the set. The set refuses itself, an
// ancestor, a descendant and a parent that has ancestors 256 generations up, and says so.
int PropertyAddGlobal(ScriptCall& call) {
    // Both held loaded: a load, of the parent or of its parents, runs the loading display, which may flush
    // the cache.
    const HandleLock<PropertySet> handle(SetArgument(call, 1));
    const HandleLock<PropertySet> parent(SetArgument(call, 2));
    PropertySet* set = handle.GetObject();
    if (set && parent.GetObject()) set->AddParent(parent, true);
    return call.Return();
}

// PropertyHasGlobal(set, parent, parents = true) -> whether the parent is one of the set's, or with
// parents of theirs
int PropertyHasGlobal(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Handle<PropertySet> parent = SetArgument(call, 2);
    const KeyScope scope = ScopeArgument(call, 3, true);
    const PropertySet* set = handle.GetObject();
    return call.Return(set && parent.GetObject() && set->IsMyParent(parent, scope));
}

// PropertyRemoveGlobal(set, parent, mode): mode 1 keeps the set's own copies of the parent's keys
int PropertyRemoveGlobal(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Handle<PropertySet> parent = SetArgument(call, 2);
    const int mode = call.Has(3) ? call.Int(3) : -1;
    PropertySet* set = handle.GetObject();
    if (set && parent.GetObject()) {
        set->RemoveParent(parent,
                          mode == 1 ? PropertySet::Overrides::eKeep : PropertySet::Overrides::eRemove);
        set->MarkModified(PropertySet::kValueChanged);
    }
    return call.Return();
}

// PropertyIsLocal(set, key) -> whether the set holds the key's value itself
int PropertyIsLocal(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const PropertySet* set = handle.GetObject();
    return call.Return(set && set->FindKeyHolder(key).GetObject() == set);
}

// PropertyMakeLocal(set, key) -> whether an inherited key became local
int PropertyMakeLocal(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    PropertySet* set = handle.GetObject();
    const PropertySet* holder = set ? set->FindKeyHolder(key).GetObject() : nullptr;
    if (!holder || holder == set) return call.Return(false);
    set->MakeLocal(key);
    MarkChangedByScript(*set);
    return call.Return(true);
}

// PropertyImportKeyValues(set, source, filter): copies the source's values into the set. The third set
// filters: only its keys are copied, and only it may become a parent.
int PropertyImportKeyValues(ScriptCall& call) {
    const Handle<PropertySet> hDestination = SetArgument(call, 1), hSource = SetArgument(call, 2);
    const Handle<PropertySet> filter = call.Has(3) ? SetArgument(call, 3) : Handle<PropertySet>();
    // Each load may run the loading call, whose script may read the sets again: they are found after.
    for (const HandleBase* handle : {&filter, &hSource, &hDestination}) (void)handle->GetObject();
    PropertySet* destination = hDestination.GetObject();
    const PropertySet* source = hSource.GetObject();
    if (destination && source) destination->ImportKeyValues(*source, KeyScope::eInherited, true, filter);
    return call.Return();
}

// PropertyHasKeyCallback(set, key) -> whether a change of the key calls something
int PropertyHasKeyCallback(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const PropertySet* set = handle.GetObject();
    return call.Return(set && set->HasKeyCallback(key));
}

// PropertyRemoveKeyCallback(set, key, function): removes the script function of that name from the key
int PropertyRemoveKeyCallback(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const String name = lua_type(call.GetState(), 3) == LUA_TSTRING ? call.Text(3) : String();
    PropertySet* set = handle.GetObject();
    if (set) set->RemoveKeyCallback(key, LUAPropertyKeyCallback(name, key, *set));
    return call.Return();
}

// PropertyClearKeyCallbacks(set, key): removes every callback of the key
int PropertyClearKeyCallbacks(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    PropertySet* set = handle.GetObject();
    if (set) set->RemoveKeyCallbacks(key);
    return call.Return();
}

// PropertySetModified(set): marks a value of the set changed
int PropertySetModified(ScriptCall& call) {
    if (PropertySet* set = SetArgument(call, 1).GetObject()) set->MarkModified(PropertySet::kValueChanged);
    return call.Return();
}

// PropertyCreate(set, key, type name, value): makes a local key of that type, and assigns the value. The
// name is the type's as the engine knows it, in any case: "int", "float", "bool", "String", "Symbol",
// "Vector3", "Color", "DCArray<String>", "Handle<PropertySet>" and the like
int PropertyCreate(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const String typeName = lua_type(call.GetState(), 3) == LUA_TSTRING ? call.Text(3) : String();
    PropertySet* set = handle.GetObject();
    const MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(typeName));
    if (!type) {
        Log(Channel::kScriptError, "Type name \"{}\" is invalid.\n", typeName);
    } else if (set) {
        set->CreateKey(key, *type);
        if (call.GetArgumentCount() > 3) LuaSetPropertyValue(call.GetState(), *set, key, 4);
    }
    return call.Return();
}

// PropertyGetGlobals(set) -> the direct parents that load
int PropertyGetGlobals(ScriptCall& call) {
    const PropertySet* set = SetArgument(call, 1).GetObject();
    call.BeginResults();
    if (!set) {
        Log(Channel::kScriptError, "Property object is nil.\n");
        return call.GetResultCount();
    }
    // Taken first: the table may run a script's finalizer, which may unload the set.
    const std::vector<Handle<PropertySet>> parents = set->GetParents(KeyScope::eLocal);
    lua_State* state = call.GetState();
    lua_newtable(state);
    int index = 1;
    for (const Handle<PropertySet>& parent : parents) {
        if (!parent.GetObject() || ScriptManager::PushObject(state, parent) == 0) continue;
        lua_rawseti(state, -2, index++);
    }
    return call.GetResultCount();
}

// PropertyAddKeyCallback(set, key, function): a name, or the function itself, which a change of the key
// calls between the steps of the frame, in a thread of its own, with the key as a symbol and its new value
int PropertyAddKeyCallback(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const String name = call.IsString(3) ? call.Text(3) : String();
    PropertySet* set = handle.GetObject();
    if (set) {
        CallbackPtr callback = call.IsString(3)
                                   ? std::make_unique<LUAPropertyKeyCallback>(name, key, *set)
                                   : std::make_unique<LUAPropertyKeyCallback>(call.GetState(), 3, key, *set);
        set->AddKeyCallback(key, std::move(callback));
    }
    return call.Return();
}

// PropertyNumKeys(set, withParents = false) -> the local keys, and with parents those of every ancestor
int PropertyNumKeys(ScriptCall& call) {
    const PropertySet* set = SetArgument(call, 1).GetObject();
    const bool withParents = call.Bool(2, false);
    if (!set) return call.Return(Nil{});
    int count = static_cast<int>(set->GetKeys(KeyScope::eLocal).size());
    if (withParents) {
        for (const Handle<PropertySet>& ancestor : set->GetParents(KeyScope::eInherited)) {
            if (const PropertySet* parent = ancestor.GetObject())
                count += static_cast<int>(parent->GetKeys(KeyScope::eLocal).size());
        }
    }
    return call.Return(count);
}

// PropertyGetKeyPropertySet(set, key) -> the set, of the set and its parents, where the key was made
int PropertyGetKeyPropertySet(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const PropertySet* set = handle.GetObject();
    call.BeginResults();
    PushSet(call, set ? set->FindKeyOrigin(key) : Handle<PropertySet>());
    return call.GetResultCount();
}

// PropertyGetValuePropertySet(set, key) -> the set, of the set and its parents, whose value the key has
int PropertyGetValuePropertySet(ScriptCall& call) {
    const Handle<PropertySet> handle = SetArgument(call, 1);
    const Symbol key = KeyArgument(call, 2);
    const PropertySet* set = handle.GetObject();
    call.BeginResults();
    PushSet(call, set ? set->FindKeyHolder(key) : Handle<PropertySet>());
    return call.GetResultCount();
}

// PropertyKeys(set) -> a table of every key of the set and its ancestors, once each, as symbols in the order
// of their numbers; nil, with a line, without the set
int PropertyKeys(ScriptCall& call) {
    const PropertySet* set = SetArgument(call, 1).GetObject();
    call.BeginResults();
    if (!set) {
        Log(Channel::kScriptError, "Property object is nil.\n");
        call.Push(Nil{});
    } else {
        PushKeyTable(call, *set);
    }
    return call.GetResultCount();
}

// PropertyGetKeys(set) -> the table of PropertyKeys; nothing, and no line, without the set
int PropertyGetKeys(ScriptCall& call) {
    const PropertySet* set = SetArgument(call, 1).GetObject();
    call.BeginResults();
    if (set) PushKeyTable(call, *set);
    return call.GetResultCount();
}

// The arguments of the callbacks of many keys, all read before a set is found: a name or a set of keys given
// as a number becomes a text, which may run a finalizer of the script's that unloads a set or reads it again,
// which a lock does not hold off. The sets are held loaded after.
struct MultiKeyArguments {
    explicit MultiKeyArguments(ScriptCall& call)
        : mhSet(SetArgument(call, 1)),
          mhSource(call.IsNil(2) ? Handle<PropertySet>() : SetArgument(call, 2)),
          mName(call.IsString(3) ? call.Text(3) : String()),
          mScope(ScopeArgument(call, 4, true)) {}

    // The keys of the key source, or of the set itself, each get a callback on the set.
    [[nodiscard]] std::set<Symbol> Keys(const PropertySet& set) const {
        const PropertySet* source = mhSource.GetObject();
        return (source ? *source : set).GetKeys(mScope);
    }

    HandleLock<PropertySet> mhSet;
    HandleLock<PropertySet> mhSource;
    String mName;
    KeyScope mScope;
};

// PropertyAddMultiKeyCallback(set, keys, function): a change of any of the keys calls the script function of
// that name
int PropertyAddMultiKeyCallback(ScriptCall& call) {
    const MultiKeyArguments arguments(call);
    if (PropertySet* set = arguments.mhSet.GetObject()) {
        for (const Symbol key : arguments.Keys(*set))
            set->AddKeyCallback(key, std::make_unique<LUAPropertyKeyCallback>(arguments.mName, key, *set));
    }
    return call.Return();
}

// PropertyRemoveMultiKeyCallback(set, keys, function): undoes PropertyAddMultiKeyCallback
int PropertyRemoveMultiKeyCallback(ScriptCall& call) {
    const MultiKeyArguments arguments(call);
    if (PropertySet* set = arguments.mhSet.GetObject()) {
        for (const Symbol key : arguments.Keys(*set))
            set->RemoveKeyCallback(key, LUAPropertyKeyCallback(arguments.mName, key, *set));
    }
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"PropertyDontSaveInSaveGames", Bind<PropertyDontSaveInSaveGames>},
    {"PropertyClearKeys", Bind<PropertyClearKeys>},
    {"PropertyClearGlobals", Bind<PropertyClearGlobals>},
    {"PropertyRemove", Bind<PropertyRemove>},
    {"PropertyExists", Bind<PropertyExists>},
    {"PropertyGet", Bind<PropertyGet>},
    {"PropertyGetKeyType", Bind<PropertyGetKeyType>},
    {"PropertySet", Bind<PropertySetFunction>},
    {"PropertyAddGlobal", Bind<PropertyAddGlobal>},
    {"PropertyHasGlobal", Bind<PropertyHasGlobal>},
    {"PropertyRemoveGlobal", Bind<PropertyRemoveGlobal>},
    {"PropertyIsLocal", Bind<PropertyIsLocal>},
    {"PropertyMakeLocal", Bind<PropertyMakeLocal>},
    {"PropertyImportKeyValues", Bind<PropertyImportKeyValues>},
    {"PropertyHasKeyCallback", Bind<PropertyHasKeyCallback>},
    {"PropertyRemoveKeyCallback", Bind<PropertyRemoveKeyCallback>},
    {"PropertyClearKeyCallbacks", Bind<PropertyClearKeyCallbacks>},
    {"PropertySetModified", Bind<PropertySetModified>},
    {"PropertyCreate", Bind<PropertyCreate>},
    {"PropertyGetGlobals", Bind<PropertyGetGlobals>},
    {"PropertyAddKeyCallback", Bind<PropertyAddKeyCallback>},
    {"PropertyNumKeys", Bind<PropertyNumKeys>},
    {"PropertyGetKeyPropertySet", Bind<PropertyGetKeyPropertySet>},
    {"PropertyGetValuePropertySet", Bind<PropertyGetValuePropertySet>},
    {"PropertyKeys", Bind<PropertyKeys>},
    {"PropertyGetKeys", Bind<PropertyGetKeys>},
    {"PropertyAddMultiKeyCallback", Bind<PropertyAddMultiKeyCallback>},
    {"PropertyRemoveMultiKeyCallback", Bind<PropertyRemoveMultiKeyCallback>},
};

}  // namespace

ScriptFunctionGroup gLuaPropertySet{"LuaPropertySet", gFunctions};

}  // namespace kestrune
