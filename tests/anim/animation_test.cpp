#include "anim/animation.h"

#include <climits>
#include <limits>

#include "anim/compressed_keys.h"
#include "anim/keyframed_value.h"
#include "anim/phoneme_table.h"
#include "meta/typed/enumerations.h"
#include "support/anim_fixture.h"
#include "support/math_matchers.h"
#include "support/stream_files.h"

namespace kestrune {

enum Fuel : int { eOil = 1, eWax = 2 };
struct EnumFuel : Enum<Fuel> {};
KESTRUNE_REFLECT(struct, EnumFuel);
void Describe(TypeBuilder<EnumFuel>& type) {
    DescribeEnum(type, {{"eOil", eOil}, {"eWax", eWax}});
}

namespace {

using Animations = AnimFixture;

template <class T>
KeyframedValue<T>& TrackOf(const Animation& animation, int index) {
    return dynamic_cast<KeyframedValue<T>&>(*animation.mValues.at(index));
}

std::vector<String> ClassesOf(const Animation& animation) {
    std::vector<String> names;
    for (const auto& value : animation.mValues) names.push_back(value->GetObjectRef().mpType->GetTypeName());
    return names;
}

TEST_F(Animations, NodeKeysNameTheirTracks) {
    Animation animation;
    String name = "Agent:bone|Root";
    EXPECT_TRUE(animation.AddPositionKey(name, {1, 2, 3}, 0.0f, 0));
    EXPECT_EQ(name, "Root");
    EXPECT_EQ(animation.mValues.at(0)->mName, Symbol("Root"));

    String relative = "relativeNode", absolute = "absoluteNode";
    animation.AddPositionKey(relative, {}, 0.0f, 0);
    animation.AddQuaternionKey(relative, Quaternion{0, 0, 0, 2}, 0.0f, 0);
    animation.AddQuaternionKey(absolute, {}, 0.0f, 0);
    EXPECT_EQ(animation.mValues.at(1)->GetKind(), AnimationValueInterfaceBase::kNode);
    EXPECT_EQ(animation.mValues.at(2)->GetKind(), AnimationValueInterfaceBase::kNoKind);
    EXPECT_EQ(animation.mValues.at(3)->GetKind(), AnimationValueInterfaceBase::kNode);
    EXPECT_EQ(TrackOf<Quaternion>(animation, 2).mSamples[0].mValue, Quaternion{});

    // A packed track of the name gives way to its keyframed copy.
    KeyframedValue<Vector3> positions;
    positions.mName = "Packed";
    positions.SetValue(0.0f, {});
    positions.SetValue(1.0f, {1, 0, 0});
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(positions.GetCompressed()));
    String packed = "Packed";
    animation.AddPositionKey(packed, {2, 0, 0}, 2.0f, 0);
    EXPECT_EQ(TrackOf<Vector3>(animation, 4).GetNumSamples(), 3);
}

TEST_F(Animations, PropertyKeysFindTheirTracksByTheValueTypeOfTheirFactory) {
    Animation animation;
    String key = "wall.d3dtx:Scale V";
    EXPECT_TRUE(animation.AddPropertyKey(key, "float", 0.0f, "0.5", 0));
    EXPECT_EQ(key, "wall.d3dtx");
    AnimationValueInterfaceBase& texture = *animation.mValues.at(0);
    EXPECT_EQ(texture.GetKind(), AnimationValueInterfaceBase::kTextureScaleV);
    EXPECT_FALSE(texture.HasFlags(AnimationValueInterfaceBase::kPropertyValue));

    String color = "Tint";
    EXPECT_TRUE(animation.AddPropertyKey(color, "Color", 1.0f, "1,0,0,1", 0));
    EXPECT_EQ(animation.mValues.at(1)->GetKind(), AnimationValueInterfaceBase::kProperty);
    EXPECT_TRUE(animation.mValues.at(1)->HasFlags(AnimationValueInterfaceBase::kPropertyValue));

    // Described after the animation types, it is keyframed all the same.
    RegisterTypes<EnumFuel>();
    String fuel = "Fuel";
    EXPECT_TRUE(animation.AddPropertyKey(fuel, "EnumFuel", 0.0f, "eOil", 0));
    EXPECT_TRUE(animation.AddPropertyKey(fuel, "EnumFuel", 1.0f, "eWax", 0));
    ASSERT_EQ(animation.mValues.size(), 3u);
    KeyframedValue<int>& numbers = TrackOf<int>(animation, 2);
    ASSERT_EQ(numbers.GetNumSamples(), 2);
    EXPECT_EQ(numbers.mSamples[1].mValue, eWax);

    // Nothing is added for what cannot be keyed or read.
    String phoneme = "Phoneme", symbol = "Name";
    EXPECT_FALSE(animation.AddPropertyKey(phoneme, "PhonemeKey", 0.0f, "AA", 0));
    EXPECT_FALSE(animation.AddPropertyKey(symbol, "Symbol", 0.0f, "x", 0));
    EXPECT_FALSE(animation.AddPropertyKey(symbol, "Nothing", 0.0f, "x", 0));
    EXPECT_EQ(animation.mValues.size(), 3u);
    EXPECT_EQ(mConsole.GetText(),
              "Animation::AddPropertyKey: Can't create animation key of type \"Nothing\".\n");

    // A packed track of the name gives way to its keyframed copy, as a node's does, and so takes the key.
    KeyframedValue<Vector3> offsets;
    offsets.mName = "Offset";
    offsets.mFlags = AnimationValueInterfaceBase::kPropertyValue;
    offsets.SetKind(AnimationValueInterfaceBase::kProperty);
    offsets.SetValue(0.0f, {});
    offsets.SetValue(1.0f, {1, 0, 0});
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(offsets.GetCompressed()));
    String offset = "Offset";
    EXPECT_TRUE(animation.AddPropertyKey(offset, "Vector3", 2.0f, "2,0,0", 0));
    ASSERT_EQ(animation.mValues.size(), 4u);
    const KeyframedValue<Vector3>& unpacked = TrackOf<Vector3>(animation, 3);
    ASSERT_EQ(unpacked.GetNumSamples(), 3);
    EXPECT_THAT(unpacked.mSamples[2].mValue, IsNear({2, 0, 0}));
}

