// The list of registered types. Start-up registers every type that the engine has, so what a file can hold
// never depends on what ran before.

#pragma once

#include "meta/class_description.h"

namespace kestrune {

class TypeRegistry {
public:
    // Enters the description under its name, with an empty definition, and points the slot at it.
    static void Add(MetaClassDescription& type, String fullName, MetaClassDescription*& slot);

    // The same for a type that a script defines, whose name is hashed as it stands. The description of an
    // earlier definition of that name is used again, so that no value outlives its type; otherwise `create`
    // makes one.
    static MetaClassDescription& AddRuntime(const String& name, MetaClassDescription& (*create)());

    // The description that a file names by symbol before a script defines that type in this start-up. It
    // answers to the symbol alone, but no search finds it, and a later AddRuntime of the name takes it over
    // with the values that hold it. It has no members yet when it is new to this start-up.
    static MetaClassDescription& AddRuntimeStandIn(Symbol name, MetaClassDescription& (*create)());

    static void Clear();

private:
    static void Enter(MetaClassDescription& type, MetaClassDescription::Definition definition);
};

namespace Meta {

// Unregisters every type and forgets every version record.
void ShutdownRegistry();

}  // namespace Meta

}  // namespace kestrune
