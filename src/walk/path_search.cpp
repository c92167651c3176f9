// A best-first search over the edges of the walk boxes. An element stands for crossing one shared edge at
// one point: its cost is the route so far, its estimate the straight way to the end. Each crossing point is
// the point of the edge nearest to the straight line on to the end, so the route comes out pulled tight.
//
// The open list keeps one element for each sum of cost and estimate. An element that ties with one already
// open waits aside, and the waiting ones are expanded, oldest first, once the open list is empty: so a
// reachable end is found even when the element that won the tie led into a dead end.
//
// The open list is short, so a sorted array beats a tree; it runs from the largest sum down, so that the
// smallest is taken from its end.

#include <algorithm>
#include <vector>

#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {

namespace {

constexpr float kNoEstimate = 100000000.0f;
constexpr std::size_t kFirstElementCount = 256;

struct SearchElement {
    int mTri;    // The triangle being left.
    int mToTri;  // The triangle entered; for the first elements, the start triangle itself.
    int mEdge;   // Of mTri.
    float mCost;
    float mEstimate;
    int mParent;  // -1 for the first elements.
    Vector3 mPos;
};

class PathSearch {
public:
    PathSearch(WalkBoxes& boxes, float radius) : mBoxes(boxes), mRadius(radius) {
        mElements.reserve(kFirstElementCount);
        mOpen.reserve(kFirstElementCount);
    }

    // The moved flags say that a point was placed onto the walk boxes, so that it may lie on an edge.
    bool Find(const Vector3& start, const Vector3& end, WalkPath& path, bool allowRepath, bool startMoved,
              bool endMoved) {
        path.Clear();
        for (WalkBoxes::Tri& tri : mBoxes.mTris) tri.mFlags.Clear(WalkBoxes::kTriVisited);
        path.mRequestedStart = start;
        path.mRequestedEnd = end;

        Vector3 s = start;
        Vector3 e = end;
        const int startTri = Place(s, startMoved);
        const int endTri = Place(e, endMoved);
        if (startTri < 0 || endTri < 0) return false;
        path.mStart = s;
        path.mEnd = e;

        if (startTri == endTri) {
            AddSegment(path, s, e, startTri);
            return true;
        }

        mEnd = e;
        mEndTri = endTri;
        OpenFirstElements(startTri, s);
        while (const std::optional<int> taken = TakeNext()) {
            if (const std::optional<int> entering = Expand(*taken)) {
                BuildPath(path, *taken, s);
                return true;
            }
        }
        if (mBestTri < 0 || !allowRepath) return false;

        const Vector3 substitute = mBoxes.NearestPointInTri(mBestTri, e, mRadius).value_or(Vector3{});
        return PathSearch(mBoxes, mRadius).Find(s, substitute, path, false, startMoved || s != start, true);
    }

private:
    // The triangle under the point, after moving it onto the walk boxes when none holds it.
    int Place(Vector3& point, bool moved) const {
        int tri = moved ? mBoxes.FindTriPreferringEnabled(point) : mBoxes.FindTri(point);
        if (tri >= 0) return tri;
        if (const auto nearest = mBoxes.GetNearestPos(point, mRadius, false)) point = nearest->mPos;
        return mBoxes.FindTriPreferringEnabled(point);
    }

    [[nodiscard]] bool IsOpenTo(int tri, std::uint32_t closedFlags) const {
        return mBoxes.mTris.IsValidIndex(tri) && !mBoxes.mTris[tri].mFlags.Has(closedFlags);
    }

