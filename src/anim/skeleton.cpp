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

std::map<Symbol, int> Skeleton::GetEntryIndices() const {
    std::map<Symbol, int> indices;
    for (int i = 0; i < mEntries.GetSize(); ++i) indices.emplace(mEntries[i].mJointName, i);
    return indices;
}

std::vector<int> Skeleton::GetParentIndices() const {
    const int count = mEntries.GetSize();
    // Each chain is walked once: its bones are marked while it is walked, and settled together when it ends
    // at the root, at a bone already settled, or on itself.
    enum State : char { eUnknown, eWalking, eHangs, eLoops };
    std::vector<State> states(std::size_t(count), eUnknown);
    std::vector<int> chain;
    for (int start = 0; start < count; ++start) {
        State end = eHangs;
        for (int at = start; at >= 0 && at < count; at = mEntries[at].mParentIndex) {
            if (states[at] != eUnknown) {
                end = states[at] == eWalking ? eLoops : states[at];
                break;
            }
            states[at] = eWalking;
            chain.push_back(at);
        }
        for (const int bone : chain) states[bone] = end;
        chain.clear();
    }
    std::vector<int> parents(std::size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const int parent = mEntries[i].mParentIndex;
        if (states[i] == eHangs && parent >= 0 && parent < count) parents[i] = parent;
    }
    return parents;
}

void Skeleton::ComputeRestPose() {
    if (mbRestPoseComputed) return;
    const int count = mEntries.GetSize();
    const std::vector<int> parents = GetParentIndices();
    // Parents may come after their children, so each bone waits for the chain above it, which is walked
    // without recursion: a file decides how deep it goes.
    std::vector<char> done(std::size_t(count), 0);
    std::vector<int> waiting;
    for (int i = 0; i < count; ++i) {
        for (int at = i; at >= 0 && !done[at]; at = parents[at]) waiting.push_back(at);
        for (; !waiting.empty(); waiting.pop_back()) {
            const int bone = waiting.back();
            Entry& entry = mEntries[bone];
            const Transform local{entry.mLocalQuat, entry.mLocalPos};
            entry.mRestXform = parents[bone] < 0 ? local : mEntries[parents[bone]].mRestXform * local;
            done[bone] = 1;
        }
    }
    for (int i = 0; i < count; ++i) {
        Entry& entry = mEntries[i];
        const Transform& rest = entry.mRestXform;
        const Transform parentRest = parents[i] < 0 ? Transform{} : mEntries[parents[i]].mRestXform;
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
