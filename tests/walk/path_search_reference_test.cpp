// The search and the look-ups of triangles give what the plain rules give: a scan of every triangle for the
// one under a point, and a search whose open list is an ordered set of unique sums, with the ties kept aside
// in the order they came and the visited marks cleared before each search. Both are written out here from
// the rules, over the public queries, and compared bit for bit on floors of every kind.

#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "core/random.h"
#include "support/walk_fixture.h"
#include "walk/walk_path.h"

namespace kestrune {
namespace {

struct Segment {
    Vector3 mStart;
    Vector3 mEnd;
    int mTri;
    bool operator==(const Segment&) const = default;
};

struct Route {
    bool mbFound = false;
    Vector3 mStart, mEnd;
    std::vector<Segment> mSegments;
    bool operator==(const Route&) const = default;
};

void PrintTo(const Route& route, std::ostream* out) {
    *out << (route.mbFound ? "found" : "none");
    for (const Segment& segment : route.mSegments) {
        *out << fmt::format(" [{} ({:a} {:a} {:a}) ({:a} {:a} {:a})]", segment.mTri, segment.mStart.x,
                            segment.mStart.y, segment.mStart.z, segment.mEnd.x, segment.mEnd.y,
                            segment.mEnd.z);
    }
}

// A copy whose look-ups scan: a vertex more than its last build knew of.
WalkBoxes Scanning(const WalkBoxes& boxes) {
    WalkBoxes copy = boxes;
    copy.AddVert({1e6f, 1e6f, 1e6f}, true);
    return copy;
}

class ReferenceSearch {
public:
    ReferenceSearch(const WalkBoxes& boxes, float radius) : mBoxes(Scanning(boxes)), mRadius(radius) {}

    Route Find(const Vector3& start, const Vector3& end, bool allowRepath) {
        Vector3 s = start, e = end;
        const int startTri = Place(s), endTri = Place(e);
        if (startTri < 0 || endTri < 0) return {};
        if (const std::optional<Route> route = Between(s, startTri, e, endTri)) return *route;
        // Other triangles that hold the start, and that the search never looked at, are tried in turn.
        for (int other = 0; other < mBoxes.mTris.GetSize(); ++other) {
            if (other == startTri || mLookedAt.contains(other) || !mBoxes.PointInTri(other, s, 0.0f))
                continue;
            if (const std::optional<Route> route =
                    ReferenceSearch(mBoxes, mRadius).Between(s, other, e, endTri))
                return *route;
        }
        if (mBestTri < 0 || !allowRepath) return {};
        const Vector3 substitute = mBoxes.NearestPointInTri(mBestTri, e, mRadius).value_or(Vector3{});
        return ReferenceSearch(mBoxes, mRadius).Between(s, startTri, substitute, mBestTri).value_or(Route{});
    }

private:
    std::optional<Route> Between(const Vector3& s, int startTri, const Vector3& e, int endTri) {
        Route route = {true, s, e, {}};
        if (startTri == endTri) {
            route.mSegments.push_back({s, e, startTri});
            return route;
        }
        const auto usable = [&](int tri) {
            if (!mBoxes.mTris.IsValidIndex(tri)) return false;
            mLookedAt.insert(tri);
            return !mBoxes.mTris[tri].mFlags.Has(WalkBoxes::kTriDisabled | WalkBoxes::kTriBad);
        };
        const auto open = [&](const Element& element) {
            mElements.push_back(element);
            const int index = static_cast<int>(mElements.size()) - 1;
            if (!mOpen.emplace(element.mCost + element.mEstimate, index).second) mTied.push_back(index);
        };
        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = mBoxes.mTris[startTri].mEdgeInfo[k];
            if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) || !usable(edge.mEdgeDest)) continue;
            const Vector3 at = mBoxes.GetEdgeCrossing(startTri, k, mRadius, s, e);
            open({startTri, startTri, k, Distance(s, at), Distance(at, e), -1, at});
        }
        std::set<int> visited;
        float bestEstimate = 100000000.0f;
        for (std::size_t nextTied = 0; !mOpen.empty() || nextTied < mTied.size();) {
            int taken;
            if (!mOpen.empty()) {
                taken = mOpen.begin()->second;
                mOpen.erase(mOpen.begin());
            } else {
                taken = mTied[nextTied++];
            }
            const Element element = mElements[taken];
            visited.insert(element.mTri);
            mLookedAt.insert(element.mTri);
            if (element.mEstimate <= bestEstimate) {
                bestEstimate = element.mEstimate;
                mBestTri = element.mToTri;
            }
            const int next = mBoxes.mTris[element.mTri].mEdgeInfo[element.mEdge].mEdgeDest;
            if (next == endTri) {
                route.mSegments.push_back({element.mPos, e, endTri});
                for (int at = taken; at >= 0; at = mElements[at].mParent) {
                    const int parent = mElements[at].mParent;
                    route.mSegments.push_back(
                        {parent >= 0 ? mElements[parent].mPos : s, mElements[at].mPos, mElements[at].mTri});
                }
                std::ranges::reverse(route.mSegments);
                return route;
            }
            if (!usable(next)) continue;
            for (int k = 0; k < 3; ++k) {
                const WalkBoxes::Edge& edge = mBoxes.mTris[next].mEdgeInfo[k];
                if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) || !usable(edge.mEdgeDest) ||
                    visited.contains(edge.mEdgeDest))
                    continue;
                const Vector3 at = mBoxes.GetEdgeCrossing(next, k, mRadius, element.mPos, e);
                open({next, edge.mEdgeDest, k, element.mCost + Distance(element.mPos, at), Distance(at, e),
                      taken, at});
            }
        }
        return std::nullopt;
    }

    struct Element {
        int mTri, mToTri, mEdge;
        float mCost, mEstimate;
        int mParent;
        Vector3 mPos;
    };

    // A point moved onto an edge may lie just outside the triangle it was moved onto, which then stands in.
    int Place(Vector3& point) const {
        const int tri = mBoxes.FindTri(point);
        if (tri >= 0) return tri;
        const auto nearest = mBoxes.GetNearestPos(point, mRadius, false);
        if (!nearest) return -1;
        point = nearest->mPos;
        const int holding = mBoxes.FindTriPreferringEnabled(point);
        if (nearest->mTri >= 0 && (holding < 0 || mBoxes.mTris[holding].mFlags.Has(WalkBoxes::kTriDisabled)))
            return nearest->mTri;
        return holding;
    }

    WalkBoxes mBoxes;
    float mRadius;
    std::vector<Element> mElements;
    std::map<float, int> mOpen;
    std::vector<int> mTied;
    std::set<int> mLookedAt;
    int mBestTri = -1;
};

