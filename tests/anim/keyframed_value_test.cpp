#include <bit>
#include <climits>
#include <limits>
#include <tuple>

#include "anim/keyframed_value.h"
#include "core/random.h"
#include "support/anim_fixture.h"
#include "support/growth.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

using Keyframed = AnimFixture;

struct Key {
    float mTime;
    float mValue;
    int mMode = eTangentKnot;
};

KeyframedValue<float> MakeTrack(std::initializer_list<Key> keys) {
    KeyframedValue<float> track;
    for (const Key& key : keys) track.SetValue(key.mTime, key.mValue, key.mMode);
    return track;
}

template <class T>
std::vector<float> TimesOf(const KeyframedValue<T>& track) {
    std::vector<float> times;
    for (const auto& key : track.mSamples) times.push_back(key.mTime);
    return times;
}

template <class T>
T ValueAt(KeyframedValue<T>& track, float time) {
    track.ComputeValue(time);
    return track.mValue;
}

TEST_F(Keyframed, FloatSegmentsFollowTheirTangentModes) {
    struct Case {
        int mFrom, mTo;
        float mTime, mValue;
    };
    for (const Case& test :
         {Case{eTangentKnot, eTangentKnot, 0.25f, 2.5f}, Case{eTangentKnot, eTangentKnot, -1.0f, 0.0f},
          Case{eTangentKnot, eTangentKnot, 5.0f, 10.0f},
          Case{eTangentSmooth, eTangentSmooth, 0.25f, 2.03125f},
          Case{eTangentSmooth, eTangentSmooth, 0.5f, 5.0f}, Case{eTangentFlat, eTangentFlat, 0.25f, 1.5625f},
          Case{eTangentKnot, eTangentFlat, 0.25f, 2.96875f}, Case{eTangentKnot, eTangentFlat, 0.5f, 6.25f},
          Case{eTangentStepped, eTangentKnot, 0.99f, 0.0f}, Case{7, eTangentFlat, 0.25f, 2.96875f}}) {
        SCOPED_TRACE(testing::Message() << test.mFrom << " " << test.mTo << " " << test.mTime);
        KeyframedValue<float> track = MakeTrack({{0.0f, 0.0f, test.mFrom}, {1.0f, 10.0f, test.mTo}});
        EXPECT_FLOAT_EQ(ValueAt(track, test.mTime), test.mValue);
        EXPECT_EQ(track.GetContribution(0.0f), 1.0f);
    }
    KeyframedValue<float> smooth = MakeTrack(
        {{0.0f, 0.0f, eTangentSmooth}, {1.0f, 10.0f, eTangentSmooth}, {2.0f, 0.0f, eTangentSmooth}});
    EXPECT_FLOAT_EQ(ValueAt(smooth, 0.5f), 5.625f);
}

TEST_F(Keyframed, EmptyAndSingleKeyTracks) {
    KeyframedValue<float> track;
    track.mValue = 3.0f;
    EXPECT_EQ(ValueAt(track, 1.0f), 0.0f);
    EXPECT_EQ(track.GetContribution(1.0f), 0.0f);
    EXPECT_TRUE(track.IsEmpty() && track.HasFewerThanTwoKeys());
    EXPECT_EQ(track.GetMinTime(), 1000000.0f);
    EXPECT_EQ(track.GetMaxTime(), 0.0f);

    KeyframedValue<Quaternion> rotations;
    EXPECT_EQ(ValueAt(rotations, 0.0f), (Quaternion{0, 0, 0, 0}));
    KeyframedValue<Color> colors;
    EXPECT_EQ(ValueAt(colors, 0.0f), (Color{0, 0, 0, 0}));

    track.SetValue(2.0f, 4.0f);
    EXPECT_EQ(ValueAt(track, 0.0f), 4.0f);
    EXPECT_EQ(ValueAt(track, 5.0f), 4.0f);
    EXPECT_EQ(track.GetMinTime(), 2.0f);
    EXPECT_EQ(track.GetMaxTime(), 2.0f);
}

