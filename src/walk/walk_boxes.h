// The floor of a scene: triangles over shared vertices, where agents may stand and walk. Every load and every
// change of the mesh rebuilds what the queries need: a normal per triangle, a direction per edge, the
// neighbour across each shared edge, and per corner the direction and scale by which the triangle shrinks
// for an agent of some radius. All directions are pooled in mNormals and named by index, and the pool's
// order is stored, so the build's order is part of the file format.
//
// The build also files the triangles in a grid, so that finding the triangle under a point tests only those
// near it; a change of the mesh that adds or removes triangles or vertices, or SetVertPos, goes back to
// testing all of them until the next build. The search for routes reads a packed copy of the mesh, made again
// after such a change. Everything runs on the main thread.

#pragma once

#include <optional>

#include "core/flags.h"
#include "core/math/bounds.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "resource/resource_classes.h"
#include "walk/path_graph.h"
#include "walk/tri_grid.h"

namespace kestrune {

class WalkPath;

class WalkBoxes {
public:
    static constexpr std::uint32_t kTriSelected = 0x1;
    static constexpr std::uint32_t kTriVisited = 0x10;
    static constexpr std::uint32_t kTriDisabled = 0x20;
    static constexpr std::uint32_t kTriBad = 0x40;
    static constexpr std::uint32_t kTriNoPick = 0x800;
    static constexpr std::uint32_t kVertSelected = 0x1;
    static constexpr std::uint32_t kVertDetached = 0x4;
    static constexpr std::uint32_t kEdgeShared = 0x2;

    // Edge k of a triangle runs from corner k to corner k + 1.
    struct Edge {
        Flags mFlags;  // Derived by the build; never stored.
        int mV1 = 0;
        int mV2 = 0;
        int mEdgeDest = -1;  // The triangle across the edge.
        int mEdgeDestEdge = 0;
        int mEdgeDir = 0;
        float mMaxRadius = 0.0f;
    };

    struct Tri {
        Flags mFlags;
        int mNormal = -1;
        int mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int, 3> mVerts;
        SArray<Edge, 3> mEdgeInfo;
        SArray<int, 3> mVertOffsets;   // Into mNormals: where each corner moves as the triangle shrinks.
        SArray<float, 3> mVertScales;  // How far, per unit of radius.
    };

    struct Vert {
        Flags mFlags;
        Vector3 mPos;
    };

    // Authored as four corners; a stream turns it into two triangles.
    struct Quad {
        SArray<int, 4> mVerts;
    };

    // A walkable point, whether it is the one asked about, and the triangle that it was found on: a point
    // moved onto an edge may be rounded to just outside that triangle, where the look-ups miss it.
    struct Placement {
        Vector3 mPos;
        bool mbExact = false;
        int mTri = -1;  // None when no triangle qualified.
    };

    static constexpr float kNoMaxRadius = 100000.0f;

    // Building. The pool of directions, and the vertices, merge what lies closer than a tolerance.
    int AddNormal(const Vector3& direction);
    // Without looking for an equal one.
    int AppendNormal(const Vector3& direction);
    int AddVert(const Vector3& position, bool forceNew);
    // Builds again, so adding many triangles one by one costs a build each.
    int AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts);
    void Build();
    // Each quad becomes two triangles over the vertices at its corners, the second taking the diagonal the
    // other way round, so that both face one side. Leaves no quads and does not build.
    void ConvertQuads();

    // Authoring
    void SelectVert(int vert, bool clearOthers);
    void SelectTri(int tri, bool clearOthers);
    void SelectTrisOfSelectedVerts();
    [[nodiscard]] Set<int> GetTrisUsingVert(int vert) const;
    [[nodiscard]] Set<int> GetSelectedTris() const;
    [[nodiscard]] Set<int> GetSelectedVerts() const;
    [[nodiscard]] Set<int> GetVertsOfSelectedTris() const;
    void WeldVerts();
    void RemoveTri(int tri);
    void RemoveUnusedVerts();
    void DetachSelectedVerts();
    // Changes the offset by which the selected vertices are about to move: onto a near vertex or edge when
    // snapping, and to nothing when the move would turn a triangle over. Moves nothing.
    void AdjustDragOffset(Vector3& offset, bool snap) const;
    void MoveSelectedVerts(const Vector3& offset);
    // Moves the vertex and nothing else: nothing is built again, and the look-ups test every triangle until
    // the next build.
    void SetVertPos(int vert, const Vector3& position);

