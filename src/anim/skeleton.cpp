#include "anim/skeleton.h"

#include "meta/describe.h"

namespace kestrune {
namespace {

// The rotation that takes the bone's direction scaled by its animation scale back onto its direction. Equal
// positive scales leave the direction as it is, and rounding must not turn that into a small rotation.
Quaternion ComputeHomogenizeQuat(const Vector3& offsetInParent, const Vector3& scale,
                                 const Quaternion& current) {
    const bool uniform = scale.x == scale.y && scale.y == scale.z && scale.x > 0.0f;
    if (uniform || scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return current;
    const Vector3 d = offsetInParent.Normalized();
    const Vector3 s = Vector3{d.x / scale.x, d.y / scale.y, d.z / scale.z}.Normalized();
    const float cosine = Dot(s, d);
    if (!(cosine < 1.0f)) return current;
    const float angle = SafeAcos(cosine);
    const Vector3 axis = Cross(s, d).Normalized() * std::sin(angle * 0.5f);
    return Quaternion{axis.x, axis.y, axis.z, std::cos(angle * 0.5f)}.Normalized();
}

}  // namespace

int Skeleton::FindEntryIndex(Symbol name) const {
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mJointName == name) return i;
    }
    return -1;
}

int Skeleton::GetParentIndex(int index) const {
    const int parent = mEntries[index].mParentIndex;
    if (parent < 0 || parent >= mEntries.GetSize() || parent == index) return -1;
    // A chain that comes back to the bone is a cycle.
    for (int step = 0, at = parent; step < mEntries.GetSize(); ++step) {
        at = mEntries[at].mParentIndex;
        if (at < 0 || at >= mEntries.GetSize()) return parent;
        if (at == index) return -1;
    }
    return -1;
}

void Skeleton::ComputeRestPose() {
    if (mbRestPoseComputed) return;
    const int count = mEntries.GetSize();
    // Parents may come after their children, so each transform is computed when first needed.
    std::vector<char> done(count, 0);
    const auto global = [&](auto& self, int index) -> const Transform& {
        Entry& entry = mEntries[index];
        if (!done[index]) {
            done[index] = 1;
            const int parent = GetParentIndex(index);
            const Transform local{entry.mLocalQuat, entry.mLocalPos};
            entry.mRestXform = parent < 0 ? local : self(self, parent) * local;
        }
        return entry.mRestXform;
    };
    for (int i = 0; i < count; ++i) {
        Entry& entry = mEntries[i];
        const Transform& rest = global(global, i);
        const int parent = GetParentIndex(i);
        const Transform parentRest = parent < 0 ? Transform{} : global(global, parent);
        entry.mBoneLength = entry.mLocalPos.Length();
        entry.mBoneOffset = entry.mLocalPos;
        const Vector3 offset = parentRest.mRot.Conjugate() * (rest.mTrans - parentRest.mTrans);
        entry.mHomogenizeQuat =
            ComputeHomogenizeQuat(offset, entry.mAnimTranslationScale, entry.mHomogenizeQuat);
    }
    mbRestPoseComputed = true;
}

void Describe(TypeBuilder<Skeleton::Entry>& type) {
    using Entry = Skeleton::Entry;
    type.Member("mJointName", &Entry::mJointName)
        .Member("mParentName", &Entry::mParentName)
        .Member("mParentIndex", &Entry::mParentIndex)
        .Member("mBoneLength", &Entry::mBoneLength, MemberFlag::kNotSerialized)
        .Member("mLocalPos", &Entry::mLocalPos)
        .Member("mLocalQuat", &Entry::mLocalQuat)
        .Member("mRestXform", &Entry::mRestXform)
        .Member("mGlobalTranslationScale", &Entry::mGlobalTranslationScale)
        .Member("mLocalTranslationScale", &Entry::mLocalTranslationScale)
        .Member("mAnimTranslationScale", &Entry::mAnimTranslationScale)
        .Member("mResourceGroupMembership", &Entry::mResourceGroupMembership)
        .Member("mFlags", &Entry::mFlags);
}

void Describe(TypeBuilder<Skeleton>& type) {
    type.Resource("skl", "Skeleton File").Member("mEntries", &Skeleton::mEntries);
    // A count below 1 is an empty array; one that the stream cannot hold fails it.
    ExtendType<DCArray<Skeleton::Entry>>().On(
        Meta::Serialize, [](DCArray<Skeleton::Entry>& entries, MetaStream& stream) {
            int count = entries.GetSize();
            stream.SerializeRaw(count);
            if (count < 1) return !stream.HasFailed();
            bool ok = true;
            if (stream.IsReading()) {
                constexpr std::size_t kMinEntrySize = 12 + 12 + 4;
                if (!stream.CheckCount(count, kMinEntrySize)) return false;
                entries.GrowCapacity(count);
                for (int i = 0; i < count && !stream.HasFailed(); ++i)
                    ok &= Succeeded(Meta::Serialize(entries.Append(), stream));
            } else {
                for (Skeleton::Entry& entry : entries) ok &= Succeeded(Meta::Serialize(entry, stream));
            }
            return ok && !stream.HasFailed();
        });
}

}  // namespace kestrune
