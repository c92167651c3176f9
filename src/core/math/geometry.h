// Queries on points, lines and triangles. A segment or direction of no length stands for its start point.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "core/math/scalar.h"
#include "core/math/vector.h"

namespace kestrune {

// The points X with Dot(mNormal, X) + mOffset = 0.
struct Plane {
    Vector3 mNormal;
    float mOffset = 0.0f;
};

// A segment with what the nearest-point queries need of it alone, worked out once for a segment that many
// queries ask about. The answers are those of the same queries on its two ends, to the bit.
struct SegmentSpan {
    SegmentSpan() = default;
    SegmentSpan(const Vector3& start, const Vector3& end)
        : mStart(start), mEnd(end), mDirection(end - start), mLengthSquared(mDirection.LengthSquared()) {}

    Vector3 mStart;
    Vector3 mEnd;
    Vector3 mDirection;  // From the start to the end.
    float mLengthSquared = 0.0f;
};

namespace detail {

// Whether the sine of the angle between two directions is at most this one, given the squares of their cross
// product's length and of their lengths.
inline bool AreWithinSine(float crossSquared, float lengthSquaredA, float lengthSquaredB, float sine) {
    return crossSquared <= Square(sine) * lengthSquaredA * lengthSquaredB;
}

// Where a point lies along a direction: 0 at the origin, 1 at origin + direction.
inline float ProjectOnto(const Vector3& origin, const Vector3& direction, float lengthSquared,
                         const Vector3& point) {
    return lengthSquared > 0.0f ? Dot(point - origin, direction) / lengthSquared : 0.0f;
}
inline float ProjectOnto(const Vector3& origin, const Vector3& direction, const Vector3& point) {
    return ProjectOnto(origin, direction, direction.LengthSquared(), point);
}

// Exact at both ends, and beyond them.
inline Vector3 PointOnSegment(const SegmentSpan& segment, float t) {
    return t <= 0.0f ? segment.mStart : t >= 1.0f ? segment.mEnd : segment.mStart + segment.mDirection * t;
}
inline Vector3 PointOnSegment(const Vector3& a, const Vector3& b, float t) {
    return t <= 0.0f ? a : t >= 1.0f ? b : Lerp(a, b, t);
}

// Where the closest points of the lines through p and q0-q1 lie along each; both 0 for parallel lines. Each
// is worked out only when it is asked for.
class LinePair {
public:
    LinePair(const SegmentSpan& p, const Vector3& q0, const Vector3& q1)
        : mDirectionP(p.mDirection),
          mLengthSquaredP(p.mLengthSquared),
          mDirectionQ(q1 - q0),
          mOffset(q0 - p.mStart),
          mNormal(Cross(mDirectionP, mDirectionQ)),
          mNormalSquared(mNormal.LengthSquared()) {}

    [[nodiscard]] float AlongP() const { return Along(mDirectionQ); }
    [[nodiscard]] float AlongQ() const { return Along(mDirectionP); }
    // Whether the lines are so nearly parallel that the points along them, which divide by the square of
    // their normal, are off by more than a float's rounding: by up to the segments' lengths on lines that are
    // one but for rounding, and by millimetres over metres still at a sine of a ten-thousandth.
    [[nodiscard]] bool AreNearlyParallel() const {
        constexpr float kNearlyParallelSine = 0.01f;
        return AreWithinSine(mNormalSquared, mLengthSquaredP, mDirectionQ.LengthSquared(),
                             kNearlyParallelSine);
    }

private:
    [[nodiscard]] float Along(const Vector3& other) const {
        return ProjectOnto({}, mNormal, mNormalSquared, Cross(mOffset, other));
    }

