// The bones of a skinned character: for each its name, its parent, its rest pose relative to the parent and
// the data derived from those once per load. Bones are found by name; an entry's index is its place in
// mEntries.

#pragma once

#include <map>
#include <vector>

#include "core/flags.h"
#include "core/math/transform.h"
#include "core/symbol.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "meta/declare.h"

namespace kestrune {

class Skeleton {
public:
    // Bone positions are divided and multiplied only by lengths above this.
    static constexpr float kMinBoneLength = 1e-6f;

    struct Entry {
        Symbol mJointName;
        Symbol mParentName;
        // Negative, beyond the entries or in a cycle: the bone hangs from the root.
        int mParentIndex = -1;
        // Derived, and never stored.
        float mBoneLength = 1.0f;
        Vector3 mBoneOffset;
        Quaternion mHomogenizeQuat;

        Vector3 mLocalPos;
        Quaternion mLocalQuat;
        Transform mRestXform;
        Vector3 mGlobalTranslationScale{1.0f, 1.0f, 1.0f};
        Vector3 mLocalTranslationScale{1.0f, 1.0f, 1.0f};
        // Scales the plain positions that animations give the bone.
        Vector3 mAnimTranslationScale{1.0f, 1.0f, 1.0f};
        Map<String, float> mResourceGroupMembership;
        // Bit 0: the bone animates even while a stop-motion scene waits for its first frame.
        Flags mFlags;
    };

    // -1 when no bone has the name.
    [[nodiscard]] int FindEntryIndex(Symbol name) const;
    // FindEntryIndex of every name at once.
    [[nodiscard]] std::map<Symbol, int> GetEntryIndices() const;

    // The parent of each entry, or -1 for one that hangs from the root: its own index names no entry, or its
    // chain of parents never reaches the root. In time linear in the entries.
    [[nodiscard]] std::vector<int> GetParentIndices() const;

    // Computes each bone's rest transform, length, offset and homogenizing rotation, once per load.
    void ComputeRestPose();
    [[nodiscard]] bool IsRestPoseComputed() const { return mbRestPoseComputed; }

    DCArray<Entry> mEntries;

private:
    bool mbRestPoseComputed = false;
};

KESTRUNE_REFLECT(class, Skeleton);
KESTRUNE_REFLECT(class, Skeleton::Entry);

}  // namespace kestrune
