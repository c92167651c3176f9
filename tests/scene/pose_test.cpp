// A skeleton instance poses its bones as the mixing rules say, bit for bit: each mixer's entries by priority,
// averaged by weight within a priority, a layer that is fully on hiding those below, the rest laid over each
// other from the lowest up; then each bone moves from its current placement towards the blend by the blend's
// weight. The rules are written out here over the mixers' entries and the public values, and compared with
// what an update gives on a skeleton whose mixers hold many entries of controllers that fade, pause and stop.

#include <bit>
#include <cstring>
#include <functional>

#include "anim/animation_mixer.h"
#include "anim/keyframed_value.h"
#include "anim/skeleton.h"
#include "anim/value_traits.h"
#include "core/frame_clock.h"
#include "core/random.h"
#include "scene/skeleton_instance.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

template <class T>
struct Blend {
    T mValue;
    float mContribution = 0.0f;
    bool mbAny = false;  // Without any layer the mixer keeps the value it had.
};

// The rules over the entries of one mixer, whose list stands in descending order of priority.
template <class T>
Blend<T> ReferenceBlend(const AnimationMixer<T, 0>& mixer) {
    using Traits = ValueTraits<T>;
    constexpr float kEpsilon = AnimationMixer<T, 0>::kEpsilon;
    struct Entry {
        int mPriority;
        T mValue;
        float mWeight;
    };
    std::vector<Entry> entries;
    for (const auto& info : mixer.mMixedValues) {
        const PlaybackController& controller = *info.mpController;
        AnimationValueInterfaceBase* value = info.mpAnimatedValue.Get();
        if (!value || value->HasFlags(AnimationValueInterfaceBase::kDisabled) || !controller.IsRootPlaying())
            continue;
        const float scale = info.mContributionScale * controller.GetContribution();
        if (scale < kEpsilon) continue;
        value->ComputeValue(controller.GetTime());
        const float weight = value->GetContribution(controller.GetContribution()) * scale;
        if (weight > kEpsilon && value->GetValuePtr())
            entries.push_back({controller.mPriority, *static_cast<const T*>(value->GetValuePtr()), weight});
    }
    std::vector<std::pair<T, float>> layers;
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t end = first;
        float sum = 0.0f;
        for (; end < entries.size() && entries[end].mPriority == entries[first].mPriority; ++end)
            sum += entries[end].mWeight;
        if (sum > kEpsilon) {
            std::pair<T, float> layer{Traits::Zero(), 0.0f};
            for (std::size_t i = first; i < end; ++i) {
                Traits::AddToLayer(layer.first, entries[i].mValue, entries[i].mWeight / sum);
                layer.second = std::max(layer.second, entries[i].mWeight);
            }
            layers.push_back(layer);
            if (layer.second > 1.0f - kEpsilon) break;
        }
        first = end;
    }
    Blend<T> blend;
    if (layers.empty()) return blend;
    for (const auto& layer : layers) blend.mContribution = std::max(blend.mContribution, layer.second);
    blend.mValue = layers.back().first;
    for (std::size_t i = layers.size() - 1; i-- > 0;)
        blend.mValue = Traits::Lerp(blend.mValue, layers[i].first, layers[i].second / blend.mContribution);
    Traits::FinishMix(blend.mValue);
    blend.mbAny = true;
    return blend;
}

// Where the rules move a bone from its current placement.
Transform ReferencePose(const SkeletonInstance::SklNodeData& data, const Vector3& scale) {
    const Transform current = data.mNode->mLocalTransform;
    Transform local = current;
    const Blend<Vector3> position = ReferenceBlend(data.mPosMixer);
    if (position.mbAny && position.mContribution > 0.0f) {
        local.mTrans = current.mTrans +
                       (MultiplyComponents(position.mValue, scale) - current.mTrans) * position.mContribution;
    }
    const Blend<Quaternion> rotation = ReferenceBlend(data.mRotMixer);
    const Quaternion mixed = rotation.mbAny ? rotation.mValue : data.mRotMixer.mValue;
    const float weight = rotation.mbAny ? rotation.mContribution : 0.0f;
    local.mRot = weight > 0.999999f ? mixed : current.mRot.Slerp(mixed, weight);
    return local;
}

