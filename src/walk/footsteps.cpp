#include "walk/footsteps.h"

#include <algorithm>

#include "anim/playback_controller.h"
#include "audio/sound.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "scene/agent.h"
#include "walk/walk_animator.h"

namespace kestrune {
namespace {

// A paused game takes no steps.
constexpr float kLeastFrameTime = 1e-6f;

// The preloaded mark of a sound's flags word, which nothing reads.
constexpr std::uint32_t kSoundPreloaded = 0x1, kSoundNotPreloaded = 0x2;

// The point in the agent's own frame.
Vector3 InAgentFrame(const Transform& agent, const Vector3& point) {
    return agent.mRot.Conjugate() * (point - agent.mTrans);
}

}  // namespace

void Describe(TypeBuilder<FootSteps>& type) {
    type.Member("mpAgent", &FootSteps::mpAgent);
}

void Describe(TypeBuilder<FootSteps::FootStepMonitor>&) {}

void FootSteps::FootStepMonitor::SetNode(Node* node) {
    mpNode = node;
    mbDown = false;
    const Agent* agent = mpAgent.Get();
    Node* root = agent ? agent->GetNode() : nullptr;
    if (!node || !root) return;
    mLocalPos = InAgentFrame(root->GetGlobalTransform(), node->GetGlobalTransform().mTrans);
}

bool FootSteps::FootStepMonitor::Update() {
    if (GetFrameClock().GetFrameTime() < kLeastFrameTime) return false;
    const Agent* agent = mpAgent.Get();
    if (!agent || !agent->GetNode() || !mpNode) return false;
    const PropertySet* props = agent->GetProps();
    const bool useWalk = props ? props->Get<bool>(kFootstepsUseWalkAnimator, true) : true;
    if (const WalkAnimator* animator = agent->GetNode()->GetObject<WalkAnimator>();
        animator && useWalk && animator->GetForwardContribution() < kLeastWalkContribution)
        return false;
    const Vector3 foot = InAgentFrame(agent->GetWorldTransform(), mpNode->GetGlobalTransform().mTrans);
    // Heights given the wrong way round bound the same band, else a foot that stood in it would step every
    // other frame.
    const float low = std::min(mMinHeight, mMaxHeight), high = std::max(mMinHeight, mMaxHeight);
    bool step = false;
    if (mbDown) {
        if (foot.y > high) mbDown = false;
    } else if (foot.y < low) {
        mbDown = step = true;
    }
    mLocalPos = foot;
    return step;
}

FootSteps::~FootSteps() {
    mKeys.Detach();
    for (Handle<SoundData>& sound : mSounds) {
        if (sound.IsLoaded()) sound.GetObject()->ReleaseImpl();
    }
}

void FootSteps::SetAgent(Agent* agent) {
    mKeys.Detach();
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return;
    mKeys.Attach(*props)
        .Bind(kFootstepsSoundFiles, &FootSteps::SetSoundFiles)
        .Bind(kFootstepsVolumeAdjust, &FootSteps::mVolume)
        .Bind(kFootstepsMinHeight, &FootSteps::SetMinHeight)
        .Bind(kFootstepsMaxHeight, &FootSteps::SetMaxHeight)
        .Bind(kFootstepsPreload, &FootSteps::SetPreload)
        .Bind(kFootstepsFootNodes, &FootSteps::SetFootNodes)
        .CallAll();
}

void FootSteps::SetSoundFiles(const DCArray<Handle<SoundData>>& sounds) {
    mSounds = sounds;
    if (mbPreload && !Preload()) return;
    ResetPlayOrder();
}

void FootSteps::SetMinHeight(const float& height) {
    mMinHeight = height;
    for (FootStepMonitor& monitor : mMonitors) monitor.mMinHeight = height;
}

void FootSteps::SetMaxHeight(const float& height) {
    mMaxHeight = height;
    for (FootStepMonitor& monitor : mMonitors) monitor.mMaxHeight = height;
}

void FootSteps::SetPreload(const bool& preload) {
    mbPreload = preload;
    if (preload) (void)Preload();
}

// A sound's load may run the loading call, whose script may remove the agent and these footsteps with it:
// then the walk ends, false, and nothing of these footsteps may be touched.
bool FootSteps::Preload() {
    const WeakPtr<Agent> alive = mpAgent;
    const bool withAgent = alive.Get() != nullptr;
    for (const Handle<SoundData>& sound : DCArray<Handle<SoundData>>(mSounds)) {
        SoundData* data = sound.GetObject();
        if (withAgent && !alive.Get()) return false;
        if (!data) continue;
        (void)data->EnsureImpl();
        data->mFlags.Set(kSoundPreloaded);
        data->mFlags.Clear(kSoundNotPreloaded);
    }
    return true;
}

void FootSteps::ResetPlayOrder() {
    mPlayOrder.ClearElements();
    for (int i = 0; i < mSounds.GetSize(); ++i) mPlayOrder.Append(i);
    mNextSound = 0;
}

void FootSteps::SetFootNodes(const DCArray<String>& names) {
    mMonitors.ClearElements();
    mFootNodeNames = names;
    const Agent* agent = mpAgent.Get();
    if (!agent) return;
    for (const String& name : mFootNodeNames) {
        Node* node = agent->FindNode(Symbol(name));
        if (!node) continue;
        FootStepMonitor& monitor = mMonitors.Append();
        monitor.mpAgent = mpAgent;
        monitor.SetNode(node);
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
    }
}

void FootSteps::PeriodicCall() {
    bool step = false;
    for (FootStepMonitor& monitor : mMonitors) step = monitor.Update() || step;
    if (step) PlayFootstep();
}

void FootSteps::PlayFootstep() {
    const int count = mPlayOrder.GetSize();
    if (count == 0) return;
    if (!mbPreload && !Preload()) return;
    // The next sound that loads, in list order.
    const WeakPtr<Agent> alive = mpAgent;
    Handle<SoundData> sound;
    for (int tries = 0; !sound.GetObject() && tries <= count; ++tries) {
        if (!alive.Get()) return;
        if (mNextSound >= count) ResetPlayOrder();
        sound = mSounds[mPlayOrder[mNextSound++]];
    }
    if (!sound.GetObject() || !alive.Get()) return;
    (void)PlaySound(sound, {.mVolume = mVolume, .mFlags = PlaybackController::kTimeSyncDisabled});
}

void FootSteps::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<FootSteps>())->SetAgent(&agent);
}

void FootSteps::FillDefaults(PropertySet& module) {
    module.Set(kFootstepsFootNodes, DCArray<String>());
    module.Set(kFootstepsSoundFiles, DCArray<Handle<SoundData>>());
    module.Set(kFootstepsVolumeAdjust, 0.9f);
    module.Set(kFootstepsMinHeight, 0.05f);
    module.Set(kFootstepsMaxHeight, 0.075f);
    module.Set(kFootstepsUseWalkAnimator, true);
    module.Set(kFootstepsPreload, false);
}

}  // namespace kestrune
