// A walking route: straight pieces in walking order, the walk-box triangles that they cross, and the points
// that the last search was asked for and used.

#pragma once

#include <memory>
#include <vector>

#include "core/math/vector.h"
#include "meta/containers/map.h"
#include "meta/declare.h"

namespace kestrune {

class PathBase {
public:
    virtual ~PathBase() = default;

    [[nodiscard]] virtual Vector3 GetStart() const = 0;
    [[nodiscard]] virtual Vector3 GetEnd() const = 0;
    [[nodiscard]] virtual float GetLength() const = 0;
    // Measured along the piece from its start, and held to its ends.
    [[nodiscard]] virtual Vector3 GetPosAtDistance(float distance) const = 0;
};

class PathSegment final : public PathBase {
public:
    PathSegment() = default;
    PathSegment(const Vector3& start, const Vector3& end, int tri) : mTri(tri), mStart(start), mEnd(end) {
        UpdateLength();
    }

    [[nodiscard]] Vector3 GetStart() const override { return mStart; }
    [[nodiscard]] Vector3 GetEnd() const override { return mEnd; }
    [[nodiscard]] float GetLength() const override { return mLength; }
    [[nodiscard]] Vector3 GetPosAtDistance(float distance) const override;

    void UpdateLength() { mLength = Distance(mStart, mEnd); }

    int mTri = 0;
    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
};

class WalkPath {
public:
    // Forgets the pieces and the triangles; the four points stay.
    void Clear();

    void Append(std::unique_ptr<PathBase> piece) { mSegments.push_back(std::move(piece)); }

    [[nodiscard]] float GetLength() const;
    // The zero vector for an empty path, the end beyond its length.
    [[nodiscard]] Vector3 GetPosAtDistance(float distance) const;
    [[nodiscard]] bool ReachesDestination() const;

    [[nodiscard]] const std::vector<std::unique_ptr<PathBase>>& GetSegments() const { return mSegments; }

    Set<int> mTris;
    Vector3 mRequestedStart;
    Vector3 mRequestedEnd;
    Vector3 mStart;
    Vector3 mEnd;

private:
    std::vector<std::unique_ptr<PathBase>> mSegments;
};

KESTRUNE_TYPE_NAME(class, WalkPath);

}  // namespace kestrune
