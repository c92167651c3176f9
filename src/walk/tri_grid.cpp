#include "walk/tri_grid.h"

#include <algorithm>
#include <cmath>

#include "core/math/exact_vector.h"

namespace kestrune {

namespace {

// A triangle that would stand in more cells than this is tried for every point instead.
constexpr long kMaxCellsPerTri = 64;
constexpr int kMaxCellsPerAxis = 2048;
// How far above and below its triangles the band reaches, as a share of the floor's width.
constexpr double kBandShare = 0.05;
// Bounds on the rounding of a test in floats and of the footprint in doubles, relative to the magnitudes.
constexpr double kTestRounding = 1e-5;
constexpr double kFootprintRounding = 1e-6;
// A triangle steeper than this is tried for every point.
constexpr double kMinLevelness = 1e-3;

bool IsFinite(const TriGrid::Shape& shape) {
    const auto finite = [](const Vector3& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    return shape.mNormal && finite(*shape.mNormal) && std::ranges::all_of(shape.mCorners, finite);
}

bool IsLevel(const TriGrid::Shape& shape) {
    return shape.mNormal->x == 0.0f && shape.mNormal->z == 0.0f;
}

}  // namespace

TriGrid::TriGrid(std::span<const Shape> shapes, float tolerance)
    : mTriCount(static_cast<int>(shapes.size())) {
    // The floor's extent, the magnitudes of its coordinates and the band of heights.
    std::array<double, 3> low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    bool anyTilted = false;
    for (const Shape& shape : shapes) {
        if (!IsFinite(shape)) continue;
        anyTilted |= !IsLevel(shape);
        for (const Vector3& corner : shape.mCorners) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min<double>(low[axis], corner[axis]);
                high[axis] = std::max<double>(high[axis], corner[axis]);
            }
        }
    }
    if (low[0] > high[0]) return;
    double magnitude = 0.0, extent = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        magnitude = std::max({magnitude, std::abs(low[axis]), std::abs(high[axis])});
        extent = std::max(extent, high[axis] - low[axis]);
    }
    const double reach = 2.0 * (1.0 + magnitude + extent);
    double scale = 2.0 * reach;
    if (anyTilted) {
        const double margin = kBandShare * std::max(high[0] - low[0], high[2] - low[2]);
        mBandMin = static_cast<float>(low[1] - margin);
        mBandMax = static_cast<float>(high[1] + margin);
        scale += std::max(std::abs(mBandMin), std::abs(mBandMax));
    } else {
        mBandMin = -HUGE_VALF;
        mBandMax = HUGE_VALF;
    }

    // The footprints, and the grid over them.
    std::vector<std::optional<Box>> footprints;
    Box bounds{{HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL}};
    int boxed = 0;
    for (const Shape& shape : shapes) {
        std::optional<Box> box = IsFinite(shape) ? FootprintOf(shape, tolerance, scale) : std::nullopt;
        if (box && std::max({std::abs(box->mMin[0]), std::abs(box->mMin[1]), std::abs(box->mMax[0]),
                             std::abs(box->mMax[1])}) > reach)
            box.reset();
        if (box) {
            ++boxed;
            for (int axis = 0; axis < 2; ++axis) {
                bounds.mMin[axis] = std::min(bounds.mMin[axis], box->mMin[axis]);
                bounds.mMax[axis] = std::max(bounds.mMax[axis], box->mMax[axis]);
            }
        }
        footprints.push_back(box);
    }
    if (boxed > 0) {
        const double width = bounds.mMax[0] - bounds.mMin[0], depth = bounds.mMax[1] - bounds.mMin[1];
        const double area = std::max(width, 1e-9) * std::max(depth, 1e-9);
        mInverseCellSize = 1.0 / std::sqrt(area / boxed);
        mOrigin = bounds.mMin;
        for (int axis = 0; axis < 2; ++axis) {
            const double cells = std::ceil((bounds.mMax[axis] - bounds.mMin[axis]) * mInverseCellSize);
            mCellCounts[axis] = static_cast<int>(std::clamp(cells, 1.0, double(kMaxCellsPerAxis)));
        }
        mBoundsMax = bounds.mMax;
    }

    // Each boxed triangle in the cells of its box, counted first and then placed, in index order.
    const std::size_t cellCount = std::size_t(mCellCounts[0]) * std::size_t(mCellCounts[1]);
    mCellStarts.assign(cellCount + 1, 0);
    std::vector<std::optional<CellBox>> cellBoxes;
    for (int tri = 0; tri < mTriCount; ++tri) {
        std::optional<CellBox> cells;
        if (const std::optional<Box>& box = footprints[tri]) {
            cells = CellBox{{CellIndex(0, box->mMin[0]), CellIndex(1, box->mMin[1])},
                            {CellIndex(0, box->mMax[0]), CellIndex(1, box->mMax[1])}};
            const long covered =
                long(cells->mLast[0] - cells->mFirst[0] + 1) * long(cells->mLast[1] - cells->mFirst[1] + 1);
            if (covered > kMaxCellsPerTri) cells.reset();
        }
        if (!cells && shapes[tri].mNormal) mAlways.push_back(tri);
        cellBoxes.push_back(cells);
    }
    const auto forEachCell = [&](const CellBox& cells, auto&& visit) {
        for (int z = cells.mFirst[1]; z <= cells.mLast[1]; ++z) {
            for (int x = cells.mFirst[0]; x <= cells.mLast[0]; ++x)
                visit(std::size_t(z) * mCellCounts[0] + x);
        }
    };
    for (const std::optional<CellBox>& cells : cellBoxes) {
        if (cells) forEachCell(*cells, [&](std::size_t cell) { ++mCellStarts[cell + 1]; });
    }
    for (std::size_t cell = 0; cell < cellCount; ++cell) mCellStarts[cell + 1] += mCellStarts[cell];
    mCellTris.resize(mCellStarts[cellCount]);
    std::vector<int> filled(mCellStarts.begin(), mCellStarts.end() - 1);
    for (int tri = 0; tri < mTriCount; ++tri) {
        if (cellBoxes[tri])
            forEachCell(*cellBoxes[tri], [&](std::size_t cell) { mCellTris[filled[cell]++] = tri; });
    }
}

