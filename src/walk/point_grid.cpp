#include "walk/point_grid.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// Beyond this a coordinate gets no cell, so that cell numbers cannot overflow.
constexpr double kMaxCell = 1e15;

}  // namespace

PointGrid::PointGrid(float toleranceSquared)
    : mToleranceSquared(toleranceSquared), mCellSize(std::max(std::sqrt(double(toleranceSquared)), 1e-30)) {}

PointGrid::PointGrid(float toleranceSquared, std::span<const Vector3> points) : PointGrid(toleranceSquared) {
    for (const Vector3& point : points) Add(point);
}

std::optional<std::array<std::int64_t, 3>> PointGrid::CellOf(const Vector3& point) const {
    std::array<std::int64_t, 3> cell;
    for (int axis = 0; axis < 3; ++axis) {
        const double at = std::floor(point[axis] / mCellSize);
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

// A point within the tolerance lies in the point's own cell or in one of its neighbours, since a cell is as
// wide as the tolerance. Keys may collide, so every candidate is measured.
int PointGrid::FindFirst(const Vector3& point) const {
    int first = -1;
    const auto consider = [&](int index) {
        if ((first < 0 || index < first) && DistanceSquared(mPoints[index], point) < mToleranceSquared) {
            first = index;
        }
    };
    for (const int index : mUnplaced) consider(index);
    const auto cell = CellOf(point);
    if (!cell) {
        for (int index = 0; index < static_cast<int>(mPoints.size()); ++index) consider(index);
        return first;
    }
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto found = mCells.find(KeyOf({(*cell)[0] + dx, (*cell)[1] + dy, (*cell)[2] + dz}));
                if (found == mCells.end()) continue;
                for (const int index : found->second) consider(index);
            }
        }
    }
    return first;
}

}  // namespace kestrune
