#include <cmath>
#include <numbers>

#include "support/growth.h"
#include "support/walk_fixture.h"
#include "walk/walk_path.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class WalkBoxesTest : public WalkFixture {
protected:
    // Triangles over the points, by index.
    static WalkBoxes Mesh(std::initializer_list<Vector3> points,
                          std::initializer_list<std::array<int, 3>> tris) {
        WalkBoxes boxes;
        for (const Vector3& point : points) boxes.AddVert(point, true);
        for (const auto& corners : tris) boxes.mTris.Append().mVerts = corners;
        boxes.Build();
        return boxes;
    }

    // The unit square, split along its diagonal from (0, 0) to (1, 1).
    static WalkBoxes Square() {
        return Mesh({At(0, 0), At(1, 0), At(1, 1), At(0, 1)}, {{0, 1, 2}, {0, 2, 3}});
    }

    static ByteWriter Vert(const Vector3& position) {
        return ByteWriter().I32(0).F32(position.x).F32(position.y).F32(position.z);
    }
};

TEST_F(WalkBoxesTest, ALoneTriangleShrinksAlongItsBisectors) {
    WalkBoxes boxes;
    EXPECT_EQ(boxes.AddTri(At(0, 0), At(2, 0), At(0, 2), false), 0);

    const WalkBoxes::Tri& tri = boxes.mTris[0];
    EXPECT_THAT(tri.mVertScales,
                ElementsAre(testing::FloatNear(std::numbers::sqrt2, 1e-5f),
                            testing::FloatNear(1.0f / std::sin(std::numbers::pi / 8), 1e-5f),
                            testing::FloatNear(1.0f / std::sin(std::numbers::pi / 8), 1e-5f)));
    EXPECT_EQ(tri.mMaxRadius, WalkBoxes::kNoMaxRadius);
    for (const WalkBoxes::Edge& edge : tri.mEdgeInfo) {
        EXPECT_EQ(edge.mEdgeDest, -1);
        EXPECT_FALSE(edge.mFlags.Has(WalkBoxes::kEdgeShared));
    }

    // Shrunk by 0.1, the triangle keeps 0.1 from each edge.
    EXPECT_TRUE(boxes.PointInTri(0, At(0.11f, 0.11f), 0.1f));
    EXPECT_FALSE(boxes.PointInTri(0, At(0.09f, 0.5f), 0.1f));
    EXPECT_FALSE(boxes.PointInTri(0, At(0.5f, 0.09f), 0.1f));
    EXPECT_TRUE(boxes.PointInTri(0, {0.5f, 7.0f, 0.5f}, 0.0f));
    EXPECT_TRUE(boxes.PointInTri(0, At(1, 1), 0.0f));
    EXPECT_THAT(*boxes.NearestPointInTri(0, At(-1, 0.5f), 0.0f), IsNear(At(0, 0.5f)));
    EXPECT_THAT(*boxes.NearestPointInTri(0, At(0.5f, 0.5f), 0.0f), IsNear(At(0.5f, 0.5f)));
}

TEST_F(WalkBoxesTest, SharedEdgesAreFoundAndBoundaryCornersKeepTheirDistance) {
    const WalkBoxes boxes = Square();
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[2].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[2].mEdgeDestEdge, 0);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[0].mEdgeDest, 0);
    EXPECT_TRUE(boxes.mTris[1].mEdgeInfo[0].mFlags.Has(WalkBoxes::kEdgeShared));

    // The square's corner (0, 0) is split between both triangles, and each moves it onto the square's own
    // diagonal, where both boundary edges are 0.1 away.
    for (int tri = 0; tri < 2; ++tri) {
        EXPECT_NEAR(boxes.mTris[tri].mVertScales[0], std::numbers::sqrt2, 1e-3f);
        EXPECT_TRUE(boxes.PointInTri(tri, At(0.101f, 0.101f), 0.1f));
    }
    EXPECT_FALSE(boxes.PointInTri(1, At(0.09f, 0.5f), 0.1f));
    EXPECT_FALSE(boxes.PointInTri(0, At(0.5f, 0.09f), 0.1f));
}

