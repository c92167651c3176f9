// Boxes and spheres. A point on the boundary counts as inside.

#pragma once

#include <optional>

#include "core/math/transform.h"

namespace kestrune {

struct Sphere {
    // The cone opens from its apex along a unit axis, and reaches `length` along its surface.
    [[nodiscard]] bool IntersectsCone(const Vector3& apex, const Vector3& axis, float length,
                                      float cosHalfAngle) const;

    Vector3 mCenter;
    float mRadius = 0.0f;
};

struct BoundingBox {
    enum class Face : int { eNone = 0, eMaxY = 1, eMinY = 2, eMaxX = 4, eMinX = 8, eMaxZ = 16, eMinZ = 32 };

    struct Hit {
        Vector3 mPoint;
        Face mFace;
    };

    void SetToPoint(const Vector3& point) { mMin = mMax = point; }
    void AddPoint(const Vector3& point);

    [[nodiscard]] Vector3 GetCenter() const { return (mMin + mMax) * 0.5f; }

    // Bits 0, 1 and 2 choose the minimum of x, y and z.
    [[nodiscard]] Vector3 GetCorner(int bits) const;
    [[nodiscard]] Vector3 ClampPoint(const Vector3& point) const;
    [[nodiscard]] bool Contains(const Vector3& point) const;

    // The face whose plane holds the point; eMinY when there is none.
    [[nodiscard]] Face GetFace(const Vector3& point) const;
    [[nodiscard]] Vector3 GetFaceCenter(Face face) const;
    void MoveFace(Face face, const Vector3& delta);
    [[nodiscard]] static Face NextFace(Face face, bool backward);

    [[nodiscard]] bool IntersectsSphere(const Sphere& sphere) const;
    [[nodiscard]] bool IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const;

    // Where a ray of 1000 times the direction enters the box. A ray that starts inside hits at its origin.
    [[nodiscard]] std::optional<Hit> RayHit(const Vector3& origin, const Vector3& direction) const;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;

    Vector3 mMin;
    Vector3 mMax;
};

// Tests of volumes that a transform places in the world.

// Treats the sphere as a cube, so it can answer true near a corner. Placed objects rely on that.
[[nodiscard]] bool SphereTouchesBox(const BoundingBox& box, const Transform& boxAt, const Sphere& sphere,
                                    const Transform& sphereAt);
[[nodiscard]] bool SphereInsideBox(const BoundingBox& box, const Transform& boxAt, const Sphere& sphere,
                                   const Transform& sphereAt);

// Looks at two opposite corners of the inner box only. Placed objects rely on that too.
[[nodiscard]] bool BoxInsideBox(const BoundingBox& outer, const Transform& outerAt, const BoundingBox& inner,
                                const Transform& innerAt);

// For these three, touching is not enough.
[[nodiscard]] bool SpheresOverlap(const Sphere& a, const Transform& aAt, const Sphere& b,
                                  const Transform& bAt);
[[nodiscard]] bool SphereInsideSphere(const Sphere& outer, const Transform& outerAt, const Sphere& inner,
                                      const Transform& innerAt);
[[nodiscard]] bool BoxInsideSphere(const Sphere& sphere, const Transform& sphereAt, const BoundingBox& box,
                                   const Transform& boxAt);

[[nodiscard]] bool BoxesIntersect(const BoundingBox& a, const Transform& aAt, const BoundingBox& b,
                                  const Transform& bAt);

// Boxes placed in the world by a rotation and a position, at unit scale.
// Whether they overlap: first by spheres around the placements' origins through the farther corner, which
// reject when they only touch, then by separating axes, where touching boxes overlap.
[[nodiscard]] bool IntersectsOriented(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                                      const Transform& placeB);
// Whether the box spanned in a's frame by b's two placed corners lies inside a, bounds included. That is b
// itself only when the turn between them is a multiple of a right angle about the axes.
[[nodiscard]] bool ContainsOriented(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                                    const Transform& placeB);

}  // namespace kestrune
