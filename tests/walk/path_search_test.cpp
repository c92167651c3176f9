#include "support/walk_fixture.h"
#include "walk/walk_path.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each piece starts where the one before it ended.
void ExpectConnected(const WalkPath& path) {
    const auto& segments = path.GetSegments();
    ASSERT_FALSE(segments.empty());
    EXPECT_THAT(segments.front()->GetStart(), IsNear(path.mStart));
    EXPECT_THAT(segments.back()->GetEnd(), IsNear(path.mEnd));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        EXPECT_THAT(segments[i]->GetStart(), IsNear(segments[i - 1]->GetEnd()));
    }
}

class PathSearch : public WalkFixture {
protected:
    WalkPath mPath;
};

TEST_F(PathSearch, GoesAroundAnObstacle) {
    // A wall from x = 1 to 3 between the rows z = 1 and z = 2, open at both sides.
    WalkBoxes boxes = Grid({"....", ".##.", "...."});
    ASSERT_TRUE(boxes.FindPath(At(1.5f, 0.5f), At(1.5f, 2.5f), 0.0f, mPath, false));
    ExpectConnected(mPath);
    EXPECT_TRUE(mPath.ReachesDestination());
    EXPECT_THAT(mPath.GetPosAtDistance(mPath.GetLength()), IsNear(At(1.5f, 2.5f)));
    // Every piece lies on the floor, in the triangle that it names.
    for (const auto& piece : mPath.GetSegments()) {
        const auto& segment = dynamic_cast<const PathSegment&>(*piece);
        EXPECT_TRUE(boxes.PointInTri(segment.mTri, segment.GetPosAtDistance(segment.mLength / 2), 0.0f));
        EXPECT_TRUE(mPath.mTris.contains(segment.mTri));
    }
    EXPECT_EQ(dynamic_cast<const PathSegment&>(*mPath.GetSegments().back()).mTri,
              boxes.FindTri(At(1.5f, 2.5f)));
}

TEST_F(PathSearch, NamesTheEndTriangleBetweenNeighbours) {
    WalkBoxes boxes = Grid({"."});
    ASSERT_TRUE(boxes.FindPath(At(0.8f, 0.2f), At(0.2f, 0.8f), 0.0f, mPath, false));
    ASSERT_EQ(mPath.GetSegments().size(), 2u);
    EXPECT_EQ(dynamic_cast<const PathSegment&>(*mPath.GetSegments().back()).mTri, 1);
    EXPECT_THAT(mPath.mTris, ElementsAre(0, 1));
    ExpectConnected(mPath);
}

TEST_F(PathSearch, InOneTriangleIsOneSegmentEvenWhenDisabled) {
    WalkBoxes boxes = Grid({".."});
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    ASSERT_TRUE(boxes.FindPath(At(0.9f, 0.1f), At(0.5f, 0.2f), 0.0f, mPath, false));
    ASSERT_EQ(mPath.GetSegments().size(), 1u);
    EXPECT_FLOAT_EQ(mPath.GetLength(), Distance(At(0.9f, 0.1f), At(0.5f, 0.2f)));
    // A start in a disabled triangle may still leave it.
    EXPECT_TRUE(boxes.FindPath(At(0.9f, 0.1f), At(1.5f, 0.5f), 0.0f, mPath, false));
}

TEST_F(PathSearch, MovesPointsOffTheWalkBoxesOntoThem) {
    WalkBoxes boxes = Grid({".."});
    ASSERT_TRUE(boxes.FindPath(At(-1, 0.5f), At(3, 0.5f), 0.0f, mPath, false));
    EXPECT_THAT(mPath.mRequestedStart, IsNear(At(-1, 0.5f)));
    EXPECT_THAT(mPath.mStart, IsNear(At(0, 0.5f)));
    EXPECT_THAT(mPath.mEnd, IsNear(At(2, 0.5f)));
    EXPECT_FALSE(mPath.ReachesDestination());
    EXPECT_NEAR(mPath.GetLength(), 2.0f, 1e-4f);

    EXPECT_FALSE(WalkBoxes().FindPath(At(0, 0), At(1, 1), 0.0f, mPath, true));
    EXPECT_THAT(mPath.GetSegments(), IsEmpty());
}

