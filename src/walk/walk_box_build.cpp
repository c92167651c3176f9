// The derived data of the walk boxes. The order of the stages, and of the triangles within each, fixes the
// indices of mNormals, which files store.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/math/geometry.h"
#include "walk/point_grid.h"
#include "walk/walk_boxes.h"

namespace kestrune {

namespace {

// Directions closer than this are one; as AddNormal has it.
constexpr float kNormalTolerance = 1.0000001e-6f;
// Corners closer to lying on one line than this make a triangle without an area.
constexpr float kMaxCornerCosine = 0.99999f;
// How far the boundary refinement offsets its probe lines.
constexpr float kProbeRadius = 0.01f;
constexpr float kProbeLength = 10000.0f;
constexpr float kNear = 0.001f;
// Boundary edges this close to parallel meet nowhere useful.
constexpr float kStraightBoundary = 1e-4f;

using WalkTri = WalkBoxes::Tri;

// The pool of directions, as AddNormal fills it, but without comparing each new one with all before it.
class NormalPool {
public:
    explicit NormalPool(WalkBoxes& boxes) : mBoxes(boxes), mKnown(kNormalTolerance) {
        for (const Vector3& normal : boxes.mNormals) mKnown.Add(normal);
    }

    int Add(const Vector3& direction) {
        const int found = mKnown.FindFirst(direction);
        if (found >= 0) return found;
        mKnown.Add(direction);
        return mBoxes.AppendNormal(direction);
    }

private:
    WalkBoxes& mBoxes;
    PointGrid mKnown;
};

struct EdgeRef {
    int mTri;
    int mEdge;
};

// One triangle corner's inset, as the refinement writes it.
struct Inset {
    int mOffset;
    float mScale;
};

[[nodiscard]] std::uint64_t EdgeKey(int a, int b) {
    const auto [low, high] = std::minmax(a, b);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(low)) << 32 |
           static_cast<std::uint32_t>(high);
}

// Moves each corner of a triangle that meets the boundary, so that a shrunk triangle keeps its distance from
// the boundary edges rather than from its own.
class BoundaryRefinement {
public:
    BoundaryRefinement(WalkBoxes& boxes, NormalPool& normals) : mBoxes(boxes), mNormals(normals) {
        for (int t = 0; t < mBoxes.mTris.GetSize(); ++t) {
            const WalkTri& tri = mBoxes.mTris[t];
            mInsets.push_back({});
            for (int k = 0; k < 3; ++k) {
                mInsets.back()[k] = {tri.mVertOffsets[k], tri.mVertScales[k]};
                const WalkBoxes::Edge& edge = tri.mEdgeInfo[k];
                if (edge.mFlags.Has(WalkBoxes::kEdgeShared)) continue;
                mBoundaryEdges[edge.mV1].push_back({t, k});
                if (edge.mV2 != edge.mV1) mBoundaryEdges[edge.mV2].push_back({t, k});
            }
        }
    }

    void Run() {
        for (int t = 0; t < mBoxes.mTris.GetSize(); ++t) {
            for (int k = 0; k < 3; ++k) {
                if (!mBoxes.mTris[t].mEdgeInfo[k].mFlags.Has(WalkBoxes::kEdgeShared)) continue;
                Refine(t, k, true);
                Refine(t, (k + 1) % 3, false);
            }
        }
        for (int t = 0; t < mBoxes.mTris.GetSize(); ++t) {
            for (int k = 0; k < 3; ++k) {
                mBoxes.mTris[t].mVertOffsets[k] = mInsets[t][k].mOffset;
                mBoxes.mTris[t].mVertScales[k] = mInsets[t][k].mScale;
            }
        }
    }

private:
    // A boundary edge at the vertex being refined, with the probe points at its two ends.
    struct Side {
        EdgeRef mEdge;
        Vector3 mAtVertex;
        Vector3 mAtOther;
    };

    // Corner `corner` of triangle t; at the start or the end of the shared edge that led here.
    void Refine(int t, int corner, bool atStart) {
        const WalkTri& tri = mBoxes.mTris[t];
        const int vertex = tri.mVerts[corner];
        const std::optional<std::pair<EdgeRef, EdgeRef>>& pair = PairAt(vertex);
        if (!pair) return;

        Side q = MakeSide(pair->first, vertex);
        Side r = MakeSide(pair->second, vertex);
        if (ShouldExchange(t, corner, atStart, q, r)) std::swap(q, r);

        const Vector3 position = mBoxes.mVerts[vertex].mPos;
        mInsets[t][corner] =
            IsStraight(q, r) ? PerpendicularInset(t, q, position) : MeetingInset(q, r, position);
    }

