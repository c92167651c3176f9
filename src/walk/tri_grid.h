// Finds, among triangles numbered in index order, the first that passes a test of a point, without testing
// them all: the same answer as a scan from the first triangle. The test is that of the walk boxes: the point,
// dropped along the triangle's normal onto its plane, lies on the inner side of each edge, where the side is
// the dot product of the normal with the cross product of the edge and the point, and the inner side begins
// at most a tolerance below zero.
//
// Each triangle stands in the cells of a grid over the x-z plane that its footprint covers: the region where
// that test can pass for a point at a height within the grid's band, rounding included. A level triangle's
// footprint does not depend on the height; a tilted one's grows with the band, and a triangle whose
// footprint is unbounded or covers too many cells is tried for every point. A point outside the band, or one
// that is not a number, is tried against every triangle.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/math/vector.h"

namespace kestrune {

class TriGrid {
public:
    struct Shape {
        std::array<Vector3, 3> mCorners;
        std::optional<Vector3> mNormal;  // None for a triangle that holds no point.
    };

    TriGrid() = default;
    TriGrid(std::span<const Shape> shapes, float tolerance);

    [[nodiscard]] int GetTriCount() const { return mTriCount; }

    // The first triangle, in index order, for which test(index) answers true; -1 when there is none.
    template <class Test>
    [[nodiscard]] int FindFirst(const Vector3& point, Test&& test) const {
        if (!(point.y >= mBandMin && point.y <= mBandMax)) {
            for (int tri = 0; tri < mTriCount; ++tri) {
                if (test(tri)) return tri;
            }
            return -1;
        }
        const std::span<const int> cell = GetCell(point);
        auto inCell = cell.begin();
        auto always = mAlways.begin();
        while (inCell != cell.end() || always != mAlways.end()) {
            const bool fromCell = always == mAlways.end() || (inCell != cell.end() && *inCell < *always);
            const int tri = fromCell ? *inCell++ : *always++;
            if (test(tri)) return tri;
        }
        return -1;
    }

private:
    // Cells in x and z; a box of cells, first and last included.
    struct CellBox {
        std::array<int, 2> mFirst;
        std::array<int, 2> mLast;
    };
    struct Box {
        std::array<double, 2> mMin;
        std::array<double, 2> mMax;
    };

    // Scale bounds the magnitudes of the points and of the differences that a test computes.
    [[nodiscard]] std::optional<Box> FootprintOf(const Shape& shape, float tolerance, double scale) const;
    [[nodiscard]] std::span<const int> GetCell(const Vector3& point) const;
    [[nodiscard]] int CellIndex(int axis, double coordinate) const;

    int mTriCount = 0;
    float mBandMin = 0.0f;
    float mBandMax = -1.0f;
    std::array<double, 2> mOrigin{};
    std::array<double, 2> mBoundsMax{};
    double mInverseCellSize = 1.0;
    std::array<int, 2> mCellCounts{0, 0};
    std::vector<int> mCellStarts;  // One more than the cells: where each cell's triangles begin in mCellTris.
    std::vector<int> mCellTris;
    std::vector<int> mAlways;
};

}  // namespace kestrune
