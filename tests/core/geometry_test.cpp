#include "core/math/geometry.h"

#include "core/math/bounds.h"
#include "support/math_matchers.h"

namespace kestrune {
namespace {

using Face = BoundingBox::Face;
using testing::FloatNear;
using testing::Optional;

constexpr BoundingBox kUnitBox{{0, 0, 0}, {1, 1, 1}};
constexpr BoundingBox kCentredBox{{-1, -1, -1}, {1, 1, 1}};

Transform At(float x, float y, float z, float degreesAboutY = 0) {
    return {Quaternion::FromEuler({0, degreesAboutY * kRadiansPerDegree, 0}), {x, y, z}};
}

TEST(BoundingBox, RaysNameTheFaceTheyEnterBy) {
    Face face = Face::eMaxY;
    for (int i = 0; i < 6; ++i, face = BoundingBox::NextFace(face, false)) {
        const Vector3 target = kUnitBox.GetFaceCenter(face);
        const Vector3 origin = target + (target - kUnitBox.GetCenter()) * 700.3f + Vector3{0.1f, 0.2f, 0.3f};
        // The short direction makes a ray that ends inside the box.
        for (const Vector3& direction : {(target - origin).Normalized(), (target - origin) / 999.5f}) {
            const auto hit = kUnitBox.RayHit(origin, direction);
            ASSERT_TRUE(hit);
            EXPECT_EQ(hit->mFace, face);
            EXPECT_THAT(hit->mPoint, IsNear(target));
            EXPECT_FALSE(kUnitBox.RayHit(origin, -direction));
        }
    }
    EXPECT_EQ(face, Face::eMaxY);
    EXPECT_EQ(int(kUnitBox.RayHit({-5, 0.5f, 0.5f}, {1, 0, 0})->mFace), 8);
    EXPECT_EQ(kUnitBox.RayHit({0.5f, 0.5f, 0.5f}, {1, 0, 0})->mPoint, kUnitBox.GetCenter());
    EXPECT_FALSE(kUnitBox.RayHit({-5, 0.5f, 0.5f}, {1, 1, 0}));

    // Rays that enter through an edge, where rounding puts each face's own point just beside the box.
    for (const auto& [origin, direction] :
         {std::pair<Vector3, Vector3>{{-7, 0.5f, -7}, {3, 0, 3}}, {{-7, 0.5f, -14}, {3, 0, 6}}}) {
        const auto hit = kUnitBox.RayHit(origin, direction);
        ASSERT_TRUE(hit);
        EXPECT_THAT(hit->mPoint, IsNear({0, 0.5f, 0}));
        EXPECT_EQ(hit->mFace, Face::eMinZ);
    }
}

TEST(BoundingBox, Editing) {
    BoundingBox box;
    box.AddPoint({1, -2, 3});
    box.MoveFace(Face::eMinX, {-4, 9, 9});
    box.MoveFace(Face{3}, {9, 9, 9});
    EXPECT_EQ(box, (BoundingBox{{-4, -2, 0}, {1, 0, 3}}));
    EXPECT_EQ(box.GetCorner(5), (Vector3{-4, 0, 0}));
    EXPECT_EQ(box.GetFace({1, -1, 3}), Face::eMaxZ);
    EXPECT_EQ(BoundingBox::NextFace(Face::eMaxY, true), Face::eMaxZ);
}

TEST(BoundingBox, Triangles) {
    EXPECT_TRUE(kUnitBox.IntersectsTriangle({1, 1, 1}, {5, 1, 1}, {5, 5, 1}));
    EXPECT_TRUE(kUnitBox.IntersectsTriangle({-1, 0.9f, 0.1f}, {2, 0.9f, 0.1f}, {0, 9, -9}));
    EXPECT_TRUE(kUnitBox.IntersectsTriangle({-50, 0.5f, -50}, {50, 0.5f, -50}, {0, 0.5f, 50}));
    EXPECT_FALSE(kUnitBox.IntersectsTriangle({3.1f, 0, 0}, {0, 3.1f, 0}, {0, 0, 3.1f}));
}

// A floor under a box that stands on it touches the box, whichever way the floor is wound and whatever the
// size of the box; a floor in the same plane beside the box does not.
TEST(BoundingBox, TrianglesInTheWholePlaneOfAFaceTouchIt) {
    const std::array<Vector3, 3> floor{{{-50, 0, -50}, {50, 0, -50}, {0, 0, 50}}};
    const std::array<Vector3, 3> beside{{{2, 0, 0}, {3, 0, 0}, {2, 0, 1}}};
    const BoundingBox point{{0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}};
    const BoundingBox flat{{0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}};
    for (const BoundingBox& box : {kUnitBox, point, flat}) {
        SCOPED_TRACE(testing::Message() << "box of size " << (box.mMax - box.mMin).Length());
        EXPECT_TRUE(box.IntersectsTriangle(floor[0], floor[1], floor[2]));
        EXPECT_TRUE(box.IntersectsTriangle(floor[0], floor[2], floor[1]));
        EXPECT_FALSE(box.IntersectsTriangle(beside[0], beside[1], beside[2]));
        EXPECT_FALSE(box.IntersectsTriangle(beside[0], beside[2], beside[1]));
    }
    // The top face too, and a floor just below the box misses it either way.
    EXPECT_TRUE(kUnitBox.IntersectsTriangle({-50, 1, -50}, {50, 1, -50}, {0, 1, 50}));
    EXPECT_TRUE(kUnitBox.IntersectsTriangle({-50, 1, -50}, {0, 1, 50}, {50, 1, -50}));
    EXPECT_FALSE(kUnitBox.IntersectsTriangle({-50, -0.01f, -50}, {50, -0.01f, -50}, {0, -0.01f, 50}));
    EXPECT_FALSE(kUnitBox.IntersectsTriangle({-50, -0.01f, -50}, {0, -0.01f, 50}, {50, -0.01f, -50}));
    // Corners on one line that passes the box span no plane to touch it with.
    EXPECT_FALSE(kUnitBox.IntersectsTriangle({-5, 0.5f, 2}, {2, 0.5f, -5}, {-1.5f, 0.5f, -1.5f}));
}

TEST(Volumes, SpheresAndBoxes) {
    const Sphere unit{{}, 1};
    EXPECT_FALSE(SpheresOverlap(unit, {}, unit, At(2, 0, 0)));
    EXPECT_TRUE(SpheresOverlap(unit, {}, {{0, 0, -1}, 1}, At(2, 0, 0, 90)));
    EXPECT_TRUE(SphereInsideSphere({{}, 3}, {}, unit, At(1.9f, 0, 0)));
    EXPECT_FALSE(kUnitBox.IntersectsSphere({{1.9f, 1.9f, 1.9f}, 1}));
    EXPECT_TRUE(SphereTouchesBox(kUnitBox, {}, unit, At(1.9f, 1.9f, 1.9f)));
    EXPECT_TRUE(SphereInsideBox(kCentredBox, At(5, 0, 0), unit, At(5, 0, 0)));
    EXPECT_FALSE(SphereInsideBox(kCentredBox, At(5, 0, 0), unit, At(5.1f, 0, 0)));
    EXPECT_TRUE(BoxInsideSphere({{}, 1.8f}, {}, kCentredBox, At(0, 0, 0, 30)));
    EXPECT_FALSE(BoxInsideSphere({{}, 1.7f}, {}, kCentredBox, {}));

    // Turned, the two corners that count lie along X; the others stick out along Z unseen.
    EXPECT_TRUE(BoxInsideBox({{-2, -2, -0.1f}, {2, 2, 0.1f}}, {}, kCentredBox, At(0, 0, 0, 45)));
    EXPECT_FALSE(BoxInsideBox(kCentredBox, {}, kUnitBox, At(0.5f, 0, 0)));

    EXPECT_TRUE(BoxesIntersect(kCentredBox, {}, kCentredBox, At(2, 0, 0)));
    EXPECT_TRUE(BoxesIntersect(kCentredBox, {}, kCentredBox, At(2.4f, 0, 0, 45)));
    EXPECT_FALSE(BoxesIntersect(kCentredBox, {}, kCentredBox, At(2, 0, 2, 45)));
}

TEST(Volumes, Cones) {
    const std::pair<Vector3, bool> cases[] = {{{0, 0, -0.5f}, true}, {{0, 0, -3}, false},
                                              {{1, 0, 5}, true},     {{4, 0, 3}, true},
                                              {{5, 0, 3}, false},    {{0, 0, 12}, false}};
    for (const auto& [center, hits] : cases) {
        EXPECT_EQ((Sphere{center, 1}.IntersectsCone({}, Vector3::kUnitZ, 10, std::sqrt(0.5f))), hits)
            << center.x << ' ' << center.z;
    }
}

TEST(Geometry, ClosestPoints) {
    const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    EXPECT_EQ(ClosestPointOnSegment(a, b, {9, 1, 0}), b);
    EXPECT_EQ(ClosestPointOnRay(a, b, {9, 1, 0}), (Vector3{9, 0, 0}));
    EXPECT_EQ(ClosestPointOnRay(a, b, {-9, 1, 0}), a);
    EXPECT_EQ(DistancePointToLine(a, b, {9, 3, 4}), 5.0f);
    EXPECT_EQ(ClosestPointOnTriangle({1, 1, 7}, a, b, c), (Vector3{1, 1, 0}));
    EXPECT_EQ(ClosestPointOnTriangle({4, 4, 7}, a, b, c), (Vector3{2, 2, 0}));
    EXPECT_TRUE(PointInTriangle(b, a, b, c));
    EXPECT_EQ(RayPlaneIntersection(a, b, {{1, 0, 0}, -6}), (Vector3{6, 0, 0}));
    EXPECT_FALSE(RayPlaneIntersection(b, a, {{1, 0, 0}, -6}));

    using Points = std::pair<Vector3, Vector3>;
    EXPECT_EQ(ClosestPointsOnSegments(a, b, {1, -1, 2}, {1, 1, 2}), Points({1, 0, 0}, {1, 0, 2}));
    EXPECT_EQ(ClosestPointsOnSegments(a, b, {6, -1, 2}, {6, 1, 2}), Points(b, {6, 0, 2}));
    EXPECT_EQ(ClosestPointsOnSegments(a, b, {1, 1, 0}, {7, 1, 0}), Points({1, 0, 0}, {1, 1, 0}));

    // Segments of one line, which only rounding makes other than parallel.
    const Vector3 from{-1, 1, 2}, to{6, -5, -3}, along0 = Lerp(from, to, 0.1f), along1 = Lerp(from, to, 1.5f);
    const Vector3 on = ClosestPointOnSegmentTo(from, to, along0, along1);
    EXPECT_THAT(ClosestPointOnSegment(along0, along1, on), IsNear(on));
    const auto [first, second] = ClosestPointsOnSegments(from, to, along0, along1);
    EXPECT_THAT(second, IsNear(first));
    // Segments of about 20 that cross at a sine of 7e-5, where the lines' points were a centimetre apart.
    const Vector3 start{10, -5, -0.25f}, end{-9, 3.75f, 7.5f};
    const auto [near, other] = ClosestPointsOnSegments(
        start, end, start + (end - start) * 0.8f, start + (end - start) * -0.3f + Vector3{9, -3, -5} * 1e-3f);
    EXPECT_LT(Distance(near, other), 1e-4f);
}

TEST(Geometry, DegenerateInputHasFixedAnswers) {
    const Vector3 a{1, 0, 0}, p{1, 3, 4};
    EXPECT_EQ(ClosestPointOnSegment(a, a, p), a);
    EXPECT_EQ(ClosestPointOnRay(a, {}, p), a);
    EXPECT_EQ(ClosestPointOnTriangle(p, a, a, a), a);
    // With a corner on the opposite edge, what is left of the normal is rounding: the triangle is that edge.
    const Vector3 from{10, -4, 8}, to{2, 2, -9}, beside{-1, 8, -2};
    EXPECT_THAT(ClosestPointOnTriangle(beside, from, to, Lerp(from, to, 0.3f)),
                IsNear(ClosestPointOnSegment(from, to, beside)));
    EXPECT_EQ(DistancePointToLine(a, a, p), 5.0f);
    EXPECT_FALSE(RayPlaneIntersection(a, a, {{1, 0, 0}, -6}));
    EXPECT_FALSE(CollinearSegmentOverlap(a, a, a, p));
    EXPECT_FALSE(SolveQuadratic(0, 1, 1));
    EXPECT_FALSE(SolveCubic(0, 1, -3, 2));
    EXPECT_EQ(TriangleTangents({Vector3{}, a, p}, {}).mTangent, Vector3{});
}

TEST(Geometry, CollinearOverlap) {
    const auto overlap = [](float c, float d, float y = 0) {
        return CollinearSegmentOverlap({0, 0, 0}, {4, 0, 0}, {c, 0, 0}, {d, y, 0});
    };
    EXPECT_EQ(overlap(-1, 5), std::pair(0, 1));
    EXPECT_EQ(overlap(1, 2), std::pair(2, 3));
    EXPECT_EQ(overlap(2, 6), std::pair(2, 1));
    EXPECT_EQ(overlap(6, 2), std::pair(1, 3));
    EXPECT_FALSE(overlap(4, 6));
    EXPECT_FALSE(overlap(1, 2, 1));
}

TEST(Geometry, EquationsAndTangents) {
    EXPECT_EQ(SolveQuadratic(1, -3, 2), (std::array{2.0f, 1.0f}));
    // The root of the larger size comes first whatever the sign of b; with none, the positive one.
    EXPECT_EQ(SolveQuadratic(1, 3, 2), (std::array{-2.0f, -1.0f}));
    EXPECT_EQ(SolveQuadratic(1, 0, -4), (std::array{2.0f, -2.0f}));
    EXPECT_FALSE(SolveQuadratic(1, -2, 1));
    EXPECT_THAT(SolveCubic(1, -6, 11, -6), Optional(testing::UnorderedElementsAre(
                                               FloatNear(1, 1e-4), FloatNear(2, 1e-4), FloatNear(3, 1e-4))));
    EXPECT_EQ(SolveCubic(1, 0, 0, 0), (std::array{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(SolveCubic(1, 0, 0, -1));

    const TangentFrame frame =
        TriangleTangents({{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}}, {{{0, 0}, {0, 1}, {-1, 0}}});
    EXPECT_THAT(frame.mTangent, IsNear({0, 0, -1}));
    EXPECT_THAT(frame.mBitangent, IsNear({1, 0, 0}));
}

}  // namespace
}  // namespace kestrune