    // Each vertex's pair is picked once: a vertex may be a corner of every triangle.
    [[nodiscard]] const std::optional<std::pair<EdgeRef, EdgeRef>>& PairAt(int vertex) {
        const auto [picked, isNew] = mPairs.try_emplace(vertex);
        if (isNew) {
            const auto found = mBoundaryEdges.find(vertex);
            if (found != mBoundaryEdges.end()) picked->second = PickPair(found->second);
        }
        return picked->second;
    }

    // The first boundary edge at the vertex, and the one after it that the scan keeps: the first of the last
    // later triangle that has one, else a second one in the first edge's own triangle.
    [[nodiscard]] static std::optional<std::pair<EdgeRef, EdgeRef>> PickPair(
        const std::vector<EdgeRef>& edges) {
        if (edges.size() < 2) return std::nullopt;
        const EdgeRef q = edges.front();
        std::optional<EdgeRef> r;
        int lastTri = q.mTri;
        for (std::size_t i = 1; i < edges.size(); ++i) {
            if (edges[i].mTri == q.mTri ? !r : edges[i].mTri != lastTri) r = edges[i];
            lastTri = edges[i].mTri;
        }
        if (!r) return std::nullopt;
        return std::pair{q, *r};
    }

    [[nodiscard]] Side MakeSide(EdgeRef ref, int vertex) const {
        const WalkTri& tri = mBoxes.mTris[ref.mTri];
        const int first = ref.mEdge;
        const int second = (ref.mEdge + 1) % 3;
        const bool startsAtVertex = tri.mVerts[first] == vertex;
        return {ref, ProbePoint(tri, startsAtVertex ? first : second),
                ProbePoint(tri, startsAtVertex ? second : first)};
    }

    [[nodiscard]] Vector3 ProbePoint(const WalkTri& tri, int corner) const {
        return mBoxes.mVerts[tri.mVerts[corner]].mPos +
               mBoxes.mNormals[tri.mVertOffsets[corner]] * (kProbeRadius * tri.mVertScales[corner]);
    }

    // Which of the two boundary lines runs along the corner's own side of the triangle.
    [[nodiscard]] bool ShouldExchange(int t, int corner, bool atStart, const Side& q, const Side& r) const {
        const bool qInT = q.mEdge.mTri == t;
        const bool rInT = r.mEdge.mTri == t;
        if (qInT || rInT) return rInT;

        const WalkTri& tri = mBoxes.mTris[t];
        const auto cornerPos = [&](int c) { return mBoxes.mVerts[tri.mVerts[c % 3]].mPos; };
        const Vector3 v = cornerPos(corner);
        const Vector3 alongEdge = cornerPos(atStart ? corner + 1 : corner + 2);
        const Vector3 third = cornerPos(atStart ? corner + 2 : corner + 1);
        const Vector3 s1End = v + (alongEdge - v).Normalized() * kProbeLength;
        const Vector3 s2End = v + (third - v).Normalized() * kProbeLength;
        const Vector3 gEnd = q.mAtOther + (q.mAtVertex - q.mAtOther).Normalized() * kProbeLength;
        const Vector3 c1 = ClosestPointOnSegmentTo(v, s1End, q.mAtOther, gEnd);
        const Vector3 c2 = ClosestPointOnSegmentTo(v, s2End, q.mAtOther, gEnd);

        const float c1Near = DistanceSquared(c1, v);
        const float c2Near = DistanceSquared(c2, v);
        if (atStart) {
            const bool stays =
                c1Near < kNear || (c2Near > kNear && Distance(q.mAtOther, c2) < Distance(q.mAtOther, c1));
            return !stays;
        }
        if (c1Near < kNear || c2Near <= kNear) return true;
        return !(Distance(q.mAtVertex, c2) < Distance(q.mAtVertex, c1));
    }

    [[nodiscard]] bool IsStraight(const Side& q, const Side& r) const {
        return Cross(EdgeDirection(q.mEdge), EdgeDirection(r.mEdge)).Length() < kStraightBoundary;
    }

    [[nodiscard]] Vector3 EdgeDirection(EdgeRef ref) const {
        return mBoxes.mNormals[mBoxes.mTris[ref.mTri].mEdgeInfo[ref.mEdge].mEdgeDir];
    }

    // Where the two boundary lines, each moved inwards by the probe radius, meet.
    [[nodiscard]] Inset MeetingInset(const Side& q, const Side& r, const Vector3& position) {
        const Vector3 meeting =
            ClosestPointOnSegmentTo(q.mAtOther, q.mAtOther + (q.mAtVertex - q.mAtOther) * 1000.0f, r.mAtOther,
                                    r.mAtOther + (r.mAtVertex - r.mAtOther) * 1000.0f);
        Vector3 direction = meeting - position;
        float length = direction.Length();
        if (length >= kTinyLength) {
            direction = direction / length;
        } else {
            length = 0.0f;
        }
        return {mNormals.Add(direction), length / kProbeRadius};
    }

