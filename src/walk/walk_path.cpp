#include "walk/walk_path.h"

#include <algorithm>

namespace kestrune {

namespace {

// Closer than this to the requested end counts as there.
constexpr float kArrivalDistance = 0.01f;

}  // namespace

Vector3 PathSegment::GetPosAtDistance(float distance) const {
    // A piece of no length is its one point, whatever the distance.
    const float fraction = mLength > 0.0f ? std::min(std::max(distance / mLength, 0.0f), 1.0f) : 0.0f;
    return mStart + (mEnd - mStart) * fraction;
}

void WalkPath::Clear() {
    mTris.clear();
    mSegments.clear();
}

float WalkPath::GetLength() const {
    float length = 0.0f;
    for (const auto& piece : mSegments) length += piece->GetLength();
    return length;
}

Vector3 WalkPath::GetPosAtDistance(float distance) const {
    for (const auto& piece : mSegments) {
        if (piece->GetLength() >= distance) return piece->GetPosAtDistance(distance);
        distance -= piece->GetLength();
    }
    return mSegments.empty() ? Vector3{} : mSegments.back()->GetEnd();
}

bool WalkPath::ReachesDestination() const {
    return Distance(mRequestedEnd, mEnd) < kArrivalDistance;
}

}  // namespace kestrune