TEST_F(WalkBoxesTest, ACornerOnAStraightBoundaryStepsStraightIn) {
    // The middle triangle's corner (1, 0) lies on the straight edge from (0, 0) to (2, 0).
    const WalkBoxes boxes =
        Mesh({At(0, 0), At(1, 0), At(2, 0), At(0, 1), At(2, 1)}, {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}});
    EXPECT_FLOAT_EQ(boxes.mTris[1].mVertScales[0], 1.0f);
    EXPECT_THAT(boxes.mNormals[boxes.mTris[1].mVertOffsets[0]], IsNear(At(0, 1)));
    EXPECT_TRUE(boxes.PointInTri(1, At(1, 0.21f), 0.2f));
    EXPECT_FALSE(boxes.PointInTri(1, At(1, 0.19f), 0.2f));
}

// Pairs of triangles around one vertex, each pair sharing an edge and bounded by two more: that vertex has
// as many boundary edges as there are triangles, and each shared edge refines it. The build looks at its
// edges once, not once a triangle: four times the triangles take six to eight times as long here, since the
// larger fan's directions lie closer together and its many small blocks cost the allocator more, where
// looking at them once a triangle takes sixteen times or more.
TEST_F(WalkBoxesTest, AVertexOfEveryTriangleCostsNoMoreThanAnother) {
    const auto fan = [](int pairs) {
        WalkBoxes boxes;
        boxes.AddVert(At(0, 0), true);
        for (int pair = 0; pair < pairs; ++pair) {
            // Spread over a sphere around the vertex, so that no corner is too sharp to be a triangle.
            const float height = 1.0f - 2.0f * (float(pair) + 0.5f) / float(pairs);
            const float around = 2.4f * float(pair);
            const float across = std::sqrt(1.0f - height * height);
            const Vector3 direction{across * std::cos(around), height, across * std::sin(around)};
            const int first = boxes.mVerts.GetSize();
            for (const Vector3& offset : {Vector3{0.01f, 0, 0}, Vector3{0, 0.01f, 0}, Vector3{0, 0, 0.01f}})
                boxes.AddVert(direction + offset, true);
            boxes.mTris.Append().mVerts = std::array{0, first, first + 1};
            boxes.mTris.Append().mVerts = std::array{0, first + 1, first + 2};
        }
        return boxes;
    };
    const auto seconds = [&](int pairs) {
        WalkBoxes boxes = fan(pairs);
        const double taken = SecondsOf([&] { boxes.Build(); });
        EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, -1);
        EXPECT_EQ(boxes.mTris[0].mEdgeInfo[2].mEdgeDest, 1);
        EXPECT_EQ(boxes.mTris[2 * pairs - 1].mEdgeInfo[0].mEdgeDest, 2 * pairs - 2);
        return taken;
    };
    EXPECT_LT(GrowthOfSeconds(4000, 16000, seconds), 11);
}

