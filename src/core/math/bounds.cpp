#include "core/math/bounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/math/geometry.h"

namespace kestrune {
namespace {

using Face = BoundingBox::Face;

struct FacePlane {
    Face mFace;
    Vector3 BoundingBox::*mpCorner;
    int mAxis;

    [[nodiscard]] float GetCoordinate(const BoundingBox& box) const { return (box.*mpCorner)[mAxis]; }

    [[nodiscard]] bool Excludes(const BoundingBox& box, const Vector3& point) const {
        return mpCorner == &BoundingBox::mMin ? point[mAxis] < box.mMin[mAxis]
                                              : point[mAxis] > box.mMax[mAxis];
    }
};

// In the order in which they claim a point on an edge.
constexpr FacePlane kFacePlanes[] = {
    {Face::eMaxZ, &BoundingBox::mMax, 2}, {Face::eMinZ, &BoundingBox::mMin, 2},
    {Face::eMaxX, &BoundingBox::mMax, 0}, {Face::eMinX, &BoundingBox::mMin, 0},
    {Face::eMaxY, &BoundingBox::mMax, 1}, {Face::eMinY, &BoundingBox::mMin, 1},
};

constexpr std::array kFaceCycle = {Face::eMaxY, Face::eMinY, Face::eMaxX,
                                   Face::eMinZ, Face::eMinX, Face::eMaxZ};

constexpr float kRayLength = 1000.0f;

const FacePlane* FindPlane(Face face) {
    const FacePlane* plane = std::ranges::find(kFacePlanes, face, &FacePlane::mFace);
    return plane != std::end(kFacePlanes) ? plane : nullptr;
}

// The first point of a segment that lies in the box, for a segment that starts outside it. It is found from
// where the segment lies between the two planes of each axis, and enters at the last of the near planes: a
// point worked out plane by plane is off by rounding, so one that enters through an edge of the box would
// miss both faces there and take the far side for the first. What is no number meets nothing.
std::optional<Vector3> FindFirstCrossing(const BoundingBox& box, const Vector3& start, const Vector3& end) {
    float enter = 0.0f;
    float leave = 1.0f;
    const FacePlane* enterPlane = nullptr;
    for (int axis = 0; axis < 3; ++axis) {
        const float step = end[axis] - start[axis];
        if (step == 0.0f) {
            if (!InRange(start[axis], box.mMin[axis], box.mMax[axis])) return std::nullopt;
            continue;
        }
        if (!std::isfinite(step)) return std::nullopt;
        // The planes of an axis are listed maximum first.
        const FacePlane* planes = std::ranges::find(kFacePlanes, axis, &FacePlane::mAxis);
        const FacePlane* nearPlane = step > 0.0f ? planes + 1 : planes;
        const FacePlane* farPlane = step > 0.0f ? planes : planes + 1;
        const float nearT = (nearPlane->GetCoordinate(box) - start[axis]) / step;
        const float farT = (farPlane->GetCoordinate(box) - start[axis]) / step;
        if (!(nearT <= farT)) return std::nullopt;
        if (nearT > enter || (!enterPlane && nearPlane->Excludes(box, start))) {
            enter = nearT;
            enterPlane = nearPlane;
        }
        leave = Min(leave, farT);
    }
    if (!(enter <= leave)) return std::nullopt;

    Vector3 point = box.ClampPoint(Lerp(start, end, enter));
    // Over a long segment, rounding would leave the point beside its plane.
    if (enterPlane) point[enterPlane->mAxis] = enterPlane->GetCoordinate(box);
    return point;
}

// An end in the plane meets it, on either side, so that the answer does not depend on the triangle's
// winding; a segment that lies in the plane, as a box of no height gives, meets it at its start. A triangle
// without an area has no plane, and heights that are no number meet nothing.
bool SegmentCrossesTriangle(const Vector3& start, const Vector3& end, const Vector3& a, const Vector3& b,
                            const Vector3& c) {
    const Vector3 normal = Cross(b - a, c - a).Normalized();
    if (normal == Vector3{}) return false;
    const float startHeight = Dot(normal, start) - Dot(normal, a);
    const float endHeight = Dot(normal, end) - Dot(normal, a);
    const bool meets =
        (startHeight <= 0.0f && endHeight >= 0.0f) || (startHeight >= 0.0f && endHeight <= 0.0f);
    if (!meets) return false;
    const float t = startHeight == endHeight ? 0.0f : startHeight / (startHeight - endHeight);
    return PointInTriangle(Lerp(start, end, t), a, b, c);
}

BoundingBox Grow(const BoundingBox& box, float margin) {
    const Vector3 step{margin, margin, margin};
    return {box.mMin - step, box.mMax + step};
}

struct OrientedBox {
    OrientedBox(const BoundingBox& box, const Transform& at)
        : mCenter(at * box.GetCenter()),
          mHalfSize((box.mMax - box.mMin) * 0.5f),
          mAxes{at.mRot * Vector3::kUnitX, at.mRot * Vector3::kUnitY, at.mRot * Vector3::kUnitZ} {}

