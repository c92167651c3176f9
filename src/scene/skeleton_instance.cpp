#include "scene/skeleton_instance.h"

#include <algorithm>
#include <map>

#include "core/console.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "meta/typed/pointers.h"
#include "resource/handle_types.h"
#include "scene/agent_modules.h"
#include "scene/scene.h"

namespace kestrune {
namespace {

constexpr float kFullContribution = 0.999999f;

// A stop-motion scene holds its bones until the first frame with time, except those that always animate.
bool IsHeldByStopMotion(const SkeletonInstance& instance) {
    const Agent* agent = instance.GetAgent();
    const Scene* scene = agent ? agent->GetScene() : nullptr;
    return scene && scene->GetFlags().Has(Scene::kStopMotion) && GetFrameClock().IsFirstFrame();
}

}  // namespace

void Describe(TypeBuilder<SkeletonInstance>& type) {
    type.Member("mpAgent", &SkeletonInstance::mpAgent)
        .Member("mhSkeleton", &SkeletonInstance::mhSkeleton)
        .Member("mNodes", &SkeletonInstance::mNodes);
}

void Describe(TypeBuilder<SkeletonInstance::SklNodeData>& type) {
    type.Member("mNode", &SkeletonInstance::SklNodeData::mNode);
}

SkeletonInstance::SklNodeData& SkeletonInstance::SklNodeData::operator=(const SklNodeData& other) {
    mNode = other.mNode;
    mRestXform = other.mRestXform;
    mBoneLength = other.mBoneLength;
    mBoneOffset = other.mBoneOffset;
    mHomogenizeQuat = other.mHomogenizeQuat;
    mSklFlags = other.mSklFlags;
    return *this;
}

SkeletonInstance* SkeletonInstance::Create(Agent* agent, Node& node, const Handle<Skeleton>& handle) {
    const Skeleton* skeleton = handle.GetObject();
    if (!skeleton) return nullptr;
    auto instance = std::make_unique<SkeletonInstance>();
    instance->mpAgent = agent;
    instance->mhSkeleton = handle;
    instance->mpRootNode = Node::Create();
    instance->mpRootNode->mName = kSkeletonInstanceSymbol;
    instance->mpRootNode->SetAgent(node.GetAgent());
    instance->mpRootNode->AttachTo(&node, false);

    const int count = skeleton->mEntries.GetSize();
    instance->mNodes.GrowCapacity(count);
    for (int i = 0; i < count; ++i) {
        const Skeleton::Entry& entry = skeleton->mEntries[i];
        SklNodeData& data = instance->mNodes.Append();
        data.mNode = Node::Create();
        data.mNode->SetAgent(node.GetAgent());
        data.mSklFlags = kBlendFromCurrent | (entry.mFlags.Has(0x1) ? kAnimateAlways : 0u);
    }
    const std::vector<int> parents = skeleton->GetParentIndices();
    for (int i = 0; i < count; ++i) {
        const Skeleton::Entry& entry = skeleton->mEntries[i];
        SklNodeData& data = instance->mNodes[i];
        Node& bone = *data.mNode;
        bone.mName = entry.mJointName;
        bone.SetLocalPosition(entry.mLocalPos);
        bone.SetLocalRotation(entry.mLocalQuat);
        data.mRestXform = entry.mRestXform;
        data.mBoneLength = entry.mBoneLength;
        data.mBoneOffset = entry.mBoneOffset;
        data.mHomogenizeQuat = entry.mHomogenizeQuat;
        const int parent = parents[i];
        bone.AttachTo(parent >= 0 ? instance->mNodes[parent].mNode.Get() : instance->mpRootNode.Get(), false);
    }
    SkeletonInstance* created = instance.get();
    if (agent) {
        node.AddObject(std::move(instance));
    } else {
        instance.release();
    }
    return created;
}

void SkeletonInstance::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module)) return;
    const std::optional<Handle<Skeleton>> handle = props->GetKeyValue<Handle<Skeleton>>(kSkeletonFileSymbol);
    // The load may run the loading call, whose script may remove the agent.
    const WeakPtr<Agent> alive(&agent);
    Skeleton* skeleton = handle ? handle->GetObject() : nullptr;
    if (!skeleton || !alive.Get() || !agent.GetNode()) return;
    if (!skeleton->IsRestPoseComputed()) skeleton->ComputeRestPose();
    Create(&agent, *agent.GetNode(), *handle);
}