// A key at a time that is no finite number is refused: no track is made for it, and a packed track of its
// name stays packed.
TEST_F(Animations, KeysAtTimesThatAreNoFiniteNumbersAreRefused) {
    KeyframedValue<Vector3> positions;
    positions.mName = "Packed";
    positions.SetValue(0.0f, {});
    positions.SetValue(1.0f, {1, 0, 0});
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        Animation animation;
        animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(positions.GetCompressed()));
        String packed = "Packed", turn = "Turn", tint = "Tint";
        EXPECT_FALSE(animation.AddPositionKey(packed, {}, time, 0)) << time;
        EXPECT_FALSE(animation.AddQuaternionKey(turn, {}, time, 0)) << time;
        EXPECT_FALSE(animation.AddPropertyKey(tint, "Color", time, "1,0,0,1", 0)) << time;
        ASSERT_EQ(animation.mValues.size(), 1u) << time;
        EXPECT_TRUE(dynamic_cast<CompressedVector3Keys*>(animation.mValues[0].get())) << time;
    }
}

TEST_F(Animations, AnEnumerationTrackStartsWithTheValueItWasMadeFrom) {
    // Described after the animation types, it is keyframed all the same.
    RegisterTypes<EnumFuel>();
    const EnumFuel wax{eWax};
    auto track = CreateKeyframedValue(TypeOf<EnumFuel>(), &wax);
    auto& numbers = dynamic_cast<KeyframedValue<int>&>(*track);
    ASSERT_EQ(numbers.GetNumSamples(), 1);
    EXPECT_EQ(numbers.mSamples[0].mValue, eWax);
}

