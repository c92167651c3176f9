#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "anim/animation_mixer.h"
#include "anim/value_traits.h"
#include "support/anim_fixture.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

// A value that holds still and counts its evaluations.
template <class T>
class Constant : public AnimatedValueInterface<T> {
public:
    explicit Constant(T value) { this->mValue = value; }
    void ComputeValue(float) override { ++mEvaluations; }

    int mEvaluations = 0;
};

class Mixers : public AnimFixture {
protected:
    // A playing controller of that priority and contribution, held by the fixture.
    PlaybackController& Controller(int priority, float contribution) {
        Ptr<PlaybackController>& controller = mControllers.emplace_back(MakeController(10.0f));
        controller->mPriority = priority;
        controller->mContribution = contribution;
        controller->Play();
        return *controller;
    }

    template <class T>
    Constant<T>& Add(AnimationMixer<T>& mixer, T value, int priority, float contribution) {
        auto& constant = *mValues.emplace_back(std::make_unique<Constant<T>>(value));
        mixer.AddValue(Controller(priority, contribution), &constant, 1.0f, nullptr);
        return static_cast<Constant<T>&>(constant);
    }

    template <class T>
    T Mix(AnimationMixer<T>& mixer) {
        mixer.ComputeValue(0.0f);
        return mixer.mValue;
    }

    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

TEST_F(Mixers, OnePriorityIsAWeightedMean) {
    AnimationMixer<float> mixer;
    EXPECT_EQ(mixer.GetMinTime(), 10000.0f);
    mixer.mValue = 4.0f;
    EXPECT_EQ(Mix(mixer), 4.0f);
    EXPECT_EQ(mixer.GetContribution(1.0f), 0.0f);

    Add(mixer, 0.0f, 1, 0.25f);
    Add(mixer, 8.0f, 1, 0.75f);
    EXPECT_FLOAT_EQ(Mix(mixer), 6.0f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 0.75f);
}

TEST_F(Mixers, HigherLayersLieOverLowerOnesByTheirShare) {
    for (const auto& [lower, value, contribution] :
         {std::tuple{1.0f, 5.0f, 1.0f}, std::tuple{0.25f, 10.0f, 0.5f}}) {
        AnimationMixer<float> mixer;
        Add(mixer, 10.0f, 2, 0.5f);
        Add(mixer, 0.0f, 1, lower);
        EXPECT_FLOAT_EQ(Mix(mixer), value);
        EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), contribution);
    }

    // A full layer leaves the ones below unevaluated.
    AnimationMixer<float> mixer;
    Add(mixer, 3.0f, 2, 1.0f);
    Constant<float>& hidden = Add(mixer, 0.0f, 1, 1.0f);
    EXPECT_EQ(Mix(mixer), 3.0f);
    EXPECT_EQ(hidden.mEvaluations, 0);
}

TEST_F(Mixers, EntriesStandByPriorityAndTheNewestFirst) {
    AnimationMixer<float> mixer;
    for (const int priority : {1, 5, 3, 3}) Add(mixer, static_cast<float>(mValues.size()), priority, 1.0f);
    std::vector<float> order;
    for (const auto& entry : mixer.mMixedValues)
        order.push_back(*static_cast<float*>(entry.mpAnimatedValue.Get()->GetValuePtr()));
    EXPECT_EQ(order, (std::vector<float>{1.0f, 3.0f, 2.0f, 0.0f}));

    PlaybackController& controller = *mixer.mMixedValues.GetHead()->mpController;
    const int held = controller.GetRefCount();
    mixer.RemoveValue(controller);
    EXPECT_EQ(controller.GetRefCount(), held - 1);
    EXPECT_EQ(mixer.mMixedValues.GetSize(), 3);

    // A value of another type is refused.
    Constant<int> other(1);
    mixer.AddValue(Controller(1, 1.0f), &other, 1.0f, nullptr);
    EXPECT_EQ(mixer.mMixedValues.GetSize(), 3);
}