bool SameBits(const Transform& a, const Transform& b) {
    return std::memcmp(&a, &b, sizeof(Transform)) == 0;
}

// The world placement that the local placements up the tree give, worked out afresh.
Transform WorldFromLocals(const Node& node) {
    return node.GetParent() ? WorldFromLocals(*node.GetParent()) * node.mLocalTransform
                            : node.mLocalTransform;
}

constexpr int kBoneCount = 7;
constexpr int kParents[kBoneCount] = {-1, 0, 1, 1, 0, 4, 5};

class Pose : public SceneFixture {
protected:
    Pose() {
        Skeleton& skeleton = *(mhSkeleton = CacheNew<Skeleton>("poser.skl")).GetObject();
        for (int bone = 0; bone < kBoneCount; ++bone) {
            Skeleton::Entry& entry = skeleton.mEntries.Append({});
            entry.mJointName = Symbol(fmt::format("bone{}", bone));
            entry.mParentIndex = kParents[bone];
            entry.mLocalPos = {0.0f, 0.3f, 0.1f * bone};
            if (bone == 3) entry.mAnimTranslationScale = {0.5f, 2.0f, 1.5f};
        }
        Handle<PropertySet> poser = CacheNew<PropertySet>("poser.prop");
        poser.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kSkeleton));
        poser.GetObject()->Set(kSkeletonFileSymbol, mhSkeleton);
        Scene& scene = MakeScene("stage.scene");
        scene.Activate();
        mpInstance =
            scene.CreateAgent("Poser", poser, {}, {}, true)->GetNode()->GetObject<SkeletonInstance>();
    }

    // A controller of a priority, playing, with tracks of random keys on the given bones.
    PlaybackController& AddController(int priority, std::initializer_list<int> bones, int tangents) {
        Ptr<PlaybackController>& controller = mControllers.emplace_back(MakeController(2.0f));
        controller->SetPriority(priority);
        controller->mFlags.Set(PlaybackController::kLooping);
        controller->Play();
        for (const int bone : bones) {
            const Symbol name(fmt::format("bone{}", bone));
            auto rotation = std::make_unique<KeyframedValue<Quaternion>>();
            auto position = std::make_unique<KeyframedValue<Vector3>>();
            rotation->mName = position->mName = name;
            for (const float time : {0.0f, 0.4f, 0.9f, 1.5f, 2.0f}) {
                const Vector3 axis =
                    Vector3{Random::NextFraction(), Random::NextFraction(), 0.5f}.Normalized();
                rotation->SetValue(time, Quaternion::FromAxisAngle(axis, 3.0f * Random::NextFraction()),
                                   tangents);
                position->SetValue(time, Vector3{Random::NextFraction(), Random::NextFraction(), -0.2f},
                                   tangents);
            }
            EXPECT_TRUE(mpInstance->AddAnimatedValue(*controller, rotation.get()));
            EXPECT_TRUE(mpInstance->AddAnimatedValue(*controller, position.get()));
            mValues.push_back(std::move(rotation));
            mValues.push_back(std::move(position));
        }
        return *controller;
    }

    // Moves the controllers on by a frame and answers where the rules then put each bone from where it
    // stands.
    std::array<Transform, kBoneCount> NextFrame() {
        PlaybackController::UpdateAll(0.07f, 0.07f);
        GetFrameClock().UpdateFrameTimer();
        std::array<Transform, kBoneCount> expected;
        for (int bone = 0; bone < kBoneCount; ++bone) {
            expected[bone] = ReferencePose(mpInstance->GetNodes()[bone],
                                           mhSkeleton.GetObject()->mEntries[bone].mAnimTranslationScale);
        }
        return expected;
    }

    Handle<Skeleton> mhSkeleton;
    SkeletonInstance* mpInstance = nullptr;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

// A value that, as a look-at does, reads the skeleton while it is evaluated: where its bone's parent stands.
class ParentWatcher final : public AnimatedValueInterface<Quaternion> {
public:
    explicit ParentWatcher(Node& parent) : mParent(parent) { SetKind(kBone); }
    void ComputeValue(float) override { mSeen = mParent.GetGlobalTransform(); }

    Node& mParent;
    Transform mSeen;
};

