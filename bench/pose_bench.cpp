// One frame of posing 100 agents of 60 bones, each playing one looping animation of a rotation and a
// position track per bone: the controllers, the tracks, the bone mixers and the world placement of every
// bone, through the agents' animation managers and skeleton instances. The baseline interpolates the same
// keys in plain arrays and multiplies out the same hierarchy. The counter "allocations" is per frame.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "anim/animated_value_types.h"
#include "anim/animation.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "core/frame_clock.h"
#include "meta/registry/core_types.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"
#include "scene/scene.h"
#include "scene/skeleton_instance.h"

// The counting operators below pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> gAllocations{0};

}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kestrune {
namespace {

constexpr int kAgentCount = 100;
constexpr int kBoneCount = 60;
constexpr float kLength = 2.0f;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kKeyTimes[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};

int ParentOf(int bone) {
    return bone == 0 ? -1 : (bone - 1) / 2;
}

Quaternion KeyRotation(int bone, int key) {
    return Quaternion::FromAxisAngle(Vector3{0.0f, 0.6f, 0.8f}, 0.1f * static_cast<float>(bone % 7 + key));
}

Vector3 KeyPosition(int bone, int key) {
    return {0.01f * static_cast<float>(key), 0.2f + 0.001f * static_cast<float>(bone), 0.0f};
}

// The scene, the skeleton, the animation and the playing agents, for as long as a measure runs.
class PoseWorld {
public:
    PoseWorld() {
        RegisterCoreTypes();
        RegisterResourceTypes();
        RegisterPropertyTypes();
        RegisterAnimationTypes();
        RegisterSceneTypes();
        for (int slot = 0; slot < AgentModules::kSlotCount; ++slot)
            mCache.CacheObject(AgentModules::kFileNames[slot], std::make_unique<PropertySet>());
        AgentModules::Initialize();

        const Handle<Skeleton> skeleton = mCache.CacheObject("bench.skl", std::make_unique<Skeleton>());
        Animation& animation = *mCache.CacheObject("bench.anm", std::make_unique<Animation>()).GetObject();
        animation.mLength = kLength;
        for (int bone = 0; bone < kBoneCount; ++bone) {
            Skeleton::Entry& entry = skeleton.GetObject()->mEntries.Append({});
            entry.mJointName = Symbol(fmt::format("bone{}", bone));
            entry.mParentIndex = ParentOf(bone);
            entry.mLocalPos = KeyPosition(bone, 0);
            auto rotation = std::make_unique<KeyframedValue<Quaternion>>();
            auto position = std::make_unique<KeyframedValue<Vector3>>();
            rotation->mName = position->mName = entry.mJointName;
            rotation->SetKind(AnimationValueInterfaceBase::kBone);
            position->SetKind(AnimationValueInterfaceBase::kBone);
            for (int key = 0; key < std::ssize(kKeyTimes); ++key) {
                rotation->SetValue(kKeyTimes[key], KeyRotation(bone, key), eTangentKnot);
                position->SetValue(kKeyTimes[key], KeyPosition(bone, key), eTangentKnot);
            }
            animation.AddValue(std::move(rotation));
            animation.AddValue(std::move(position));
        }

        const Handle<PropertySet> hero = mCache.CacheObject("hero.prop", std::make_unique<PropertySet>());
        hero.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        hero.GetObject()->Set(kSkeletonFileSymbol, skeleton);
        mScene.mName = "bench.scene";
        mScene.Activate();
        for (int i = 0; i < kAgentCount; ++i) {
            Agent* agent = mScene.CreateAgent(fmt::format("agent{}", i), hero, {}, {}, true);
            AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
            manager.SetAgent(agent);
            Ptr<PlaybackController> controller = new PlaybackController;
            controller->SetLength(kLength);
            manager.ApplyAnimation(*controller, animation, AnimationManager::kApplySkeleton);
            controller->Play();
            controller->mFlags.Set(PlaybackController::kLooping);
            mControllers.push_back(std::move(controller));
            for (const auto& data : agent->GetNode()->GetObject<SkeletonInstance>()->GetNodes())
                mBones.push_back(data.mNode.Get());
        }
        Frame();
    }
    PoseWorld(const PoseWorld&) = delete;
    ~PoseWorld() {
        mBones.clear();
        mControllers.clear();
        Scene::RemoveAll();
        PlaybackController::CompleteAll();
        AgentModules::Shutdown();
        Meta::ShutdownRegistry();
    }

    // One frame; answers a coordinate so that nothing is left out.
    float Frame() {
        GetFrameClock().UpdateFrameTimer();
        PlaybackController::UpdateAll(kFrameTime, kFrameTime);
        AnimationManager::UpdateAll(AnimationManager::kApplyAll);
        float sum = 0.0f;
        for (Node* bone : mBones) sum += bone->GetGlobalTransform().mTrans.y;
        return sum;
    }

private:
    ObjCacheMgr mCache;
    Scene mScene;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<Node*> mBones;
};

void Engine(benchmark::State& state) {
    PoseWorld world;
    const long before = gAllocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(world.Frame());
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

// The same keys in plain arrays, a time per agent, and the hierarchy multiplied out in bone order.
void Baseline(benchmark::State& state) {
    constexpr int kKeys = std::ssize(kKeyTimes);
    std::vector<Quaternion> rotations(kBoneCount * kKeys);
    std::vector<Vector3> positions(kBoneCount * kKeys);
    for (int bone = 0; bone < kBoneCount; ++bone) {
        for (int key = 0; key < kKeys; ++key) {
            rotations[bone * kKeys + key] = KeyRotation(bone, key);
            positions[bone * kKeys + key] = KeyPosition(bone, key);
        }
    }
    std::vector<float> times(kAgentCount, 0.0f);
    std::vector<Transform> world(kAgentCount * kBoneCount);
    const long before = gAllocations.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int agent = 0; agent < kAgentCount; ++agent) {
            float& time = times[agent];
            time = std::fmod(time + kFrameTime, kLength);
            int key = 0;
            while (key + 2 < kKeys && kKeyTimes[key + 1] <= time) ++key;
            const float u = (time - kKeyTimes[key]) / (kKeyTimes[key + 1] - kKeyTimes[key]);
            Transform* bones = &world[agent * kBoneCount];
            for (int bone = 0; bone < kBoneCount; ++bone) {
                const int at = bone * kKeys + key;
                Quaternion rotation = rotations[at].Slerp(rotations[at + 1], u);
                rotation.Normalize();
                const Vector3 position = positions[at] + (positions[at + 1] - positions[at]) * u;
                const Transform local{rotation, position};
                const int parent = ParentOf(bone);
                bones[bone] = parent < 0 ? local : bones[parent] * local;
                sum += bones[bone].mTrans.y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

BENCHMARK(Engine)->Name("Pose/engine");
BENCHMARK(Baseline)->Name("Pose/baseline");

}  // namespace
}  // namespace kestrune