// An entry raised to the priority of a full layer above it belongs to that layer.
TEST_F(Mixers, ARaisedPriorityJoinsItsLayer) {
    AnimationMixer<float> mixer;
    Add(mixer, 0.0f, 5, 1.0f);
    Add(mixer, 7.0f, 3, 1.0f);
    Add(mixer, 10.0f, 3, 1.0f);
    mixer.mMixedValues.GetHead()->mpController->mPriority = 5;
    mixer.mMixedValues.GetTail()->mpController->mPriority = 5;
    // The sorted list is 0 and 7 at priority 5, then 10 at 3.
    EXPECT_FLOAT_EQ(Mix(mixer), 3.5f);
    EXPECT_FLOAT_EQ(mixer.GetContribution(0.0f), 1.0f);
}

TEST_F(Mixers, SkippedEntriesAddNothing) {
    AnimationMixer<float> mixer;
    Add(mixer, 1.0f, 1, 1.0f).AddFlags(AnimationValueInterfaceBase::kDisabled);
    Add(mixer, 2.0f, 1, 1.0f);
    mControllers.back()->Stop();
    Add(mixer, 3.0f, 1, 0.00001f);
    Add(mixer, 4.0f, 1, 1.0f);
    mControllers.back()->mFlags.Set(PlaybackController::kZeroContribution);
    mixer.mValue = 9.0f;
    EXPECT_EQ(Mix(mixer), 9.0f);
    EXPECT_EQ(mixer.GetContribution(0.0f), 0.0f);

    // An entry whose value is gone is left out.
    AnimationMixer<float> other;
    Add(other, 6.0f, 1, 1.0f);
    mValues.back().reset();
    Add(other, 2.0f, 1, 0.5f);
    EXPECT_EQ(Mix(other), 2.0f);

    // Also a keyframed one, which the mixer evaluates directly, when it is alone.
    AnimationMixer<float> alone;
    auto keys = std::make_unique<KeyframedValue<float>>();
    keys->SetValue(0.0f, 6.0f);
    alone.AddValue(Controller(1, 1.0f), keys.get(), 1.0f, nullptr);
    EXPECT_EQ(Mix(alone), 6.0f);
    EXPECT_EQ(alone.GetContribution(0.0f), 1.0f);
    keys.reset();
    EXPECT_EQ(Mix(alone), 6.0f);
    EXPECT_EQ(alone.GetContribution(0.0f), 0.0f);
}

TEST_F(Mixers, EachTypeHasItsOwnRule) {
    AnimationMixer<int> ints;
    Add(ints, 1, 1, 0.5f);
    Add(ints, 1, 1, 0.5f);
    EXPECT_EQ(Mix(ints), 0);

    AnimationMixer<bool> flags;
    Add(flags, true, 1, 0.2f);
    Add(flags, false, 1, 1.0f);
    EXPECT_TRUE(Mix(flags));

    AnimationMixer<Quaternion> rotations;
    const Quaternion turn = Quaternion::FromAxisAngle(Vector3::kUnitY, 1.0f);
    Add(rotations, turn, 1, 0.5f);
    Add(rotations, -turn, 1, 0.5f);
    const Quaternion mixed = Mix(rotations);
    EXPECT_THAT(mixed, IsSameRotation(turn));
    EXPECT_NEAR(Dot(mixed, mixed), 1.0f, 1e-6f);

    const Handle<Scene> strong("strong.scene"), weak("weak.scene");
    AnimationMixer<Handle<Scene>> handles;
    Add(handles, weak, 2, 0.01f);
    Add(handles, strong, 1, 1.0f);
    EXPECT_EQ(Mix(handles), weak);
    EXPECT_EQ(handles.GetContribution(0.0f), 1.0f);

    for (const auto& [share, phoneme] : {std::pair{0.5f, "EE"}, std::pair{0.49f, "AA"}}) {
        AnimationMixer<PhonemeKey> phonemes;
        Add(phonemes, PhonemeKey{"EE", 0.0f}, 2, share);
        Add(phonemes, PhonemeKey{"AA", 0.0f}, 1, 1.0f);
        EXPECT_EQ(Mix(phonemes).mPhoneme, phoneme);
    }
}

