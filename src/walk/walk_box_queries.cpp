// Where points lie on the walk boxes. Every query takes the first triangle in index order that qualifies, so
// the answers depend on that order as files store it; the look-ups of the triangle under a point find it
// through the grid of the last build, the others scan.

#include <algorithm>
#include <cmath>

#include "core/math/geometry.h"
#include "walk/walk_boxes.h"

namespace kestrune {

namespace {

// How far below zero the test of a side may go and the point still count as on the edge.
constexpr float kEdgeTolerance = 0.00001f;
constexpr float kExact = 0.00001f;
constexpr float kPickDistance = 0.05f;
constexpr float kPickRayLength = 1000.0f;

// Whether the test of a side, the normal's dot product with the cross product of the edge and the point,
// puts the point on the inner side of the edge. The test grows with the edge's length, so for an edge shorter
// than a unit the tolerance shrinks with it: a triangle of nearly no size would otherwise hold points as far
// from it as the tolerance over its size, a unit away for a triangle a hundred-thousandth across. The rare
// points within the tolerance alone measure the edge.
[[gnu::always_inline]] inline bool IsInnerSide(float side, const Vector3& edge) {
    return side >= 0.0f ||
           (side >= -kEdgeTolerance &&
            side * side <= kEdgeTolerance * kEdgeTolerance * std::min(1.0f, edge.LengthSquared()));
}

}  // namespace

Vector3 WalkBoxes::ShrunkCorner(const Tri& tri, int corner, float radius) const {
    return mVerts[tri.mVerts[corner]].mPos +
           mNormals[tri.mVertOffsets[corner]] * (radius * tri.mVertScales[corner]);
}

Vector3 WalkBoxes::DropOntoPlane(int tri, const Vector3& position) const {
    const Vector3& normal = GetNormal(tri);
    return position - normal * (Dot(normal, position) - Dot(normal, GetCorner(tri, 0)));
}

bool WalkBoxes::IsUsable(int tri, bool includeDisabled) const {
    return includeDisabled || !mTris[tri].mFlags.Has(kTriDisabled | kTriBad);
}

// The hottest test of all: every look-up of a point runs it on triangle after triangle.
bool WalkBoxes::PointInTri(int tri, const Vector3& position, float radius) const {
    if (!mTris.IsValidIndex(tri)) return false;
    const Tri& t = mTris[tri];
    if (t.mFlags.Has(kTriBad) || !mNormals.IsValidIndex(t.mNormal)) return false;
    const Vector3& normal = mNormals[t.mNormal];
    std::array<Vector3, 3> corners{mVerts[t.mVerts[0]].mPos, mVerts[t.mVerts[1]].mPos,
                                   mVerts[t.mVerts[2]].mPos};
    const Vector3 point = position - normal * (Dot(normal, position) - Dot(normal, corners[0]));
    if (radius != 0.0f) {
        for (int c = 0; c < 3; ++c) corners[c] = ShrunkCorner(t, c, radius);
    }
    const auto inside = [&](const Vector3& from, const Vector3& to) {
        return IsInnerSide(Dot(normal, Cross(to - from, point - from)), to - from);
    };
    return inside(corners[0], corners[1]) && inside(corners[1], corners[2]) && inside(corners[2], corners[0]);
}

std::optional<Vector3> WalkBoxes::NearestPointInTri(int tri, const Vector3& position, float radius) const {
    if (!mTris.IsValidIndex(tri) || mTris[tri].mFlags.Has(kTriBad) ||
        !mNormals.IsValidIndex(mTris[tri].mNormal))
        return std::nullopt;
    const Tri& t = mTris[tri];
    const Vector3& normal = GetNormal(tri);
    const Vector3 point = DropOntoPlane(tri, position);
    const std::array<Vector3, 3> corners{ShrunkCorner(t, 0, radius), ShrunkCorner(t, 1, radius),
                                         ShrunkCorner(t, 2, radius)};
    std::optional<Vector3> nearest;
    for (int c = 0; c < 3; ++c) {
        const Vector3& from = corners[c];
        const Vector3& to = corners[(c + 1) % 3];
        if (IsInnerSide(Dot(normal, Cross(to - from, point - from)), to - from)) continue;
        const Vector3 candidate = ClosestPointOnSegment(from, to, point);
        if (!nearest || DistanceSquared(candidate, point) < DistanceSquared(*nearest, point))
            nearest = candidate;
    }
    return nearest.value_or(point);
}

namespace {

// Whether a point lies on the inner side of an edge, after being dropped onto the plane. The drop runs along
// the normal, so it changes nothing here and is left out.
[[gnu::always_inline]] inline bool IsInside(const Vector3& normal, const Vector3& from, const Vector3& to,
                                            const Vector3& point) {
    return IsInnerSide(Dot(Cross(normal, to - from), point - from), to - from);
}

// Every look-up of a point runs this on the triangles near it.
[[gnu::always_inline]] inline bool HoldsPoint(const WalkBoxes& boxes, int t, const Vector3& point) {
    const WalkBoxes::Tri& tri = boxes.mTris[t];
    if (tri.mFlags.Has(WalkBoxes::kTriBad) || !boxes.mNormals.IsValidIndex(tri.mNormal)) return false;
    const Vector3& normal = boxes.mNormals[tri.mNormal];
    const Vector3& a = boxes.mVerts[tri.mVerts[0]].mPos;
    const Vector3& b = boxes.mVerts[tri.mVerts[1]].mPos;
    const Vector3& c = boxes.mVerts[tri.mVerts[2]].mPos;
    return static_cast<int>(IsInside(normal, a, b, point)) & static_cast<int>(IsInside(normal, b, c, point)) &
           static_cast<int>(IsInside(normal, c, a, point));
}

}  // namespace

void WalkBoxes::BuildTriGrid() {
    std::vector<TriGrid::Shape> shapes;
    shapes.reserve(mTris.GetSize());
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const std::optional<Vector3> normal =
            mNormals.IsValidIndex(mTris[t].mNormal) ? std::optional(GetNormal(t)) : std::nullopt;
        shapes.push_back({{GetCorner(t, 0), GetCorner(t, 1), GetCorner(t, 2)}, normal});
    }
    mTriGrid = TriGrid(shapes, kEdgeTolerance);
    mGridVertCount = mVerts.GetSize();
    mPathGraph.mbCurrent = false;
}

