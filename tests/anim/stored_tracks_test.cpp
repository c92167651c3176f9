#include "anim/compressed_keys.h"
#include "anim/keyframed_value.h"
#include "support/anim_fixture.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

using StoredTracks = AnimFixture;

constexpr std::uint32_t kEncipheredMagic = 0x64AFDEFB;

// The track of the format's example: range (0, 1), a knot key that interpolates and a smooth one that
// doesn't.
KeyframedValue<float> MakeExample() {
    KeyframedValue<float> track;
    track.mMaxVal = 1.0f;
    track.SetValue(0.0f, 0.0f, eTangentKnot);
    track.SetValue(2.0f, 1.0f, eTangentSmooth);
    track.mSamples[1].mbInterpolateToNextKey = false;
    return track;
}

ByteWriter MakeExampleBody() {
    const ByteWriter name = ByteWriter().U64(0).U32(0).I32(0);
    const ByteWriter keys = ByteWriter()
                                .I32(2)
                                .F32(0.0f)
                                .Bool(true)
                                .I32(eTangentKnot)
                                .F32(0.0f)
                                .F32(2.0f)
                                .Bool(false)
                                .I32(eTangentSmooth)
                                .F32(1.0f);
    return ByteWriter().Block(ByteWriter().Block(name)).F32(0.0f).F32(1.0f).Block(keys);
}

TEST_F(StoredTracks, AKeyframedValueIsItsNameFlagsRangeAndKeys) {
    const Bytes body = MakeExampleBody().Get();
    EXPECT_EQ(body.size(), 66u);
    EXPECT_EQ(WriteBody(RefTo(MakeExample())), body);

    const auto file = [&](std::uint32_t magic) {
        const MetaClassDescription& type = TypeOf<KeyframedValue<float>>();
        return MakeStreamFile({{type.GetFullName(), type.GetSerializedVersionInfo().mVersionCrc}}, body,
                              magic);
    };
    for (const std::uint32_t magic : {kCurrentMagic, kEncipheredMagic}) {
        KeyframedValue<float> read;
        read.mTransaction = 7;
        ASSERT_TRUE(ReadStreamFile(RefTo(read), file(magic))) << magic;
        ASSERT_EQ(read.GetNumSamples(), 2);
        EXPECT_EQ(read.mSamples[0].mRecipTimeToNextSample, 0.5f);
        EXPECT_EQ(read.mSamples[1].mRecipTimeToNextSample, 1.0f);
        EXPECT_FALSE(read.mSamples[1].mbInterpolateToNextKey || read.mSamples[0].mbSelected);
        EXPECT_EQ(read.mSamples[1].mTangentMode, eTangentSmooth);
        EXPECT_EQ(read.mTransaction, 7);
    }

    // A stream that does not know the class cannot be read.
    KeyframedValue<float> unknown;
    EXPECT_FALSE(ReadStreamFile(RefTo(unknown), MakeStreamFile({}, body)));
}

// A stream of another layout is read member by member, and the reciprocals are derived all the same.
TEST_F(StoredTracks, AnOlderLayoutIsReadByItsRecord) {
    constexpr std::uint32_t kOldVersion = 36;
    const MetaClassDescription& track = TypeOf<KeyframedValue<float>>();
    const auto current = [](const MetaClassDescription& type) {
        return StoredVersion{type.GetFullName(), type.GetSerializedVersionInfo().mVersionCrc};
    };
    const auto member = [](ByteWriter& record, std::string_view name, const MetaClassDescription& type) {
        record.Text(name).U64(type.GetTypeSymbol().mCrc64).I32(type.GetSize());
        record.Bool(!type.GetFlags().Has(ClassFlag::kUnblocked))
            .U32(type.GetSerializedVersionInfo().mVersionCrc);
    };
    ByteWriter record;
    record.I32(-1)
        .I32(1)
        .U64(track.GetTypeSymbol().mCrc64)
        .U32(kOldVersion)
        .I32(track.GetSize())
        .Bool(true)
        .I32(4);
    member(record, "Baseclass_AnimatedValueInterface<T>", TypeOf<AnimatedValueInterface<float>>());
    member(record, "mMinVal", TypeOf<float>());
    member(record, "mMaxVal", TypeOf<float>());
    member(record, "mSamples", TypeOf<DCArray<KeyframedSample<float>>>());
    mGame.Write(SerializedVersionInfo::GetFileName(track.GetTypeSymbol(), kOldVersion),
                MakeStreamFile({}, record.Get()));

    const std::vector<StoredVersion> table = {{track.GetFullName(), kOldVersion},
                                              current(TypeOf<AnimatedValueInterface<float>>()),
                                              current(TypeOf<AnimationValueInterfaceBase>()),
                                              current(TypeOf<KeyframedSample<float>>())};
    KeyframedValue<float> read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), MakeStreamFile(table, MakeExampleBody().Get())));
    ASSERT_EQ(read.GetNumSamples(), 2);
    EXPECT_EQ(read.mSamples[0].mRecipTimeToNextSample, 0.5f);
    EXPECT_EQ(read.mMaxVal, 1.0f);
}