// The bones go before the root, each letting go of the agents attached to it, which keep their place.
SkeletonInstance::~SkeletonInstance() {
    mExtraNodes.clear();
    mNodes.ClearElements();
    mpRootNode = nullptr;
}

void SkeletonInstance::Update() {
    const int frame = GetFrameClock().GetFrameNumber();
    if (mLastUpdateFrame == frame) return;
    mLastUpdateFrame = frame;
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    Node* parent = node ? node->GetParent() : nullptr;
    if (Agent* parentAgent = parent ? parent->GetAgent() : nullptr) {
        if (SkeletonInstance* other = parentAgent->GetNode()->GetObject<SkeletonInstance>()) other->Update();
    }
    // Neither the hold nor any controller changes while the bones are posed, so each is looked at once.
    const bool held = IsHeldByStopMotion(*this);
    if (!held && HasPlan()) return PoseByPlan();
    ControllerStateCache controllers;
    // The bones whose mixers hold keyframed values alone blend before any bone is placed: such values depend
    // on nothing but their time, and the bones' blends, side by side, overlap in the processor. Any other
    // value blends as its bone is placed, in bone order, since it may read the bones above (a look-at does).
    for (SklNodeData& data : mNodes) data.BlendAhead(held, controllers);
    for (const auto& extra : mExtraNodes) extra->BlendAhead(held, controllers);
    PlaceBones(held, controllers, false);
}

// Extra nodes, which scripts add at any time, and bones without a node pose as before.
bool SkeletonInstance::HasPlan() {
    // The plan points into the bones' records, so it is also made again when they moved or changed in number.
    const bool moved =
        mbPlanned && (std::ssize(mPlan) != mNodes.GetSize() ||
                      (!mPlan.empty() && mPlan.front().mPosition.mpMixer != &mNodes[0].mPosMixer));
    if (!mbPlanMade || moved || mPlanChanges != GetMixerEntryChanges()) MakePlan();
    return mbPlanned && mExtraNodes.empty();
}

void SkeletonInstance::MakePlan() {
    mbPlanMade = true;
    mPlanChanges = GetMixerEntryChanges();
    mPlan.clear();
    mPlanControllers.clear();
    mbPlanned = false;
    for (SklNodeData& data : mNodes) {
        if (!data.mNode) return;
        KeyframedBoneMix& bone = mPlan.emplace_back();
        if (!PlanMix(data.mPosMixer, bone.mPosition) || !PlanMix(data.mRotMixer, bone.mRotation)) return;
    }
    mPlanStates.resize(mPlanControllers.size());
    mbPlanned = true;
}

template <class T>
bool SkeletonInstance::PlanMix(AnimationMixer<T, 0>& mixer, KeyframedMix<T>& mix) {
    mix.mpMixer = &mixer;
    if (mixer.mMixedValues.IsEmpty()) return true;
    const auto& entry = *mixer.mMixedValues.GetHead();
    if (mixer.mMixedValues.GetSize() != 1 || !entry.mpKeyframed || !entry.mpAnimatedValue.Get()) return false;
    mix.mpKeys = entry.mpKeyframed;
    mix.mContributionScale = entry.mContributionScale;
    const auto known = std::find(mPlanControllers.begin(), mPlanControllers.end(), entry.mpController.Get());
    mix.mController = static_cast<std::uint32_t>(known - mPlanControllers.begin());
    if (known == mPlanControllers.end()) mPlanControllers.push_back(entry.mpController.Get());
    return true;
}

// Every bone blends ahead, as keyframed values alone do; placed in order, each bone's world placement is
// worked out right away from its parent's, as the first reader would, and whatever hangs from a bone is left
// invalid, so that it follows the bone lazily.
void SkeletonInstance::PoseByPlan() {
    for (std::size_t i = 0; i < mPlanControllers.size(); ++i)
        mPlanStates[i] = ControllerState::Of(*mPlanControllers[i]);
    BlendKeyframedBones(mPlan, mPlanStates);
    // Every bone takes a new world placement. The bones are invalidated from the last back: as a bone's
    // children among the bones come after it, each finds them clear already and walks only what else hangs
    // from it, and the bones load side by side where a walk down the tree loads them one after another. A
    // bone placed after its parent then walks nothing again; one placed before it walks its branch as before.
    for (int i = mNodes.GetSize() - 1; i >= 0; --i) {
        if (Node* node = mNodes[i].mNode.Get()) node->Invalidate();
    }
    ControllerStateCache unused;
    PlaceBones(false, unused, true);
}