TEST_F(Keyframed, OtherTypesBlendOrSwitch) {
    KeyframedValue<int> ints;
    ints.SetValue(0.0f, 0);
    ints.SetValue(1.0f, 3);
    EXPECT_EQ(ValueAt(ints, 0.5f), 1);
    ints.mSamples[1].mValue = -3;
    EXPECT_EQ(ValueAt(ints, 0.5f), -1);
    ints.mSamples[1].mValue = 5;
    ints.mSamples[0].mTangentMode = ints.mSamples[1].mTangentMode = eTangentSmooth;
    EXPECT_EQ(ValueAt(ints, 0.9f), 3);

    KeyframedValue<bool> flags;
    flags.SetValue(0.0f, false, eTangentSmooth);
    flags.SetValue(1.0f, true, eTangentKnot);
    EXPECT_EQ(flags.mSamples[0].mTangentMode, eTangentStepped);
    EXPECT_FALSE(ValueAt(flags, 0.9f));
    EXPECT_TRUE(ValueAt(flags, 1.0f));

    KeyframedValue<Quaternion> rotations;
    rotations.SetValue(0.0f, Quaternion{});
    rotations.SetValue(1.0f, Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 2));
    EXPECT_THAT(ValueAt(rotations, 0.5f),
                IsSameRotation(Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 4)));

    KeyframedValue<String> texts;
    texts.SetValue(0.0f, "first");
    texts.SetValue(1.0f, "second");
    EXPECT_EQ(ValueAt(texts, 0.49f), "first");
    EXPECT_EQ(ValueAt(texts, 0.5f), "second");

    const Handle<Scene> h1("one.scene"), h2("two.scene");
    KeyframedValue<Handle<Scene>> handles;
    handles.SetValue(0.0f, h1);
    handles.SetValue(1.0f, h2);
    EXPECT_EQ(ValueAt(handles, -1.0f), h1);
    EXPECT_EQ(ValueAt(handles, 0.0f), h2);
    EXPECT_EQ(ValueAt(handles, 0.5f), h2);
}

TEST_F(Keyframed, PhonemesSwitchOnlyBetweenKnots) {
    KeyframedValue<PhonemeKey> phonemes;
    EXPECT_EQ(ValueAt(phonemes, 0.0f), PhonemeKey::GetDefault());
    EXPECT_EQ(phonemes.GetContribution(0.0f), 0.0f);
    phonemes.SetValue(0.0f, {"AA", 0.1f});
    phonemes.SetValue(1.0f, {"EE", 0.1f});
    EXPECT_EQ(ValueAt(phonemes, 0.49f).mPhoneme, "AA");
    EXPECT_EQ(ValueAt(phonemes, 0.5f).mPhoneme, "EE");
    phonemes.mSamples[1].mTangentMode = eTangentStepped;
    EXPECT_EQ(ValueAt(phonemes, 0.25f).mPhoneme, "Neutral");
    phonemes.mSamples[0].mTangentMode = eTangentStepped;
    EXPECT_EQ(ValueAt(phonemes, 0.75f).mPhoneme, "AA");
}

// A track remembers the segment that it used last; what it gives at any time, played forwards, backwards or
// anywhere, is what a search over all its keys gives, also once its keys no longer stand in order.
TEST_F(Keyframed, ARememberedSegmentGivesWhatASearchGives) {
    constexpr int kModes[] = {eTangentKnot, eTangentSmooth, eTangentFlat, eTangentStepped};
    Random::Seed(5);
    KeyframedValue<float> sorted;
    for (int key = 0; key < 12; ++key) {
        // Every third key repeats its time.
        const float time = key % 3 == 2 ? sorted.mSamples[key - 1].mTime : 0.5f * static_cast<float>(key);
        sorted.SetValue(time, 10.0f * Random::NextFraction(), kModes[Random::Next() % 4]);
    }
    KeyframedValue<float> unsorted;
    for (const float time : {0.0f, 3.0f, 1.0f, 2.0f, 4.0f, 3.5f, 5.0f}) {
        auto& key = unsorted.mSamples.Append();
        key.mTime = time;
        key.mValue = Random::NextFraction();
        key.mTangentMode = kModes[Random::Next() % 4];
    }
    unsorted.DeriveReciprocals();
    KeyframedValue<float> reordered = sorted;
    std::vector<float> times;
    for (float time = -0.1f; time < 6.0f; time += 1.0f / 30.0f) times.push_back(time);
    for (float time = 6.0f; time > -0.1f; time -= 0.07f) times.push_back(time);
    for (const auto& key : sorted.mSamples) times.push_back(key.mTime);
    for (int i = 0; i < 200; ++i) times.push_back(6.0f * Random::NextFraction());
    times.push_back(std::numeric_limits<float>::quiet_NaN());
    KeyframedValue<float>* const tracks[] = {&sorted, &unsorted, &reordered};
    for (int which = 0; which < 3; ++which) {
        KeyframedValue<float>& track = *tracks[which];
        for (std::size_t i = 0; i < times.size(); ++i) {
            const float time = times[i];
            // Part of the way through, one key moves behind the last.
            if (&track == &reordered && i == 40) reordered.SetSampleTime(3, 100.0f);
            // Never derived, so it searches every time.
            KeyframedValue<float> searching;
            searching.mSamples = track.mSamples;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(ValueAt(track, time)),
                      std::bit_cast<std::uint32_t>(ValueAt(searching, time)))
                << "at " << time << " of track " << which;
        }
    }
}