Route Search(WalkBoxes& boxes, const Vector3& start, const Vector3& end, float radius, bool allowRepath) {
    WalkPath path;
    Route route;
    route.mbFound = boxes.FindPath(start, end, radius, path, allowRepath);
    if (!route.mbFound) return {};
    route.mStart = path.mStart;
    route.mEnd = path.mEnd;
    for (const auto& piece : path.GetSegments()) {
        const auto& segment = dynamic_cast<const PathSegment&>(*piece);
        route.mSegments.push_back({segment.mStart, segment.mEnd, segment.mTri});
    }
    return route;
}

// The floor of the benchmark at a quarter of its size, walls included.
WalkBoxes Hall() {
    return Grid({".........", ".........", "..#...#..", "..#...#..", "..#...#..", "..#......", "......###",
                 "......#..", "........."});
}

// A hall whose vertices are shaken and lifted: ramps and slopes, no two sums alike.
WalkBoxes Hills(std::uint32_t seed) {
    WalkBoxes boxes = Hall();
    Random::Seed(seed);
    for (WalkBoxes::Vert& vert : boxes.mVerts) {
        vert.mPos.x += 0.3f * (Random::NextFraction() - 0.5f);
        vert.mPos.z += 0.3f * (Random::NextFraction() - 0.5f);
        vert.mPos.y = 0.4f * Random::NextFraction() + 0.1f * vert.mPos.x;
    }
    boxes.Build();
    return boxes;
}

// A floor of the hall's kind but four times as wide and deep, long walls included: deep open lists.
WalkBoxes LargeHall() {
    constexpr int kWidth = 34, kDepth = 32;
    const auto isWall = [](int x, int z) {
        return (x == 10 && z >= 4 && z < 24) || (x == 22 && z >= 10 && z < 30) || (z == 16 && x >= 30);
    };
    WalkBoxes boxes;
    for (int z = 0; z <= kDepth; ++z) {
        for (int x = 0; x <= kWidth; ++x) boxes.AddVert({float(x), 0.0f, float(z)}, true);
    }
    const auto vert = [&](int x, int z) { return z * (kWidth + 1) + x; };
    for (int z = 0; z < kDepth; ++z) {
        for (int x = 0; x < kWidth; ++x) {
            if (isWall(x, z)) continue;
            boxes.mTris.Append().mVerts = std::array{vert(x, z), vert(x + 1, z), vert(x + 1, z + 1)};
            boxes.mTris.Append().mVerts = std::array{vert(x, z), vert(x + 1, z + 1), vert(x, z + 1)};
        }
    }
    boxes.Build();
    return boxes;
}

Vector3 RandomPoint(float width, float depth) {
    return {Random::NextFraction() * (width + 2.0f) - 1.0f, Random::NextFraction() * 0.6f - 0.2f,
            Random::NextFraction() * (depth + 2.0f) - 1.0f};
}