bool WalkBoxes::IsIndexCurrent() const {
    return mTriGrid.GetTriCount() == mTris.GetSize() && mGridVertCount == mVerts.GetSize();
}

template <class Test>
int WalkBoxes::FindFirstTri(const Vector3& position, Test&& test) const {
    if (IsIndexCurrent()) return mTriGrid.FindFirst(position, test);
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (test(t)) return t;
    }
    return -1;
}

int WalkBoxes::FindTri(const Vector3& position) const {
    return FindFirstTri(position, [&](int t) { return HoldsPoint(*this, t, position); });
}

int WalkBoxes::FindTriPreferringEnabled(const Vector3& position) const {
    const int enabled = FindFirstTri(
        position, [&](int t) { return !mTris[t].mFlags.Has(kTriDisabled) && PointInTri(t, position, 0.0f); });
    return enabled >= 0 ? enabled : FindTri(position);
}

std::optional<WalkBoxes::Placement> WalkBoxes::GetNearestPos(const Vector3& position, float radius,
                                                             bool includeDisabled) const {
    if (mTris.IsEmpty()) return std::nullopt;
    Placement best{position, false};
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!IsUsable(t, includeDisabled)) continue;
        const Vector3 dropped =
            mNormals.IsValidIndex(mTris[t].mNormal) ? DropOntoPlane(t, position) : position;
        const std::optional<Vector3> inside = NearestPointInTri(t, dropped, radius);
        if (!inside) continue;
        const float distance = Distance(*inside, dropped);
        // A triangle with a corner that is no number is at no distance, and never the nearest.
        if (std::isnan(distance)) continue;
        if (distance < kExact) return Placement{*inside, true, t};
        if (best.mTri < 0 || distance < Distance(dropped, best.mPos)) best = {*inside, false, t};
    }
    return best;
}