    void OpenFirstElements(int startTri, const Vector3& s) {
        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = mBoxes.mTris[startTri].mEdgeInfo[k];
            if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) ||
                !IsOpenTo(edge.mEdgeDest, WalkBoxes::kTriDisabled | WalkBoxes::kTriBad))
                continue;
            const Vector3 crossing = mBoxes.GetEdgeCrossing(startTri, k, mRadius, s, mEnd);
            Open({startTri, startTri, k, Distance(s, crossing), Distance(crossing, mEnd), -1, crossing});
        }
    }

    void Open(const SearchElement& element) {
        mElements.push_back(element);
        const int index = static_cast<int>(mElements.size()) - 1;
        const float sum = element.mCost + element.mEstimate;
        const auto at = std::ranges::lower_bound(mOpen, sum, std::greater<>(), &OpenEntry::mSum);
        if (at != mOpen.end() && at->mSum == sum) {
            mTied.push_back(index);
        } else {
            mOpen.insert(at, {sum, index});
        }
    }

    std::optional<int> TakeNext() {
        int taken;
        if (!mOpen.empty()) {
            taken = mOpen.back().mElement;
            mOpen.pop_back();
        } else if (mNextTied < mTied.size()) {
            taken = mTied[mNextTied++];
        } else {
            return std::nullopt;
        }
        const SearchElement& element = mElements[taken];
        mBoxes.mTris[element.mTri].mFlags.Set(WalkBoxes::kTriVisited);
        if (element.mEstimate <= mBestEstimate) {
            mBestEstimate = element.mEstimate;
            mBestTri = element.mToTri;
        }
        return taken;
    }

    // Opens the ways on from the triangle that the element enters. Answers that triangle when it is the end.
    std::optional<int> Expand(int taken) {
        const SearchElement element = mElements[taken];
        const int next = mBoxes.mTris[element.mTri].mEdgeInfo[element.mEdge].mEdgeDest;
        if (next == mEndTri) return next;
        if (!IsOpenTo(next, WalkBoxes::kTriDisabled | WalkBoxes::kTriBad)) return std::nullopt;

        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = mBoxes.mTris[next].mEdgeInfo[k];
            if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) ||
                !IsOpenTo(edge.mEdgeDest,
                          WalkBoxes::kTriDisabled | WalkBoxes::kTriBad | WalkBoxes::kTriVisited))
                continue;
            const Vector3 crossing = mBoxes.GetEdgeCrossing(next, k, mRadius, element.mPos, mEnd);
            Open({next, edge.mEdgeDest, k, element.mCost + Distance(element.mPos, crossing),
                  Distance(crossing, mEnd), taken, crossing});
        }
        return std::nullopt;
    }

    // One segment for each triangle passed, from the start through the crossing points to the end.
    void BuildPath(WalkPath& path, int last, const Vector3& s) {
        std::vector<PathSegment> backwards;
        backwards.emplace_back(mElements[last].mPos, mEnd, mEndTri);
        for (int at = last; at >= 0; at = mElements[at].mParent) {
            const SearchElement& element = mElements[at];
            const Vector3 from = element.mParent >= 0 ? mElements[element.mParent].mPos : s;
            backwards.emplace_back(from, element.mPos, element.mTri);
        }
        for (auto segment = backwards.rbegin(); segment != backwards.rend(); ++segment) {
            AddSegment(path, segment->mStart, segment->mEnd, segment->mTri);
        }
    }

    static void AddSegment(WalkPath& path, const Vector3& from, const Vector3& to, int tri) {
        path.Append(std::make_unique<PathSegment>(from, to, tri));
        path.mTris.insert(tri);
    }

    WalkBoxes& mBoxes;
    float mRadius;
    Vector3 mEnd;
    int mEndTri = -1;
    struct OpenEntry {
        float mSum;
        int mElement;
    };

    std::vector<SearchElement> mElements;
    std::vector<OpenEntry> mOpen;
    std::vector<int> mTied;
    std::size_t mNextTied = 0;
    float mBestEstimate = kNoEstimate;
    int mBestTri = -1;
};

}  // namespace

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path,
                         bool allowRepath) {
    return PathSearch(*this, radius).Find(start, end, path, allowRepath, false, false);
}

}  // namespace kestrune