// The length runs from the earliest keyframed key to the latest, or to time 0 when that comes later; a
// compressed track moves with the keys but leaves the length alone.
TEST_F(Animations, FinalizeStartsAtZeroAndSpansTheKeyframedKeys) {
    Animation animation;
    String bone = "bone", other = "other";
    animation.AddPositionKey(bone, {}, -3.0f, 0);
    animation.AddPositionKey(bone, {}, -1.0f, 0);
    KeyframedValue<Quaternion> rotations;
    rotations.mName = "packed";
    rotations.SetValue(-2.0f, {});
    rotations.SetValue(-0.5f, Quaternion::FromAxisAngle(Vector3::kUnitX, 1.0f));
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(rotations.GetCompressed()));
    animation.AddValue(std::make_unique<KeyframedValue<float>>()).mName = Symbol(other);
    animation.Finalize();
    EXPECT_FLOAT_EQ(animation.mLength, 3.0f);
    EXPECT_EQ(TrackOf<Vector3>(animation, 0).mSamples[0].mTime, 0.0f);
    auto& packed = dynamic_cast<CompressedQuaternionKeys&>(*animation.mValues[1]);
    EXPECT_FLOAT_EQ(packed.mMinTime, 1.0f);
    EXPECT_FLOAT_EQ(packed.mMaxTime, 2.5f);

    Animation later;
    later.AddPositionKey(bone, {}, 1.0f, 0);
    later.AddPositionKey(bone, {}, 2.0f, 0);
    rotations.SetValue(6.0f, {});
    later.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(rotations.GetCompressed()));
    later.Finalize();
    EXPECT_FLOAT_EQ(later.mLength, 1.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<CompressedQuaternionKeys&>(*later.mValues[1]).mMaxTime, 5.0f);

    // Packed tracks alone have no keys to count, and stay where they are.
    Animation packedOnly;
    packedOnly.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(rotations.GetCompressed()));
    packedOnly.Finalize();
    EXPECT_EQ(packedOnly.mLength, 0.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<CompressedQuaternionKeys&>(*packedOnly.mValues[0]).mMaxTime, 6.0f);

    Animation empty;
    empty.mLength = 4.0f;
    empty.Finalize();
    EXPECT_EQ(empty.mLength, 0.0f);
}

TEST_F(Animations, FinalizeTidiesTheNodeMotion) {
    Animation animation;
    String absolute = "absoluteNode", relative = "relativeNode", lone = "relativeNode";
    animation.AddPositionKey(absolute, {0.00005f, 0, 0}, 0.0f, 0);
    animation.AddQuaternionKey(absolute, {}, 0.0f, 0);
    for (const auto& [time, position] :
         {std::pair{0.0f, Vector3{0, 0, 0}}, std::pair{1.0f, Vector3{2, 0, 0}},
          std::pair{3.0f, Vector3{2, 4, 0}}, std::pair{3.0f, Vector3{5, 5, 5}}}) {
        animation.AddPositionKey(relative, position, time, 0);
    }
    animation.Finalize();
    ASSERT_EQ(animation.mValues.size(), 1u);
    std::vector<Vector3> velocities;
    for (const auto& key : TrackOf<Vector3>(animation, 0).mSamples) velocities.push_back(key.mValue);
    EXPECT_EQ(velocities, (std::vector<Vector3>{{2, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}}));

    Animation single;
    single.AddPositionKey(lone, {1, 1, 1}, 0.0f, 0);
    single.Finalize();
    EXPECT_TRUE(single.mValues.empty());
    // A turn of that name is no motion to convert, and stays as it is, however few its keys.
    Animation turn;
    turn.AddQuaternionKey(lone, Quaternion::FromAxisAngle(Vector3::kUnitY, 1.0f), 0.0f, 0);
    turn.Finalize();
    ASSERT_EQ(turn.mValues.size(), 1u);
    EXPECT_EQ(TrackOf<Quaternion>(turn, 0).mSamples.GetSize(), 1);

    // A node that turns where it stands keeps its motion.
    Animation turning;
    turning.AddPositionKey(absolute, {}, 0.0f, 0);
    turning.AddQuaternionKey(absolute, Quaternion::FromAxisAngle(Vector3::kUnitY, 1.0f), 0.0f, 0);
    turning.Finalize();
    EXPECT_EQ(turning.mValues.size(), 2u);
}

TEST_F(Animations, ValuesAreStoredByClassInTheOrderOfTheirSymbols) {
    Animation animation;
    animation.AddValue(std::make_unique<KeyframedValue<Vector3>>());
    animation.AddValue(std::make_unique<KeyframedValue<float>>());
    animation.AddValue(std::make_unique<KeyframedValue<Quaternion>>());
    animation.mName = "walk";
    Animation read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(animation))));
    EXPECT_EQ(ClassesOf(read), (std::vector<String>{"KeyframedValue<Quaternion>", "KeyframedValue<float>",
                                                    "KeyframedValue<Vector3>"}));
    EXPECT_EQ(read.mVersion, 1);
    EXPECT_EQ(read.mName, Symbol("walk"));

    // Without a name it takes that of its file.
    Animation unnamed, named;
    ASSERT_TRUE(ReadStreamFile(RefTo(named), WriteStreamFile(RefTo(unnamed))));
    EXPECT_EQ(named.mName, Symbol("test.bin"));
}

