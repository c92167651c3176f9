// The per-agent object that hands the values of each animation that the agent plays to what they animate:
// bone values to the skeleton instance, node motion to the mover, property values to a mixer per key of the
// agent's runtime set. When a controller completes, its values leave every consumer again.
//
//     AnimationManager& manager = node.GetOrCreateObject<AnimationManager>();
//     manager.SetAgent(agent);
//     manager.ApplyAnimation(*controller, animation, AnimationManager::kApplyAll);

#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "anim/animation.h"
#include "anim/playback_controller.h"
#include "core/weak_ptr.h"
#include "meta/containers/map.h"
#include "meta/declare.h"

namespace kestrune {

class Agent;
class Node;

class AnimationManager : public ListNode<AnimationManager> {
public:
    // Bits of a request.
    enum : int {
        kApplySkeleton = 0x1,
        kApplyMover = 0x2,
        kApplyMesh = 0x4,
        kApplyProperties = 0x8,
        kApplyAll = -1
    };
    // What the frame asks of every manager: all but the skeletons, which their readers update.
    static constexpr int kFrameMask = -2;

    // What the agent's mesh does with the values of kinds 0x10 to 0x1F; the renderer gives them. Add answers
    // false when the node has no mesh.
    struct MeshHooks {
        bool (*mpAdd)(Node& node, PlaybackController& controller,
                      AnimationValueInterfaceBase& value) = nullptr;
        void (*mpRemove)(Node& node, const PlaybackController& controller) = nullptr;
        void (*mpUpdate)(Node& node) = nullptr;
    };
    static void SetMeshHooks(const MeshHooks& hooks);

    // What the agent's style does with the values flagged kStyleIdle; the acting layer gives them. A value
    // that Add refuses is not applied.
    struct StyleHooks {
        bool (*mpAdd)(Node& node, PlaybackController& controller,
                      const AnimationValueInterfaceBase& value) = nullptr;
        void (*mpRemove)(Node& node, PlaybackController& controller) = nullptr;
    };
    static void SetStyleHooks(const StyleHooks& hooks);

    AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    ~AnimationManager();

    void SetAgent(Agent* agent) { mpAgent = agent; }
    [[nodiscard]] Agent* GetAgent() const { return mpAgent.Get(); }

    void ApplyAnimation(PlaybackController& controller, Animation& animation, int mask);
    // The animation, and its variant of each animation set that loads, as they stand once all have loaded.
    [[nodiscard]] std::vector<Animation*> CollectAnimations(PlaybackController& controller,
                                                            Animation& animation) const;
    void OnControllerComplete(PlaybackController* controller);
    void RemoveAllControllers();
    void Update(int mask);
    static void UpdateAll(int mask);
    [[nodiscard]] PlaybackController* FindController(const String& name) const;

    std::set<String> mAnimationSets;
    int mNumAnimations = 0;

private:
    friend void Describe(TypeBuilder<AnimationManager>& type);

    struct AnimatedPropertyValue {
        Symbol mKeyName;
        std::unique_ptr<AnimationValueInterfaceBase> mpMixer;
        // One entry for each value added, so that a completion removes them all.
        std::vector<const PlaybackController*> mAdded;
    };

    void ApplyProperty(PlaybackController& controller, AnimationValueInterfaceBase& value);

    WeakPtr<Agent> mpAgent;
    // In the order in which the controllers were made. One read from a stream is null.
    Set<Ptr<PlaybackController>> mpControllers;
    std::map<Symbol, AnimatedPropertyValue> mPropertyValues;
};

KESTRUNE_REFLECT(class, AnimationManager);

}  // namespace kestrune
