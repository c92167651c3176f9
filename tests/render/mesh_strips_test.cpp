#include <set>

#include "render/render_fixture.h"

namespace kestrune {
namespace {

using Set = D3DMesh::TriangleSet;
using Triangle = std::array<int, 3>;

class MeshStrips : public RenderFixture {};

// With the smallest index first, so that the winding shows.
void Add(std::multiset<Triangle>& triangles, int a, int b, int c) {
    if (a == b || b == c || a == c) return;
    while (a > b || a > c) std::tie(a, b, c) = std::tuple(b, c, a);
    triangles.insert({a, b, c});
}

std::multiset<Triangle> TrianglesOf(D3DMesh& mesh) {
    std::multiset<Triangle> triangles;
    K3IndexBuffer& indices = *mesh.GetIndexBuffer();
    indices.Lock();
    for (const Set& set : mesh.mTriangleSets) {
        for (int i = 0; i < set.mNumPrimitives; ++i) {
            const int at = set.mStartIndex + 3 * i;
            Add(triangles, indices.GetIndex(at), indices.GetIndex(at + 1), indices.GetIndex(at + 2));
        }
        for (int strip = 0; strip + 1 < set.mTriStrips.GetSize(); ++strip) {
            for (int at = set.mTriStrips[strip], n = 0; at + 2 < set.mTriStrips[strip + 1]; ++at, ++n) {
                const int a = indices.GetIndex(at), b = indices.GetIndex(at + 1),
                          c = indices.GetIndex(at + 2);
                n % 2 ? Add(triangles, b, a, c) : Add(triangles, a, b, c);
            }
        }
    }
    indices.Unlock();
    return triangles;
}

TEST_F(MeshStrips, AGridKeepsItsTrianglesAndTheirWinding) {
    std::unique_ptr<D3DMesh> grid = MakeGridMesh(10);
    const std::multiset<Triangle> before = TrianglesOf(*grid);
    ASSERT_TRUE(grid->GenerateTriStrips());
    EXPECT_EQ(grid->mTriangleStripState, D3DMesh::eStripped);
    const Set& set = grid->mTriangleSets[0];
    EXPECT_EQ(set.mGeometryFormat, Set::eListAndStrips);
    EXPECT_EQ(set.mTriStrips.GetSize(), 2);
    EXPECT_EQ(set.mNumTotalIndices, grid->GetIndexBuffer()->mNumIndicies);
    EXPECT_EQ(TrianglesOf(*grid), before);
    EXPECT_TRUE(set.IsDrawable());
    EXPECT_FALSE(grid->GenerateTriStrips());
}

// A set that reaches outside the buffers, as a damaged file may hold, gets no triangles from the strips,
// and the sets beside it keep theirs.
TEST_F(MeshStrips, ASetOutsideTheBuffersGetsNoTriangles) {
    std::unique_ptr<D3DMesh> grid = MakeGridMesh(10);
    const std::multiset<Triangle> before = TrianglesOf(*grid);
    Set outside = grid->mTriangleSets[0];
    outside.mStartIndex = 1 << 20;
    grid->mTriangleSets.Append(outside);
    grid->UpdateDerivedState(false);
    ASSERT_FALSE(grid->mTriangleSets[1].IsDrawable());
    ASSERT_TRUE(grid->GenerateTriStrips());
    EXPECT_EQ(grid->mTriangleStripState, D3DMesh::eStripped);
    const Set& set = grid->mTriangleSets[1];
    EXPECT_EQ(set.mNumPrimitives, 0);
    EXPECT_EQ(set.mNumTotalIndices, 0);
    EXPECT_TRUE(set.mTriStrips.IsEmpty());
    EXPECT_EQ(TrianglesOf(*grid), before);
    EXPECT_TRUE(grid->mTriangleSets[0].IsDrawable());
}

// A grid whose vertices come after as many unused ones as 16-bit indices can name, so that its indices take
// 32 bits: the strips keep them whole.
TEST_F(MeshStrips, StripsOfVerticesPastSixteenBitsKeepTheirIndices) {
    std::unique_ptr<D3DMesh> grid = MakeGridMesh(10);
    constexpr int kFirst = 0x10000;
    const int count = grid->GetVertexCount();
    auto positions = std::make_unique<K3VertexBuffer>();
    positions->Create(kFirst + count, 12, K3VertexBuffer::ePositions);
    K3VertexBuffer& old = *grid->GetVertexBuffer(D3DMesh::ePositions);
    K3IndexBuffer& oldIndices = *grid->GetIndexBuffer();
    auto indices = std::make_unique<K3IndexBuffer>();
    indices->Create(oldIndices.mNumIndicies, K3IndexBuffer::kFormat32);
    ASSERT_TRUE(positions->Lock() && old.Lock() && indices->Lock() && oldIndices.Lock());
    for (int v = 0; v < count; ++v) positions->SetVector3(kFirst + v, old.GetVector3(v));
    for (int i = 0; i < oldIndices.mNumIndicies; ++i) indices->SetIndex(i, kFirst + oldIndices.GetIndex(i));
    positions->Unlock(), old.Unlock(), indices->Unlock(), oldIndices.Unlock();
    grid->SetVertexBuffer(D3DMesh::ePositions, std::move(positions));
    grid->SetIndexBuffer(std::move(indices));
    grid->CheckTriangleSets();

    const std::multiset<Triangle> before = TrianglesOf(*grid);
    ASSERT_TRUE(grid->GenerateTriStrips());
    EXPECT_EQ(grid->mTriangleStripState, D3DMesh::eStripped);
    EXPECT_EQ(grid->mTriangleSets[0].mTriStrips.GetSize(), 2);
    EXPECT_EQ(TrianglesOf(*grid), before);
    EXPECT_TRUE(grid->mTriangleSets[0].IsDrawable());
}

TEST_F(MeshStrips, ShortStripsStayAListAndStrippedSetsAreLeftAlone) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    ASSERT_TRUE(cube->GenerateTriStrips());
    const Set& set = cube->mTriangleSets[0];
    EXPECT_TRUE(set.mTriStrips.IsEmpty());
    EXPECT_EQ(set.mNumTotalIndices, 3 * set.mNumPrimitives);
    EXPECT_EQ(set.mNumPrimitives, 12);

