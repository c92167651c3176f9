// The group "LuaContainer": reflected containers, element by element, whatever their element type. Indexes
// count from 0. A value put in must convert to the elements' type: a number converts to an int, a text to a
// String, a table to the engine object that it stands for, or to a vector or a colour in containers of those.
// Any other value is refused with a line, so that a container of floats takes no number.

#include "api/script_groups.h"
#include "api/typed_object.h"
#include "core/console.h"
#include "core/math/scalar.h"
#include "meta/containers/container_interface.h"
#include "meta/operations.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/push_value.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Every container type of the engine has the interface as its first base, so the object is the interface.
ContainerInterface* ContainerArgument(lua_State* state) {
    ScriptObject* object = LuaToScriptObject(state, 1);
    if (!object || !object->GetObject()) return nullptr;
    const MetaClassDescription* type = object->GetClassDescription();
    if (type && type->GetFlags().Has(ClassFlag::kContainer))
        return static_cast<ContainerInterface*>(object->GetObject());
    if (type != FindType<HandleObjectInfo>()) return nullptr;
    auto* record = static_cast<HandleObjectInfo*>(object->GetObject());
    const MetaClassDescription* resource = record->GetClassDescription();
    if (!resource || !resource->GetFlags().Has(ClassFlag::kContainer)) {
        ScriptObjectTypeError(object);
        return nullptr;
    }
    return static_cast<ContainerInterface*>(record->GetObject());
}

// A set that holds the container is changed by the script too.
void MarkOwner(ScriptCall& call, int index) {
    PropertySet* owner =
        Handle<PropertySet>(call.Resource(index, FindTypeOrBlank<PropertySet>(), kDefaultExtensionMarker))
            .GetObject();
    if (owner && !owner->mPropertyFlags.Has(PropertySet::kDontSaveInSaveGames))
        owner->mPropertyFlags.Set(PropertySet::kSaveInSaveGames);
}

// The value at the index as an element: set at the element index, or appended when there is none.
void ModifyContainer(lua_State* state, std::optional<int> elementIndex, int valueIndex,
                     std::optional<int> keyIndex) {
    // Read first: a key given as a number becomes a text, which may run a finalizer of the script's that
    // changes the value that holds the container.
    const String keyText = keyIndex ? LuaToText(state, *keyIndex) : String();
    ContainerInterface* container = ContainerArgument(state);
    if (!container) return;
    const MetaClassDescription& element = container->GetContainerDataClassDescription();

    int number = 0;
    String text;
    Vector3 vector{};
    Color color{0, 0, 0, 1};
    HandleBase handle;
    ObjectRef value;
    const int luaType = lua_type(state, valueIndex);
    if (luaType == LUA_TNUMBER) {
        number = TruncateToInt(static_cast<float>(lua_tonumber(state, valueIndex)));
        value = RegisteredRef(number);
    } else if (luaType == LUA_TSTRING) {
        text = LuaToText(state, valueIndex);
        value = RegisteredRef(text);
    } else if (luaType == LUA_TTABLE) {
        if (ScriptObject* object = LuaToScriptObject(state, valueIndex, true);
            object && object->GetObject()) {
            value = {object->GetObject(), object->GetClassDescription()};
        } else if (&element == FindType<Vector3>()) {
            LuaToVector3(state, valueIndex, vector);
            value = RegisteredRef(vector);
        } else if (&element == FindType<Color>()) {
            LuaToColor(state, valueIndex, color);
            value = RegisteredRef(color);
        } else {
            Log("LuaHelperContainerModify: Unimplemented LUA table types\n");
            return;
        }
    } else {
        // The engine's own words for a Lua value that no container holds, run together and without a line
        // end.
        Log("LuaHelperContainerModify"
            "Type not implemented.");
        return;
    }

    // A resource given for a container of handles becomes a handle of the element's type.
    if (value.mpType == FindType<HandleObjectInfo>() && element.GetFlags().Has(ClassFlag::kHandle)) {
        handle = HandleBase(static_cast<HandleObjectInfo*>(value.mpObject));
        value = {&handle, &element};
    }
    if (value.mpType != &element) {
        Log("LuaHelperContainerModifyExpected type '{}' but received type '{}'.\n", element.GetTypeName(),
            value.mpType ? value.mpType->GetTypeName() : String());
        return;
    }

    // A key of a map is read by its own type; a text that it cannot read inserts nothing.
    OwnedObject key;
    if (const MetaClassDescription* keyType = container->GetContainerKeyClassDescription();
        keyType && keyIndex) {
        key = keyType->New();
        if (!key || !Succeeded(Meta::FromString(ObjectRef{key.get(), keyType}, keyText))) return;
    }
    if (elementIndex) {
        if (*elementIndex < 0 || *elementIndex >= container->GetSize()) {
            Log(Channel::kScriptError, "{}: Index {} is out of range!\n",
                ScriptManager::GetScriptLocation(state), *elementIndex);
            return;
        }
        // Without a key of its own, an element of a map is the value under the key at the index.
        container->SetElement(*elementIndex, key ? key.get() : container->GetKey(*elementIndex),
                              value.mpObject);
    } else {
        container->AddElement(container->GetSize(), key.get(), value.mpObject);
    }
}

