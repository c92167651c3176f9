#include "chore/chore_inst.h"
#include "meta/describe.h"

#include <algorithm>
#include <unordered_map>

#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "anim/skeleton.h"
#include "chore/chore_resource.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/animation_manager.h"
#include "scene/nav_cam.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

namespace kestrune {
namespace {

constexpr float kLeastWeight = 0.001f;

ChoreAgentInst::MotionResetHook gMotionResetHook = nullptr;

LinkedList<ChoreInst>& GetInstanceList() {
    static LinkedList<ChoreInst> instances;
    return instances;
}

// The state that a controller's dependants follow: that of its root when it has a parent.
bool IsEffectivelyPlaying(const PlaybackController& controller) {
    const PlaybackController* parent = controller.GetParent();
    return parent ? parent->IsRootPlaying() : controller.mFlags.Has(PlaybackController::kPlaying);
}

}  // namespace

AnimationValueInterfaceBase* FindOrAddMixer(Animation& animation, const AnimationValueInterfaceBase& value) {
    const MetaClassDescription* type = value.GetValueClassDescription();
    if (AnimationValueInterfaceBase* mixer = animation.FindAnimatedValue(value.mName, type, value.GetKind()))
        return mixer;
    std::unique_ptr<AnimationValueInterfaceBase> made = type ? CreateMixer(*type) : nullptr;
    if (!made) return nullptr;
    made->mName = value.mName;
    made->AddFlags(static_cast<std::uint32_t>(value.mFlags));
    return &animation.AddValue(std::move(made));
}

// The agent instance

ChoreAgentInst::~ChoreAgentInst() {
    // An instance that goes before its chore completes leaves no layer behind.
    RemoveCameraLayer();
    ClearControlRecords();
    SetController(nullptr);
    // The mixers go before the resources whose values they point at.
    Clear();
}

// The agent that stands for a scene gives its scene a camera layer for each chore that plays on it.
Scene* ChoreAgentInst::SceneOfSceneAgent() const {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    return node && node->GetObject<SceneInstData>() ? agent->GetScene() : nullptr;
}

void ChoreAgentInst::RemoveCameraLayer() {
    if (Scene* scene = mpLayerScene.Get()) scene->RemoveCameraLayer(mLayerName, this);
    mpLayerScene = WeakPtr<Scene>();
}

void ChoreAgentInst::SetAgents(std::shared_ptr<ChoreAgent> choreAgent, Agent& agent) {
    mpChoreAgent = std::move(choreAgent);
    mpAgent = WeakPtr<Agent>(&agent);
    if (Scene* scene = SceneOfSceneAgent()) {
        const Chore* chore = mpChoreAgent ? mpChoreAgent->GetChore() : nullptr;
        mpLayerScene = WeakPtr<Scene>(scene);
        mLayerName = chore ? chore->mName : String();
        scene->AddCameraLayer(mLayerName, this);
    }
    Node* node = agent.GetNode();
    const SkeletonInstance* skeleton = node ? node->GetObject<SkeletonInstance>() : nullptr;
    if (skeleton) mhSkeleton = skeleton->GetSkeletonHandle();
}

void ChoreAgentInst::SetController(PlaybackController* controller) {
    if (PlaybackController* old = mpController) {
        old->mPlayingStateCallbacks.Remove(
            Method1<ChoreAgentInst, PlaybackController&>(this, &ChoreAgentInst::OnPlayingChanged));
        old->mCompletionCallbacks.Remove(
            Method1<ChoreAgentInst, PlaybackController&>(this, &ChoreAgentInst::OnPlaybackCompleted));
        mpController = nullptr;
    }
    mpController = controller;
    if (!controller) return;
    controller->mCompletionCallbacks.Add(MakeCallback(this, &ChoreAgentInst::OnPlaybackCompleted));
    controller->mPlayingStateCallbacks.Add(MakeCallback(this, &ChoreAgentInst::OnPlayingChanged));
    UpdateControls();
}

void ChoreAgentInst::SetCurrent(std::shared_ptr<ChoreResource> resource, PlaybackController* controller) {
    if (resource && std::find(mKeptResources.begin(), mKeptResources.end(), resource) == mKeptResources.end())
        mKeptResources.push_back(resource);
    mpCurrentResource = std::move(resource);
    mpCurrentController = controller;
}

void ChoreAgentInst::AddControlRecord(ControlKind kind, PlaybackController& controller,
                                      AnimationValueInterfaceBase& curve) {
    mControlRecords.push_back({kind, &controller, AnimatedValueRef(&curve)});
}

void ChoreAgentInst::ClearControlRecords() {
    mControlRecords.clear();
}

// The weight of a value of a resource that plays on some groups of bones only.
float ChoreAgentInst::GroupWeight(const AnimationValueInterfaceBase& value, bool& add) const {
    const ChoreResource* resource = mpCurrentResource.get();
    const Skeleton* skeleton = mhSkeleton.GetObject();
    add = true;
    if (!resource || resource->mResourceGroupInclude.empty() || !skeleton) return 1.0f;
    if (value.GetKind() != AnimationValueInterfaceBase::kBone) {
        add = GameEngine::GetChoreAgentGroupFilter() ||
              mpChoreAgent->mFlags.Has(ChoreAgent::kGroupFilterIncludesNonSkeleton);
        return 1.0f;
    }
    add = false;
    float weight = 0.0f;
    const int entry = skeleton->FindEntryIndex(value.mName);
    if (entry < 0) return weight;
    const auto& membership = skeleton->mEntries[entry].mResourceGroupMembership;
    for (const auto& [group, include] : resource->mResourceGroupInclude) {
        if (const float* share = membership.Find(group)) {
            add = true;
            weight += include * *share;
        }
    }
    return weight;
}

bool ChoreAgentInst::AddValue(PlaybackController& resourceController, AnimationValueInterfaceBase* value) {
    if (!value || !mpChoreAgent) return false;
    if (mpChoreAgent->mFlags.Has(ChoreAgent::kFilterMoverData) &&
        value->GetKind() == AnimationValueInterfaceBase::kNode)
        return false;
    if (value->mName == kTimeName || value->mName == kContributionName) return false;
    bool add = true;
    const float weight = std::clamp(GroupWeight(*value, add), 0.0f, 1.0f);
    if (weight < kLeastWeight || !add) return false;

    AnimationValueInterfaceBase* mixer = FindOrAddMixer(*this, *value);
    if (!mixer) return false;
    mixer->AddValue(resourceController, value, weight, nullptr);
    return true;
}

void ChoreAgentInst::UpdateControls() {
    if (mpController) UpdateControlsAt(mpController->GetTime());
}

void ChoreAgentInst::UpdateControlsAt(float time) {
    for (const ControlRecord& record : mControlRecords) {
        AnimationValueInterfaceBase* curve = record.mpCurve.Get();
        if (!curve || !record.mpController) continue;
        curve->ComputeValue(time);
        const auto* value = static_cast<const float*>(curve->GetValuePtr());
        if (!value || curve->GetValueClassDescription() != FindType<float>()) continue;
        if (record.mKind == eTimeControl) {
            record.mpController->SetTimePercent(*value);
        } else {
            record.mpController->mContribution = *value;
        }
    }
}

void ChoreAgentInst::OnPlayingChanged(PlaybackController& controller) {
    const bool playing = IsEffectivelyPlaying(controller);
    Agent* agent = mpAgent.Get();
    if (playing && agent && gMotionResetHook && FindAnimatedValue(kAbsoluteNodeName))
        gMotionResetHook(*agent);
    Attach(playing);
}

void ChoreAgentInst::SetMotionResetHook(MotionResetHook hook) {
    gMotionResetHook = hook;
}

// Attaching follows the chore agent's settings. A target that is the agent itself or one of its own nodes is
// no target.
void ChoreAgentInst::Attach(bool playing) {
    Agent* agent = mpAgent.Get();
    if (!agent || !mpChoreAgent || !agent->GetNode()) return;
    const ChoreAgent::Attachment& attachment = mpChoreAgent->mAttachment;
    if (!attachment.mbDoAttach) return;
    Node& node = *agent->GetNode();
    if (!playing) {
        if (!attachment.mbLeaveAttachedWhenComplete) node.DetachFromParent(true);
        return;
    }
    if (attachment.mAttachTo.IsEqualNoCase("nothing")) {
        node.DetachFromParent(true);
        return;
    }
    const String& targetName =
        mpChoreInst ? mpChoreInst->GetRemappedAgentName(attachment.mAttachTo) : attachment.mAttachTo;
    Agent* target = Agent::FindAgent(targetName);
    Node* parent = target ? target->GetNode() : nullptr;
    if (!parent) return;
    if (!attachment.mAttachToNode.empty() && parent->GetObject<SkeletonInstance>()) {
        if (Node* joint = target->FindNode(Symbol(attachment.mAttachToNode))) parent = joint;
    }
    if (parent == &node || node.IsInSubtree(parent)) return;
    node.AttachTo(parent, attachment.mbAttachPreserveWorldPos);
    if (!attachment.mbAttachPreserveWorldPos) {
        node.SetLocalPosition(attachment.mAttachPos);
        node.Invalidate();
        node.SetLocalRotation(attachment.mAttachQuat);
        node.Invalidate();
    }
}

void ChoreAgentInst::OnPlaybackCompleted(PlaybackController&) {
    SetController(nullptr);
    RemoveCameraLayer();
    mpAgent = WeakPtr<Agent>();
    ClearControlRecords();
}

// The chore instance

ChoreInst::ChoreInst() {
    GetInstanceList().PushBack(this);
}

ChoreInst::~ChoreInst() {
    if (const Ptr<PlaybackController> controller = mpController) {
        controller->CallEndCallbacks();
        controller->Complete();
    }
    mAgentInsts.clear();
    mAgentRemap.clear();
    if (IsInUpdateList()) GetInstanceList().Remove(this);
    mpController = nullptr;
}

const LinkedList<ChoreInst>& ChoreInst::GetAll() {
    return GetInstanceList();
}

bool ChoreInst::IsInUpdateList() const {
    return GetInstanceList().Contains(this);
}

void ChoreInst::SetChore(const Handle<Chore>& chore) {
    mhChore = chore;
}

Chore* ChoreInst::GetChore() const {
    return mhChore.GetObject();
}

void ChoreInst::SetController(PlaybackController& controller) {
    mpController = &controller;
    controller.mCompletionCallbacks.Add(MakeCallback(this, &ChoreInst::PlaybackCompleted));
}

void ChoreInst::Build(const Map<String, String>* agentNameMap) {
    // The last agent instance of each chore agent, filed as instances are added, so that a chore of thousands
    // of agents does not look at every instance for each agent.
    std::unordered_map<const ChoreAgent*, ChoreAgentInst*> last;
    std::size_t filed = 0;
    for (int i = 0;; ++i) {
        Chore* chore = GetChore();
        if (!chore || i >= chore->GetNumAgents()) return;
        const std::shared_ptr<ChoreAgent> choreAgent = chore->ShareAgent(i);
        String name = choreAgent->mAgentName;
        if (const String* mapped = agentNameMap ? agentNameMap->Find(name) : nullptr) {
            Log(kChoreInformation, "Remapping chore agent \"{}\" to world agent \"{}\"\n", name, *mapped);
            name = *mapped;
        }
        if (name.empty()) continue;
        Agent* agent = Agent::FindAgent(name);
        if (name.Contains(".scene") && (!agent || agent->mbImportedFromReference)) {
            const Scene* bottom = Scene::GetBottomScene();
            if (Agent* sceneAgent = bottom ? bottom->GetSceneAgent() : nullptr) {
                agent = sceneAgent;
                Log(kChoreInformation,
                    "ChoreInst::Build() - {} not found! Replacing with current scene: {}\n", name,
                    agent->mName);
            }
        }
        if (!agent || !agent->GetNode()) {
            Log("{}: Chore agent \"{}\" could not be found in the world.\n", chore->mName, name);
            continue;
        }
        for (; filed < mAgentInsts.size(); ++filed)
            last[mAgentInsts[filed]->GetChoreAgent()] = mAgentInsts[filed].get();
        if (const auto same = last.find(choreAgent.get()); same != last.end()) {
            chore->AddAgentResourcesToInstance(*same->second, *choreAgent, mpController);
            continue;
        }
        ChoreAgentInst* inst = AddAgentInst(choreAgent, *agent);
        if (!inst || !mpController || !agent->GetNode()) continue;
        AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
        manager.SetAgent(agent);
        manager.ApplyAnimation(*mpController, *inst, AnimationManager::kApplyAll);
    }
}

ChoreAgentInst* ChoreInst::AddAgentInst(const std::shared_ptr<ChoreAgent>& choreAgent, Agent& agent) {
    Chore* chore = GetChore();
    if (!chore || !choreAgent) return nullptr;
    mAgentRemap[choreAgent->mAgentName] = agent.mName;
    std::unique_ptr<ChoreAgentInst> made = chore->CreateAgentInst(choreAgent, agent, mpController);
    if (!made) return nullptr;
    ChoreAgentInst* inst = made.get();
    inst->SetChoreInst(this);
    mAgentInsts.push_back(std::move(made));
    if (Node* node = agent.GetNode()) {
        if (auto* mesh = node->GetObject<RenderObject_Mesh>()) mesh->BuildTextureInstances();
    }
    inst->SetController(mpController);
    return inst;
}

ChoreAgentInst* ChoreInst::FindAgentInst(const Agent* agent) const {
    for (const auto& inst : mAgentInsts) {
        if (inst->GetAgent() == agent) return inst.get();
    }
    return nullptr;
}

ChoreAgentInst* ChoreInst::FindAgentInstByName(const String& name) const {
    for (const auto& inst : mAgentInsts) {
        if (inst->GetAgent() && inst->GetAgent()->mName == name) return inst.get();
    }
    return nullptr;
}

const String& ChoreInst::GetRemappedAgentName(const String& name) const {
    const String* mapped = mAgentRemap.Find(name);
    return mapped ? *mapped : name;
}

void ChoreInst::Update() {
    if (!mpController || !IsEffectivelyPlaying(*mpController)) return;
    for (const auto& inst : mAgentInsts) inst->UpdateControls();
}

void ChoreInst::UpdateAll() {
    GetInstanceList().ForEach([](ChoreInst& instance) { instance.Update(); });
}

void ChoreInst::PlaybackCompleted(PlaybackController&) {
    const Ptr<PlaybackController> controller = mpController;
    if (!controller) return;
    controller->mCompletionCallbacks.Remove(
        Method1<ChoreInst, PlaybackController&>(this, &ChoreInst::PlaybackCompleted));
    mpController = nullptr;
    if (const Chore* chore = GetChore()) {
        if (chore->mRenderDelay >= RenderDevice::GetDelayFrames())
            RenderDevice::DelayFrames(chore->mRenderDelay);
        if (chore->mbResetNavCamsOnExit) {
            Log("ChoreInst::PlaybackCompleted: \"{}\" is reseting nav cameras...\n", chore->mName);
            NavCam::ResetAll();
        }
    }
    if (IsInUpdateList()) GetInstanceList().Remove(this);
}

// A camera plays the chore agent of its own name on itself, under its own controller, and owns what it plays.
void InstallNavCamChoreHooks() {
    NavCam::ChoreHooks hooks;
    hooks.mpPlay = [](const Handle<Chore>& handle, Agent& agent, PlaybackController& controller,
                      ObjOwner& owner) -> Animation* {
        Chore* chore = handle.GetObject();
        const std::shared_ptr<ChoreAgent> choreAgent =
            chore ? chore->ShareAgent(chore->FindAgentIndex(agent.mName)) : nullptr;
        if (!choreAgent) return nullptr;
        std::unique_ptr<ChoreAgentInst> made = chore->CreateAgentInst(choreAgent, agent, &controller);
        return made ? owner.AddObject(std::move(made)) : nullptr;
    };
    hooks.mpSeek = [](Animation& instance, float time) {
        static_cast<ChoreAgentInst&>(instance).UpdateControlsAt(time);
    };
    NavCam::SetChoreHooks(hooks);
}

}  // namespace kestrune
