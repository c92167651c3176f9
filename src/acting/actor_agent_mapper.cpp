#include "acting/actor_agent_mapper.h"

#include "core/console.h"
#include "engine/engine_state.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

// The loaded map, or null after the warning that says why not.
const ActorAgentMapper* OpenMap() {
    const Handle<ActorAgentMapper> handle = ActorAgentMapper::GetMapHandle();
    const ActorAgentMapper* map = handle.GetObject();
    if (!map) Log("warning: unable to open actor agent map: {}\n", handle.GetObjectName());
    return map;
}

}  // namespace

void Describe(TypeBuilder<ActorAgentMapper>& type) {
    type.Resource("aam", "Actor to Agent mapper")
        .Member("mActorAgentMap", &ActorAgentMapper::mActorAgentMap)
        .Member("mActionActors", &ActorAgentMapper::mActionActors);
    type.On(Meta::AddToPanel, Meta::DoNothing).On(Meta::SetObjectName, Meta::DoNothing);
}

ActorAgentMapper::ActorAgentMapper() {
    mActorAgentMap.mPropertyFlags.Set(PropertySet::kActorAgentMap);
}

Handle<ActorAgentMapper> ActorAgentMapper::GetMapHandle() {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return {};
    const String* name = preferences->GetKeyValuePtr<String>(kMapPreferenceKey);
    if (!name) {
        Log("warning: actor agent map not specified in prefs\n");
        return {};
    }
    return Handle<ActorAgentMapper>(*name);
}

String ActorAgentMapper::ActorToAgent(const String& actor) {
    const ActorAgentMapper* map = OpenMap();
    return map ? map->FindAgentForActor(actor) : String();
}

bool ActorAgentMapper::IsActionActor(const String& actor) {
    const ActorAgentMapper* map = OpenMap();
    return map && map->HasActionActor(actor);
}

bool ActorAgentMapper::IsActor(const String& actor) {
    const ActorAgentMapper* map = OpenMap();
    return map && map->HasActor(actor);
}

String ActorAgentMapper::FindAgentForActor(const String& actor) const {
    if (HasActor(actor)) {
        const String* agent = mActorAgentMap.GetKeyValuePtr<String>(Symbol(actor));
        return agent ? *agent : String();
    }
    Log(Channel::kNone.AtLevel(2), " warning: unable to find agent for actor: {}\n", actor);
    return {};
}

bool ActorAgentMapper::HasActionActor(const String& actor) const {
    return std::ranges::any_of(mActionActors, [&](const String& name) { return name.IsEqualNoCase(actor); });
}

bool ActorAgentMapper::HasActor(const String& actor) const {
    return mActorAgentMap.ExistKey(Symbol(actor), KeyScope::eLocal);
}

}  // namespace kestrune