// The test passes only where each of the triangle's barycentric coordinates is at least minus the tolerance
// over twice its area: a larger triangle of the same shape, whose corners reach outwards by that share of the
// triangle's medians. The tolerance here also covers the rounding of the test. A point above or below the
// triangle drops along the normal, so a tilted triangle's footprint also reaches as far as the band allows.
std::optional<TriGrid::Box> TriGrid::FootprintOf(const Shape& shape, float tolerance, double scale) const {
    const std::array v{ToExact(shape.mCorners[0]), ToExact(shape.mCorners[1]), ToExact(shape.mCorners[2])};
    const ExactVector3 normal = ToExact(*shape.mNormal);
    const double doubleArea = Dot(normal, Cross(v[1] - v[0], v[2] - v[0]));
    const double longestEdge =
        std::max({(v[1] - v[0]).Length(), (v[2] - v[1]).Length(), (v[0] - v[2]).Length()});
    if (!(doubleArea > 0.0)) return std::nullopt;
    const double slack = tolerance + kTestRounding * normal.Length() * longestEdge * scale;
    const double share = slack / doubleArea;
    if (!std::isfinite(share)) return std::nullopt;

    std::array<ExactVector3, 3> grown;
    for (int c = 0; c < 3; ++c) {
        const ExactVector3& a = v[c];
        const ExactVector3& b = v[(c + 1) % 3];
        const ExactVector3& d = v[(c + 2) % 3];
        grown[c] = {a.x + share * (2.0 * a.x - b.x - d.x), a.y + share * (2.0 * a.y - b.y - d.y),
                    a.z + share * (2.0 * a.z - b.z - d.z)};
    }
    double drop = 0.0;
    if (!IsLevel(shape)) {
        if (std::abs(normal.y) < kMinLevelness * normal.Length()) return std::nullopt;
        const double lowest = std::min({grown[0].y, grown[1].y, grown[2].y});
        const double highest = std::max({grown[0].y, grown[1].y, grown[2].y});
        drop = std::max({double(mBandMax) - lowest, highest - double(mBandMin), 0.0}) / std::abs(normal.y);
    }
    const double margin = kFootprintRounding * scale;
    const double reachX = drop * std::abs(normal.x) + margin, reachZ = drop * std::abs(normal.z) + margin;
    Box box{{std::min({grown[0].x, grown[1].x, grown[2].x}) - reachX,
             std::min({grown[0].z, grown[1].z, grown[2].z}) - reachZ},
            {std::max({grown[0].x, grown[1].x, grown[2].x}) + reachX,
             std::max({grown[0].z, grown[1].z, grown[2].z}) + reachZ}};
    if (!std::isfinite(box.mMin[0]) || !std::isfinite(box.mMin[1]) || !std::isfinite(box.mMax[0]) ||
        !std::isfinite(box.mMax[1]))
        return std::nullopt;
    return box;
}

int TriGrid::CellIndex(int axis, double coordinate) const {
    const double cell = std::floor((coordinate - mOrigin[axis]) * mInverseCellSize);
    return static_cast<int>(std::clamp(cell, 0.0, double(mCellCounts[axis] - 1)));
}

std::span<const int> TriGrid::GetCell(const Vector3& point) const {
    const double x = point.x, z = point.z;
    if (mCellCounts[0] == 0 ||
        !(x >= mOrigin[0] && x <= mBoundsMax[0] && z >= mOrigin[1] && z <= mBoundsMax[1]))
        return {};
    const std::size_t cell = std::size_t(CellIndex(1, z)) * mCellCounts[0] + CellIndex(0, x);
    return std::span(mCellTris).subspan(mCellStarts[cell], mCellStarts[cell + 1] - mCellStarts[cell]);
}

}  // namespace kestrune