    // Position queries. A radius shrinks every triangle by the space that an agent of that radius needs.

    // Whether the point, dropped onto the triangle's plane, lies inside the shrunk triangle. Never for a bad
    // triangle.
    [[nodiscard]] bool PointInTri(int tri, const Vector3& position, float radius) const;
    // The point of the shrunk triangle nearest to the dropped point; none for a bad triangle.
    [[nodiscard]] std::optional<Vector3> NearestPointInTri(int tri, const Vector3& position,
                                                           float radius) const;
    // The first triangle that holds the point, disabled ones included; -1 for none.
    [[nodiscard]] int FindTri(const Vector3& position) const;
    // The same, but a disabled triangle wins only when no enabled one holds the point. For points on an
    // edge, which belong to both triangles.
    [[nodiscard]] int FindTriPreferringEnabled(const Vector3& position) const;
    // The walkable point nearest to the position; the position itself, not exact, when no triangle
    // qualifies. None without triangles.
    [[nodiscard]] std::optional<Placement> GetNearestPos(const Vector3& position, float radius,
                                                         bool includeDisabled) const;
    // Where the line through origin along direction meets the walk boxes, or the walkable point nearest to
    // that. None without triangles.
    [[nodiscard]] std::optional<Placement> IntersectLine(const Vector3& origin, const Vector3& direction,
                                                         float radius, bool includeDisabled) const;
    // Where a walk from p towards q crosses the edge, which is shortened by the radius at both ends.
    [[nodiscard]] Vector3 GetEdgeCrossing(int tri, int edge, float radius, const Vector3& p,
                                          const Vector3& q) const;
    void EnableAll();
    // Switches every triangle that overlaps the box, placed in the world by the transform.
    void SetAreaEnabled(const BoundingBox& box, const Transform& placement, bool enable);

    // Picking, for the authoring tools
    [[nodiscard]] int PickTri(const Vector3& origin, const Vector3& direction) const;
    [[nodiscard]] int PickVert(const Vector3& origin, const Vector3& direction) const;
    [[nodiscard]] Set<int> PickEdgeVerts(const Vector3& origin, const Vector3& direction) const;
    [[nodiscard]] bool PointInTriByEdgeDirs(int tri, const Vector3& position) const;

    // A route from start to end, written into the path; false when there is none. With repathing allowed an
    // unreachable end gives way to the nearest point of the most promising triangle reached.
    bool FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path, bool allowRepath);

    // Whether every corner names a vertex; what a stream delivers is checked so before it is built.
    [[nodiscard]] bool HasValidCorners() const;

    [[nodiscard]] Vector3 GetCorner(int tri, int corner) const {
        return mVerts[mTris[tri].mVerts[corner % 3]].mPos;
    }
    [[nodiscard]] const Vector3& GetNormal(int tri) const { return mNormals[mTris[tri].mNormal]; }

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    int AppendTri(std::array<int, 3> corners);
    void BuildTriGrid();
    // Whether the grid and the path graph may stand for the mesh as it is: nothing added, removed or moved
    // since the last build.
    [[nodiscard]] bool IsIndexCurrent() const;
    [[nodiscard]] const PathGraph& GetPathGraph(float radius);
    // Edge k of the triangle, shortened at both ends by the radius.
    [[nodiscard]] std::array<Vector3, 2> ShortenedEdge(int tri, int edge, float radius) const;
    // The first triangle, in index order, for which test(index) holds at the point.
    template <class Test>
    [[nodiscard]] int FindFirstTri(const Vector3& position, Test&& test) const;
    [[nodiscard]] Vector3 ShrunkCorner(const Tri& tri, int corner, float radius) const;
    [[nodiscard]] Vector3 DropOntoPlane(int tri, const Vector3& position) const;
    [[nodiscard]] bool IsUsable(int tri, bool includeDisabled) const;

    TriGrid mTriGrid;
    int mGridVertCount = 0;
    PathGraph mPathGraph;
};

KESTRUNE_REFLECT(class, WalkBoxes);
KESTRUNE_REFLECT(class, WalkBoxes::Edge);
KESTRUNE_REFLECT(class, WalkBoxes::Tri);
KESTRUNE_REFLECT(class, WalkBoxes::Vert);
KESTRUNE_REFLECT(class, WalkBoxes::Quad);

// The walk boxes and the types that hold them. After RegisterResourceTypes.
void RegisterWalkTypes();

}  // namespace kestrune
