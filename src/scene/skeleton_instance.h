// An agent's live copy of a skeleton: a node per bone, below a root node named "Skeleton Instance" that hangs
// from the agent's node, and per bone two mixers that blend the bone tracks of every playing animation. Once
// a frame Update writes the blends into the bones' local placements; world placements follow lazily, except
// where the instance poses by its plan (below), which places each bone in the world as it goes.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/animation_mixer.h"
#include "anim/skeleton.h"
#include "meta/containers/array.h"
#include "scene/node.h"

namespace kestrune {

class Agent;

inline constexpr Symbol kSkeletonInstanceSymbol{"Skeleton Instance"};
inline constexpr Symbol kSkeletonFileSymbol{"Skeleton File"};

class SkeletonInstance {
public:
    // Bits of SklNodeData::mSklFlags.
    enum : std::uint32_t { kAnimateAlways = 0x1, kBlendFromCurrent = 0x2 };

    struct SklNodeData {
        SklNodeData() = default;
        // A record is copied only before its mixers hold values, so a copy has mixers of its own, empty.
        SklNodeData(const SklNodeData& other) { *this = other; }
        SklNodeData& operator=(const SklNodeData& other);

        Ptr<Node> mNode;
        Transform mRestXform;
        float mBoneLength = 1.0f;
        Vector3 mBoneOffset;
        Quaternion mHomogenizeQuat;
        AnimationMixer<Vector3, 0> mPosMixer;
        AnimationMixer<Quaternion, 0> mRotMixer;
        std::uint32_t mSklFlags = 0;

        // False without a node, or when held by a stop-motion scene, unless the bone always animates.
        [[nodiscard]] bool IsPosed(bool held) const;
        // Posing in two passes: the mixers of keyframed values alone blend ahead, and the bone's placement
        // then blends what has not been and moves the node, and with placeNow works out its world placement
        // at once, its parent's being up to date or brought up to date first.
        void BlendAhead(bool held, ControllerStateCache& controllers);
        void ApplyMixers(const Vector3& animScale, bool held, ControllerStateCache& controllers,
                         bool placeNow);

        bool mbBlendedAhead = false;  // In the update under way.
    };

    // Builds the bones below the node; with an agent, the instance is attached to the node and owned there.
    static SkeletonInstance* Create(Agent* agent, Node& node, const Handle<Skeleton>& skeleton);
    // The skeleton module's set-up.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);

    SkeletonInstance() = default;
    SkeletonInstance(const SkeletonInstance&) = delete;
    ~SkeletonInstance();

    // At most once a frame; an agent attached to another agent updates that one's instance first.
    void Update();
    // False for a value that names no bone, of another type, or with positions of the other kind.
    bool AddAnimatedValue(PlaybackController& controller, AnimationValueInterfaceBase* value);
    // Every entry of the controller, from every mixer.
    void RemoveController(const PlaybackController& controller);
    [[nodiscard]] SklNodeData* FindNodeData(Symbol name);
    [[nodiscard]] const SklNodeData* FindNodeData(Symbol name) const;
    SklNodeData* FindOrAddExtraNode(Symbol name, bool create);
    // Orders the extra nodes so that each comes after every extra node above it or before it among its
    // parent's children.
    void SortExtraNodes();
    [[nodiscard]] const std::vector<std::unique_ptr<SklNodeData>>& GetExtraNodes() const {
        return mExtraNodes;
    }
    void ResetHomogenousInfo(const Handle<Skeleton>& skeleton);
    // When the skeleton loads: the instance takes it, and its bones of the same names take its rest data.
    void SetSkeleton(const Handle<Skeleton>& skeleton);

    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }
    [[nodiscard]] Node* GetRootNode() const { return mpRootNode.Get(); }
    [[nodiscard]] const Skeleton* GetSkeleton() const { return mhSkeleton.GetObject(); }
    [[nodiscard]] const HandleLock<Skeleton>& GetSkeletonHandle() const { return mhSkeleton; }
    [[nodiscard]] const DCArray<SklNodeData>& GetNodes() const { return mNodes; }

private:
    friend void Describe(TypeBuilder<SkeletonInstance>& type);

    // The plan holds, bone by bone, what the mixers hold while each holds one keyframed entry or none, which
    // is what a bone mostly has. It is made again whenever GetMixerEntryChanges() has moved on.
    [[nodiscard]] bool HasPlan();
    void MakePlan();
    template <class T>
    [[nodiscard]] bool PlanMix(AnimationMixer<T, 0>& mixer, KeyframedMix<T>& mix);
    // The blend of the plan's mixers, each controller looked at once, and then the bones placed.
    void PoseByPlan();
    // In bone order, each bone after its parent. By the plan, every bone has blended ahead, and each is also
    // placed in the world.
    void PlaceBones(bool held, ControllerStateCache& controllers, bool byPlan);

    WeakPtr<Agent> mpAgent;
    Ptr<Node> mpRootNode;
    HandleLock<Skeleton> mhSkeleton;
    // Reserved to the bone count before the first is added, so that the records never move.
    DCArray<SklNodeData> mNodes;
    std::vector<std::unique_ptr<SklNodeData>> mExtraNodes;
    int mLastUpdateFrame = -1;
    bool mbUpdating = false;
    std::vector<KeyframedBoneMix> mPlan;
    std::vector<const PlaybackController*> mPlanControllers;
    std::vector<ControllerState> mPlanStates;  // Of the controllers, in the update under way.
    std::uint64_t mPlanChanges = 0;            // What GetMixerEntryChanges() answered when the plan was made.
    bool mbPlanMade = false;
    bool mbPlanned = false;  // Whether the mixers allow a plan.
};

KESTRUNE_REFLECT(class, SkeletonInstance);
KESTRUNE_REFLECT(struct, SkeletonInstance::SklNodeData);

}  // namespace kestrune