TEST_F(Pose, AValueThatReadsTheBonesSeesThoseAboveItPosedInTheSameUpdate) {
    Random::Seed(5);
    AddController(0, {0, 1, 2}, eTangentSmooth);
    Node& parent = *mpInstance->GetNodes()[1].mNode;
    auto& watcher =
        static_cast<ParentWatcher&>(*mValues.emplace_back(std::make_unique<ParentWatcher>(parent)));
    watcher.mName = Symbol("bone2");
    PlaybackController& controller = *mControllers.emplace_back(MakeController(2.0f));
    controller.Play();
    ASSERT_TRUE(mpInstance->AddAnimatedValue(controller, &watcher));

    for (int frame = 0; frame < 5; ++frame) {
        PlaybackController::UpdateAll(0.07f, 0.07f);
        GetFrameClock().UpdateFrameTimer();
        mpInstance->Update();
        EXPECT_TRUE(SameBits(watcher.mSeen, parent.GetGlobalTransform())) << "frame " << frame;
    }
}

TEST_F(Pose, BonesTakeTheBlendOfTheMixingRulesBitForBit) {
    Random::Seed(17);
    // Bone 6 has no entries at all; bone 2 one; the others many, of two and three priorities.
    PlaybackController& base = AddController(0, {0, 1, 2, 3, 4, 5}, eTangentKnot);
    PlaybackController& second = AddController(0, {0, 1, 3, 4}, eTangentSmooth);
    PlaybackController& layer = AddController(4, {0, 3, 4, 5}, eTangentFlat);
    PlaybackController& top = AddController(9, {1, 4, 5}, eTangentKnot);
    PlaybackController& child = AddController(4, {0, 5}, eTangentSmooth);
    child.SetParent(&base);
    second.mContribution = 0.35f;
    layer.StartFade(1.0f, 0.2f, 1.0f);
    top.mContribution = 0.0f;
    static_cast<KeyframedValue<Vector3>&>(*mValues[3]).AddFlags(AnimationValueInterfaceBase::kDisabled);

    int compared = 0;
    for (int frame = 0; frame < 60; ++frame) {
        switch (frame) {
        case 10:
            top.mContribution = 0.7f;
            break;
        case 20:
            second.Pause();
            break;
        case 25:
            top.mContribution = 1.0f;
            break;
        case 30:
            layer.FadeOut(0.5f);
            break;
        case 40:
            base.Pause();
            break;
        case 45:
            base.Play();
            break;
        case 50:
            top.Stop();
            break;
        default:
            break;
        }
        const std::array<Transform, kBoneCount> expected = NextFrame();
        mpInstance->Update();
        for (int bone = 0; bone < kBoneCount; ++bone) {
            Node& node = *mpInstance->GetNodes()[bone].mNode;
            ASSERT_TRUE(SameBits(node.mLocalTransform, expected[bone]))
                << "frame " << frame << ", bone " << bone;
            const Transform parent = kParents[bone] < 0
                                         ? mpInstance->GetRootNode()->GetGlobalTransform()
                                         : mpInstance->GetNodes()[kParents[bone]].mNode->GetGlobalTransform();
            ASSERT_TRUE(SameBits(node.GetGlobalTransform(), parent * expected[bone]));
            ++compared;
        }
    }
    EXPECT_EQ(compared, 60 * kBoneCount);
}

// Mixers of one keyframed entry each, or none, as a bone mostly has, under changes between frames that may
// put any of them out of that case and back: the bones take the rules' blend, and their world placements, and
// those of whatever hangs from them, are what the local placements give, also when the change comes after an
// update.
class PoseUnderChanges;

struct PoseChange {
    const char* mName;
    std::function<void(PoseUnderChanges&)> mDo;
    std::function<void(PoseUnderChanges&)> mUndo;
    bool mbAfterUpdate = false;
};

void PrintTo(const PoseChange& change, std::ostream* out) {
    *out << change.mName;
}

class PoseUnderChanges : public Pose, public testing::WithParamInterface<PoseChange> {
public:
    PlaybackController& Controller(int index) { return *mControllers[index]; }
    // Rotation and position tracks alternate, two for each bone of a controller.
    AnimationValueInterfaceBase& Track(int index) { return *mValues[index]; }
    void DeleteTrack(int index) { mValues[index].reset(); }
    Node& Bone(int bone) { return *mpInstance->GetNodes()[bone].mNode; }
    SkeletonInstance& Instance() { return *mpInstance; }
    PlaybackController& AddSecond() { return AddController(3, {1, 4}, eTangentSmooth); }
};

