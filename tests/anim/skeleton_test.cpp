#include "anim/skeleton.h"
#include "anim/keyframed_value.h"
#include "support/anim_fixture.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

using Skeletons = AnimFixture;

Skeleton::Entry MakeEntry(std::string_view name, int parent, Vector3 position, Quaternion rotation = {}) {
    Skeleton::Entry entry;
    entry.mJointName = name;
    entry.mParentIndex = parent;
    entry.mLocalPos = position;
    entry.mLocalQuat = rotation;
    return entry;
}

TEST_F(Skeletons, RestPosesFollowTheParentsWhereverTheyStand) {
    Skeleton skeleton;
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::kUnitZ, kPi / 2);
    skeleton.mEntries.Append(MakeEntry("hand", 1, {1, 0, 0}));
    skeleton.mEntries.Append(MakeEntry("arm", -1, {1, 0, 0}, quarter));
    skeleton.mEntries.Append(MakeEntry("lost", 7, {3, 4, 0}));
    skeleton.mEntries.Append(MakeEntry("loop", 4, {0, 1, 0}));
    skeleton.mEntries.Append(MakeEntry("back", 3, {0, 2, 0}));
    skeleton.ComputeRestPose();
    EXPECT_THAT(skeleton.mEntries[0].mRestXform.mTrans, IsNear({1, 1, 0}));
    EXPECT_THAT(skeleton.mEntries[0].mRestXform.mRot, IsSameRotation(quarter));
    EXPECT_EQ(skeleton.mEntries[2].mRestXform.mTrans, (Vector3{3, 4, 0}));
    EXPECT_EQ(skeleton.mEntries[2].mBoneLength, 5.0f);
    EXPECT_EQ(skeleton.mEntries[3].mRestXform.mTrans, (Vector3{0, 1, 0}));
    EXPECT_EQ(skeleton.FindEntryIndex("arm"), 1);
    EXPECT_EQ(skeleton.FindEntryIndex("leg"), -1);

    // Computed once per load.
    skeleton.mEntries[1].mLocalPos = {9, 9, 9};
    skeleton.ComputeRestPose();
    EXPECT_THAT(skeleton.mEntries[0].mRestXform.mTrans, IsNear({1, 1, 0}));
}

// Each bone hangs from the one after it, so every parent is found only further on, in one chain as long
// as a file of 20 MB can make it.
TEST_F(Skeletons, ALongChainCostsLinearTimeAndNoDepth) {
    constexpr int kBones = 200000;
    Skeleton skeleton;
    skeleton.mEntries.GrowCapacity(kBones);
    for (int i = 0; i < kBones; ++i) skeleton.mEntries.Append(MakeEntry("bone", i + 1, {1, 0, 0}));
    skeleton.mEntries[kBones - 1].mParentIndex = -1;
    skeleton.mEntries.Append(MakeEntry("self", kBones, {0, 1, 0}));
    skeleton.mEntries.Append(MakeEntry("into the loop", kBones, {0, 1, 0}));

    const std::vector<int> parents = skeleton.GetParentIndices();
    EXPECT_EQ(parents[0], 1);
    EXPECT_EQ(parents[kBones - 1], -1);
    EXPECT_EQ(parents[kBones], -1);
    EXPECT_EQ(parents[kBones + 1], -1);
    skeleton.ComputeRestPose();
    EXPECT_EQ(skeleton.mEntries[0].mRestXform.mTrans, (Vector3{kBones, 0, 0}));
    EXPECT_EQ(skeleton.mEntries[kBones / 2].mRestXform.mTrans, (Vector3{kBones / 2, 0, 0}));
    EXPECT_EQ(skeleton.mEntries[kBones + 1].mRestXform.mTrans, (Vector3{0, 1, 0}));
}

