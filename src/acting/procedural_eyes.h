// A procedural animation that turns an agent's eyes towards the camera of the bottom scene, at most 40
// degrees to either side, 35 up and 20 down. It lives in a chore like the look-at, and keeps nothing in
// files.

#pragma once

#include "anim/animated_value.h"
#include "anim/animation.h"
#include "core/math/quaternion.h"
#include "core/weak_ptr.h"

namespace kestrune {

class Agent;
class ProceduralEyes;

class Procedural_Eyes_Value final : public AnimatedValueInterface<Quaternion> {
public:
    void ComputeValue(float time) override;
    // A ramped value fades in over the first tenth of a second.
    [[nodiscard]] float GetContribution(float time) const override;

    ProceduralEyes* mpOwner = nullptr;
    bool mbRampContribution = true;
};

class ProceduralEyes final : public Animation {
public:
    static constexpr float kThirdValueContribution = 0.1f;

    ProceduralEyes();
    ~ProceduralEyes() override;

    void BindToAgent(Agent* agent);
    [[nodiscard]] Quaternion ComputeRotation();
    [[nodiscard]] Procedural_Eyes_Value* GetValue(int index) const;

    float mMaxYaw = 0.6981317f;
    float mMaxPitchUp = 0.6108652f;
    float mMaxPitchDown = 0.34906584f;

private:
    WeakPtr<Agent> mpHostAgent;
};

KESTRUNE_REFLECT(class, Procedural_Eyes_Value);
KESTRUNE_REFLECT(class, ProceduralEyes);

}  // namespace kestrune
