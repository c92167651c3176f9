// Step sounds. Each foot is a node of the agent, named in its properties; every frame its height in the
// agent's own frame is measured, and a foot that drops below a low mark after it has risen above a high one
// takes a step, which plays the next sound of a list, in order, at a set volume. While the agent has a walk
// animator, only feet of an agent whose walk is (almost) fully blended in step.
//
// Agents whose property set inherits "module_footsteps.prop" carry one on their node under the empty name.

#pragma once

#include "audio/sound_data.h"
#include "core/math/vector.h"
#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "meta/containers/array.h"
#include "meta/declare.h"
#include "props/key_bindings.h"
#include "scene/node.h"

namespace kestrune {

class Agent;

inline constexpr Symbol kFootstepsFootNodes{"Footsteps - Foot Nodes"};
inline constexpr Symbol kFootstepsSoundFiles{"Footsteps - Sound files"};
inline constexpr Symbol kFootstepsVolumeAdjust{"Footsteps - Volume Adjust"};
inline constexpr Symbol kFootstepsMinHeight{"Footsteps - Min Height"};
inline constexpr Symbol kFootstepsMaxHeight{"Footsteps - Max Height"};
inline constexpr Symbol kFootstepsUseWalkAnimator{"Footsteps - Use Walk Animator"};
inline constexpr Symbol kFootstepsPreload{"Footsteps - Preload"};

class FootSteps final : public Periodic {
public:
    // One foot: down once it has gone below the low mark, up again above the high one.
    struct FootStepMonitor {
        void SetNode(Node* node);
        // Whether the foot came down this frame.
        bool Update();

        Ptr<Node> mpNode;
        WeakPtr<Agent> mpAgent;
        float mMinHeight = 0.0f;
        float mMaxHeight = 0.0f;
        bool mbDown = false;
        Vector3 mLocalPos;
    };

    // Under this forward weight of the walk animator, feet do not step.
    static constexpr float kLeastWalkContribution = 0.9f;

    FootSteps() = default;
    ~FootSteps() override;

    void SetAgent(Agent* agent);
    void PeriodicCall() override;
    void PlayFootstep();

    [[nodiscard]] const DCArray<FootStepMonitor>& GetMonitors() const { return mMonitors; }

    // The agent-module step, and the keys of the module's file.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);

private:
    friend void Describe(TypeBuilder<FootSteps>& type);

    void SetSoundFiles(const DCArray<Handle<SoundData>>& sounds);
    void SetMinHeight(const float& height);
    void SetMaxHeight(const float& height);
    void SetPreload(const bool& preload);
    // Loads every sound; false when a load removed the agent, and these footsteps with it.
    [[nodiscard]] bool Preload();
    void SetFootNodes(const DCArray<String>& names);
    void ResetPlayOrder();

    WeakPtr<Agent> mpAgent;
    bool mbPreload = false;
    int mNextSound = 0;
    float mVolume = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<int> mPlayOrder;
    DCArray<String> mFootNodeNames;
    DCArray<Handle<SoundData>> mSounds;
    DCArray<FootStepMonitor> mMonitors;
    KeyBindings<FootSteps> mKeys{this};
};

KESTRUNE_REFLECT(class, FootSteps);
KESTRUNE_REFLECT(class, FootSteps::FootStepMonitor);

}  // namespace kestrune
