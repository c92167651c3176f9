#include "scene/mover.h"

#include <algorithm>

#include "anim/animation.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr float kFullContribution = 0.999999f;

Mover::WalkTest gWalkAnimatorTest = nullptr;

LinkedList<Mover>& GetMovers() {
    static LinkedList<Mover> movers;
    return movers;
}

}  // namespace

void Describe(TypeBuilder<Mover>& type) {
    type.Member("mpAgent", &Mover::mpAgent);
}

Mover::Mover() {
    GetMovers().PushBack(this);
}

Mover::~Mover() {
    RemoveAllControllers();
}

void Mover::SetAgent(Agent* agent) {
    if (agent == mpAgent.Get()) return;
    mpAgent = agent;
    mMoverFlags = 0;
    if (agent && agent->GetNode() && agent->GetNode()->GetObject<Camera>()) mMoverFlags |= kMoverIsCamera;
    if (agent && agent->GetNode() && gWalkAnimatorTest && gWalkAnimatorTest(*agent->GetNode()))
        mMoverFlags |= kMoverHasWalkAnimator;
}

void Mover::SetWalkAnimatorTest(WalkTest test) {
    gWalkAnimatorTest = test;
}

void Mover::AddController(PlaybackController& controller) {
    if (std::any_of(mControllers.begin(), mControllers.end(),
                    [&](const Ptr<PlaybackController>& held) { return held.Get() == &controller; }))
        return;
    controller.mCompletionCallbacks.Add(MakeCallback(this, &Mover::RemoveController));
    mControllers.emplace_back(&controller);
}

void Mover::AddValue(PlaybackController& controller, AnimationValueInterfaceBase* value) {
    const MetaClassDescription* type = value->GetValueClassDescription();
    const bool position = type == FindType<Vector3>(), rotation = type == FindType<Quaternion>();
    if (value->mName == kAbsoluteNodeName) {
        if (position) mAbsolutePosition.AddValue(controller, value, 1.0f, nullptr);
        if (rotation) mAbsoluteRotation.AddValue(controller, value, 1.0f, nullptr);
    } else if (value->mName == kRelativeNodeName) {
        if (position) mRelativePosition.AddValue(controller, value, 1.0f, nullptr);
        if (rotation) mRelativeRotation.AddValue(controller, value, 1.0f, nullptr);
    }
}

void Mover::RemoveController(PlaybackController* controller) {
    if (!controller) return;
    // Held across the erase, so that it is not deleted while it is still in use.
    const Ptr<PlaybackController> hold(controller);
    mAbsolutePosition.RemoveValues(*controller);
    mAbsoluteRotation.RemoveValues(*controller);
    mRelativePosition.RemoveValues(*controller);
    mRelativeRotation.RemoveValues(*controller);
    controller->mCompletionCallbacks.RemoveAllOf(this);
    std::erase_if(mControllers,
                  [&](const Ptr<PlaybackController>& held) { return held.Get() == controller; });
}

void Mover::RemoveAllControllers() {
    while (!mControllers.empty()) RemoveController(mControllers.front().Get());
}

void Mover::Update(float dt) {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!mbMoverEnabled || !node) return;
    Vector3 position = node->mLocalTransform.mTrans;
    Quaternion rotation = node->mLocalTransform.mRot;
    const Scene* scene = agent->GetScene();
    if (dt > 0.0f) {
        mRelativePosition.ComputeValue(0.0f);
        const float weight = mRelativePosition.GetContribution(1.0f);
        Vector3 velocity = *static_cast<const Vector3*>(mRelativePosition.GetValuePtr());
        if (weight <= kFullContribution) velocity = velocity * weight;
        // The velocities are in the animations' time, which runs as the scene's does: an agent whose scene
        // stands still does not slide on, as its walks and throws do not.
        position = position + (rotation * velocity) * (dt * (scene ? scene->mTimeScale : 1.0f));
    }
    const bool held = mMoverFlags == 0 && scene && scene->GetFlags().Has(Scene::kStopMotion) &&
                      GetFrameClock().IsFirstFrame();
    if (!held) {
        mAbsolutePosition.ComputeValue(0.0f);
        float weight = mAbsolutePosition.GetContribution(1.0f);
        const Vector3 target = *static_cast<const Vector3*>(mAbsolutePosition.GetValuePtr());
        if (weight > kFullContribution) {
            position = target;
        } else if (weight > 0.0f) {
            position = position + (target - position) * weight;
        }
        mAbsoluteRotation.ComputeValue(0.0f);
        weight = mAbsoluteRotation.GetContribution(1.0f);
        const Quaternion turn = *static_cast<const Quaternion*>(mAbsoluteRotation.GetValuePtr());
        if (weight > kFullContribution) {
            rotation = turn;
        } else if (weight > 0.0f) {
            rotation = rotation.Slerp(turn, weight);
        }
    }
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
}

void Mover::UpdateAll(float dt) {
    GetMovers().ForEach([dt](Mover& mover) { mover.Update(dt); });
}

}  // namespace kestrune