    std::unique_ptr<D3DMesh> stripped = MakeGridMesh(2);
    stripped->mTriangleSets[0].mGeometryFormat = Set::eListAndStrips;
    stripped->mTriangleSets[0].mNumTotalIndices = 24;
    EXPECT_TRUE(stripped->GenerateTriStrips());
    EXPECT_EQ(stripped->mTriangleStripState, D3DMesh::eStripped);
    EXPECT_EQ(stripped->GetIndexBuffer()->mNumIndicies, 24);
}

TEST_F(MeshStrips, EachSetGetsItsOwnVertices) {
    std::unique_ptr<D3DMesh> grid = MakeGridMesh(3);
    // A second set over the same vertices, stripped first, with its strips where the list ends.
    grid->mTriangleSets.Append(grid->mTriangleSets[0]);
    grid->GetEdges().Append().vert2ID = 15;
    const std::multiset<Triangle> before = TrianglesOf(*grid);
    grid->SplitTriangleSetVertices();
    EXPECT_EQ(grid->GetVertexCount(), 32);
    const Set& second = grid->mTriangleSets[1];
    EXPECT_EQ(second.mStartIndex, 54);
    EXPECT_EQ(second.mMinVertIndex, 16);
    EXPECT_EQ(second.mMaxVertIndex, 31);
    EXPECT_EQ(grid->GetEdges()[0].vert2ID, 31);
    EXPECT_EQ(TrianglesOf(*grid).size(), before.size());

    // A set that reaches past the indices, as a damaged file may hold, takes no vertices and is left empty,
    // since its indices name nothing in the new order; the set after it splits as before.
    std::unique_ptr<D3DMesh> damaged = MakeGridMesh(3);
    damaged->mTriangleSets.Append(damaged->mTriangleSets[0]);
    damaged->mTriangleSets[0].mStartIndex = 40;
    damaged->SplitTriangleSetVertices();
    EXPECT_EQ(damaged->GetVertexCount(), 16);
    EXPECT_EQ(damaged->mTriangleSets[0].mNumPrimitives, 0);
    EXPECT_EQ(damaged->mTriangleSets[0].mNumTotalIndices, 0);
    EXPECT_EQ(damaged->mTriangleSets[1].mStartIndex, 0);
    EXPECT_EQ(TrianglesOf(*damaged), TrianglesOf(*MakeGridMesh(3)));

    // Vertices beyond what 16-bit indices reach leave the mesh as it is.
    std::unique_ptr<D3DMesh> large = MakeGridMesh(200);
    large->mTriangleSets.Append(large->mTriangleSets[0]);
    large->SplitTriangleSetVertices();
    EXPECT_EQ(large->GetVertexCount(), 201 * 201);
    EXPECT_EQ(large->mTriangleSets[1].mStartIndex, 0);

    // So do strips whose 16-bit starts would pass 65,535 once each set has its own copy of the indices.
    std::unique_ptr<D3DMesh> stripped = MakeGridMesh(100);
    ASSERT_TRUE(stripped->GenerateTriStrips());
    for (int i = 0; i < 3; ++i) stripped->mTriangleSets.Append(stripped->mTriangleSets[0]);
    const std::multiset<Triangle> strips = TrianglesOf(*stripped);
    stripped->SplitTriangleSetVertices();
    EXPECT_EQ(stripped->GetVertexCount(), 101 * 101);
    for (const Set& set : stripped->mTriangleSets) EXPECT_TRUE(set.IsDrawable());
    EXPECT_EQ(TrianglesOf(*stripped), strips);
}

TEST_F(MeshStrips, TooManyIndicesUndoTheStrips) {
    std::unique_ptr<D3DMesh> grid =
        MakeGridMesh(200);  // 240,000 indices, and still 80,000 triangles in strips.
    EXPECT_TRUE(grid->GenerateTriStrips());
    EXPECT_EQ(grid->mTriangleStripState, D3DMesh::eStripFailed);
    EXPECT_EQ(grid->mTriangleSets[0].mGeometryFormat, Set::eList);
    EXPECT_TRUE(Logged("had too many indicies after triangle stripper"));
}

TEST_F(MeshStrips, SilhouetteEdgesTurnAtBothEnds) {
    std::unique_ptr<D3DMesh> cube = MakeCubeMesh();
    // The edge between the faces -z and +y, and the one between -z and -y, seen from in front at -z.
    Edge& top = cube->GetEdges().Append();
    top.vert1ID = 2;
    top.vert2ID = 3;
    top.faceNorm1 = {0, 0, -1};
    top.faceNorm2 = {0, 1, 0};
    top.edgeColor = {1, 0, 0, 1};
    top.edgeThikness = 2.0f;
    Edge& front = cube->GetEdges().Append(top);
    front.faceNorm2 = {0, 0, -1};

    Matrix4 eye;
    eye.m[3][2] = 5.0f;  // The cube lies 5 units beyond the eye along z.
    eye.m[3][1] = -1.0f;
    cube->FindSilhouetteEdges(eye);
    EXPECT_EQ(cube->GetSilhouetteEdges(), std::vector<int>{0});
    cube->BuildOutlineSegments();
    ASSERT_EQ(cube->GetOutlineSegments().size(), 1u);
    EXPECT_EQ(cube->GetOutlineSegments()[0].mEnd, (Vector3{1, 1, -1}));
    EXPECT_EQ(cube->GetOutlineSegments()[0].mWidth, 2.0f);

    cube->GetEdges() = {};
    cube->FindSilhouetteEdges(eye);
    cube->BuildOutlineSegments();
    EXPECT_TRUE(cube->GetOutlineSegments().empty());
}

}  // namespace
}  // namespace kestrune