TEST_F(StoredTracks, ADamagedTrackFailsToRead) {
    Bytes cut = MakeExampleBody().Get();
    cut.resize(cut.size() - 3);
    KeyframedValue<float> track;
    EXPECT_FALSE(ReadStreamFile(RefTo(track), MakeCurrentStreamFile(cut)));

    const ByteWriter name = ByteWriter().U64(0).U32(0).I32(0);
    const ByteWriter huge =
        ByteWriter().Block(ByteWriter().Block(name)).F32(0).F32(1).Block(ByteWriter().I32(1 << 30));
    EXPECT_FALSE(ReadStreamFile(RefTo(track), MakeCurrentStreamFile(huge.Get())));
    EXPECT_TRUE(track.IsEmpty());
}

TEST_F(StoredTracks, SizesGrowByKey) {
    for (const int keys : {0, 3}) {
        KeyframedValue<float> floats;
        KeyframedValue<Vector3> positions;
        for (int i = 0; i < keys; ++i) {
            floats.SetValue(static_cast<float>(i), 1.0f);
            positions.SetValue(static_cast<float>(i), {});
        }
        EXPECT_EQ(WriteBody(RefTo(floats)).size(), 40u + 13 * keys);
        EXPECT_EQ(WriteBody(RefTo(positions)).size(), 56u + 21 * keys);
    }
}

TEST_F(StoredTracks, PackedValuesAndTimes) {
    KeyframedValue<Vector3> positions;
    positions.SetValue(1.0f, {0, 0, 0});
    positions.SetValue(2.0f, {0.5f, 1, 2});
    positions.SetValue(3.0f, {1, 2, 4});
    positions.mName = "bone";
    std::unique_ptr<AnimationValueInterfaceBase> packed(positions.GetCompressed());
    auto& track = dynamic_cast<CompressedVector3Keys&>(*packed);
    EXPECT_EQ(track.mName, Symbol("bone"));
    EXPECT_EQ(track.mSamples[1].mPackedValue, 0x7FEFFDFFu);
    EXPECT_EQ(track.mSamples[1].mTimeWord & 0x3FFF, 8191);
    EXPECT_THAT(track.GetSampleValue(1), IsNear({0.49951f, 0.99951f, 1.99902f}));
    EXPECT_NEAR(track.GetSampleTime(1), 1.99994f, 1e-5f);
    EXPECT_EQ(track.GetMinTime(), 10000.0f);
    EXPECT_EQ(track.GetContribution(0.0f), 1.0f);
    for (const float time : {0.0f, 1.5f, 2.5f, 4.0f}) {
        positions.ComputeValue(time);
        track.ComputeValue(time);
        EXPECT_THAT(track.mValue, IsNear(positions.mValue, 0.005f)) << time;
    }

    const Quaternion quarter{0, 0, 0.70711f, 0.70711f};
    EXPECT_EQ(quarter.Pack32(), 0xFE012298u);
    EXPECT_EQ((-quarter).Pack32(), 0xFE012298u);
    const Quaternion unpacked = Quaternion::Unpack32(0xFE012298u);
    EXPECT_NEAR(unpacked.z, 0.70667f, 1e-4f);
    EXPECT_NEAR(unpacked.w, 0.70754f, 1e-4f);
}

// A packed track plays as the keys it was packed from, to within its packing: smooth keys bend towards their
// neighbours in the middle segments as at the ends, and rotations too.
TEST_F(StoredTracks, APackedTrackPlaysAsItsKeyframedTrack) {
    KeyframedValue<Vector3> positions;
    KeyframedValue<Quaternion> rotations;
    const Vector3 points[] = {{0, 0, 0}, {1, 3, -1}, {2, -2, 0.5f}, {4, 1, 2}, {3, 0, -2}};
    for (int i = 0; i < 5; ++i) {
        const int mode = i == 2 ? eTangentKnot : eTangentSmooth;
        positions.SetValue(static_cast<float>(i), points[i], mode);
        rotations.SetValue(static_cast<float>(i), Quaternion::FromAxisAngle({0, 1, 0}, 0.4f * points[i].y),
                           mode);
    }
    std::unique_ptr<AnimationValueInterfaceBase> packedPositions(positions.GetCompressed());
    std::unique_ptr<AnimationValueInterfaceBase> packedRotations(rotations.GetCompressed());
    auto& positionTrack = dynamic_cast<CompressedVector3Keys&>(*packedPositions);
    auto& rotationTrack = dynamic_cast<CompressedQuaternionKeys&>(*packedRotations);
    for (const float time : {-1.0f, 0.3f, 1.25f, 1.5f, 2.5f, 2.75f, 3.6f, 4.0f, 6.0f}) {
        positions.ComputeValue(time);
        positionTrack.ComputeValue(time);
        EXPECT_THAT(positionTrack.mValue, IsNear(positions.mValue, 0.01f)) << time;
        rotations.ComputeValue(time);
        rotationTrack.ComputeValue(time);
        EXPECT_THAT(rotationTrack.mValue, IsSameRotation(rotations.mValue, 3e-3f)) << time;
    }
}