void SkeletonInstance::PlaceBones(bool held, ControllerStateCache& controllers, bool byPlan) {
    const Skeleton* skeleton = mhSkeleton.GetObject();
    const int count = mNodes.GetSize();
    const int scaled = skeleton ? std::min(count, skeleton->mEntries.GetSize()) : 0;
    for (int i = 0; i < count; ++i) {
        SklNodeData& data = mNodes[i];
        if (byPlan) data.mbBlendedAhead = true;
        data.ApplyMixers(i < scaled ? skeleton->mEntries[i].mAnimTranslationScale : Vector3{1.0f, 1.0f, 1.0f},
                         held, controllers, byPlan);
    }
    for (const auto& extra : mExtraNodes) extra->ApplyMixers({1.0f, 1.0f, 1.0f}, held, controllers, false);
}

bool SkeletonInstance::SklNodeData::IsPosed(bool held) const {
    return mNode && !(held && !(mSklFlags & kAnimateAlways));
}

void SkeletonInstance::SklNodeData::BlendAhead(bool held, ControllerStateCache& controllers) {
    mbBlendedAhead =
        IsPosed(held) && mPosMixer.HasOnlyKeyframedValues() && mRotMixer.HasOnlyKeyframedValues();
    if (!mbBlendedAhead) return;
    mPosMixer.ComputeValue(controllers);
    mRotMixer.ComputeValue(controllers);
}

void SkeletonInstance::SklNodeData::ApplyMixers(const Vector3& animScale, bool held,
                                                ControllerStateCache& controllers, bool placeNow) {
    if (!IsPosed(held)) return;
    Node* node = mNode.Get();
    const bool fromCurrent = mSklFlags & kBlendFromCurrent;
    const Vector3 basePosition = fromCurrent ? node->mLocalTransform.mTrans : Vector3();
    const Quaternion baseRotation = fromCurrent ? node->mLocalTransform.mRot : Quaternion();

    Vector3 translation = node->mLocalTransform.mTrans;
    if (!mbBlendedAhead) mPosMixer.ComputeValue(controllers);
    const float positionWeight = mPosMixer.GetContribution(1.0f);
    if (positionWeight > 0.0f) {
        Vector3 position = *static_cast<const Vector3*>(mPosMixer.GetValuePtr());
        if (mPosMixer.HasFlags(AnimationValueInterfaceBase::kHomogenizedPositions)) {
            if (mBoneLength > Skeleton::kMinBoneLength) position = mHomogenizeQuat * (position * mBoneLength);
        } else {
            position = MultiplyComponents(position, animScale);
        }
        translation = basePosition + (position - basePosition) * positionWeight;
    }
    if (!mbBlendedAhead) mRotMixer.ComputeValue(controllers);
    const float rotationWeight = mRotMixer.GetContribution(1.0f);
    const Quaternion mixed = *static_cast<const Quaternion*>(mRotMixer.GetValuePtr());
    // Written in place, member by member rather than through a whole placement put together first, whose
    // pieces the processor would have to gather again from memory; then the branch below is invalidated once.
    const Quaternion rotation =
        rotationWeight > kFullContribution ? mixed : baseRotation.Slerp(mixed, rotationWeight);
    node->mLocalTransform.mRot = rotation;
    node->mLocalTransform.mTrans = translation;
    node->Invalidate();
    if (placeNow) node->UpdateGlobalTransform({rotation, translation});
}

bool SkeletonInstance::AddAnimatedValue(PlaybackController& controller, AnimationValueInterfaceBase* value) {
    if (!value) return false;
    SklNodeData* data = FindNodeData(value->mName);
    if (!data) {
        for (const auto& extra : mExtraNodes) {
            if (extra->mNode && extra->mNode->mName == value->mName) data = extra.get();
        }
    }
    if (!data) return false;
    const MetaClassDescription* type = value->GetValueClassDescription();
    if (type == FindType<Vector3>()) {
        const std::uint32_t wanted = value->HasFlags(AnimationValueInterfaceBase::kHomogenized)
                                         ? AnimationValueInterfaceBase::kHomogenizedPositions
                                         : AnimationValueInterfaceBase::kPlainPositions;
        const std::uint32_t held = static_cast<std::uint32_t>(data->mPosMixer.mFlags) &
                                   (AnimationValueInterfaceBase::kHomogenizedPositions |
                                    AnimationValueInterfaceBase::kPlainPositions);
        if (held && held != wanted) {
            Log(Channel::kNone.AtLevel(2), "Can't mix homogenized and non-homogonized animation data! ({})\n",
                controller.mName);
            return false;
        }
        data->mPosMixer.AddFlags(wanted);
        data->mPosMixer.AddValue(controller, value, 1.0f, nullptr);
        return true;
    }
    if (type == FindType<Quaternion>()) {
        data->mRotMixer.AddValue(controller, value, 1.0f, nullptr);
        return true;
    }
    return false;
}

