// The group "LuaActing": actor names to agent names, the style idles' persistent behaviour, and the idles of
// the mood groups of a style guide.

#include "acting/actor_agent_mapper.h"
#include "acting/style.h"
#include "acting/style_guide.h"
#include "api/script_groups.h"
#include "core/console.h"
#include "script/conversion.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

// ActorToAgent(actor) -> the agent that plays the actor in the actor map (".aam") that the preference "Actor
// to Agent Map" names, or "" with a warning
int ActorToAgent(ScriptCall& call) {
    return call.Return(ActorAgentMapper::ActorToAgent(call.Text(1)));
}

// AgentToActor(...) -> its arguments, as they are
int AgentToActor(ScriptCall& call) {
    call.KeepArguments();
    return call.Return();
}

// StyleIdleUsePersistentBehavior(): what it is given is dropped
int StyleIdleUsePersistentBehavior(ScriptCall& call) {
    Style::UsePersistentBehavior();
    return call.Return();
}

// StyleGuideSetMoodGroupIdle(guide, class, group, idle) -> whether the group now idles on it. An empty group
// name means the class's default group. The guide changes in memory only.
int StyleGuideSetMoodGroupIdle(ScriptCall& call) {
    const Handle<StyleGuide> guide = LuaToHandle<StyleGuide>(call.GetState(), 1, kDefaultExtensionMarker);
    const String className = call.Text(2);
    const String groupName = call.Text(3);
    AnimOrChore idle;
    idle.SetByName(LuaToHandleBase(call.GetState(), 4).GetObjectName());
    call.Return();

    // The idle loads before the group is found: the load may run the loading call, whose script may read the
    // guide again.
    const bool available = idle.Load();
    const StyleGuide* loaded = guide.GetObject();
    const ActingPaletteClass* paletteClass = loaded ? loaded->FindPaletteClassByName(className) : nullptr;
    ActingPaletteGroup* group = !paletteClass       ? nullptr
                                : groupName.empty() ? paletteClass->GetDefaultPaletteGroup()
                                                    : paletteClass->FindGroupByName(groupName);
    if (!group || !available) {
        Log("Warning, error in StyleGuideSetMoodIdle\n");
        return call.Return(false);
    }
    group->mIdle = idle;
    return call.Return(true);
}

ScriptFunctionEntry gFunctions[] = {
    {"ActorToAgent", Bind<ActorToAgent>},
    {"AgentToActor", Bind<AgentToActor>},
    {"StyleIdleUsePersistentBehavior", Bind<StyleIdleUsePersistentBehavior>},
    {"StyleGuideSetMoodGroupIdle", Bind<StyleGuideSetMoodGroupIdle>},
};

}  // namespace

ScriptFunctionGroup gLuaActing{"LuaActing", gFunctions};

}  // namespace kestrune
