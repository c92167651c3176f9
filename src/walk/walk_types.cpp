// The walking layer's start-up: its types, its agent modules, and the hooks by which agents tell their walk
// animators that they are hidden or shown, and chores that they have put their agents in place.

#include "chore/chore_inst.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "resource/handle_types.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/mover.h"
#include "walk/footsteps.h"
#include "walk/path_mover.h"
#include "walk/path_to.h"
#include "walk/physics.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {

void RegisterWalkTypes() {
    RegisterTypes<WalkBoxes, Map<int, Map<int, int>>, Map<int, Map<int, float>>, PathTo, PathMover,
                  WalkAnimator, FootSteps, FootSteps::FootStepMonitor, Set<String>, TRange<float>,
                  DCArray<String>, DCArray<Handle<SoundData>>, Ptr<WalkPath>, Physics::State>();
    AgentModules::SetSetup(AgentModules::kPathTo, PathTo::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kPathTo, PathTo::FillDefaults);
    AgentModules::SetSetup(AgentModules::kFootsteps, FootSteps::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kFootsteps, FootSteps::FillDefaults);
    AgentModules::SetSetup(AgentModules::kWalkAnimator, WalkAnimator::SetupAgent);
    AgentModules::SetDefaults(AgentModules::kWalkAnimator, WalkAnimator::FillDefaults);
    Mover::SetWalkAnimatorTest([](const Node& node) {
        const WalkAnimator* animator = node.GetObject<WalkAnimator>();
        return animator && animator->GetForwardAnimation();
    });
    Agent::SetVisibilityHook([](Agent& agent, bool hidden) {
        if (WalkAnimator* animator = agent.GetNode() ? agent.GetNode()->GetObject<WalkAnimator>() : nullptr)
            animator->SetHidden(hidden);
    });
    ChoreAgentInst::SetMotionResetHook([](Agent& agent) {
        if (WalkAnimator* animator = agent.GetNode() ? agent.GetNode()->GetObject<WalkAnimator>() : nullptr)
            animator->ResetMotion();
    });
}

}  // namespace kestrune