TEST_F(PathSearch, AMovedEndOnTheEdgeOfADisabledTriangleIsReached) {
    WalkBoxes boxes = Grid({".", "."});
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    // The nearest walkable point to the end is the corner (0, 0), which triangle 0 holds first.
    EXPECT_TRUE(boxes.FindPath(At(0.2f, 1.8f), At(-0.5f, -0.5f), 0.0f, mPath, false));
    EXPECT_THAT(mPath.mEnd, IsNear(At(0, 0)));
    ExpectConnected(mPath);
}

TEST_F(PathSearch, AnUnreachableEndGivesWayToTheNearestReachablePoint) {
    WalkBoxes boxes = Grid({"..#.."});
    EXPECT_FALSE(boxes.FindPath(At(0.5f, 0.5f), At(4.5f, 0.5f), 0.0f, mPath, false));
    EXPECT_THAT(mPath.GetSegments(), IsEmpty());

    ASSERT_TRUE(boxes.FindPath(At(0.5f, 0.5f), At(4.5f, 0.5f), 0.0f, mPath, true));
    EXPECT_THAT(mPath.mEnd, IsNear(At(2, 0.5f)));
    EXPECT_THAT(mPath.mRequestedEnd, IsNear(At(2, 0.5f)));
    EXPECT_TRUE(mPath.ReachesDestination());
    ExpectConnected(mPath);
}

// Two squares that touch at one corner, where no walk crosses: a walk towards the far square ends at that
// corner, on the side where it began, though the far square's triangles come first and hold the corner too;
// and from the corner the walk back goes from a triangle of its own side.
TEST_F(PathSearch, AWalkStaysOnItsOwnSideOfACornerThatIslandsShare) {
    WalkBoxes boxes = Grid({".#", "#."});
    for (const auto& [from, towards] :
         {std::pair{At(1.5f, 1.8f), At(0.2f, 0.2f)}, std::pair{At(0.2f, 0.2f), At(1.5f, 1.8f)}}) {
        const int side = boxes.FindTri(from) / 2;
        ASSERT_TRUE(boxes.FindPath(from, towards, 0.0f, mPath, true));
        EXPECT_THAT(mPath.mEnd, IsNear(At(1, 1)));
        EXPECT_TRUE(mPath.ReachesDestination());
        ExpectConnected(mPath);
        EXPECT_EQ(*mPath.mTris.begin() / 2, side);
        EXPECT_EQ(*mPath.mTris.rbegin() / 2, side);

        ASSERT_TRUE(boxes.FindPath(mPath.mEnd, from, 0.0f, mPath, true));
        EXPECT_TRUE(mPath.ReachesDestination());
        EXPECT_THAT(mPath.mEnd, IsNear(from));
        EXPECT_EQ(*mPath.mTris.begin() / 2, side);
        EXPECT_EQ(*mPath.mTris.rbegin() / 2, side);
    }
}

// A room of an ordinary size away from the origin, whose walls run aslant: a point moved onto such an edge
// is rounded to either side of it, and may then lie outside its triangle by more than the look-ups allow.
// Every walk towards a point just beyond the walls still goes to the wall, and every walk from one comes
// back; the repath's end lies on such an edge too.
TEST_F(PathSearch, PointsMovedOntoAnEdgeAslantAreOnTheFloor) {
    WalkBoxes boxes;
    const Vector3 centre{50.0f, 0.0f, 50.0f};
    const int middle = boxes.AddVert(centre, true);
    std::vector<int> ring;
    for (int i = 0; i < 24; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / 24.0f;
        ring.push_back(boxes.AddVert(centre + Vector3{std::cos(angle), 0.0f, std::sin(angle)} * 20.0f, true));
    }
    for (int i = 0; i < 24; ++i)
        boxes.mTris.Append().mVerts = std::array{middle, ring[(i + 1) % 24], ring[i]};
    boxes.Build();

    const Vector3 inside = centre + Vector3{6.0f, 0.0f, 0.0f};
    for (int i = 0; i < 200; ++i) {
        const float angle = 6.2831853f * (static_cast<float>(i) + 0.5f) / 200.0f;
        const Vector3 beyond = centre + Vector3{std::cos(angle), 0.0f, std::sin(angle)} * 21.0f;
        ASSERT_TRUE(boxes.FindPath(inside, beyond, 0.0f, mPath, false)) << i;
        EXPECT_TRUE(boxes.GetNearestPos(mPath.mEnd, 0.0f, false)->mbExact);
        ASSERT_TRUE(boxes.FindPath(beyond, inside, 0.0f, mPath, false)) << i;
        // A disabled triangle across the way: the repath ends on its edge.
        boxes.mTris[i % 24].mFlags.Set(WalkBoxes::kTriDisabled);
        const Vector3 across = centre + Vector3{std::cos(angle), 0.0f, std::sin(angle)} * 19.0f;
        if (boxes.FindTri(inside) != i % 24) {
            EXPECT_TRUE(boxes.FindPath(inside, across, 0.0f, mPath, true)) << i;
        }
        boxes.EnableAll();
    }
}