    [[nodiscard]] float GetRadiusAlong(const Vector3& direction) const {
        float radius = 0.0f;
        for (int i = 0; i < 3; ++i) radius += mHalfSize[i] * FloatAbs(Dot(mAxes[i], direction));
        return radius;
    }

    Vector3 mCenter;
    Vector3 mHalfSize;
    Vector3 mAxes[3];
};

}  // namespace

bool Sphere::IntersectsCone(const Vector3& apex, const Vector3& axis, float length,
                            float cosHalfAngle) const {
    const Vector3 offset = mCenter - apex;
    if (Square(mRadius + length) < offset.LengthSquared()) return false;
    if (Square(mRadius) > offset.LengthSquared()) return true;

    const float along = Dot(offset, axis);
    if (-mRadius > along) return false;

    const Vector3 across = offset - axis * along;
    const float sinHalfAngle = std::sqrt(1.0f - Square(cosHalfAngle));
    if (across.Length() <= sinHalfAngle / cosHalfAngle * along) return true;

    const Vector3 surface = axis * cosHalfAngle + across.Normalized() * sinHalfAngle;
    return Square(mRadius) > DistanceSquared(offset, surface * Clamp(Dot(offset, surface), 0.0f, length));
}

void BoundingBox::AddPoint(const Vector3& point) {
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < mMin[axis]) {
            mMin[axis] = point[axis];
        } else if (point[axis] > mMax[axis]) {
            mMax[axis] = point[axis];
        }
    }
}

Vector3 BoundingBox::GetCorner(int bits) const {
    return {bits & 1 ? mMin.x : mMax.x, bits & 2 ? mMin.y : mMax.y, bits & 4 ? mMin.z : mMax.z};
}

Vector3 BoundingBox::ClampPoint(const Vector3& point) const {
    return {Clamp(point.x, mMin.x, mMax.x), Clamp(point.y, mMin.y, mMax.y), Clamp(point.z, mMin.z, mMax.z)};
}

bool BoundingBox::Contains(const Vector3& point) const {
    return InRange(point.x, mMin.x, mMax.x) && InRange(point.y, mMin.y, mMax.y) &&
           InRange(point.z, mMin.z, mMax.z);
}

Face BoundingBox::GetFace(const Vector3& point) const {
    for (const FacePlane& plane : kFacePlanes) {
        if (FloatAbs(point[plane.mAxis] - plane.GetCoordinate(*this)) <= kEpsilon) return plane.mFace;
    }
    return Face::eMinY;
}

Vector3 BoundingBox::GetFaceCenter(Face face) const {
    const FacePlane* plane = FindPlane(face);
    if (!plane) return GetFaceCenter(Face::eMaxZ);
    Vector3 center = GetCenter();
    center[plane->mAxis] = plane->GetCoordinate(*this);
    return center;
}

