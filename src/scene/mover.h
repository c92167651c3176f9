// The one object through which animations move an agent's node: it mixes the "absoluteNode" values, the
// placements the node should take, and the "relativeNode" positions, velocities in the agent's own frame,
// and writes the result once a frame.

#pragma once

#include <vector>

#include "anim/animation_mixer.h"
#include "meta/declare.h"
#include "scene/node.h"

namespace kestrune {

class Agent;

class Mover : public ListNode<Mover> {
public:
    enum : std::uint32_t { kMoverIsCamera = 0x1, kMoverHasWalkAnimator = 0x2 };

    Mover();
    Mover(const Mover&) = delete;
    ~Mover();

    void SetAgent(Agent* agent);
    // Filled by the walking layer: whether the node holds a walk animator that has a walk.
    using WalkTest = bool (*)(const Node& node);
    static void SetWalkAnimatorTest(WalkTest test);
    // Hangs one completion callback on the controller, however often it is added.
    void AddController(PlaybackController& controller);
    void AddValue(PlaybackController& controller, AnimationValueInterfaceBase* value);
    void RemoveController(PlaybackController* controller);
    void RemoveAllControllers();
    // A step of no time applies only the absolute values.
    void Update(float dt);
    static void UpdateAll(float dt);

    bool mbMoverEnabled = true;
    std::uint32_t mMoverFlags = 0;

private:
    friend void Describe(TypeBuilder<Mover>& type);

    WeakPtr<Agent> mpAgent;
    AnimationMixer<Vector3, 0> mAbsolutePosition;
    AnimationMixer<Quaternion, 0> mAbsoluteRotation;
    AnimationMixer<Vector3, 1> mRelativePosition;
    AnimationMixer<Quaternion, 0> mRelativeRotation;
    std::vector<Ptr<PlaybackController>> mControllers;
};

KESTRUNE_REFLECT(class, Mover);

}  // namespace kestrune
