#include "walk/point_grid.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Beyond this a coordinate gets no cell, so that cell numbers cannot overflow.
constexpr double kMaxCell = 1e15;
// How far from a point, in tolerances, another can lie and still be found: beyond the tolerance, so that the
// rounding of the distance's float sums cannot put one that counts outside it.
constexpr double kReach = 1.5;
// The width of a cell in tolerances: more than twice the reach, so that what lies within the reach of a point
// lies in at most two cells along each axis, eight in all.
constexpr double kCellWidth = 3.5;

}  // namespace

PointGrid::PointGrid(float toleranceSquared)
    : mToleranceSquared(toleranceSquared),
      mCellSize(std::max(std::sqrt(double(toleranceSquared)) * kCellWidth, 1e-30)),
      mReach(std::sqrt(double(toleranceSquared)) * kReach) {}

PointGrid::PointGrid(float toleranceSquared, std::span<const Vector3> points) : PointGrid(toleranceSquared) {
    for (const Vector3& point : points) Add(point);
}

std::optional<std::array<std::int64_t, 3>> PointGrid::CellOf(const Vector3& point, double offset) const {
    std::array<std::int64_t, 3> cell;
    for (int axis = 0; axis < 3; ++axis) {
        const double at = std::floor((double(point[axis]) + offset) / mCellSize);
        if (!(std::abs(at) < kMaxCell)) return std::nullopt;
        cell[axis] = static_cast<std::int64_t>(at);
    }
    return cell;
}

PointGrid::CellKey PointGrid::KeyOf(const std::array<std::int64_t, 3>& cell) {
    CellKey key = 0;
    for (const std::int64_t part : cell) key = key * 0x9E3779B97F4A7C15ull ^ static_cast<CellKey>(part);
    return key;
}

void PointGrid::Add(const Vector3& point) {
    const int index = static_cast<int>(mPoints.size());
    mPoints.push_back(point);
    if (const auto cell = CellOf(point)) {
        mCells[KeyOf(*cell)].push_back(index);
    } else {
        mUnplaced.push_back(index);
    }
}

// A point within the tolerance lies in a cell between those of the point moved back and on by the reach along
// each axis. Keys may collide, so every candidate is measured.
int PointGrid::FindFirst(const Vector3& point) const {
    int first = -1;
    const auto consider = [&](int index) {
        if ((first < 0 || index < first) && DistanceSquared(mPoints[index], point) < mToleranceSquared) {
            first = index;
        }
    };
    for (const int index : mUnplaced) consider(index);
    const auto low = CellOf(point, -mReach);
    const auto high = CellOf(point, mReach);
    if (!low || !high) {
        for (int index = 0; index < static_cast<int>(mPoints.size()); ++index) consider(index);
        return first;
    }
    for (std::int64_t x = (*low)[0]; x <= (*high)[0]; ++x) {
        for (std::int64_t y = (*low)[1]; y <= (*high)[1]; ++y) {
            for (std::int64_t z = (*low)[2]; z <= (*high)[2]; ++z) {
                const auto found = mCells.find(KeyOf({x, y, z}));
                if (found == mCells.end()) continue;
                for (const int index : found->second) consider(index);
            }
        }
    }
    return first;
}

}  // namespace kestrune