void BoundingBox::MoveFace(Face face, const Vector3& delta) {
    if (const FacePlane* plane = FindPlane(face))
        (this->*plane->mpCorner)[plane->mAxis] += delta[plane->mAxis];
}

Face BoundingBox::NextFace(Face face, bool backward) {
    const std::size_t index = std::ranges::find(kFaceCycle, face) - kFaceCycle.begin();
    if (index == kFaceCycle.size()) return Face::eNone;
    return kFaceCycle[(index + (backward ? kFaceCycle.size() - 1 : 1)) % kFaceCycle.size()];
}

bool BoundingBox::IntersectsSphere(const Sphere& sphere) const {
    return DistanceSquared(ClampPoint(sphere.mCenter), sphere.mCenter) <= Square(sphere.mRadius);
}

bool BoundingBox::IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const {
    for (const FacePlane& plane : kFacePlanes) {
        if (plane.Excludes(*this, a) && plane.Excludes(*this, b) && plane.Excludes(*this, c)) return false;
    }
    if (Contains(a) || Contains(b) || Contains(c)) return true;
    if (FindFirstCrossing(*this, a, b) || FindFirstCrossing(*this, b, c) || FindFirstCrossing(*this, c, a))
        return true;

    // What is left is a triangle that cuts the box with its inside, and so cuts one of the four diagonals.
    for (int corner = 0; corner < 4; ++corner) {
        if (SegmentCrossesTriangle(GetCorner(7 - corner), GetCorner(corner), a, b, c)) return true;
    }
    return false;
}

std::optional<BoundingBox::Hit> BoundingBox::RayHit(const Vector3& origin, const Vector3& direction) const {
    const auto point =
        Contains(origin) ? origin : FindFirstCrossing(*this, origin, origin + direction * kRayLength);
    if (!point) return std::nullopt;
    return Hit{*point, GetFace(*point)};
}

bool SphereTouchesBox(const BoundingBox& box, const Transform& boxAt, const Sphere& sphere,
                      const Transform& sphereAt) {
    return Grow(box, sphere.mRadius).Contains(boxAt.ToLocal(sphereAt * sphere.mCenter));
}

bool SphereInsideBox(const BoundingBox& box, const Transform& boxAt, const Sphere& sphere,
                     const Transform& sphereAt) {
    return Grow(box, -sphere.mRadius).Contains(boxAt.ToLocal(sphereAt * sphere.mCenter));
}

bool BoxInsideBox(const BoundingBox& outer, const Transform& outerAt, const BoundingBox& inner,
                  const Transform& innerAt) {
    const Transform relative{outerAt.mRot.Conjugate() * innerAt.mRot, outerAt.ToLocal(innerAt.mTrans)};
    return outer.Contains(relative * inner.mMin) && outer.Contains(relative * inner.mMax);
}

bool SpheresOverlap(const Sphere& a, const Transform& aAt, const Sphere& b, const Transform& bAt) {
    return Distance(aAt * a.mCenter, bAt * b.mCenter) < a.mRadius + b.mRadius;
}

bool SphereInsideSphere(const Sphere& outer, const Transform& outerAt, const Sphere& inner,
                        const Transform& innerAt) {
    return Distance(outerAt * outer.mCenter, innerAt * inner.mCenter) < outer.mRadius - inner.mRadius;
}

bool BoxInsideSphere(const Sphere& sphere, const Transform& sphereAt, const BoundingBox& box,
                     const Transform& boxAt) {
    const Vector3 center = boxAt.ToLocal(sphereAt * sphere.mCenter);
    for (int corner = 0; corner < 8; ++corner) {
        if (Distance(box.GetCorner(corner), center) >= sphere.mRadius) return false;
    }
    return true;
}

