#include "api/typed_object.h"

#include "resource/handle.h"
#include "script/conversion.h"
#include "script/script_object.h"

namespace kestrune {

void* ScriptObjectAs(lua_State* state, int index, const MetaClassDescription& type) {
    ScriptObject* object = LuaToScriptObject(state, index);
    if (!object || !object->GetObject()) return nullptr;
    if (object->GetClassDescription() == &type) return object->GetObject();
    if (object->GetClassDescription() != FindType<HandleObjectInfo>()) return nullptr;
    auto* record = static_cast<HandleObjectInfo*>(object->GetObject());
    if (record->GetClassDescription() != &type) {
        ScriptObjectTypeError(object);
        return nullptr;
    }
    return record->GetObject();
}

}  // namespace kestrune