void SkeletonInstance::RemoveController(const PlaybackController& controller) {
    for (SklNodeData& data : mNodes) {
        data.mPosMixer.RemoveValues(controller);
        data.mRotMixer.RemoveValues(controller);
    }
    for (const auto& data : mExtraNodes) {
        data->mPosMixer.RemoveValues(controller);
        data->mRotMixer.RemoveValues(controller);
    }
}

SkeletonInstance::SklNodeData* SkeletonInstance::FindNodeData(Symbol name) {
    for (SklNodeData& data : mNodes) {
        if (data.mNode && data.mNode->mName == name) return &data;
    }
    return nullptr;
}

const SkeletonInstance::SklNodeData* SkeletonInstance::FindNodeData(Symbol name) const {
    return const_cast<SkeletonInstance&>(*this).FindNodeData(name);
}

SkeletonInstance::SklNodeData* SkeletonInstance::FindOrAddExtraNode(Symbol name, bool create) {
    for (const auto& data : mExtraNodes) {
        if (data->mNode && data->mNode->mName == name) return data.get();
    }
    if (!create) return nullptr;
    auto data = std::make_unique<SklNodeData>();
    data->mNode = Node::Create();
    data->mNode->SetAgent(mpAgent.Get());
    data->mNode->mName = name;
    mExtraNodes.push_back(std::move(data));
    return mExtraNodes.back().get();
}

void SkeletonInstance::SortExtraNodes() {
    // The earliest pair out of order: a record whose node lies in the branch that a later record's node
    // begins. Two records of one node are no pair, so that the moves end.
    const auto findLater = [this]() -> std::size_t {
        for (std::size_t p = 0; p < mExtraNodes.size(); ++p) {
            const Node* node = mExtraNodes[p]->mNode.Get();
            for (std::size_t q = p + 1; node && q < mExtraNodes.size(); ++q) {
                const Node* later = mExtraNodes[q]->mNode.Get();
                if (later && later != node && later->ContainsInBranch(node)) return q;
            }
        }
        return mExtraNodes.size();
    };
    for (std::size_t q = findLater(); q < mExtraNodes.size(); q = findLater()) {
        const auto later = mExtraNodes.begin() + std::ptrdiff_t(q);
        std::rotate(mExtraNodes.begin(), later, later + 1);
    }
}

void SkeletonInstance::SetSkeleton(const Handle<Skeleton>& handle) {
    // The load may run the loading call, whose script may remove the agent and this instance with it.
    const WeakPtr<Agent> alive = mpAgent;
    const bool withAgent = alive.Get() != nullptr;
    if (!handle.GetObject() || (withAgent && !alive.Get())) return;
    mhSkeleton = handle;
    ResetHomogenousInfo(handle);
}

void SkeletonInstance::ResetHomogenousInfo(const Handle<Skeleton>& handle) {
    Skeleton* skeleton = handle.GetObject();
    if (!skeleton) return;
    skeleton->ComputeRestPose();
    // The first node of each name, as FindNodeData finds it, in one pass over the nodes.
    std::map<Symbol, SklNodeData*> nodes;
    for (SklNodeData& data : mNodes) {
        if (data.mNode) nodes.emplace(data.mNode->mName, &data);
    }
    for (const Skeleton::Entry& entry : skeleton->mEntries) {
        const auto found = nodes.find(entry.mJointName);
        if (found == nodes.end()) continue;
        SklNodeData* data = found->second;
        data->mRestXform = entry.mRestXform;
        data->mBoneLength = entry.mBoneLength;
        data->mBoneOffset = entry.mBoneOffset;
        data->mHomogenizeQuat = entry.mHomogenizeQuat;
        data->mSklFlags = entry.mFlags.Get();
    }
}

}  // namespace kestrune