// One entry lies on a zero layer at its share of its own weight: a negative zero comes out positive, and an
// infinite weight, whose share is no number, leaves no number; alike for a keyframed entry.
TEST_F(Mixers, OneEntryLiesOnAZeroLayerAtTheShareOfItsOwnWeight) {
    for (const bool keyframed : {false, true}) {
        SCOPED_TRACE(keyframed);
        const auto mix = [&](const Vector3& value, float contribution) {
            AnimationMixer<Vector3> mixer;
            auto keys = std::make_unique<KeyframedValue<Vector3>>();
            keys->SetValue(0.0f, value);
            if (keyframed) {
                mixer.AddValue(Controller(1, contribution), keys.get(), 1.0f, nullptr);
            } else {
                Add(mixer, value, 1, contribution);
            }
            const Vector3 mixed = Mix(mixer);
            return std::pair{mixed, mixer.GetContribution(0.0f)};
        };
        const auto [signless, half] = mix({-0.0f, 1.0f, 2.0f}, 0.5f);
        EXPECT_FALSE(std::signbit(signless.x));
        EXPECT_EQ(signless, (Vector3{0.0f, 1.0f, 2.0f}));
        EXPECT_EQ(half, 0.5f);

        const float infinite = std::numeric_limits<float>::infinity();
        const auto [nothing, whole] = mix({1.0f, 2.0f, 3.0f}, infinite);
        EXPECT_TRUE(std::isnan(nothing.x) && std::isnan(nothing.y) && std::isnan(nothing.z));
        EXPECT_EQ(whole, infinite);
    }
}

// One rotation lies on the zero layer as the layer's rule adds it there, bit for bit, also where the rule's
// test of the hemisphere meets a component that is infinite or no number, or a square too large for a float.
// Which of its forms a result that is no number takes is the compiler's.
TEST_F(Mixers, OneRotationLiesOnAZeroLayerAsTheRuleAddsIt) {
    const float infinite = std::numeric_limits<float>::infinity();
    const float nothing = std::numeric_limits<float>::quiet_NaN();
    const Quaternion values[] = {{-0.0f, 0.6f, -0.0f, 0.8f},
                                 {infinite, 0.5f, -0.0f, 1.0f},
                                 {0.5f, nothing, 0.0f, -0.0f},
                                 {1e20f, -1e20f, -0.0f, 0.0f}};
    const auto same = [](float a, float b) {
        return std::isnan(a) ? std::isnan(b)
                             : std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (const Quaternion& value : values) {
        Quaternion expected = ValueTraits<Quaternion>::Zero();
        ValueTraits<Quaternion>::AddToLayer(expected, value, 1.0f);
        ValueTraits<Quaternion>::FinishMix(expected);
        for (const bool keyframed : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(value) + (keyframed ? " keyframed" : ""));
            AnimationMixer<Quaternion> mixer;
            KeyframedValue<Quaternion> keys;
            keys.SetValue(0.0f, value);
            if (keyframed) {
                mixer.AddValue(Controller(1, 1.0f), &keys, 1.0f, nullptr);
            } else {
                Add(mixer, value, 1, 1.0f);
            }
            const Quaternion mixed = Mix(mixer);
            EXPECT_TRUE(same(mixed.x, expected.x) && same(mixed.y, expected.y) && same(mixed.z, expected.z) &&
                        same(mixed.w, expected.w))
                << testing::PrintToString(mixed) << " for " << testing::PrintToString(expected);
        }
    }
}

TEST_F(Mixers, AMixerNestedInOneOfItsTypeMixesAlike) {
    auto inner = std::make_unique<AnimationMixer<float>>();
    Add(*inner, 0.0f, 1, 0.25f);
    Add(*inner, 8.0f, 1, 0.75f);
    AnimationMixer<float> outer;
    outer.AddValue(Controller(2, 0.5f), inner.get(), 1.0f, nullptr);
    Add(outer, 4.0f, 1, 1.0f);
    // The inner blend gives 6 at 0.75, so the upper layer weighs 0.375 against 1.
    EXPECT_FLOAT_EQ(Mix(outer), 4.0f + 2.0f * 0.375f);
    EXPECT_FLOAT_EQ(inner->mValue, 6.0f);
}

