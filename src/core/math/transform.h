#pragma once

#include "core/math/quaternion.h"

namespace kestrune {

// A rotation followed by a translation: what carries a point from a local frame into its parent's.
struct Transform {
    [[nodiscard]] constexpr Vector3 ToLocal(const Vector3& point) const {
        return mRot.Conjugate() * (point - mTrans);
    }
    [[nodiscard]] constexpr Transform Inverse() const { return {mRot.Conjugate(), ToLocal({})}; }

    friend constexpr Vector3 operator*(const Transform& t, const Vector3& point) {
        return t.mRot * point + t.mTrans;
    }
    friend constexpr Transform operator*(const Transform& parent, const Transform& child) {
        return {parent.mRot * child.mRot, parent * child.mTrans};
    }
    friend constexpr bool operator==(const Transform&, const Transform&) = default;

    Quaternion mRot;
    Vector3 mTrans;
};

}  // namespace kestrune