// ContainerGetNumElements(container) -> how many elements it holds; 0 without a container
int ContainerGetNumElements(ScriptCall& call) {
    const ContainerInterface* container = ContainerArgument(call.GetState());
    return call.Return(container ? container->GetSize() : 0);
}

// ContainerGetElement(container, index) -> the element; nothing outside the container
int ContainerGetElement(ScriptCall& call) {
    ContainerInterface* container = ContainerArgument(call.GetState());
    const int index = call.Int(2);
    call.BeginResults();
    if (!container) {
        call.Push(Nil{});
        return call.GetResultCount();
    }
    if (void* element = container->GetElement(index))
        PushElement(call.GetState(), ObjectRef{element, &container->GetContainerDataClassDescription()});
    return call.GetResultCount();
}

// ContainerGetElementName(container, index) -> the name of the element at the index; "" without one
int ContainerGetElementName(ScriptCall& call) {
    const ContainerInterface* container = ContainerArgument(call.GetState());
    const int index = call.Int(2);
    return call.Return(container ? container->GetElementName(index) : String());
}

// ContainerClear(container): removes every element
int ContainerClear(ScriptCall& call) {
    if (ContainerInterface* container = ContainerArgument(call.GetState())) {
        while (container->GetSize() > 0) container->RemoveElement(0);
    }
    return call.Return();
}

// ContainerRemoveElement(container, index, owner): an index out of range removes nothing; the owning set,
// when given, is then saved with the game
int ContainerRemoveElement(ScriptCall& call) {
    if (call.GetArgumentCount() == 3) MarkOwner(call, 3);
    ContainerInterface* container = ContainerArgument(call.GetState());
    const int index = call.Int(2);
    if (container && index >= 0 && index < container->GetSize()) container->RemoveElement(index);
    return call.Return();
}

// ContainerInsertElement(container, value, key): appends the value, under the key when given
int ContainerInsertElement(ScriptCall& call) {
    const std::optional<int> key = call.GetArgumentCount() == 3 ? std::optional<int>(3) : std::nullopt;
    ModifyContainer(call.GetState(), std::nullopt, 2, key);
    return call.Return();
}

// ContainerSetElement(container, index, value, owner): replaces the element at the index; an index outside
// the container changes nothing, with a line. The owning set, when given, is then saved with the game
int ContainerSetElement(ScriptCall& call) {
    if (call.GetArgumentCount() == 4) MarkOwner(call, 4);
    ModifyContainer(call.GetState(), call.Int(2), 3, std::nullopt);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"ContainerGetNumElements", Bind<ContainerGetNumElements>},
    {"ContainerGetElement", Bind<ContainerGetElement>},
    {"ContainerGetElementName", Bind<ContainerGetElementName>},
    {"ContainerClear", Bind<ContainerClear>},
    {"ContainerRemoveElement", Bind<ContainerRemoveElement>},
    {"ContainerInsertElement", Bind<ContainerInsertElement>},
    {"ContainerSetElement", Bind<ContainerSetElement>},
};

}  // namespace

ScriptFunctionGroup gLuaContainer{"LuaContainer", gFunctions};

}  // namespace kestrune