TEST_F(Animations, AnOldStreamNamesClassesByText) {
    const ByteWriter name = ByteWriter().U64(0).U32(0).I32(0);
    const ByteWriter track = ByteWriter()
                                 .Block(ByteWriter().Block(name))
                                 .F32(0)
                                 .F32(1)
                                 .Block(ByteWriter().I32(1).F32(0).Bool(true).I32(2).F32(0.5f));
    const ByteWriter body =
        ByteWriter()
            .I32(0)
            .I32(0)
            .U64(Symbol("old").mCrc64)
            .U32(0)
            .F32(2.0f)
            .Block(ByteWriter().I32(1).I32(1).Text("KeyframedValue<float>").I32(1).Raw(track.Get()));
    Animation animation;
    ASSERT_TRUE(ReadBody(animation, body));
    EXPECT_EQ(ClassesOf(animation), (std::vector<String>{"KeyframedValue<float>"}));
    EXPECT_EQ(TrackOf<float>(animation, 0).mSamples[0].mValue, 0.5f);
}

TEST_F(Animations, ADamagedValueListFailsTheLoad) {
    const auto body = [](int count, int groups, Symbol type, int inGroup) {
        return ByteWriter().I32(1).I32(0).U64(0).U32(0).F32(0).Block(
            ByteWriter().I32(count).I32(groups).U64(type.mCrc64).U32(0).I32(inGroup));
    };
    const Symbol floats = TypeOf<KeyframedValue<float>>().GetTypeSymbol();
    for (const ByteWriter& damaged :
         {body(1, 1, Symbol("NoSuchClass"), 1), body(-1, 1, floats, 0), body(2, 1, floats, 0),
          body(1, 1, TypeOf<Symbol>().GetTypeSymbol(), 1), body(1, 1, floats, 1)}) {
        Animation animation;
        EXPECT_FALSE(ReadBody(animation, damaged));
    }
}

// Under a layout of no members a value takes no bytes, so only the memory that such values share in a stream
// bounds their count.
TEST_F(Animations, ValuesOfNoBytesAreBoundByTheirMemory) {
    const Symbol symbol = TypeOf<KeyframedValue<float>>().GetTypeSymbol();
    const std::vector<StoredVersion> table = VersionsWithoutMembers(mGame, TypeOf<KeyframedValue<float>>());
    for (const int count : {5, 1 << 20, 1 << 24}) {
        const ByteWriter body = ByteWriter().I32(1).I32(0).U64(0).U32(0).F32(0).Block(
            ByteWriter().I32(count).I32(1).U64(symbol.mCrc64).U32(0).I32(count));
        Animation animation;
        EXPECT_EQ(ReadStreamFile(RefTo(animation), MakeStreamFile(table, body.Get())), count == 5) << count;
        EXPECT_LE(animation.mValues.size(), 5u);
    }
    // A second group whose count takes the running total of the groups past the largest int.
    const ByteWriter beyond = ByteWriter().I32(1).I32(0).U64(0).U32(0).F32(0).Block(
        ByteWriter().I32(1).I32(2).U64(symbol.mCrc64).U32(0).I32(1).U64(symbol.mCrc64).U32(0).I32(INT_MAX));
    Animation animation;
    EXPECT_FALSE(ReadStreamFile(RefTo(animation), MakeStreamFile(table, beyond.Get())));
}

