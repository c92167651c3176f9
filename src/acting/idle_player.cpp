#include "acting/idle_player.h"

#include "anim/animation.h"
#include "core/console.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/node.h"

namespace kestrune::IdlePlayer {
namespace {

ChoreStarter gChoreStarter = nullptr;

void Start(PlaybackController& controller, float fadeInTime) {
    controller.Play();
    controller.FadeIn(fadeInTime);
    controller.mFlags.Set(PlaybackController::kLooping);
}

}  // namespace

void SetChoreStarter(ChoreStarter starter) {
    gChoreStarter = starter;
}

// The idle loads before the agent is looked up: the load may run the loading call, whose script may remove
// the agent, its name and the key that named the idle with it.
Ptr<PlaybackController> Play(const AnimOrChore& named, int priority, const String& name,
                             const HandleBase& resource, float fadeInTime, std::string_view caller) {
    const AnimOrChore idle = named;
    const String agentName = name;
    Animation* animation = idle.GetAnimation().GetObject();
    Chore* chore = animation ? nullptr : idle.GetChore().GetObject();
    Agent* agent = Agent::FindAgent(agentName);
    if (animation) {
        if (!agent || !agent->GetNode()) {
            Log("{} Error, unable to find agent: {}\n", caller, agentName);
            return {};
        }
        AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(agent);
        Ptr<PlaybackController> controller(new PlaybackController());
        if (resource.GetRecord()) controller->AddResource(*resource.GetRecord());
        controller->SetLength(animation->mLength);
        controller->SetPriority(priority);
        manager.ApplyAnimation(*controller, *animation, AnimationManager::kApplyAll);
        controller->SetName(idle.GetAnimation().GetObjectName());
        Start(*controller, fadeInTime);
        return controller;
    }
    if (!chore || !gChoreStarter) return {};
    Map<String, String> agentNames;
    if (agent) {
        for (const char* actor : {"default", "Default", "DEFAULT"}) agentNames[actor] = agent->GetName();
    }
    Ptr<PlaybackController> controller(new PlaybackController());
    if (resource.GetRecord()) controller->AddResource(*resource.GetRecord());
    gChoreStarter(*chore, priority, agentNames, *controller);
    Start(*controller, fadeInTime);
    return controller;
}

}  // namespace kestrune::IdlePlayer