const PoseChange kPoseChanges[] = {
    {"Nothing", {}, {}},
    {"AnEntryComesAndGoes", [](PoseUnderChanges& pose) { pose.AddSecond(); },
     [](PoseUnderChanges& pose) { pose.Instance().RemoveController(pose.Controller(1)); }},
    {"TheControllerPauses", [](PoseUnderChanges& pose) { pose.Controller(0).Pause(); },
     [](PoseUnderChanges& pose) { pose.Controller(0).Play(); }},
    {"TheControllerStops", [](PoseUnderChanges& pose) { pose.Controller(0).Stop(); },
     [](PoseUnderChanges& pose) { pose.Controller(0).Play(); }},
    {"TheControllerFades", [](PoseUnderChanges& pose) { pose.Controller(0).mContribution = 0.4f; },
     [](PoseUnderChanges& pose) { pose.Controller(0).mContribution = 0.0f; }},
    {"TheControllerChangesPriority", [](PoseUnderChanges& pose) { pose.Controller(0).SetPriority(7); }, {}},
    {"AValueIsLeftOut",
     [](PoseUnderChanges& pose) { pose.Track(2).AddFlags(AnimationValueInterfaceBase::kDisabled); },
     [](PoseUnderChanges& pose) { pose.Track(2).RemoveFlags(AnimationValueInterfaceBase::kDisabled); }},
    {"AValueGoes", [](PoseUnderChanges& pose) { pose.DeleteTrack(3); }, {}},
    {"ABoneHangsFromALaterOne", [](PoseUnderChanges& pose) { pose.Bone(1).AttachTo(&pose.Bone(5), false); },
     [](PoseUnderChanges& pose) { pose.Bone(1).AttachTo(&pose.Bone(0), false); }},
    {"ABoneIsPlacedByHand",
     [](PoseUnderChanges& pose) {
         pose.Bone(2).SetLocalTransform({Quaternion(), {1.0f, 2.0f, 3.0f}});
     },
     {}},
    {"TheAgentMovesAfterTheUpdate",
     [](PoseUnderChanges& pose) {
         pose.Bone(0).GetParent()->GetParent()->SetLocalPosition({4.0f, 0.0f, 1.0f});
     },
     {},
     true},
    {"AnExtraNodeIsAdded",
     [](PoseUnderChanges& pose) { pose.Instance().FindOrAddExtraNode(Symbol("extra"), true); },
     {}},
};

TEST_P(PoseUnderChanges, BonesTakeTheRulesBlendAndPlacementsFollowTheLocals) {
    Random::Seed(29);
    // Bone 6 has no entries.
    AddController(0, {0, 1, 2, 3, 4, 5}, eTangentKnot);
    Ptr<Node> hanging = Node::Create();
    hanging->SetLocalPosition({0.0f, 0.5f, 0.0f});
    hanging->AttachTo(&Bone(3), false);

    for (int frame = 0; frame < 14; ++frame) {
        const bool after = GetParam().mbAfterUpdate;
        if (frame == 4 && GetParam().mDo && !after) GetParam().mDo(*this);
        if (frame == 9 && GetParam().mUndo) GetParam().mUndo(*this);
        const std::array<Transform, kBoneCount> expected = NextFrame();
        mpInstance->Update();
        if (frame == 4 && GetParam().mDo && after) GetParam().mDo(*this);
        for (int bone = 0; bone < kBoneCount; ++bone) {
            ASSERT_TRUE(SameBits(Bone(bone).mLocalTransform, expected[bone]))
                << "frame " << frame << ", bone " << bone;
            ASSERT_TRUE(SameBits(Bone(bone).GetGlobalTransform(), WorldFromLocals(Bone(bone))))
                << "frame " << frame << ", bone " << bone;
        }
        ASSERT_TRUE(SameBits(hanging->GetGlobalTransform(), WorldFromLocals(*hanging))) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PoseUnderChanges, testing::ValuesIn(kPoseChanges),
                         [](const testing::TestParamInfo<PoseChange>& change) { return change.param.mName; });

}  // namespace
}  // namespace kestrune