// Every value type, and both packed tracks, survive a file and a new start of the engine.
TEST_F(Animations, EveryKindOfValueSurvivesAFile) {
    Animation animation;
    ForEachAnimatedValueType([&]<class T>(TypeTag<T>) {
        auto& track =
            static_cast<KeyframedValue<T>&>(animation.AddValue(std::make_unique<KeyframedValue<T>>()));
        track.SetValue(0.0f, T{});
        track.SetValue(1.0f, T{});
    });
    auto& positions = static_cast<KeyframedValue<Vector3>&>(
        animation.AddValue(std::make_unique<KeyframedValue<Vector3>>()));
    positions.SetValue(0.0f, {0, 0, 0}, eTangentSmooth);
    positions.SetValue(2.0f, {4, 2, 1}, eTangentSmooth);
    auto& fades =
        static_cast<KeyframedValue<float>&>(animation.AddValue(std::make_unique<KeyframedValue<float>>()));
    fades.SetValue(0.0f, 0.0f);
    fades.SetValue(2.0f, 8.0f, eTangentFlat);
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(positions.GetCompressed()));
    KeyframedValue<Quaternion> turns;
    turns.SetValue(0.0f, {});
    turns.SetValue(1.0f, Quaternion::FromAxisAngle(Vector3::kUnitY, 1.0f));
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(turns.GetCompressed()));
    const Bytes file = WriteStreamFile(RefTo(animation));

    const auto evaluate = [](Animation& source) {
        std::vector<std::vector<float>> values;
        for (const auto& value : source.mValues) {
            if (value->GetValueClassDescription() != FindType<Vector3>() &&
                value->GetValueClassDescription() != FindType<float>())
                continue;
            value->ComputeValue(0.7f);
            const auto* floats = static_cast<const float*>(value->GetValuePtr());
            values.emplace_back(floats,
                                floats + (value->GetValueClassDescription() == FindType<float>() ? 1 : 3));
        }
        std::ranges::sort(values);
        return values;
    };
    const auto expected = evaluate(animation);
    std::vector<String> classes = ClassesOf(animation);
    std::ranges::sort(classes);

    Meta::ShutdownRegistry();
    RegisterCoreTypes();
    RegisterResourceTypes();
    RegisterPropertyTypes();
    RegisterAnimationTypes();
    Animation read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), file));
    std::vector<String> readClasses = ClassesOf(read);
    std::ranges::sort(readClasses);
    EXPECT_EQ(readClasses, classes);
    EXPECT_EQ(read.mValues.size(), 38u);
    EXPECT_EQ(evaluate(read), expected);

    Bytes cut = file;
    cut.resize(cut.size() - 5);
    Animation damaged;
    EXPECT_FALSE(ReadStreamFile(RefTo(damaged), cut));
}

