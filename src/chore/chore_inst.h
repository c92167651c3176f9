// One playing of a chore. A ChoreInst belongs to the playback controller that plays it and holds that
// controller in turn until it completes, so that a chore plays on after a script has dropped its controller.
// It binds each chore agent to a world agent and gives that agent a ChoreAgentInst: an animation whose values
// are mixers, one per animated property, into which every resource of the chore agent puts its own values.
// Every frame UpdateAll drives the "time" and "contribution" curves of the playing instances into the
// controllers of their resources.
//
// An instance keeps what it was built from: the chore agents and resources it plays are shared with the
// chore, and world agents are held weakly, so that scripts may remove, unload or destroy any of them while it
// plays. For the main thread only.

#pragma once

#include <memory>
#include <vector>

#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "chore/chore.h"
#include "core/linked_list.h"
#include "core/weak_ptr.h"

namespace kestrune {

class Agent;
class Skeleton;

class ChoreAgentInst final : public Animation {
public:
    enum ControlKind : int { eTimeControl = 0, eContributionControl = 1 };

    // Drives one resource's controller from one curve of the resource's control animation.
    struct ControlRecord {
        ControlKind mKind;
        Ptr<PlaybackController> mpController;
        AnimatedValueRef mpCurve;
    };

    ChoreAgentInst() = default;
    ~ChoreAgentInst() override;

    void SetAgents(std::shared_ptr<ChoreAgent> choreAgent, Agent& agent);
    void SetChoreInst(ChoreInst* owner) { mpChoreInst = owner; }
    // Null detaches.
    void SetController(PlaybackController* controller);
    // Mixes one value of a resource's object into the agent's; false when it is left out.
    bool AddValue(PlaybackController& resourceController, AnimationValueInterfaceBase* value);
    void AddControlRecord(ControlKind kind, PlaybackController& controller,
                          AnimationValueInterfaceBase& curve);
    void ClearControlRecords();
    // Evaluates the control curves at the controller's time and writes them into the resource controllers.
    void UpdateControls();
    // The same at a time of one's choosing, for an instance that no chore instance drives.
    void UpdateControlsAt(float time);

    void OnPlayingChanged(PlaybackController& controller);
    void OnPlaybackCompleted(PlaybackController& controller);

    // Called with the agent when an instance that places it ("absoluteNode") starts to play, so that the
    // jump to the chore's position is not taken for a walk. The walking layer sets it.
    using MotionResetHook = void (*)(Agent& agent);
    static void SetMotionResetHook(MotionResetHook hook);

    // Null once the agent is gone, or after completion.
    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }
    [[nodiscard]] const ChoreAgent* GetChoreAgent() const { return mpChoreAgent.get(); }
    [[nodiscard]] PlaybackController* GetController() const { return mpController; }
    [[nodiscard]] const std::vector<ControlRecord>& GetControlRecords() const { return mControlRecords; }

    // What Chore::AddAgentResourcesToInstance is adding now.
    void SetCurrent(std::shared_ptr<ChoreResource> resource, PlaybackController* controller);
    [[nodiscard]] ChoreResource* GetCurrentResource() const { return mpCurrentResource.get(); }
    [[nodiscard]] PlaybackController* GetCurrentController() const { return mpCurrentController; }

private:
    [[nodiscard]] Scene* SceneOfSceneAgent() const;
    void RemoveCameraLayer();
    [[nodiscard]] float GroupWeight(const AnimationValueInterfaceBase& value, bool& add) const;
    void Attach(bool playing);

    ChoreInst* mpChoreInst = nullptr;
    std::shared_ptr<ChoreAgent> mpChoreAgent;
    WeakPtr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<Skeleton> mhSkeleton;
    std::shared_ptr<ChoreResource> mpCurrentResource;
    Ptr<PlaybackController> mpCurrentController;
    std::vector<ControlRecord> mControlRecords;
    // Every resource that put something into this instance, kept for as long as it plays.
    std::vector<std::shared_ptr<ChoreResource>> mKeptResources;
    // The scene that holds this instance's camera layer, and the layer's name, the chore's name then: the
    // agent, its chore agent or the chore's name may go before the instance does.
    WeakPtr<Scene> mpLayerScene;
    String mLayerName;
};

class ChoreInst : public ListNode<ChoreInst> {
public:
    ChoreInst();
    ChoreInst(const ChoreInst&) = delete;
    ChoreInst& operator=(const ChoreInst&) = delete;
    ~ChoreInst();

    // An instance of a chore that is in no cache has nothing to build.
    void SetChore(const Handle<Chore>& chore);
    // The controller must not be null.
    void SetController(PlaybackController& controller);
    void Build(const Map<String, String>* agentNameMap);
    ChoreAgentInst* AddAgentInst(const std::shared_ptr<ChoreAgent>& choreAgent, Agent& agent);
    [[nodiscard]] ChoreAgentInst* FindAgentInst(const Agent* agent) const;
    [[nodiscard]] ChoreAgentInst* FindAgentInstByName(const String& name) const;
    [[nodiscard]] const String& GetRemappedAgentName(const String& name) const;
    [[nodiscard]] PlaybackController* GetController() const { return mpController; }
    [[nodiscard]] Chore* GetChore() const;
    [[nodiscard]] const std::vector<std::unique_ptr<ChoreAgentInst>>& GetAgentInsts() const {
        return mAgentInsts;
    }
    [[nodiscard]] bool IsInUpdateList() const;

    void Update();
    static void UpdateAll();
    void PlaybackCompleted(PlaybackController& controller);

    // The instances that have not completed, oldest first.
    [[nodiscard]] static const LinkedList<ChoreInst>& GetAll();

private:
    HandleLock<Chore> mhChore;
    Ptr<PlaybackController> mpController;
    Map<String, String> mAgentRemap;
    std::vector<std::unique_ptr<ChoreAgentInst>> mAgentInsts;
};

// The mixer of the animation for values like this one (name, value type and kind), made when it has none;
// null for a value type without mixers.
AnimationValueInterfaceBase* FindOrAddMixer(Animation& animation, const AnimationValueInterfaceBase& value);

// Lets navigation cameras follow chores; part of the chore layer's start-up.
void InstallNavCamChoreHooks();

KESTRUNE_REFLECT(class, ChoreAgentInst);
KESTRUNE_REFLECT(class, ChoreInst);

}  // namespace kestrune