// From the start triangle two edges meet at the corner that the straight way passes, so both first elements
// cost the same. The first leads into a dead end; the search must still try the other.
TEST_F(PathSearch, ATieIntoADeadEndDoesNotHideTheWay) {
    WalkBoxes boxes;
    const auto vert = [&](float x, float z) { return boxes.AddVert(At(x, z), true); };
    const int v = vert(0, 0), a = vert(1, -1), b = vert(-1, -1), c = vert(1, 0), d = vert(-1, 0),
              e = vert(1, 10);
    for (const auto corners :
         {std::array{v, a, b}, std::array{v, c, a}, std::array{b, v, d}, std::array{v, d, e}}) {
        boxes.mTris.Append().mVerts = corners;
    }
    boxes.Build();
    ASSERT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, 1);

    ASSERT_TRUE(boxes.FindPath(At(0, -0.5f), At(0, 2), 0.0f, mPath, false));
    EXPECT_THAT(mPath.mTris, ElementsAre(0, 2, 3));
    EXPECT_NEAR(mPath.GetLength(), 2.5f, 1e-5f);
}

TEST_F(PathSearch, KeepsTheRadiusFromTheEndsOfEdges) {
    // The gap between the wall's ends is one unit wide; an agent of radius 0.3 passes it away from both.
    WalkBoxes boxes = Grid({"...", "#.#", "..."});
    ASSERT_TRUE(boxes.FindPath(At(0.5f, 0.5f), At(0.5f, 2.5f), 0.3f, mPath, false));
    for (const auto& piece : mPath.GetSegments()) {
        const Vector3 at = piece->GetEnd();
        if (at.z == 1.0f || at.z == 2.0f) {
            EXPECT_NEAR(at.x, 1.3f, 1e-4f);
        }
    }
}

TEST(WalkPathTest, SamplesByDistance) {
    WalkPath path;
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetPosAtDistance(1.0f), Vector3{});

    path.Append(std::make_unique<PathSegment>(At(0, 0), At(1, 0), 0));
    path.Append(std::make_unique<PathSegment>(At(1, 0), At(1, 0), 0));
    path.Append(std::make_unique<PathSegment>(At(1, 0), At(1, 2), 0));
    EXPECT_FLOAT_EQ(path.GetLength(), 3.0f);
    EXPECT_THAT(path.GetPosAtDistance(-1.0f), IsNear(At(0, 0)));
    EXPECT_THAT(path.GetPosAtDistance(0.5f), IsNear(At(0.5f, 0)));
    EXPECT_THAT(path.GetPosAtDistance(2.0f), IsNear(At(1, 1)));
    EXPECT_THAT(path.GetPosAtDistance(9.0f), IsNear(At(1, 2)));
    EXPECT_THAT(PathSegment(At(1, 1), At(1, 1), 0).GetPosAtDistance(5.0f), IsNear(At(1, 1)));

    path.mRequestedEnd = At(1, 2.005f);
    path.mEnd = At(1, 2);
    EXPECT_TRUE(path.ReachesDestination());
    path.Clear();
    EXPECT_THAT(path.GetSegments(), IsEmpty());
    EXPECT_EQ(path.mEnd, At(1, 2));
}

}  // namespace
}  // namespace kestrune