TEST_F(Animations, EditingReachesEveryValue) {
    Animation animation;
    String a = "a", b = "b";
    for (const float time : {1.0f, 2.0f, 3.0f}) {
        animation.AddPositionKey(a, {}, time, 0);
        animation.AddQuaternionKey(b, {}, time, 0);
    }
    animation.ShiftKeysInRange(2.0f, 3.0f, 1.0f);
    animation.SelectKeys(0.0f, 1.0f, true);
    float delta = 5.0f;
    animation.ClampSelectedKeyMove(delta, {}, nullptr, nullptr, false);
    EXPECT_FLOAT_EQ(delta, 2.0f - 1e-5f);
    animation.MoveSelectedKeys(delta, nullptr, nullptr);
    animation.RemoveKeys(4.0f, 4.0f);
    for (int index : {0, 1}) {
        auto* track = dynamic_cast<KeyframedValueInterface*>(animation.mValues[index].get());
        ASSERT_EQ(track->GetNumSamples(), 2);
        EXPECT_FLOAT_EQ(track->GetSampleTime(0), 3.0f - 1e-5f);
        EXPECT_FLOAT_EQ(track->GetSampleTime(1), 3.0f);
    }
    animation.SetAllTangentModes(false);
    EXPECT_EQ(TrackOf<Vector3>(animation, 0).GetSampleTangentMode(1), eTangentStepped);
    EXPECT_FALSE(animation.HasFewerThanTwoKeys() || animation.IsEmpty());

    KeyframedValue<Vector3> positions;
    positions.SetValue(0.0f, {});
    positions.SetValue(1.0f, {1, 1, 1});
    animation.AddValue(std::unique_ptr<AnimationValueInterfaceBase>(positions.GetCompressed()));
    animation.Uncompress();
    EXPECT_EQ(TrackOf<Vector3>(animation, 2).GetNumSamples(), 2);

    // The block edits scale float tracks only; the others keep their keys.
    auto levels = std::make_unique<KeyframedValue<float>>();
    for (const float time : {0.0f, 5.0f, 10.0f, 12.0f}) levels->SetValue(time, time);
    animation.AddValue(std::move(levels));
    animation.ScaleKeysToEnd(0.0f, 10.0f, 2.0f);
    animation.ScaleKeysFromStart(2.0f, 10.0f, -4.0f);
    KeyframedValue<float>& scaled = TrackOf<float>(animation, 3);
    const std::vector<float> expected{2.0f, 4.0f, 6.0f, 12.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(scaled.GetSampleTime(i), expected[i]) << i;
    EXPECT_FLOAT_EQ(TrackOf<Vector3>(animation, 0).GetSampleTime(1), 3.0f);

    AnimationValueInterfaceBase* removed = animation.mValues[0].get();
    EXPECT_TRUE(animation.RemoveAnimatedValue(removed));
    EXPECT_EQ(removed, nullptr);
    EXPECT_FALSE(animation.RemoveAnimatedValue(removed));
    EXPECT_TRUE(animation.RenameAnimatedValue("b", "c"));
    EXPECT_FALSE(animation.RenameAnimatedValue("c", "c"));
}

TEST_F(Animations, TakingOverMovesTheNameLengthAndValuesButNotTheFlagsOrVersion) {
    Animation source;
    source.mName = Symbol("walk");
    source.mLength = 2.5f;
    source.mVersion = 3;
    source.mFlags.Set(0x4);
    String bone = "hip";
    source.AddQuaternionKey(bone, {}, 0.0f, 0);
    source.AddPositionKey(bone, {1, 0, 0}, 1.0f, 0);
    const AnimationValueInterfaceBase* rotation = source.mValues[0].get();

    Animation target;
    String old = "old";
    target.AddPositionKey(old, {}, 0.0f, 0);
    target.mVersion = 1;
    target.TakeOver(source);
    EXPECT_EQ(target.mName, Symbol("walk"));
    EXPECT_EQ(target.mLength, 2.5f);
    EXPECT_EQ(target.mVersion, 1);
    EXPECT_FALSE(target.mFlags.Has(0x4));
    ASSERT_EQ(target.mValues.size(), 2u);
    EXPECT_EQ(target.mValues[0].get(), rotation);
    EXPECT_EQ(target.FindQuaternionValue(Symbol("hip")), rotation);
    EXPECT_EQ(target.FindVector3Value(Symbol("hip")), target.mValues[1].get());
    EXPECT_EQ(target.FindQuaternionValue(Symbol("old")), nullptr);
    EXPECT_TRUE(source.mValues.empty());
    target.TakeOver(target);
    EXPECT_EQ(target.mValues.size(), 2u);
}

// The object state of an animation takes in the keys of its values, which are no members of its own.
TEST_F(Animations, ItsObjectStateTakesInTheKeysOfItsValues) {
    Animation animation;
    String bone = "hip";
    animation.AddPositionKey(bone, {1, 0, 0}, 0.0f, 0);
    const std::uint32_t before = Meta::GetObjectState(RefTo(animation));
    EXPECT_EQ(Meta::GetObjectState(RefTo(animation)), before);
    TrackOf<Vector3>(animation, 0).mSamples[0].mValue = {2, 0, 0};
    const std::uint32_t moved = Meta::GetObjectState(RefTo(animation));
    EXPECT_NE(moved, before);
    animation.AddPositionKey(bone, {2, 0, 0}, 1.0f, 0);
    EXPECT_NE(Meta::GetObjectState(RefTo(animation)), moved);
}

TEST_F(Animations, APhonemeTableAnswersForItsPhonemesAndNothingForOthers) {
    PhonemeTable table;
    EXPECT_EQ(table.mAnimations.size(), 11u);
    EXPECT_TRUE(table.GetPhonemeNames().empty());
    Handle<Animation> mouth = CacheNew<Animation>("mouth_aa.anm");
    mouth.GetObject()->mLength = 0.5f;
    table.SetAnimation("AA", mouth);
    // A phoneme of the game's own joins the table.
    table.SetAnimation("UH", Handle<Animation>("missing.anm"));
    EXPECT_EQ(table.mAnimations.size(), 12u);

    EXPECT_EQ(table.GetAnimation("AA"), mouth.GetObject());
    EXPECT_EQ(table.GetLength("AA"), 0.5f);
    EXPECT_EQ(table.GetResourceName("AA"), "mouth_aa.anm");
    // Only what shows a phoneme names it.
    EXPECT_EQ(table.GetPhonemeNames(), Set<String>{"AA"});
    EXPECT_EQ(table.GetResourceName("UH"), "missing.anm");
    EXPECT_EQ(table.GetLength("UH"), 0.0f);
    EXPECT_EQ(table.GetAnimation("EE"), nullptr);
    for (const String& absent : {String("Neutral"), String("aa")}) {
        EXPECT_EQ(table.GetAnimation(absent), nullptr) << absent;
        EXPECT_EQ(table.GetLength(absent), 0.0f) << absent;
        EXPECT_EQ(table.GetResourceName(absent), "") << absent;
        EXPECT_EQ(table.Find(absent), nullptr) << absent;
    }
}

}  // namespace
}  // namespace kestrune