    Vector3 mDirectionP;
    float mLengthSquaredP;
    Vector3 mDirectionQ;
    Vector3 mOffset;  // From the start of p to q0.
    Vector3 mNormal;
    float mNormalSquared;
};

inline bool IsInterior(float parameter) {
    return parameter > 0.0f && parameter < 1.0f;
}

}  // namespace detail

[[nodiscard]] inline Vector3 ClosestPointOnSegment(const SegmentSpan& segment, const Vector3& point) {
    return detail::PointOnSegment(
        segment, detail::ProjectOnto(segment.mStart, segment.mDirection, segment.mLengthSquared, point));
}
[[nodiscard]] inline Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& point) {
    return ClosestPointOnSegment(SegmentSpan(a, b), point);
}
[[nodiscard]] Vector3 ClosestPointOnRay(const Vector3& origin, const Vector3& direction,
                                        const Vector3& point);

// The point of the segment nearest to the segment q0-q1: the first of ClosestPointsOnSegments, for those who
// need only that one.
[[nodiscard]] inline Vector3 ClosestPointOnSegmentTo(const SegmentSpan& p, const Vector3& q0,
                                                     const Vector3& q1) {
    const detail::LinePair lines(p, q0, q1);
    const float t = lines.AlongQ();
    const Vector3 first = detail::IsInterior(t) ? detail::PointOnSegment(p, lines.AlongP())
                                                : ClosestPointOnSegment(p, detail::PointOnSegment(q0, q1, t));
    // Where the lines are nearly parallel, the point may lie anywhere along them. A step to the other
    // segment and back leaves a point that is nearest to what is nearest to it; elsewhere the step would
    // change nothing but rounding.
    return lines.AreNearlyParallel() ? ClosestPointOnSegment(p, ClosestPointOnSegment(q0, q1, first)) : first;
}
[[nodiscard]] inline Vector3 ClosestPointOnSegmentTo(const Vector3& p0, const Vector3& p1, const Vector3& q0,
                                                     const Vector3& q1) {
    return ClosestPointOnSegmentTo(SegmentSpan(p0, p1), q0, q1);
}

// The point on p0-p1 and the point on q0-q1.
[[nodiscard]] std::pair<Vector3, Vector3> ClosestPointsOnSegments(const Vector3& p0, const Vector3& p1,
                                                                  const Vector3& q0, const Vector3& q1);

// To the infinite line through a and b.
[[nodiscard]] float DistancePointToLine(const Vector3& a, const Vector3& b, const Vector3& point);

// The ray goes from a through b and beyond.
[[nodiscard]] std::optional<Vector3> RayPlaneIntersection(const Vector3& a, const Vector3& b,
                                                          const Plane& plane);

// True on an edge, and anywhere straight above or below the triangle.
[[nodiscard]] bool PointInTriangle(const Vector3& point, const Vector3& a, const Vector3& b,
                                   const Vector3& c);
[[nodiscard]] Vector3 ClosestPointOnTriangle(const Vector3& point, const Vector3& a, const Vector3& b,
                                             const Vector3& c);

// When a-b and c-d overlap on one line: which two of the four points (0 to 3) bound the overlap.
[[nodiscard]] std::optional<std::pair<int, int>> CollinearSegmentOverlap(const Vector3& a, const Vector3& b,
                                                                         const Vector3& c, const Vector3& d);

// Whether one of the points is less than 0.001 away.
[[nodiscard]] bool ContainsPoint(std::span<const Vector2> points, const Vector2& point);

// Only two distinct real roots count as a solution.
[[nodiscard]] std::optional<std::array<float, 2>> SolveQuadratic(float a, float b, float c);

// Only three real roots count as a solution.
[[nodiscard]] std::optional<std::array<float, 3>> SolveCubic(float a, float b, float c, float d);

// The unit directions in which a texture's u and v grow.
struct TangentFrame {
    Vector3 mTangent;
    Vector3 mBitangent;
};

// Both are zero when the texture coordinates span no area.
[[nodiscard]] TangentFrame TriangleTangents(const std::array<Vector3, 3>& points,
                                            const std::array<Vector2, 3>& uvs);

}  // namespace kestrune
