#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "core/random.h"
#include "walk/point_grid.h"

namespace kestrune {
namespace {

// What the grid must answer: the first point, in order, closer than the tolerance.
int ScanForFirst(const std::vector<Vector3>& points, const Vector3& point, float toleranceSquared) {
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        if (DistanceSquared(points[i], point) < toleranceSquared) return i;
    }
    return -1;
}

TEST(PointGridTest, AnswersAsAScanFromTheFirstPoint) {
    constexpr float kTolerance = 1e-6f;
    Random::Seed(3);
    // Clusters around a few centres, so that points fall near each other and on both sides of cell borders.
    const auto near = [](float centre) { return centre + (Random::NextFraction() - 0.5f) * 0.004f; };
    std::vector<Vector3> points;
    PointGrid grid(kTolerance);
    for (int i = 0; i < 2000; ++i) {
        const Vector3 point{near(0.5f), near(-0.001f), near(float(i % 3))};
        ASSERT_EQ(grid.FindFirst(point), ScanForFirst(points, point, kTolerance)) << i;
        if (i % 2 == 0) {
            grid.Add(point);
            points.push_back(point);
        }
    }

    const float huge = 1e30f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& odd : {Vector3{huge, 0, 0}, Vector3{nan, 0, 0}, Vector3{-huge, huge, 1}}) {
        grid.Add(odd);
        points.push_back(odd);
    }
    for (const Vector3& query : {Vector3{huge, 0, 0}, Vector3{nan, 0, 0}, points[5], Vector3{9, 9, 9}}) {
        EXPECT_EQ(grid.FindFirst(query), ScanForFirst(points, query, kTolerance));
    }
}

}  // namespace
}  // namespace kestrune