TEST_F(Keyframed, KeysEndInOrderAndSettleTheirModes) {
    KeyframedValue<float> track;
    track.mMinVal = 0.0f;
    track.mMaxVal = 1.0f;
    for (const float time : {2.0f, 1.0f, 0.0f}) track.SetValue(time, time * 10.0f, eTangentUnknown);
    EXPECT_EQ(TimesOf(track), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(track.mTransaction, 3);
    EXPECT_EQ(track.mMaxVal, 1.0f);
    for (const auto& key : track.mSamples) EXPECT_EQ(key.mTangentMode, eTangentKnot);
    EXPECT_EQ(track.mSamples[0].mRecipTimeToNextSample, 1.0f);

    // Unknown modes settle by type: texts always step.
    KeyframedValue<String> texts;
    texts.SetValue(0.0f, "a");
    texts.mSamples[0].mTangentMode = eTangentUnknown;
    texts.UpdateSamples();
    EXPECT_EQ(texts.mSamples[0].mTangentMode, eTangentStepped);
    track.mSamples[0].mTangentMode = eTangentUnknown;
    track.mSamples[0].mbInterpolateToNextKey = false;
    track.UpdateSamples();
    EXPECT_EQ(track.mSamples[0].mTangentMode, eTangentStepped);

    // Keys 0.0001 s apart or closer have no gap.
    KeyframedValue<float> close = MakeTrack({{0.0f, 1.0f}, {0.00005f, 2.0f}, {1.0f, 3.0f}});
    EXPECT_EQ(close.mSamples[0].mRecipTimeToNextSample, 0.0f);
    EXPECT_FLOAT_EQ(close.mSamples[1].mRecipTimeToNextSample, 1.0f / 0.99995f);
    EXPECT_EQ(ValueAt(close, 0.00001f), 1.0f);
}

TEST_F(Keyframed, CoincidentKeysAreReportedAndKept) {
    KeyframedValue<Vector3> positions;
    positions.SetValue(1.0f, {});
    positions.SetValue(1.0001f, {});
    positions.SetValue(1.00025f + 0.0003f, {});
    EXPECT_EQ(mConsole.GetText(), "KeyframedValue<class Vector3>::SetValue: Coincident samples!\n");
    EXPECT_EQ(positions.GetNumSamples(), 3);

    mConsole.Clear();
    KeyframedValue<Handle<Scene>> scenes;
    scenes.SetValue(1.0f, {});
    scenes.SetValue(1.0001f, {});
    mConsole.Clear();
    scenes.SetValue(1.00005f, {});
    const std::string line = "KeyframedValue<class Handle<class Scene> >::SetValue: Coincident samples!\n";
    EXPECT_EQ(mConsole.GetText(), line + line);
    EXPECT_EQ(scenes.GetNumSamples(), 3);

    // What cannot be ordered adds nothing.
    scenes.SetValue(std::numeric_limits<float>::quiet_NaN(), {});
    EXPECT_EQ(scenes.GetNumSamples(), 3);

    // Keys set at once stand as keys set one by one do, one of a present key's time behind it, and their
    // coincidence with a present key is reported.
    KeyframedValue<float> batch = MakeTrack({{0.0f, 1.0f}, {2.0f, 2.0f}});
    mConsole.Clear();
    std::vector<KeyframedSample<float>> keys(2);
    keys[0].mTime = 2.0f;
    keys[0].mValue = 3.0f;
    keys[1].mTime = 1.0f;
    keys[1].mValue = 4.0f;
    batch.SetValues(keys);
    std::vector<float> values;
    for (const auto& key : batch.mSamples) values.push_back(key.mValue);
    EXPECT_EQ(TimesOf(batch), (std::vector<float>{0.0f, 1.0f, 2.0f, 2.0f}));
    EXPECT_EQ(values, (std::vector<float>{1.0f, 4.0f, 2.0f, 3.0f}));
    EXPECT_EQ(mConsole.GetText(), "KeyframedValue<float>::SetValue: Coincident samples!\n");
}

TEST_F(Keyframed, UntypedKeysOfHandlesHoldTheirResources) {
    const Handle<Scene> scene("room.scene");
    const int handles = scene.GetRecord()->GetHandleCount();
    {
        KeyframedValue<Handle<Scene>> track;
        AnimationValueInterfaceBase& value = track;
        for (const float time : {2.0f, 0.0f, 1.0f}) value.SetValue(&scene, &TypeOf<Handle<Scene>>(), time, 0);
        EXPECT_EQ(TimesOf(track), (std::vector<float>{0.0f, 1.0f, 2.0f}));
        for (const auto& key : track.mSamples) EXPECT_EQ(key.mTangentMode, eTangentKnot);
        EXPECT_EQ(track.mTransaction, 3);
        EXPECT_EQ(scene.GetRecord()->GetHandleCount(), handles + 3);
        EXPECT_FALSE(scene.WasLoadAttempted());

        // A value of another type is refused.
        const float wrong = 1.0f;
        value.SetValue(&wrong, &TypeOf<float>(), 3.0f, 0);
        EXPECT_EQ(track.GetNumSamples(), 3);
    }
    EXPECT_EQ(scene.GetRecord()->GetHandleCount(), handles);
}

// Removing the keys of a range is one pass over the keys, where removing each in turn moved all those after
// it: taking out the keys of a block looped thousands of times held the frame for seconds.
TEST_F(Keyframed, RemovingKeysCostsTheirNumberAndNotItsSquare) {
    const auto seconds = [](int count) {
        std::vector<KeyframedSample<String>> keys(count);
        for (int i = 0; i < count; ++i) {
            keys[i].mTime = 0.01f * static_cast<float>(i);
            keys[i].mValue = "idle";
        }
        KeyframedValue<String> track;
        track.SetValues(keys);
        const int before = track.mTransaction;
        const double taken = SecondsOf([&] { track.RemoveKeys(0.0f, 0.01f * static_cast<float>(count)); });
        EXPECT_TRUE(track.IsEmpty());
        EXPECT_EQ(track.mTransaction, before + count);
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(2500, 20000, seconds), 24);
}

TEST_F(Keyframed, SelectRemoveAndOffset) {
    KeyframedValue<float> track =
        MakeTrack({{1.999995f, 0}, {1.9999f, 0}, {3.0f, 0}, {4.000005f, 0}, {4.0001f, 0}});
    const int before = track.mTransaction;
    track.SelectKeys(2.0f, 4.0f, true);
    EXPECT_EQ(track.mTransaction, before + 3);
    std::vector<bool> selected;
    for (const auto& key : track.mSamples) selected.push_back(key.mbSelected);
    EXPECT_EQ(selected, (std::vector<bool>{false, true, true, true, false}));
    track.SelectKeys(4.0f, 2.0f, false);
    EXPECT_TRUE(track.mSamples[1].mbSelected);

    KeyframedValue<float> removal = MakeTrack({{1.0f, 0}, {1.9999995f, 0}, {3.0f, 0}, {4.00001f, 0}});
    const int counted = removal.mTransaction;
    removal.RemoveKeys(2.0f, 4.0f);
    EXPECT_EQ(TimesOf(removal), (std::vector<float>{1.0f, 4.00001f}));
    EXPECT_EQ(removal.mTransaction, counted + 3);
    EXPECT_FLOAT_EQ(removal.mSamples[0].mRecipTimeToNextSample, 1.0f / 3.00001f);
    removal.RemoveKeys(10.0f, 11.0f);
    EXPECT_EQ(removal.mTransaction, counted + 3);
    removal.RemoveSample(0);
    EXPECT_EQ(removal.mTransaction, counted + 5);
    removal.RemoveSample(0);
    EXPECT_EQ(removal.mTransaction, counted + 6);

    KeyframedValue<float> offset = MakeTrack({{0, 0}, {1, 0}, {2, 0}});
    const int unchanged = offset.mTransaction;
    offset.OffsetKeyTimes(0.5f);
    EXPECT_EQ(TimesOf(offset), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(offset.mTransaction, unchanged);
}

// One table for a number and for a handle, which share the time rules.
template <class T>
void CheckClamps() {
    struct Case {
        std::vector<float> mRanges;
        std::vector<std::pair<float, bool>> mKeys;
        float mDelta, mExpected;
        bool mbMayPass = false;
    };
    const Case cases[] = {
        {{0.0f, 10.0f}, {{9.0f, true}}, 3.0f, 1.0f},
        {{4.0f, 6.0f}, {{2.0f, true}}, 3.0f, 1.99998f},
        {{4.0f, 6.0f}, {{2.0f, true}}, 5.0f, 5.0f},
        {{4.0f, 6.0f}, {{8.0f, true}}, -3.0f, -1.99998f},
        {{0.5f, 2.0f}, {{1.0f, true}}, 3.0f, 1.0f},
        {{0.5f, 2.0f}, {{1.0f, true}}, -1.0f, -0.5f},
        {{1.0f, 2.0f}, {{0.0f, true}}, 1.5f, 0.99998f},
        {{1.0f, 2.0f}, {{0.0f, true}}, 3.0f, 3.0f},
        {{}, {{1.0f, true}, {2.0f, false}}, 5.0f, 0.99999f},
        {{}, {{1.0f, true}, {2.0f, false}}, 5.0f, 5.0f, true},
        {{}, {{1.0f, true}, {1.5f, false}}, 1.0f, 0.49999f},
        {{}, {{1.0f, false}, {3.0f, true}}, -5.0f, -1.99999f},
    };
    for (const Case& test : cases) {
        KeyframedValue<T> track;
        for (const auto& [time, selected] : test.mKeys) {
            track.SetValue(time, T{});
            track.mSamples[track.GetNumSamples() - 1].mbSelected = selected;
        }
        DCArray<float> ranges;
        for (const float time : test.mRanges) ranges.Append(time);
        float delta = test.mDelta;
        track.ClampSelectedKeyMove(delta, ranges, nullptr, nullptr, test.mbMayPass);
        EXPECT_NEAR(delta, test.mExpected, 2e-6f) << test.mDelta << " " << test.mKeys[0].first;
    }
}

TEST_F(Keyframed, AMoveIsClampedByFencesAndNeighbours) {
    CheckClamps<float>();
    CheckClamps<Handle<Scene>>();
}

TEST_F(Keyframed, AValueDeltaIsLimitedByTheRange) {
    KeyframedValue<float> track;
    track.mMinVal = 0.0f;
    track.mMaxVal = 10.0f;
    track.SetValue(0.0f, 8.0f);
    track.SetValue(1.0f, 1.0f);
    track.SelectKeys(0.0f, 1.0f, true);
    float time = 0.0f, delta = 5.0f;
    track.ClampSelectedKeyMove(time, {}, &delta, &TypeOf<float>(), true);
    EXPECT_EQ(delta, 2.0f);

    // An int delta that runs past either end of int is limited all the same.
    KeyframedValue<int> ints;
    ints.mMinVal = -10;
    ints.mMaxVal = 10;
    ints.SetValue(0.0f, 5);
    ints.SetValue(1.0f, -5);
    for (const auto& [at, offered, limited] : {std::tuple{0.0f, INT_MAX, 5}, std::tuple{1.0f, INT_MIN, -5}}) {
        ints.SelectKeys(0.0f, 1.0f, false);
        ints.SelectKeys(at, at, true);
        int value = offered;
        ints.ClampSelectedKeyMove(time, {}, &value, &TypeOf<int>(), true);
        EXPECT_EQ(value, limited) << offered;
    }

    const Handle<Scene> end("end.scene"), offered("offered.scene");
    KeyframedValue<Handle<Scene>> handles;
    handles.mMaxVal = end;
    handles.SetValue(0.0f, {});
    Handle<Scene> value = offered;
    handles.ClampSelectedKeyMove(time, {}, &value, &TypeOf<Handle<Scene>>(), true);
    EXPECT_EQ(value, offered);
    handles.SelectKeys(0.0f, 0.0f, true);
    handles.ClampSelectedKeyMove(time, {}, &value, &TypeOf<Handle<Scene>>(), true);
    EXPECT_EQ(value, end);
}

TEST_F(Keyframed, MovingSelectedKeysSortsAndCombinesValues) {
    KeyframedValue<String> texts;
    for (const float time : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        texts.SetValue(time, time == 2.0f ? "Idle" : time == 3.0f ? "Walk" : "x");
    texts.SelectKeys(2.0f, 3.0f, true);
    const int before = texts.mTransaction;
    const String suffix = "_2";
    texts.MoveSelectedKeys(2.5f, &suffix, &TypeOf<String>());
    EXPECT_EQ(TimesOf(texts), (std::vector<float>{1.0f, 4.0f, 4.5f, 5.0f, 5.5f}));
    EXPECT_EQ(texts.mTransaction, before + 3);
    EXPECT_EQ(texts.mSamples[2].mValue, "Idle_2");
    EXPECT_EQ(texts.mSamples[4].mValue, "Walk_2");
    EXPECT_EQ(texts.mSamples[1].mValue, "x");

    texts.MoveSelectedKeys(std::numeric_limits<float>::infinity(), nullptr, nullptr);
    EXPECT_EQ(texts.mTransaction, before + 3);

    const Handle<Scene> a("a.scene"), b("b.scene"), r("r.scene");
    KeyframedValue<Handle<Scene>> handles;
    for (const Handle<Scene>& handle : {a, a, b})
        handles.SetValue(static_cast<float>(handles.GetNumSamples()), handle);
    handles.SelectKeys(0.0f, 2.0f, true);
    const auto counts = [&] {
        return std::vector<int>{a.GetRecord()->GetHandleCount(), b.GetRecord()->GetHandleCount(),
                                r.GetRecord()->GetHandleCount()};
    };
    const std::vector<int> start = counts();
    const Handle<Skeleton> other("other.skl");
    handles.MoveSelectedKeys(1.0f, &other, &TypeOf<Handle<Skeleton>>());
    EXPECT_EQ(counts(), start);
    EXPECT_EQ(TimesOf(handles), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    handles.MoveSelectedKeys(0.0f, &r, &TypeOf<Handle<Scene>>());
    EXPECT_EQ(counts(), (std::vector<int>{start[0] - 2, start[1] - 1, start[2] + 3}));

    // Keys read in a file's order, sorted by a move that selects none of them, play as their new order says.
    KeyframedValue<float> read;
    for (const float time : {1.0f, 0.0f, 2.0f}) {
        auto& key = read.mSamples.Append();
        key.mTime = time;
        key.mValue = 10.0f * time;
        key.mTangentMode = eTangentKnot;
    }
    read.DeriveReciprocals();
    const int unmoved = read.mTransaction;
    read.MoveSelectedKeys(1.0f, nullptr, nullptr);
    EXPECT_EQ(TimesOf(read), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(read.mTransaction, unmoved);
    EXPECT_EQ(ValueAt(read, 0.5f), 5.0f);
    EXPECT_EQ(ValueAt(read, 1.5f), 15.0f);
}

TEST_F(Keyframed, ShiftScaleAndRetime) {
    KeyframedValue<float> shifted = MakeTrack({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    shifted.ShiftKeysInRange(2.0f, 3.0f, 3.5f);
    EXPECT_EQ(TimesOf(shifted), (std::vector<float>{1.0f, 4.0f, 5.0f, 5.5f, 6.5f}));

    KeyframedValue<float> retimed = MakeTrack({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}});
    KeyframedValue<String> texts;
    for (const float time : {1.0f, 2.0f, 3.0f, 4.0f, 6.0f}) texts.SetValue(time, "t");
    retimed.RetimeKeys(2.0f, 4.0f, 4.0f);
    texts.RetimeKeys(2.0f, 4.0f, 4.0f);
    EXPECT_EQ(TimesOf(retimed), (std::vector<float>{1.0f, 2.0f, 4.0f, 6.0f, 8.0f}));
    EXPECT_EQ(TimesOf(texts), TimesOf(retimed));

    KeyframedValue<float> toEnd = MakeTrack({{0, 0}, {5, 0}, {10, 0}, {12, 0}});
    toEnd.ScaleKeysToEnd(0.0f, 10.0f, 2.0f);
    EXPECT_EQ(TimesOf(toEnd), (std::vector<float>{2.0f, 6.0f, 10.0f, 12.0f}));
    const int before = texts.mTransaction;
    texts.ScaleKeysToEnd(0.0f, 10.0f, 2.0f);
    EXPECT_EQ(texts.mTransaction, before);

    KeyframedValue<float> fromStart = MakeTrack({{0, 0}, {5, 0}, {10, 0}, {12, 0}});
    fromStart.ScaleKeysFromStart(0.0f, 10.0f, 5.0f);
    EXPECT_EQ(TimesOf(fromStart), (std::vector<float>{0.0f, 7.5f, 12.0f, 15.0f}));

    // A range without length, or a length below zero or without end, changes nothing.
    const std::vector<float> kept = TimesOf(fromStart);
    fromStart.ScaleKeysToEnd(5.0f, 5.0f, 1.0f);
    fromStart.ScaleKeysFromStart(5.0f, 4.0f, 1.0f);
    fromStart.RetimeKeys(0.0f, 10.0f, -2.0f);
    fromStart.RetimeKeys(0.0f, 10.0f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(TimesOf(fromStart), kept);

    EXPECT_FALSE(fromStart.SetValueRange(0.0f, 0.0f));
    EXPECT_TRUE(fromStart.SetValueRange(0.0f, 2.0f));
    EXPECT_EQ(fromStart.mMaxVal, 2.0f);
    KeyframedValue<int> ints;
    EXPECT_FALSE(ints.SetValueRange(0.0f, 2.0f));
}

// Stretched, a key just past the range's end but inside the tolerance is carried beyond a key just past the
// tolerance, which only shifts, and a key just before the start inside the tolerance beyond one that stays;
// the keys stand in order again and play as they say.
TEST_F(Keyframed, RetimedKeysStayInOrderAtTheEdgesOfTheRange) {
    const auto later = [](float time, int steps) {
        while (steps-- > 0) time = std::nextafter(time, 10.0f);
        return time;
    };
    struct Case {
        std::vector<float> mTimes;
        float mFrom, mTo, mLength;
        std::vector<float> mValues;
    };
    const Case cases[] = {
        {{0.0f, 2.0f, later(2.0f, 4), later(2.0f, 5), 3.0f}, 0.0f, 2.0f, 4.0f, {0, 1, 3, 2, 4}},
        {{0.99999f, 0.9999995f, 1.5f, 2.0f}, 1.0f, 2.0f, 100.0f, {1, 0, 2, 3}},
    };
    for (const Case& test : cases) {
        KeyframedValue<float> track;
        for (std::size_t i = 0; i < test.mTimes.size(); ++i)
            track.SetValue(test.mTimes[i], static_cast<float>(i), eTangentKnot);
        track.RetimeKeys(test.mFrom, test.mTo, test.mLength);
        std::vector<float> values;
        for (const auto& key : track.mSamples) values.push_back(key.mValue);
        EXPECT_EQ(values, test.mValues) << test.mLength;
        EXPECT_TRUE(std::ranges::is_sorted(track.mSamples, {}, &KeyframedSample<float>::mTime));
        for (const auto& key : track.mSamples) EXPECT_EQ(ValueAt(track, key.mTime), key.mValue) << key.mTime;
    }
}

TEST_F(Keyframed, SelectedKeysMovedIntoARangeStaySorted) {
    KeyframedValue<float> track = MakeTrack({{9.0f, 0}, {9.5f, 1}, {13.0f, 2}});
    track.mSamples[1].mbSelected = track.mSamples[2].mbSelected = true;
    track.MoveSelectedKeysIntoRange(0.0f, 10.0f);
    EXPECT_EQ(TimesOf(track), (std::vector<float>{6.5f, 9.0f, 10.0f}));
    EXPECT_EQ(track.mSamples[0].mValue, 1.0f);
    EXPECT_FLOAT_EQ(track.mSamples[0].mRecipTimeToNextSample, 1.0f / 2.5f);
}

}  // namespace
}  // namespace kestrune
