// The game's map from actor names, which dialog lines and acting commands use, to the names of the agents
// that play them; it also lists the action actors. The preferences name the map ("Actor to Agent Map"), and
// every query loads it on demand. Actor names ignore case.

#pragma once

#include "meta/containers/map.h"
#include "meta/declare.h"
#include "props/property_set.h"

namespace kestrune {

class ActorAgentMapper {
public:
    static constexpr Symbol kMapPreferenceKey{"Actor to Agent Map"};

    ActorAgentMapper();

    // Empty, with a console line, when the preferences name no map.
    [[nodiscard]] static Handle<ActorAgentMapper> GetMapHandle();
    // "" when the map or the actor is missing; each has its console line.
    [[nodiscard]] static String ActorToAgent(const String& actor);
    [[nodiscard]] static bool IsActionActor(const String& actor);
    [[nodiscard]] static bool IsActor(const String& actor);

    // Only the map's own keys count.
    [[nodiscard]] String FindAgentForActor(const String& actor) const;
    [[nodiscard]] bool HasActionActor(const String& actor) const;
    [[nodiscard]] bool HasActor(const String& actor) const;

    PropertySet mActorAgentMap;
    Set<String> mActionActors;
};

KESTRUNE_REFLECT(class, ActorAgentMapper);

}  // namespace kestrune