TEST_F(Skeletons, TheHomogenizingRotationUndoesTheAnimationScale) {
    Skeleton skeleton;
    for (const Vector3 scale : {Vector3{2, 1, 1}, Vector3{1, 1, 1}, Vector3{0, 1, 1}}) {
        Skeleton::Entry& entry = skeleton.mEntries.Append(MakeEntry("bone", -1, {1, 1, 0}));
        entry.mAnimTranslationScale = scale;
    }
    skeleton.ComputeRestPose();
    const Quaternion turn = skeleton.mEntries[0].mHomogenizeQuat;
    const Vector3 scaled = Vector3{0.5f, 1, 0}.Normalized(), direction = Vector3{1, 1, 0}.Normalized();
    EXPECT_THAT(turn * scaled, IsNear(direction));
    EXPECT_EQ(skeleton.mEntries[1].mHomogenizeQuat, Quaternion{});
    EXPECT_EQ(skeleton.mEntries[2].mHomogenizeQuat, Quaternion{});
}

TEST_F(Skeletons, PositionKeysAreHomogenizedAgainstTheirBone) {
    auto skeleton = std::make_unique<Skeleton>();
    skeleton->mEntries.Append(MakeEntry("spine", -1, {0, 2, 0}));
    skeleton->mEntries.Append(MakeEntry("tiny", -1, {5e-7f, 0, 0}));
    skeleton->ComputeRestPose();
    const Handle<Skeleton> handle = mCache.CacheObject("body.skl", std::move(skeleton));

    KeyframedValue<Vector3> spine;
    spine.mName = "spine";
    spine.SetValue(0.0f, {0, 4, 0});
    spine.SetValue(1.0f, {2, 0, 0});
    EXPECT_TRUE(spine.Homogenize(handle));
    EXPECT_THAT(spine.mSamples[0].mValue, IsNear({0, 2, 0}));
    EXPECT_THAT(spine.mSamples[1].mValue, IsNear({1, 0, 0}));
    EXPECT_TRUE(spine.HasFlags(AnimationValueInterfaceBase::kHomogenized));
    EXPECT_FALSE(spine.Homogenize(handle));

    // A bone too short to divide by is marked all the same.
    KeyframedValue<Vector3> tiny;
    tiny.mName = "tiny";
    tiny.SetValue(0.0f, {1, 0, 0});
    EXPECT_TRUE(tiny.Homogenize(handle));
    EXPECT_EQ(tiny.mSamples[0].mValue, (Vector3{1, 0, 0}));

    KeyframedValue<Vector3> absent;
    absent.mName = "tail";
    EXPECT_FALSE(absent.Homogenize(handle));
    EXPECT_FALSE(absent.HasFlags(AnimationValueInterfaceBase::kHomogenized));
    KeyframedValue<Quaternion> rotations;
    rotations.mName = "spine";
    EXPECT_FALSE(rotations.Homogenize(handle));
}

TEST_F(Skeletons, AFileHoldsTheEntriesWithoutTheirDerivedData) {
    Skeleton skeleton;
    for (int i = 0; i < 3; ++i) {
        Skeleton::Entry& entry =
            skeleton.mEntries.Append(MakeEntry("bone" + std::to_string(i), i - 1, {1, 2, 3}));
        entry.mBoneLength = 7.0f;
        entry.mResourceGroupMembership["body"] = 0.5f;
    }
    Skeleton read;
    ASSERT_TRUE(ReadStreamFile(RefTo(read), WriteStreamFile(RefTo(skeleton))));
    ASSERT_EQ(read.mEntries.GetSize(), 3);
    EXPECT_EQ(read.mEntries[2].mParentIndex, 1);
    EXPECT_EQ(read.mEntries[2].mBoneLength, 1.0f);
    EXPECT_EQ(read.mEntries[1].mResourceGroupMembership.at("body"), 0.5f);

    EXPECT_EQ(WriteBody(RefTo(Skeleton())), ByteWriter().Block(ByteWriter().I32(0)).Get());
    for (const int count : {0, -4}) {
        Skeleton empty;
        EXPECT_TRUE(ReadBody(empty, ByteWriter().Block(ByteWriter().I32(count))));
        EXPECT_EQ(empty.mEntries.GetSize(), 0);
    }
    Skeleton damaged;
    EXPECT_FALSE(ReadBody(damaged, ByteWriter().Block(ByteWriter().I32(1000))));
}

}  // namespace
}  // namespace kestrune
