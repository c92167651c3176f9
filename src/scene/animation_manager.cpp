#include "scene/animation_manager.h"

#include <algorithm>

#include "anim/animated_value_types.h"
#include "core/console.h"
#include "meta/describe.h"
#include "meta/operations.h"
#include "meta/typed/pointers.h"
#include "scene/mover.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

namespace kestrune {
namespace {

constexpr float kMinContribution = 1e-6f;

AnimationManager::MeshHooks gMeshHooks;
AnimationManager::StyleHooks gStyleHooks;

bool IsMeshKind(int kind) {
    return kind >= AnimationValueInterfaceBase::kMesh && kind < AnimationValueInterfaceBase::kMesh + 0x10;
}

LinkedList<AnimationManager>& GetManagers() {
    static LinkedList<AnimationManager> managers;
    return managers;
}

// All script enumerations count as one type.
bool IsSameValueType(const MetaClassDescription* a, const MetaClassDescription* b) {
    if (a == b) return a != nullptr;
    return a && b && a->GetFlags().Has(ClassFlag::kScriptEnum) && b->GetFlags().Has(ClassFlag::kScriptEnum);
}

}  // namespace

// What the manager holds: its agent, how many animations it binds, and their controllers.
void Describe(TypeBuilder<AnimationManager>& type) {
    type.Member("mpAgent", &AnimationManager::mpAgent)
        .Member("mNumAnimations", &AnimationManager::mNumAnimations)
        .Member("mpControllers", &AnimationManager::mpControllers);
}

void AnimationManager::SetMeshHooks(const MeshHooks& hooks) {
    gMeshHooks = hooks;
}

void AnimationManager::SetStyleHooks(const StyleHooks& hooks) {
    gStyleHooks = hooks;
}

AnimationManager::AnimationManager() {
    GetManagers().PushBack(this);
}

// The completion callbacks on controllers that could not be completed go too.
AnimationManager::~AnimationManager() {
    GetManagers().Remove(this);
    RemoveAllControllers();
    for (const Ptr<PlaybackController>& controller : mpControllers) {
        if (controller) controller->mCompletionCallbacks.RemoveAllOf(this);
    }
}

std::vector<Animation*> AnimationManager::CollectAnimations(PlaybackController& controller,
                                                            Animation& animation) const {
    HandleObjectInfo* record = animation.GetHandleObjectInfo();
    if (!record || mAnimationSets.empty()) return {&animation};
    // A variant's load may run the loading call, whose script may read any of the animations again, or remove
    // the agent and this manager with it. So the names are walked in a copy, the controller locks each record
    // as it comes, and the objects are found once all have loaded, which then loads none of them again.
    controller.AddResource(*record);
    const auto sets = mAnimationSets;
    std::vector<Handle<Animation>> found{Handle<Animation>(record)};
    const Symbol own = animation.mName;
    const String& name = record->GetName();
    const std::size_t underscore = name.find('_');
    const String suffix = underscore == String::npos ? name : String(name.substr(underscore));
    for (const String& set : sets) {
        const String candidate = set + suffix;
        if (Symbol(candidate) == own) continue;
        const Handle<Animation> variant(candidate);
        if (!variant.GetObject()) continue;
        controller.AddResource(*variant.GetRecord());
        found.push_back(variant);
    }
    std::vector<Animation*> animations;
    for (const Handle<Animation>& handle : found) {
        Animation* object = handle.GetObject();
        if (object && std::ranges::find(animations, object) == animations.end()) animations.push_back(object);
    }
    return animations;
}

void AnimationManager::ApplyAnimation(PlaybackController& controller, Animation& animation, int mask) {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return;
    if (!controller.GetScene().Get() && agent->GetScene())
        controller.SetScene(WeakPtr<Scene>(agent->GetScene()));
    const WeakPtr<Agent> alive(agent);
    const std::vector<Animation*> animations = CollectAnimations(controller, animation);
    // A variant's load may have removed the agent, its node and this manager.
    if (!alive.Get()) return;
    SkeletonInstance* skeleton = (mask & kApplySkeleton) ? node->GetObject<SkeletonInstance>() : nullptr;
    Mover* mover = nullptr;
    if (mask & kApplyMover) {
        mover = &node->GetOrCreateObject<Mover>();
        mover->SetAgent(agent);
        mover->AddController(controller);
    }
    bool mesh = (mask & kApplyMesh) && gMeshHooks.mpAdd;
    for (Animation* bound : animations) {
        ++mNumAnimations;
        mpControllers.emplace(&controller);
        if (HandleObjectInfo* record = bound->GetHandleObjectInfo()) controller.AddResource(*record);
        for (const auto& value : bound->mValues) {
            const int kind = static_cast<std::int8_t>(value->GetKind());
            if (kind == AnimationValueInterfaceBase::kBone && skeleton)
                skeleton->AddAnimatedValue(controller, value.get());
            if (kind == AnimationValueInterfaceBase::kNode && mover) mover->AddValue(controller, value.get());
            if (mesh && IsMeshKind(kind)) mesh = gMeshHooks.mpAdd(*node, controller, *value);
            const bool refused = value->HasFlags(AnimationValueInterfaceBase::kStyleIdle) &&
                                 gStyleHooks.mpAdd && !gStyleHooks.mpAdd(*node, controller, *value);
            if ((mask & kApplyProperties) && value->HasFlags(AnimationValueInterfaceBase::kPropertyValue) &&
                !refused)
                ApplyProperty(controller, *value);
        }
    }
    controller.mCompletionCallbacks.Add(MakeCallback(this, &AnimationManager::OnControllerComplete));
}

// A value whose type is not the key's mixer's, or that can make no mixer, is left out.
void AnimationManager::ApplyProperty(PlaybackController& controller, AnimationValueInterfaceBase& value) {
    PropertySet* props = mpAgent.Get() ? mpAgent->GetProps() : nullptr;
    if (!props || !props->ExistKey(value.mName)) return;
    props->MakeLocal(value.mName);
    const MetaClassDescription* type = value.GetValueClassDescription();
    AnimatedPropertyValue& record = mPropertyValues[value.mName];
    if (!record.mpMixer) {
        record.mpMixer = type ? CreateMixer(*type) : nullptr;
        if (!record.mpMixer) {
            mPropertyValues.erase(value.mName);
            return;
        }
        record.mKeyName = value.mName;
        record.mpMixer->mName = value.mName;
    }
    if (!IsSameValueType(record.mpMixer->GetValueClassDescription(), type)) return;
    record.mpMixer->AddFlags(AnimationValueInterfaceBase::kWritePending);
    record.mpMixer->AddValue(controller, &value, 1.0f, nullptr);
    record.mAdded.push_back(&controller);
}

// Every entry of the controller leaves every consumer: animation sets put several into one mixer.
void AnimationManager::OnControllerComplete(PlaybackController* controller) {
    if (!controller) return;
    --mNumAnimations;
    const Ptr<PlaybackController> hold(controller);
    mpControllers.erase(hold);
    Node* node = mpAgent.Get() ? mpAgent->GetNode() : nullptr;
    if (node) {
        if (SkeletonInstance* skeleton = node->GetObject<SkeletonInstance>())
            skeleton->RemoveController(*controller);
        if (gMeshHooks.mpRemove) gMeshHooks.mpRemove(*node, *controller);
        if (gStyleHooks.mpRemove) gStyleHooks.mpRemove(*node, *controller);
    }
    for (auto& [key, record] : mPropertyValues) {
        for (std::size_t n = std::erase(record.mAdded, controller); n > 0; --n)
            record.mpMixer->RemoveValue(*controller);
    }
    controller->mCompletionCallbacks.Remove(
        Method1<AnimationManager, PlaybackController*>(this, &AnimationManager::OnControllerComplete));
}

void AnimationManager::RemoveAllControllers() {
    mpControllers.erase(Ptr<PlaybackController>());
    int failures = 0;
    while (!mpControllers.empty()) {
        const std::size_t before = mpControllers.size();
        const Ptr<PlaybackController> controller = *mpControllers.begin();
        controller->Stop();
        controller->CallEndCallbacks();
        controller->Complete();
        if (mpControllers.size() >= before && ++failures > 10) {
            Log("Can't remove all animations!\n");
            return;
        }
    }
}

void AnimationManager::Update(int mask) {
    Agent* agent = mpAgent.Get();
    Node* node = agent ? agent->GetNode() : nullptr;
    if (!node) return;
    if ((mask & kApplySkeleton) && !agent->IsHidden()) {
        if (SkeletonInstance* skeleton = node->GetObject<SkeletonInstance>()) skeleton->Update();
    }
    if ((mask & kApplyMesh) && gMeshHooks.mpUpdate) gMeshHooks.mpUpdate(*node);
    if (!(mask & kApplyProperties)) return;
    PropertySet* props = agent->GetProps();
    if (!props) return;
    for (auto& [key, record] : mPropertyValues) {
        AnimationValueInterfaceBase& mixer = *record.mpMixer;
        const ObjectRef current = props->GetKeyValueRef(key);
        if (!current.mpObject || !IsSameValueType(current.mpType, mixer.GetValueClassDescription())) continue;
        mixer.ComputeValue(0.0f);
        if (mixer.GetContribution(1.0f) <= kMinContribution) continue;
        void* mixed = mixer.GetValuePtr();
        if (!mixer.HasFlags(AnimationValueInterfaceBase::kWritePending)) {
            Meta::EquivalenceArgs same{current.mpObject};
            Meta::Equivalence(ObjectRef{mixed, current.mpType}, same);
            if (same.mResult) continue;
        }
        props->SetKeyValue(key, {mixed, current.mpType});
        mixer.mFlags =
            static_cast<int>(static_cast<std::uint32_t>(mixer.mFlags) &
                             ~static_cast<std::uint32_t>(AnimationValueInterfaceBase::kWritePending));
    }
}

void AnimationManager::UpdateAll(int mask) {
    GetManagers().ForEach([mask](AnimationManager& manager) { manager.Update(mask); });
}

PlaybackController* AnimationManager::FindController(const String& name) const {
    for (const Ptr<PlaybackController>& controller : mpControllers) {
        if (controller && controller->mName == name) return controller.Get();
    }
    return nullptr;
}

}  // namespace kestrune