TEST_F(Mixers, ThePositionMixerLeavesPausedEntriesOut) {
    AnimationMixer<Vector3, 1> positions;
    AnimationMixer<Vector3> plain;
    Constant<Vector3> paused({1, 0, 0}), playing({0, 2, 0});
    PlaybackController& pausedController = Controller(1, 1.0f);
    pausedController.Pause();
    PlaybackController& playingController = Controller(1, 0.5f);
    for (AnimationValueInterfaceBase* mixer : {static_cast<AnimationValueInterfaceBase*>(&positions),
                                               static_cast<AnimationValueInterfaceBase*>(&plain)}) {
        mixer->AddValue(pausedController, &paused, 1.0f, nullptr);
        mixer->AddValue(playingController, &playing, 1.0f, nullptr);
        mixer->ComputeValue(0.0f);
    }
    EXPECT_THAT(positions.mValue, IsNear({0, 2, 0}));
    EXPECT_EQ(positions.GetContribution(0.0f), 0.5f);
    EXPECT_THAT(plain.mValue, IsNear({2.0f / 3, 2.0f / 3, 0}));
}

TEST_F(Mixers, TheFactoriesOfValueTypes) {
    std::unique_ptr<AnimationValueInterfaceBase> floats = CreateKeyframedValue(TypeOf<float>());
    auto* track = dynamic_cast<KeyframedValue<float>*>(floats.get());
    ASSERT_TRUE(track);
    EXPECT_EQ(static_cast<AnimationValueInterfaceBase*>(static_cast<AnimatedValueInterface<float>*>(track)),
              floats.get());
    EXPECT_NE(static_cast<void*>(track), static_cast<void*>(floats.get()));
    EXPECT_EQ(std::pair(track->mMinVal, track->mMaxVal), std::pair(0.0f, 1.0f));
    auto ints = CreateKeyframedValue(TypeOf<int>());
    EXPECT_EQ(dynamic_cast<KeyframedValue<int>&>(*ints).mMaxVal, 10);

    auto mixer = CreateMixer(TypeOf<Handle<Animation>>());
    ASSERT_TRUE(dynamic_cast<AnimationMixer<Handle<Animation>>*>(mixer.get()));
    EXPECT_EQ(mixer->GetObjectRef().mpType, FindType<AnimationMixer<Handle<Animation>>>());
    EXPECT_FALSE(CreateKeyframedValue(TypeOf<Symbol>()));
    EXPECT_FALSE(CreateMixer(TypeOf<ScriptEnum>()));

    // Every handle type makes the track and the mixer of its handles.
    ForEachResourceClass([]<class R>(TypeTag<R>) {
        EXPECT_EQ(CreateKeyframedValue(TypeOf<Handle<R>>())->GetValueClassDescription(),
                  &TypeOf<Handle<R>>());
        EXPECT_EQ(CreateMixer(TypeOf<Handle<R>>())->GetObjectRef().mpType,
                  FindType<AnimationMixer<Handle<R>>>());
    });
}

TEST_F(Mixers, ScriptEnumerationsAreKeyedAndMixedOnceDeclared) {
    auto mood = DefineRuntimeType<ScriptEnum>("ScriptEnum:Mood");
    InstallScriptEnumValueOperations(mood.GetDescription());
    EXPECT_TRUE(TypeOf<ScriptEnum>().GetFlags().Has(ClassFlag::kScriptEnum));
    auto track = CreateKeyframedValue(mood.GetDescription());
    EXPECT_EQ(dynamic_cast<KeyframedValue<ScriptEnum>&>(*track).mMinVal.mCurValue, "ScriptEnum:Mood");
    auto mixer = CreateMixer(mood.GetDescription());
    mixer->ComputeValue(0.0f);
    EXPECT_EQ(mixer->GetContribution(1.0f), 0.0f);

    const ScriptEnum happy{"Happy"}, shouting{"HAPPY"};
    EXPECT_FALSE(Meta::AreEquivalent(ValueRef{&happy, &mood.GetDescription()},
                                     ValueRef{&shouting, &mood.GetDescription()}));
    ScriptEnum read;
    EXPECT_TRUE(Succeeded(Meta::FromString(ObjectRef{&read, &mood.GetDescription()}, String("Anything"))));
    EXPECT_EQ(Meta::GetText(ValueRef{&read, &mood.GetDescription()}), "Anything");
}

}  // namespace
}  // namespace kestrune
