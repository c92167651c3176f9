// Finds, among points numbered in the order they were added, the first that lies within a tolerance of a
// given one, without comparing it with all of them: the same answer as a scan from the first point.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/math/vector.h"

namespace kestrune {

class PointGrid {
public:
    // Points count as one when their squared distance is below the tolerance.
    explicit PointGrid(float toleranceSquared);

    // Adds every point of the array, numbered by its index.
    PointGrid(float toleranceSquared, std::span<const Vector3> points);

    // The first point closer than the tolerance; -1 when there is none.
    [[nodiscard]] int FindFirst(const Vector3& point) const;

    // Numbers follow each other from 0.
    void Add(const Vector3& point);

private:
    using CellKey = std::uint64_t;

    // The cell of the point moved by the offset along every axis; none for a coordinate too far out or not a
    // number.
    [[nodiscard]] std::optional<std::array<std::int64_t, 3>> CellOf(const Vector3& point,
                                                                    double offset = 0.0) const;
    [[nodiscard]] static CellKey KeyOf(const std::array<std::int64_t, 3>& cell);

    float mToleranceSquared;
    double mCellSize;
    double mReach;
    std::vector<Vector3> mPoints;
    std::unordered_map<CellKey, std::vector<int>> mCells;
    std::vector<int> mUnplaced;  // Points too far out, or not numbers, for a cell; always compared.
};

}  // namespace kestrune
