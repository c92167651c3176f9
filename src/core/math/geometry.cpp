#include "core/math/geometry.h"

#include <algorithm>
#include <numbers>

namespace kestrune {

std::pair<Vector3, Vector3> ClosestPointsOnSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0,
                                                    const Vector3& q1) {
    const detail::LinePair lines(SegmentSpan(p0, p1), q0, q1);
    const Vector3 first = ClosestPointOnSegmentTo(p0, p1, q0, q1);
    return {first, !lines.AreNearlyParallel() && detail::IsInterior(lines.AlongP())
                       ? detail::PointOnSegment(q0, q1, lines.AlongQ())
                       : ClosestPointOnSegment(q0, q1, first)};
}

Vector3 ClosestPointOnRay(const Vector3& origin, const Vector3& direction, const Vector3& point) {
    return origin + direction * Max(detail::ProjectOnto(origin, direction, point), 0.0f);
}

float DistancePointToLine(const Vector3& a, const Vector3& b, const Vector3& point) {
    const float lengthSquared = DistanceSquared(a, b);
    if (lengthSquared == 0.0f) return Distance(a, point);
    return std::sqrt(Cross(a - point, b - a).LengthSquared() / lengthSquared);
}

std::optional<Vector3> RayPlaneIntersection(const Vector3& a, const Vector3& b, const Plane& plane) {
    const Vector3 direction = (b - a).Normalized();
    const float approach = Dot(plane.mNormal, direction);
    if (approach == 0.0f) return std::nullopt;
    const float distance = Dot(plane.mNormal, plane.mNormal * -plane.mOffset - a) / approach;
    if (distance < 0.0f) return std::nullopt;
    return a + direction * distance;
}

bool PointInTriangle(const Vector3& point, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 normal = Cross(b - a, c - b).Normalized();
    const auto isOutside = [&](const Vector3& start, const Vector3& end) {
        return Dot(normal, Cross(end - start, point - start)) < 0.0f;
    };
    return !isOutside(a, b) && !isOutside(b, c) && !isOutside(c, a);
}

Vector3 ClosestPointOnTriangle(const Vector3& point, const Vector3& a, const Vector3& b, const Vector3& c) {
    // A triangle without area would hold every point, and one whose edges are parallel to within rounding
    // has a normal that is nothing but rounding: it stands for its edges.
    const Vector3 ab = b - a, ac = c - a;
    const Vector3 cross = Cross(ab, ac);
    constexpr float kFlatSine = 1e-5f;
    if (!detail::AreWithinSine(cross.LengthSquared(), ab.LengthSquared(), ac.LengthSquared(), kFlatSine)) {
        const Vector3 normal = cross.Normalized();
        const Vector3 projected = point - normal * (Dot(normal, point) - Dot(normal, a));
        if (PointInTriangle(projected, a, b, c)) return projected;
    }

    // The point nearest to the point's projection is the one nearest to the point itself, and needs no
    // normal.
    return std::min({ClosestPointOnSegment(a, b, point), ClosestPointOnSegment(b, c, point),
                     ClosestPointOnSegment(c, a, point)},
                    [&](const Vector3& left, const Vector3& right) {
                        return DistanceSquared(left, point) < DistanceSquared(right, point);
                    });
}

std::optional<std::pair<int, int>> CollinearSegmentOverlap(const Vector3& a, const Vector3& b,
                                                           const Vector3& c, const Vector3& d) {
    constexpr float kAlmostZero = 0.00001f;
    constexpr float kAlmostOne = 0.99999f;
    if (a == b || c == d) return std::nullopt;

    const auto isOffLine = [&](const Vector3& point) {
        const float cosine = Dot((b - a).Normalized(), (point - a).Normalized());
        return DistanceSquared(point, a) > 0.001f && FloatAbs(cosine) < kAlmostOne;
    };
    if (isOffLine(c) || isOffLine(d)) return std::nullopt;

    // Where each point lies along the other segment.
    const float along[] = {detail::ProjectOnto(c, d - c, a), detail::ProjectOnto(c, d - c, b),
                           detail::ProjectOnto(a, b - a, c), detail::ProjectOnto(a, b - a, d)};
    if (Min(along[0], along[1]) >= kAlmostOne || Max(along[0], along[1]) <= kAlmostZero) return std::nullopt;

    constexpr std::pair<int, int> kCandidates[] = {{0, 1}, {2, 3}, {0, 3}, {2, 1}, {1, 3}, {0, 2}};
    for (const auto& ends : kCandidates) {
        if (InRange(along[ends.first], 0.0f, 1.0f) && InRange(along[ends.second], 0.0f, 1.0f)) return ends;
    }
    return std::nullopt;
}

bool ContainsPoint(std::span<const Vector2> points, const Vector2& point) {
    return std::ranges::any_of(points,
                               [&](Vector2 other) { return (other - point).LengthSquared() < kEpsilon; });
}

std::optional<std::array<float, 2>> SolveQuadratic(float a, float b, float c) {
    const float discriminant = b * b - 4.0f * a * c;
    if (a == 0.0f || discriminant <= 0.0f) return std::nullopt;
    // The sign is chosen so that nothing cancels.
    const float q = -0.5f * (b + (b > 0.0f ? 1.0f : -1.0f) * std::sqrt(discriminant));
    return std::array{q / a, c / q};
}

std::optional<std::array<float, 3>> SolveCubic(float a, float b, float c, float d) {
    if (a == 0.0f) return std::nullopt;

    // Shifting x by f / 3 leaves x^3 + px + q.
    const float f = b / a, g = c / a, h = d / a;
    const float shift = f / 3.0f;
    const float p = g - f * f / 3.0f;
    const float q = h - f * g / 3.0f + 2.0f * f * f * f / 27.0f;
    const float discriminant = q * q / 4.0f + p * p * p / 27.0f;
    if (discriminant > 0.0f) return std::nullopt;

    const float radius = std::sqrt(q * q / 4.0f - discriminant);
    if (radius == 0.0f) return std::array{-shift, -shift, -shift};

    const float scale = std::pow(radius, 1.0f / 3.0f);
    const float angle = SafeAcos(-q / (2.0f * radius)) / 3.0f;
    const float cosine = std::cos(angle);
    const float sine = std::numbers::sqrt3_v<float> * std::sin(angle);
    return std::array{2.0f * scale * cosine - shift, -scale * (cosine + sine) - shift,
                      -scale * (cosine - sine) - shift};
}

TangentFrame TriangleTangents(const std::array<Vector3, 3>& points, const std::array<Vector2, 3>& uvs) {
    const Vector3 edge1 = points[1] - points[0], edge2 = points[2] - points[0];
    const Vector2 step1 = uvs[1] - uvs[0], step2 = uvs[2] - uvs[0];
    const float determinant = step2.y * step1.x - step1.y * step2.x;
    if (FloatAbs(determinant) < 1e-8f) return {};
    return {((edge1 * step2.y - edge2 * step1.y) / determinant).Normalized(),
            ((edge2 * step1.x - edge1 * step2.x) / determinant).Normalized()};
}

}  // namespace kestrune