TEST_F(StoredTracks, WhatStaysKeyframed) {
    KeyframedValue<Vector3> empty;
    EXPECT_EQ(empty.GetCompressed(), nullptr);
    KeyframedValue<Vector3> node;
    node.SetValue(0.0f, {});
    node.SetKind(AnimationValueInterfaceBase::kNode);
    EXPECT_EQ(node.GetCompressed(), &node);
    KeyframedValue<float> floats;
    EXPECT_EQ(floats.GetCompressed(), &floats);

    // The stored count has 16 bits.
    KeyframedValue<Quaternion> many;
    for (int i = 0; i <= CompressedKeys::kMaxSamples; ++i)
        many.mSamples.Append().mTime = static_cast<float>(i);
    EXPECT_EQ(many.GetCompressed(), &many);
}

TEST_F(StoredTracks, APackedRotationTrackIsItsHeaderAndSixBytesAKey) {
    KeyframedValue<Quaternion> rotations;
    rotations.SetValue(0.0f, {});
    rotations.SetValue(1.0f, Quaternion{0, 0, 0.70711f, 0.70711f}, eTangentFlat);
    rotations.SetValue(2.0f, {});
    std::unique_ptr<AnimationValueInterfaceBase> packed(rotations.GetCompressed());
    auto& track = dynamic_cast<CompressedQuaternionKeys&>(*packed);
    const ByteWriter body = ByteWriter()
                                .U64(0)
                                .U32(0)
                                .I32(0)
                                .F32(0.0f)
                                .F32(2.0f)
                                .U16(3)
                                .U16(eTangentKnot << 14)
                                .U32(0)
                                .U16(8191)
                                .U32(0xFE012298u)
                                .U16(16383 | eTangentKnot << 14)
                                .U32(0);
    EXPECT_EQ(body.Get().size(), 44u);
    EXPECT_EQ(WriteBody(RefTo(track)), body.Get());

    CompressedQuaternionKeys read;
    ASSERT_TRUE(ReadBody(read, body));
    EXPECT_EQ(read.GetNumSamples(), 3);
    EXPECT_EQ(read.GetSampleTangentMode(1), eTangentUnknown);
    EXPECT_EQ(read.mValue, Quaternion{});
    Bytes cut = body.Get();
    cut.pop_back();
    CompressedQuaternionKeys damaged;
    EXPECT_FALSE(ReadStreamFile(RefTo(damaged), MakeCurrentStreamFile(cut)));

    // The keyframed copy keeps the stored modes: a flat key comes back as mode 0.
    std::unique_ptr<AnimationValueInterfaceBase> copy(read.GetUncompressed());
    auto& keyframed = dynamic_cast<KeyframedValue<Quaternion>&>(*copy);
    EXPECT_EQ(keyframed.mSamples[1].mTangentMode, eTangentUnknown);
    EXPECT_EQ(keyframed.mSamples[0].mRecipTimeToNextSample, 1.0f / read.GetSampleTime(1));
    EXPECT_THAT(keyframed.mSamples[1].mValue, IsSameRotation(Quaternion{0, 0, 0.70711f, 0.70711f}, 2e-3f));
}

TEST_F(StoredTracks, TracksWithoutSamples) {
    KeyframedValue<Vector3> one;
    one.SetValue(0.5f, {1, 2, 3});
    std::unique_ptr<AnimationValueInterfaceBase> packed(one.GetCompressed());
    auto& positions = dynamic_cast<CompressedVector3Keys&>(*packed);
    EXPECT_EQ(positions.GetNumSamples(), 0);
    positions.ComputeValue(7.0f);
    EXPECT_EQ(positions.mValue, (Vector3{1, 2, 3}));
    std::unique_ptr<AnimationValueInterfaceBase> back(positions.GetUncompressed());
    auto& keyframed = dynamic_cast<KeyframedValue<Vector3>&>(*back);
    ASSERT_EQ(keyframed.GetNumSamples(), 1);
    EXPECT_EQ(keyframed.mSamples[0].mTime, 0.5f);
    EXPECT_EQ(keyframed.mSamples[0].mValue, (Vector3{1, 2, 3}));

    CompressedQuaternionKeys rotations;
    rotations.mValue = Quaternion{0, 1, 0, 0};
    rotations.ComputeValue(1.0f);
    EXPECT_EQ(rotations.mValue, (Quaternion{0, 1, 0, 0}));
    std::unique_ptr<AnimationValueInterfaceBase> none(rotations.GetUncompressed());
    EXPECT_TRUE(none->IsEmpty());
}

}  // namespace
}  // namespace kestrune