TEST(TriangleLookUp, FindsWhatAScanFinds) {
    for (const WalkBoxes& boxes : {Hall(), Hills(3), Hills(4)}) {
        const WalkBoxes scanning = Scanning(boxes);
        Random::Seed(11);
        std::vector<Vector3> points;
        for (const WalkBoxes::Vert& vert : boxes.mVerts) points.push_back(vert.mPos);
        for (int i = 0; i < 2000; ++i) points.push_back(RandomPoint(9, 9));
        // Points on the edges, a little high or low, and far above and below.
        for (int i = 0; i < 500; ++i) {
            const Vector3 a = boxes.mVerts[i % boxes.mVerts.GetSize()].mPos;
            const Vector3 b = boxes.mVerts[(i * 7 + 1) % boxes.mVerts.GetSize()].mPos;
            points.push_back(a + (b - a) * Random::NextFraction() + Vector3{0, 0.01f * (i % 3), 0});
            points.push_back(a + Vector3{0, (i % 2 ? 50.0f : -50.0f), 0});
        }
        for (const Vector3& point : points) {
            ASSERT_EQ(boxes.FindTri(point), scanning.FindTri(point))
                << point.x << " " << point.y << " " << point.z;
            ASSERT_EQ(boxes.FindTriPreferringEnabled(point), scanning.FindTriPreferringEnabled(point));
        }
    }
}

TEST(PathSearchRoutes, AreThoseOfThePlainRules) {
    WalkBoxes hall = Hall(), hills = Hills(5), closed = Hall();
    // Disabled triangles across the middle: some routes fail, and repath.
    for (int t = 40; t < 70; t += 2) closed.mTris[t].mFlags.Set(WalkBoxes::kTriDisabled);
    closed.SetAreaEnabled(BoundingBox{{4.0f, -1.0f, 0.0f}, {4.5f, 1.0f, 9.0f}}, Transform(), false);
    Random::Seed(23);
    int found = 0, total = 0;
    for (int i = 0; i < 300; ++i) {
        // Searches on the three floors take turns, so that each finds the marks of others.
        for (WalkBoxes* boxes : {&hall, &hills, &closed}) {
            const Vector3 start = RandomPoint(9, 9), end = RandomPoint(9, 9);
            const float radius = i % 3 == 0 ? 0.0f : 0.15f;
            const bool repath = i % 2 == 0;
            const Route expected = ReferenceSearch(*boxes, radius).Find(start, end, repath);
            ASSERT_EQ(Search(*boxes, start, end, radius, repath), expected) << "route " << i;
            found += expected.mbFound;
            ++total;
        }
    }
    // The cases are not all of one kind.
    EXPECT_GT(found, total / 2);
    EXPECT_LT(found, total);
}

TEST(PathSearchRoutes, AreThoseOfThePlainRulesOnALargeFloor) {
    WalkBoxes boxes = LargeHall();
    Random::Seed(29);
    for (int i = 0; i < 40; ++i) {
        const Vector3 start = RandomPoint(34, 32), end = RandomPoint(34, 32);
        const float radius = i % 2 == 0 ? 0.0f : 0.15f;
        ASSERT_EQ(Search(boxes, start, end, radius, true),
                  ReferenceSearch(boxes, radius).Find(start, end, true))
            << "route " << i;
    }
}

// Between searches the floor changes without a build: triangles are switched off and on, through their flags
// and by area, and vertices move; the searches see each change at once, as the plain rules do.
TEST(PathSearchRoutes, FollowTheFloorAsItChanges) {
    WalkBoxes boxes = Hills(7);
    Random::Seed(31);
    for (int i = 0; i < 300; ++i) {
        const int tri = static_cast<int>(Random::NextFraction() * boxes.mTris.GetSize());
        switch (i % 5) {
        case 0:
        case 1:
            boxes.mTris[tri].mFlags.Set(WalkBoxes::kTriDisabled,
                                        !boxes.mTris[tri].mFlags.Has(WalkBoxes::kTriDisabled));
            break;
        case 2: {
            const Vector3 at = RandomPoint(9, 9);
            boxes.SetAreaEnabled(BoundingBox{at - Vector3{0.5f, 1.0f, 0.5f}, at + Vector3{0.5f, 1.0f, 0.5f}},
                                 Transform(), i % 4 != 0);
            break;
        }
        case 3: {
            const int vert = static_cast<int>(Random::NextFraction() * boxes.mVerts.GetSize());
            boxes.SetVertPos(vert, boxes.mVerts[vert].mPos + Vector3{0.1f, 0.05f, -0.1f});
            break;
        }
        default:
            if (i % 50 == 4) boxes.EnableAll();
            if (i % 20 == 9) boxes.Build();
        }
        const Vector3 start = RandomPoint(9, 9), end = RandomPoint(9, 9);
        const float radius = i % 3 == 0 ? 0.0f : 0.15f;
        ASSERT_EQ(Search(boxes, start, end, radius, true),
                  ReferenceSearch(boxes, radius).Find(start, end, true))
            << "route " << i;
    }
}

}  // namespace
}  // namespace kestrune