bool BoxesIntersect(const BoundingBox& a, const Transform& aAt, const BoundingBox& b, const Transform& bAt) {
    const auto reach = [](const BoundingBox& box) { return Max(box.mMin.Length(), box.mMax.Length()); };
    if (Distance(aAt.mTrans, bAt.mTrans) >= reach(a) + reach(b)) return false;

    const OrientedBox first(a, aAt);
    const OrientedBox second(b, bAt);
    const auto separates = [&](const Vector3& axis) {
        const float distance = FloatAbs(Dot(second.mCenter - first.mCenter, axis));
        return distance > first.GetRadiusAlong(axis) + second.GetRadiusAlong(axis);
    };
    for (int i = 0; i < 3; ++i) {
        if (separates(first.mAxes[i]) || separates(second.mAxes[i])) return false;
        for (const Vector3& other : second.mAxes) {
            if (separates(Cross(first.mAxes[i], other))) return false;
        }
    }
    return true;
}

bool IntersectsOriented(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                        const Transform& placeB) {
    const auto reach = [](const BoundingBox& box) {
        return std::sqrt(std::max(Dot(box.mMin, box.mMin), Dot(box.mMax, box.mMax)));
    };
    // The tests are written so that no number passes them: a box placed, turned or sized by none meets none.
    const Vector3 apart = placeA.mTrans - placeB.mTrans;
    if (!(std::sqrt(Dot(apart, apart)) < reach(a) + reach(b))) return false;

    const Vector3 axesA[3] = {placeA.mRot * Vector3{1, 0, 0}, placeA.mRot * Vector3{0, 1, 0},
                              placeA.mRot * Vector3{0, 0, 1}};
    const Vector3 axesB[3] = {placeB.mRot * Vector3{1, 0, 0}, placeB.mRot * Vector3{0, 1, 0},
                              placeB.mRot * Vector3{0, 0, 1}};
    const Vector3 halfA = (a.mMax - a.mMin) * 0.5f, halfB = (b.mMax - b.mMin) * 0.5f;
    const float extentsA[3] = {halfA.x, halfA.y, halfA.z}, extentsB[3] = {halfB.x, halfB.y, halfB.z};
    const Vector3 between = (placeB * b.GetCenter()) - (placeA * a.GetCenter());
    const auto separates = [&](const Vector3& axis) {
        float radii = 0.0f;
        for (int i = 0; i < 3; ++i) {
            radii +=
                std::abs(extentsA[i] * Dot(axesA[i], axis)) + std::abs(extentsB[i] * Dot(axesB[i], axis));
        }
        return !(std::abs(Dot(between, axis)) <= radii);
    };
    for (int i = 0; i < 3; ++i) {
        if (separates(axesA[i]) || separates(axesB[i])) return false;
    }
    for (const Vector3& i : axesA) {
        for (const Vector3& j : axesB) {
            if (separates(Cross(i, j))) return false;
        }
    }
    return true;
}

bool ContainsOriented(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                      const Transform& placeB) {
    // Rotations a rounding away from unit length would also scale the corners, so that an agent placed as
    // its container is would not lie within its bounds.
    const Quaternion turn = (placeA.mRot.Conjugate() * placeB.mRot).Normalized();
    const Vector3 shift = placeA.mRot.Conjugate().Normalized() * (placeB.mTrans - placeA.mTrans);
    const Vector3 m = turn * b.mMin + shift, big = turn * b.mMax + shift;
    const Vector3 points[8] = {{m.x, m.y, m.z},       {m.x, m.y, big.z},  {m.x, big.y, big.z},
                               {m.x, big.y, m.z},     {big.x, m.y, m.z},  {big.x, m.y, big.z},
                               {big.x, big.y, big.z}, {big.x, big.y, m.z}};
    return std::all_of(std::begin(points), std::end(points), [&](const Vector3& p) { return a.Contains(p); });
}

}  // namespace kestrune