    // On a straight boundary the moved lines coincide and meet everywhere: step straight in from it.
    [[nodiscard]] Inset PerpendicularInset(int t, const Side& q, const Vector3& position) {
        Vector3 inwards = Cross(mBoxes.GetNormal(t), EdgeDirection(q.mEdge)).Normalized();
        const Vector3 centre =
            (mBoxes.GetCorner(t, 0) + mBoxes.GetCorner(t, 1) + mBoxes.GetCorner(t, 2)) / 3.0f;
        if (Dot(inwards, centre - position) < 0.0f) inwards = -inwards;
        return {mNormals.Add(inwards), 1.0f};
    }

    WalkBoxes& mBoxes;
    NormalPool& mNormals;
    std::vector<std::array<Inset, 3>> mInsets;
    std::unordered_map<int, std::vector<EdgeRef>> mBoundaryEdges;
    std::unordered_map<int, std::optional<std::pair<EdgeRef, EdgeRef>>> mPairs;
};

void BuildFaces(WalkBoxes& boxes, NormalPool& normals) {
    for (int t = 0; t < boxes.mTris.GetSize(); ++t) {
        WalkTri& tri = boxes.mTris[t];
        const Vector3 e1 = (boxes.GetCorner(t, 1) - boxes.GetCorner(t, 0)).Normalized();
        const Vector3 e2 = (boxes.GetCorner(t, 2) - boxes.GetCorner(t, 0)).Normalized();
        const Vector3 normal = Cross(e1, e2);
        tri.mNormal = normals.Add(normal.Normalized());
        // Written so that a corner at no number, which gives every test no number, makes a bad triangle.
        if (!(Dot(e1, e2) < kMaxCornerCosine) || !(normal.Length() >= kTinyLength)) {
            Log("Walkboxes have bad triangle (#{})\n", t);
            tri.mFlags.Set(WalkBoxes::kTriBad);
        }
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mEdgeDir =
                normals.Add((boxes.GetCorner(t, k + 1) - boxes.GetCorner(t, k)).Normalized());
        }
    }
}

// Of several triangles across one edge, the last wins.
void BuildAdjacency(WalkBoxes& boxes) {
    std::unordered_map<std::uint64_t, std::vector<EdgeRef>> edges;
    for (int t = 0; t < boxes.mTris.GetSize(); ++t) {
        const WalkTri& tri = boxes.mTris[t];
        for (int k = 0; k < 3; ++k) edges[EdgeKey(tri.mVerts[k], tri.mVerts[(k + 1) % 3])].push_back({t, k});
    }
    for (int t = 0; t < boxes.mTris.GetSize(); ++t) {
        WalkTri& tri = boxes.mTris[t];
        for (int k = 0; k < 3; ++k) {
            WalkBoxes::Edge& edge = tri.mEdgeInfo[k];
            edge.mFlags.Clear(WalkBoxes::kEdgeShared);
            edge.mEdgeDest = -1;
            const std::vector<EdgeRef>& sharing = edges[EdgeKey(tri.mVerts[k], tri.mVerts[(k + 1) % 3])];
            const auto other =
                std::find_if(sharing.rbegin(), sharing.rend(), [t](EdgeRef ref) { return ref.mTri != t; });
            if (other == sharing.rend()) continue;
            edge.mFlags.Set(WalkBoxes::kEdgeShared);
            edge.mEdgeDest = other->mTri;
            edge.mEdgeDestEdge = other->mEdge;
        }
    }
}

// Each corner moves along its angle's bisector, so far that it keeps a unit distance from both its edges.
void BuildCornerInsets(WalkBoxes& boxes, NormalPool& normals) {
    for (int t = 0; t < boxes.mTris.GetSize(); ++t) {
        WalkTri& tri = boxes.mTris[t];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 corner = boxes.GetCorner(t, k);
            const Vector3 d1 = (boxes.GetCorner(t, k + 1) - corner).Normalized();
            const Vector3 d2 = (boxes.GetCorner(t, k + 2) - corner).Normalized();
            const float angle = std::acos(std::clamp(Dot(d1, d2), -1.0f, 1.0f));
            tri.mVertOffsets[k] = normals.Add((d1 + d2).Normalized());
            tri.mVertScales[k] = tri.mFlags.Has(WalkBoxes::kTriBad) ? 0.0f : 1.0f / std::sin(angle / 2.0f);
        }
    }
}

}  // namespace

void WalkBoxes::Build() {
    mNormals.ClearElements();
    NormalPool normals(*this);
    BuildFaces(*this, normals);
    BuildAdjacency(*this);
    BuildCornerInsets(*this, normals);
    BoundaryRefinement(*this, normals).Run();
    for (Tri& tri : mTris) tri.mMaxRadius = kNoMaxRadius;
    BuildTriGrid();
}

}  // namespace kestrune