std::optional<WalkBoxes::Placement> WalkBoxes::IntersectLine(const Vector3& origin, const Vector3& direction,
                                                             float radius, bool includeDisabled) const {
    std::optional<Placement> best;
    float bestDistance = 0.0f;
    Vector3 onPlane;  // A line parallel to a plane tests the point of the plane before.
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (!IsUsable(t, includeDisabled) || !mNormals.IsValidIndex(mTris[t].mNormal)) continue;
        const Vector3& normal = GetNormal(t);
        const float along = Dot(normal, direction);
        if (along != 0.0f) {
            const float depth = (Dot(normal, origin) - Dot(normal, GetCorner(t, 0))) / along;
            // A line that meets the plane behind its origin, as one from the camera through a click above the
            // floor's horizon does, is turned back towards the plane as steeply as it leaves it, so that it
            // lands on the side that it points to.
            onPlane = depth > 0.0f
                          ? origin + (direction - normal * (2.0f * along / Dot(normal, normal))) * depth
                          : origin - direction * depth;
        }
        const Vector3 inside = NearestPointInTri(t, onPlane, radius).value_or(Vector3{});
        const float distance = Distance(inside, onPlane);
        if (std::isnan(distance)) continue;
        if (distance < kExact) return Placement{inside, true, t};
        if (!best || distance < bestDistance) {
            best = Placement{inside, false, t};
            bestDistance = distance;
        }
    }
    return best;
}

std::array<Vector3, 2> WalkBoxes::ShortenedEdge(int tri, int edge, float radius) const {
    Vector3 a = GetCorner(tri, edge);
    Vector3 b = GetCorner(tri, edge + 1);
    const float length = Distance(a, b);
    if (length >= kTinyLength) {
        const Vector3 pull = (b - a) * (radius / length);
        a += pull;
        b -= pull;
    }
    return {a, b};
}

Vector3 WalkBoxes::GetEdgeCrossing(int tri, int edge, float radius, const Vector3& p,
                                   const Vector3& q) const {
    const auto [a, b] = ShortenedEdge(tri, edge, radius);
    return ClosestPointOnSegmentTo(a, b, p, q);
}

void WalkBoxes::EnableAll() {
    for (Tri& tri : mTris) tri.mFlags.Clear(kTriDisabled);
}

void WalkBoxes::SetAreaEnabled(const BoundingBox& box, const Transform& placement, bool enable) {
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Vector3 a = placement.ToLocal(GetCorner(t, 0));
        const Vector3 b = placement.ToLocal(GetCorner(t, 1));
        const Vector3 c = placement.ToLocal(GetCorner(t, 2));
        if (box.IntersectsTriangle(a, b, c)) mTris[t].mFlags.Set(kTriDisabled, !enable);
    }
}

int WalkBoxes::PickTri(const Vector3& origin, const Vector3& direction) const {
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (mTris[t].mFlags.Has(kTriDisabled | kTriBad | kTriNoPick) ||
            !mNormals.IsValidIndex(mTris[t].mNormal))
            continue;
        const Vector3& normal = GetNormal(t);
        const float along = Dot(normal, direction);
        if (along == 0.0f) continue;
        const Vector3 hit =
            origin - direction * ((Dot(normal, origin) - Dot(normal, GetCorner(t, 0))) / along);
        if (PointInTri(t, hit, 0.0f)) return t;
    }
    return -1;
}

int WalkBoxes::PickVert(const Vector3& origin, const Vector3& direction) const {
    for (int v = 0; v < mVerts.GetSize(); ++v) {
        if (Distance(ClosestPointOnRay(origin, direction, mVerts[v].mPos), mVerts[v].mPos) < kPickDistance)
            return v;
    }
    return -1;
}

// A quad's diagonal is no edge that the tools show.
Set<int> WalkBoxes::PickEdgeVerts(const Vector3& origin, const Vector3& direction) const {
    Set<int> verts;
    const Vector3 far = origin + direction * kPickRayLength;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            if (tri.mQuadBuddy >= 0 && tri.mEdgeInfo[k].mEdgeDest == tri.mQuadBuddy) continue;
            const auto [onEdge, onRay] =
                ClosestPointsOnSegments(GetCorner(t, k), GetCorner(t, k + 1), origin, far);
            if (Distance(onEdge, onRay) >= kPickDistance) continue;
            verts.insert(tri.mVerts[k]);
            verts.insert(tri.mVerts[(k + 1) % 3]);
        }
    }
    return verts;
}

bool WalkBoxes::PointInTriByEdgeDirs(int tri, const Vector3& position) const {
    if (!mTris.IsValidIndex(tri) || !mNormals.IsValidIndex(mTris[tri].mNormal)) return false;
    const Vector3& normal = GetNormal(tri);
    const Vector3 point = DropOntoPlane(tri, position);
    for (int k = 0; k < 3; ++k) {
        const Vector3& direction = mNormals[mTris[tri].mEdgeInfo[k].mEdgeDir];
        if (Dot(normal, Cross(direction, point - GetCorner(tri, k))) < 0.0f) return false;
    }
    return true;
}

}  // namespace kestrune