TEST_F(WalkBoxesTest, TrianglesWithoutAnAreaAreBad) {
    const Vector3 lost{std::nanf(""), 0, 1};
    const std::array<std::array<Vector3, 3>, 4> flat{{
        {At(0, 0), At(1, 0), At(2, 0)},  // corners 1 and 2 in one direction from corner 0
        {At(1, 0), At(0, 0), At(2, 0)},  // corner 0 between the others
        {At(0, 0), At(0, 0), At(1, 1)},  // two corners in one place
        {At(0, 0), At(1, 0), lost},      // a corner at no number, which paths crossed
    }};
    for (const auto& corners : flat) {
        mConsole.Clear();
        WalkBoxes boxes;
        boxes.AddTri(corners[0], corners[1], corners[2], true);
        SCOPED_TRACE(testing::PrintToString(corners));
        EXPECT_TRUE(boxes.mTris[0].mFlags.Has(WalkBoxes::kTriBad));
        EXPECT_THAT(boxes.mTris[0].mVertScales, ElementsAre(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(boxes.PointInTri(0, corners[0], 0.0f));
        EXPECT_FALSE(boxes.NearestPointInTri(0, corners[0], 0.0f));
        EXPECT_EQ(boxes.FindTri(corners[0]), -1);
        EXPECT_THAT(mConsole.GetText(), testing::HasSubstr("Walkboxes have bad triangle (#0)\n"));
    }
}

TEST_F(WalkBoxesTest, AStoredQuadBecomesTwoTriangles) {
    // Four vertices and the quad over them, in the stream's own bytes.
    ByteWriter verts, quad;
    verts.U32(4)
        .Raw(Vert(At(0, 0)).Get())
        .Raw(Vert(At(1, 0)).Get())
        .Raw(Vert(At(0, 1)).Get())
        .Raw(Vert(At(1, 1)).Get());
    quad.U32(1).Block(ByteWriter().I32(0).I32(1).I32(2).I32(3));
    const ByteWriter body = ByteWriter()
                                .Block(ByteWriter().Text("authored.wbox"))
                                .Block(ByteWriter().U32(0))
                                .Block(verts)
                                .Block(ByteWriter().U32(0))
                                .Block(quad);

    WalkBoxes boxes;
    ASSERT_TRUE(ReadBody(boxes, body));
    EXPECT_EQ(boxes.mName, "test.bin");
    EXPECT_TRUE(boxes.mQuads.IsEmpty());
    ASSERT_EQ(boxes.mTris.GetSize(), 2);
    EXPECT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_THAT(boxes.mTris[0].mVerts, ElementsAre(0, 1, 2));
    EXPECT_THAT(boxes.mTris[1].mVerts, ElementsAre(3, 2, 1));
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris[0].mQuadBuddy, -1);
    EXPECT_EQ(boxes.mTris[1].mQuadBuddy, -1);
}

TEST_F(WalkBoxesTest, AreStoredExactlyAndReadBackWhole) {
    WalkBoxes one;
    one.AddVert(At(1, 2), false);
    EXPECT_EQ(WriteBody(RefTo(one)), ByteWriter()
                                         .Block(ByteWriter().Text(""))
                                         .Block(ByteWriter().U32(0))
                                         .Block(ByteWriter().U32(1).Raw(Vert(At(1, 2)).Get()))
                                         .Block(ByteWriter().U32(0))
                                         .Block(ByteWriter().U32(0))
                                         .Get());

    WalkBoxes square = Square();
    square.mTris[1].mFlags.Set(WalkBoxes::kTriDisabled);
    WalkBoxes copy;
    ASSERT_TRUE(ReadStreamFile(RefTo(copy), WriteStreamFile(RefTo(square))));
    ASSERT_EQ(copy.mTris.GetSize(), 2);
    EXPECT_EQ(copy.mNormals.GetSize(), square.mNormals.GetSize());
    EXPECT_TRUE(copy.mTris[1].mFlags.Has(WalkBoxes::kTriDisabled));
    EXPECT_EQ(copy.mTris[0].mEdgeInfo[2].mEdgeDest, 1);
    EXPECT_EQ(copy.mTris[1].mVertOffsets, square.mTris[1].mVertOffsets);
}

TEST_F(WalkBoxesTest, ACornerWithoutAVertexFailsTheLoad) {
    const ByteWriter tri = ByteWriter()
                               .I32(0)
                               .I32(-1)
                               .I32(-1)
                               .F32(0)
                               .Block(ByteWriter().I32(0).I32(1).I32(7))
                               .Block(ByteWriter().Raw(Bytes(3 * 24)))
                               .Block(ByteWriter().Raw(Bytes(12)))
                               .Block(ByteWriter().Raw(Bytes(12)));
    const ByteWriter body =
        ByteWriter()
            .Block(ByteWriter().Text(""))
            .Block(ByteWriter().U32(1).Raw(tri.Get()))
            .Block(ByteWriter().U32(2).Raw(Vert(At(0, 0)).Get()).Raw(Vert(At(1, 0)).Get()))
            .Block(ByteWriter().U32(0))
            .Block(ByteWriter().U32(0));
    WalkBoxes boxes;
    EXPECT_FALSE(ReadBody(boxes, body));
    EXPECT_TRUE(boxes.mTris.IsEmpty());
    EXPECT_TRUE(boxes.mVerts.IsEmpty());
}

TEST_F(WalkBoxesTest, NearestPositionsSkipDisabledTriangles) {
    WalkBoxes boxes = Mesh({At(0, 0), At(1, 0), At(1, 1), At(0, 1), At(2, 0), At(2, 1)},
                           {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_EQ(boxes.FindTri(At(0.9f, 0.1f)), 0);
    // On the edge that it shares with an enabled triangle, that one holds the point.
    EXPECT_EQ(boxes.FindTri(At(0.5f, 0.5f)), 0);
    EXPECT_EQ(boxes.FindTriPreferringEnabled(At(0.5f, 0.5f)), 1);

    const auto onto = boxes.GetNearestPos(At(0.9f, 0.1f), 0.0f, false);
    ASSERT_TRUE(onto);
    EXPECT_FALSE(onto->mbExact);
    EXPECT_THAT(onto->mPos, IsNear(At(1.0f, 0.1f)));
    EXPECT_TRUE(boxes.GetNearestPos(At(0.9f, 0.1f), 0.0f, true)->mbExact);
    EXPECT_TRUE(boxes.GetNearestPos(At(0.5f, 0.9f), 0.0f, false)->mbExact);

    EXPECT_THAT(boxes.GetNearestPos(At(3, 0.5f), 0.0f, false)->mPos, IsNear(At(2, 0.5f)));
    EXPECT_FALSE(WalkBoxes().GetNearestPos(At(0, 0), 0.0f, false));
    // Of the triangles whose shared corner is nearest, the first that may be used.
    EXPECT_EQ(boxes.GetNearestPos(At(1.0f, 1.5f), 0.0f, false)->mTri, 1);
    EXPECT_EQ(boxes.IntersectLine({1.0f, 5.0f, 1.5f}, {0.0f, -1.0f, 0.0f}, 0.0f, false)->mTri, 1);

    boxes.SetAreaEnabled({At(1.4f, 0.1f), {1.6f, 1.0f, 0.2f}}, {}, false);
    EXPECT_TRUE(boxes.mTris[2].mFlags.Has(WalkBoxes::kTriDisabled));
    EXPECT_FALSE(boxes.mTris[3].mFlags.Has(WalkBoxes::kTriDisabled));
    // Placed by a transform, the box reaches the other triangle.
    boxes.SetAreaEnabled({At(-0.1f, -0.1f), {0.1f, 1.0f, 0.1f}}, {{}, At(1.5f, 0.9f)}, false);
    EXPECT_TRUE(boxes.mTris[3].mFlags.Has(WalkBoxes::kTriDisabled));
    boxes.EnableAll();
    for (const WalkBoxes::Tri& tri : boxes.mTris) EXPECT_FALSE(tri.mFlags.Has(WalkBoxes::kTriDisabled));
}

// The box of an agent that stands on the floor, well inside one of its triangles, has its bottom in the
// floor's plane, turned or not, and the triangle is switched whichever way it is wound.
TEST_F(WalkBoxesTest, AnAreaStandingInsideATriangleSwitchesIt) {
    const BoundingBox feet{{-0.25f, 0.0f, -0.25f}, {0.25f, 1.8f, 0.25f}};
    const Quaternion turned = Quaternion::FromEuler({0.0f, 0.7f, 0.0f});
    for (const std::array<int, 3>& corners : {std::array{0, 1, 2}, std::array{0, 2, 1}}) {
        for (const Quaternion& rotation : {Quaternion(), turned}) {
            WalkBoxes boxes = Mesh({At(-10, -10), At(10, -10), At(0, 10)}, {corners});
            boxes.SetAreaEnabled(feet, {rotation, At(0, 0)}, false);
            EXPECT_TRUE(boxes.mTris[0].mFlags.Has(WalkBoxes::kTriDisabled)) << corners[1] << rotation.y;
            boxes.SetAreaEnabled(feet, {rotation, At(0, 0)}, true);
            EXPECT_FALSE(boxes.mTris[0].mFlags.Has(WalkBoxes::kTriDisabled)) << corners[1] << rotation.y;
        }
    }
}

// A triangle with a corner that is no number, moved there by a script or read so, is at no distance from
// anything: the nearest place off the floor and under a line is still that of the other triangles.
TEST_F(WalkBoxesTest, ATriangleWithACornerAtNoNumberIsNeverTheNearest) {
    for (const bool built : {false, true}) {
        WalkBoxes boxes =
            Mesh({At(5, 5), At(6, 5), At(6, 6), At(0, 0), At(1, 0), At(1, 1)}, {{0, 1, 2}, {3, 4, 5}});
        boxes.SetVertPos(0, {std::nanf(""), 0.0f, 5.0f});
        if (built) boxes.Build();
        const auto onto = boxes.GetNearestPos(At(2, 0.5f), 0.0f, false);
        ASSERT_TRUE(onto);
        EXPECT_THAT(onto->mPos, IsNear(At(1, 0.5f))) << built;
        const auto under = boxes.IntersectLine({2.0f, 5.0f, 0.5f}, {0.0f, -1.0f, 0.0f}, 0.0f, false);
        ASSERT_TRUE(under);
        EXPECT_THAT(under->mPos, IsNear(At(1, 0.5f))) << built;
    }
}

TEST_F(WalkBoxesTest, LinesLandOnTheFirstUsableTriangle) {
    WalkBoxes boxes = Square();
    const Vector3 down{0.0f, -1.0f, 0.0f};
    const auto hit = boxes.IntersectLine({0.8f, 5.0f, 0.2f}, down, 0.0f, false);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->mbExact);
    EXPECT_THAT(hit->mPos, IsNear(At(0.8f, 0.2f)));

    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    const auto around = boxes.IntersectLine({0.8f, 5.0f, 0.2f}, down, 0.0f, false);
    EXPECT_FALSE(around->mbExact);
    EXPECT_THAT(around->mPos, IsNear(At(0.5f, 0.5f)));
    EXPECT_TRUE(boxes.IntersectLine({0.8f, 5.0f, 0.2f}, down, 0.0f, true)->mbExact);
    EXPECT_FALSE(WalkBoxes().IntersectLine({}, down, 0.0f, true));
}

// A line from the camera that rises, as one through a click on a wall above the floor's horizon does, meets
// the floor's plane behind the camera. It lands on the side of the floor that it points to, where a line as
// steep that falls lands, and not on the opposite side.
TEST_F(WalkBoxesTest, ALineThatRisesLandsOnTheSideItPointsTo) {
    const WalkBoxes boxes = Mesh({At(-5, -5), At(5, -5), At(5, 5), At(-5, 5)}, {{0, 1, 2}, {0, 2, 3}});
    for (const float rise : {-0.2f, 0.2f}) {
        const auto hit = boxes.IntersectLine({0.0f, 2.0f, 1.0f}, {1.0f, rise, 0.0f}, 0.0f, false);
        ASSERT_TRUE(hit);
        EXPECT_THAT(hit->mPos, IsNear(At(5, 1))) << rise;
    }
}

TEST_F(WalkBoxesTest, PicksSkipWhatTheToolsHide) {
    WalkBoxes boxes = Square();
    const Vector3 down{0.0f, -1.0f, 0.0f};
    EXPECT_EQ(boxes.PickTri({0.2f, 1.0f, 0.8f}, down), 1);
    boxes.mTris[1].mFlags.Set(WalkBoxes::kTriNoPick);
    EXPECT_EQ(boxes.PickTri({0.2f, 1.0f, 0.8f}, down), -1);
    EXPECT_EQ(boxes.PickTri({0.2f, 1.0f, 0.8f}, {1.0f, 0.0f, 0.0f}), -1);
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_EQ(boxes.PickTri({0.8f, 1.0f, 0.2f}, down), -1) << "nor a disabled one";
    boxes.mTris[0].mFlags.Clear(WalkBoxes::kTriDisabled);

    EXPECT_EQ(boxes.PickVert({1.02f, 1.0f, 1.0f}, down), 2);
    EXPECT_EQ(boxes.PickVert({1.02f, -1.0f, 1.0f}, down), -1);

    // Boundary edges of triangles without a buddy count; a quad's diagonal does not.
    EXPECT_THAT(boxes.PickEdgeVerts({0.5f, 1.0f, 0.01f}, down), ElementsAre(0, 1));
    EXPECT_THAT(boxes.PickEdgeVerts({0.5f, 1.0f, 0.5f}, down), ElementsAre(0, 2));
    boxes.mTris[0].mQuadBuddy = 1;
    boxes.mTris[1].mQuadBuddy = 0;
    EXPECT_THAT(boxes.PickEdgeVerts({0.5f, 1.0f, 0.5f}, down), IsEmpty());

    EXPECT_TRUE(boxes.PointInTriByEdgeDirs(0, At(0.7f, 0.3f)));
    EXPECT_FALSE(boxes.PointInTriByEdgeDirs(0, At(0.3f, 0.7f)));
}

TEST_F(WalkBoxesTest, EdgeCrossingsKeepTheRadiusFromTheEnds) {
    const WalkBoxes boxes = Square();
    // Edge 0 of the first triangle runs from (0, 0) to (1, 0).
    EXPECT_THAT(boxes.GetEdgeCrossing(0, 0, 0.0f, At(0.5f, 1), At(0.5f, -1)), IsNear(At(0.5f, 0)));
    EXPECT_THAT(boxes.GetEdgeCrossing(0, 0, 0.25f, At(0.1f, 1), At(0.1f, -1)), IsNear(At(0.25f, 0)));
    EXPECT_THAT(boxes.GetEdgeCrossing(0, 0, 0.25f, At(2, 1), At(2, 0.5f)), IsNear(At(0.75f, 0)));
}

// A direction added to the pool of normals takes the first entry closer than a thousandth, else a new one.
TEST_F(WalkBoxesTest, ADirectionTakesTheFirstNormalWithinAThousandth) {
    WalkBoxes boxes = Square();
    const int count = boxes.mNormals.GetSize();
    const Vector3 first = boxes.mNormals[0];
    EXPECT_EQ(boxes.AddNormal(first + Vector3{0.0009f, 0, 0}), 0);
    EXPECT_EQ(boxes.mNormals.GetSize(), count);
    EXPECT_EQ(boxes.AddNormal({0.3f, 0.3f, 0.9f}), count);
    EXPECT_EQ(boxes.AddNormal({0.3f, 0.3f, 0.9011f}), count + 1);
    EXPECT_EQ(boxes.AddNormal({0.3f, 0.3f, 0.9f}), count);
    EXPECT_EQ(boxes.mNormals.GetSize(), count + 2);
}

TEST_F(WalkBoxesTest, AuthoringSelectsWeldsDetachesAndMoves) {
    WalkBoxes boxes = Square();
    boxes.mTris[0].mQuadBuddy = 1;
    boxes.SelectTri(0, true);
    EXPECT_THAT(boxes.GetSelectedTris(), ElementsAre(0, 1));
    EXPECT_THAT(boxes.GetSelectedVerts(), ElementsAre(0, 2, 3));
    EXPECT_THAT(boxes.GetVertsOfSelectedTris(), ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(boxes.GetTrisUsingVert(2), ElementsAre(0, 1));
    boxes.SelectTri(-1, true);
    EXPECT_THAT(boxes.GetSelectedTris(), IsEmpty());
    boxes.SelectTrisOfSelectedVerts();
    EXPECT_THAT(boxes.GetSelectedTris(), ElementsAre(1));

    // Vertex 0 is shared: the first triangle keeps it, the second gets a copy.
    boxes.SelectVert(0, true);
    boxes.DetachSelectedVerts();
    ASSERT_EQ(boxes.mVerts.GetSize(), 5);
    EXPECT_TRUE(boxes.mVerts[0].mFlags.Has(WalkBoxes::kVertDetached));
    EXPECT_THAT(boxes.mTris[1].mVerts, ElementsAre(4, 2, 3));
    boxes.Build();
    EXPECT_FALSE(boxes.mTris[0].mEdgeInfo[2].mFlags.Has(WalkBoxes::kEdgeShared));
    boxes.WeldVerts();
    EXPECT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_THAT(boxes.mTris[1].mVerts, ElementsAre(0, 2, 3));

    // Dragging vertex 1 near vertex 2 snaps onto it; across the diagonal it would turn its triangle over.
    boxes.SelectVert(1, true);
    Vector3 offset = At(0.02f, 0.97f);
    boxes.AdjustDragOffset(offset, true);
    EXPECT_THAT(offset, IsNear(At(0, 1)));
    offset = At(-0.9f, 0.5f);
    boxes.AdjustDragOffset(offset, false);
    EXPECT_EQ(offset, Vector3{});
    boxes.MoveSelectedVerts(At(0.5f, -0.5f));
    EXPECT_EQ(boxes.mVerts[1].mPos, At(1.5f, -0.5f));

    boxes.RemoveTri(0);
    EXPECT_EQ(boxes.mVerts.GetSize(), 3);
    EXPECT_THAT(boxes.mTris[0].mVerts, ElementsAre(0, 1, 2));

    // A copy welded away from amid the vertices moves those after it down by one.
    WalkBoxes copied = Mesh({At(0, 0), At(0, 0), At(1, 0), At(1, 1)}, {{1, 2, 3}});
    copied.WeldVerts();
    EXPECT_EQ(copied.mVerts.GetSize(), 3);
    EXPECT_THAT(copied.mTris[0].mVerts, ElementsAre(0, 1, 2));
    // A vertex of one triangle has nothing to come apart from.
    copied.SelectVert(0, true);
    copied.DetachSelectedVerts();
    EXPECT_EQ(copied.mVerts.GetSize(), 3);
    EXPECT_FALSE(copied.mVerts[0].mFlags.Has(WalkBoxes::kVertDetached));
}

// A dragged vertex that comes within a twentieth of another triangle's edge snaps onto its nearest point,
// and only a snapping drag does; one that does not come so near keeps its offset.
TEST_F(WalkBoxesTest, ADraggedVertexSnapsOntoTheEdgeOfAnotherTriangle) {
    WalkBoxes dragging =
        Mesh({At(0, 0), At(1, 0), At(0, 1), At(2, 0), At(3, 0), At(2, 1)}, {{0, 2, 1}, {3, 5, 4}});
    dragging.SelectVert(1, true);
    struct Case {
        Vector3 mOffset;
        bool mbSnap;
        Vector3 mExpected;
    };
    const Case cases[] = {
        {At(0.97f, 0.3f), true, At(1, 0.3f)},
        {At(0.97f, 0.3f), false, At(0.97f, 0.3f)},
        {At(0.9f, 0.3f), true, At(0.9f, 0.3f)},
        // Within reach of the edge's end, which is a vertex: the vertex wins.
        {At(0.98f, 0.01f), true, At(1, 0)},
    };
    for (const Case& test : cases) {
        Vector3 offset = test.mOffset;
        dragging.AdjustDragOffset(offset, test.mbSnap);
        EXPECT_THAT(offset, IsNear(test.mExpected))
            << test.mOffset.x << ", " << test.mOffset.z << (test.mbSnap ? " snapping" : "");
    }
}

// A stray triangle a hundred-thousandth across, first in the file, beside a floor of three squares: it holds
// what lies on it, and not the floor half a unit away, nor the point beyond the floor's edge.
TEST_F(WalkBoxesTest, ATriangleOfNearlyNoSizeHoldsOnlyWhatLiesOnIt) {
    constexpr float kSize = 1e-5f;
    WalkBoxes boxes = Mesh({At(1.5f, -0.3f), At(1.5f, -0.3f + kSize), At(1.5f + kSize, -0.3f), At(0, 0),
                            At(3, 0), At(3, 1), At(0, 1)},
                           {{0, 1, 2}, {3, 4, 5}, {3, 5, 6}});
    ASSERT_FALSE(boxes.mTris[0].mFlags.Has(WalkBoxes::kTriBad));
    for (const Vector3& on :
         {At(1.5f, -0.3f), At(1.5f + kSize / 3, -0.3f + kSize / 3), At(1.5f + kSize / 2, -0.3f)})
        EXPECT_EQ(boxes.FindTri(on), 0);
    EXPECT_EQ(boxes.FindTri(At(1.5f, 0.2f)), 1);
    EXPECT_EQ(boxes.FindTri(At(1.5f, -0.2f)), -1);
    const auto beyond = boxes.GetNearestPos(At(1.5f, -0.1f), 0.0f, false);
    EXPECT_FALSE(beyond->mbExact);
    EXPECT_THAT(beyond->mPos, IsNear(At(1.5f, 0)));
    WalkPath path;
    EXPECT_TRUE(boxes.FindPath(At(1.5f, 0.2f), At(2.5f, 0.5f), 0.0f, path, false));
}

// Two stored quads, each two triangles that name each other: a removed triangle leaves its buddy without one,
// and the triangles after it keep their pairs under their new numbers.
TEST_F(WalkBoxesTest, RemovingATriangleKeepsTheQuadsOfTheOthers) {
    WalkBoxes boxes = Mesh({At(0, 0), At(1, 0), At(1, 1), At(0, 1), At(2, 0), At(2, 1)},
                           {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
    for (const auto& [tri, buddy] : {std::pair{0, 1}, {1, 0}, {2, 3}, {3, 2}})
        boxes.mTris[tri].mQuadBuddy = buddy;
    boxes.RemoveTri(0);
    ASSERT_EQ(boxes.mTris.GetSize(), 3);
    EXPECT_EQ(boxes.mTris[0].mQuadBuddy, -1);
    EXPECT_EQ(boxes.mTris[1].mQuadBuddy, 2);
    EXPECT_EQ(boxes.mTris[2].mQuadBuddy, 1);
    boxes.SelectTri(1, true);
    EXPECT_THAT(boxes.GetSelectedTris(), ElementsAre(1, 2));
}

}  // namespace
}  // namespace kestrune
