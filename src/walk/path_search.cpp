// A best-first search over the edges of the walk boxes. An element stands for crossing one shared edge at
// one point: its cost is the route so far, its estimate the straight way to the end. Each crossing point is
// the point of the edge nearest to the straight line on to the end, so the route comes out pulled tight.
//
// The open list keeps one element for each sum of cost and estimate. An element that ties with one already
// open waits aside, and the waiting ones are expanded, oldest first, once the open list is empty: so a
// reachable end is found even when the element that won the tie led into a dead end.
//
// The open list is a binary heap, smallest sum first. A triangle is closed when it bears the search's stamp,
// so no search clears the marks of the one before, and all searches share their buffers.

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {

namespace {

constexpr float kNoEstimate = 100000000.0f;

struct SearchElement {
    int mTri;    // The triangle being left.
    int mToTri;  // The triangle entered; for the first elements, the start triangle itself.
    int mEdge;   // Of mTri.
    float mCost;
    float mEstimate;
    int mParent;  // -1 for the first elements.
    Vector3 mPos;
};

// An element in the open heap, by the sum of its cost and estimate and then by its age: the sum's bits in an
// order that integers keep, in the high half, and the element's index in the low. A sum that is not a number
// comes after every other and ties with none. The heap also holds the elements that wait aside, until the
// one that they tie with is taken: they come right behind it.
using OpenKey = std::uint64_t;

constexpr std::uint32_t kNotANumber = 0xFFFFFFFFu;

OpenKey KeyOf(float sum, int element) {
    std::uint32_t order = kNotANumber;
    if (!std::isnan(sum)) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(sum == 0.0f ? 0.0f : sum);
        order = bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    }
    return OpenKey(order) << 32 | static_cast<std::uint32_t>(element);
}

std::uint32_t SumOf(OpenKey key) {
    return static_cast<std::uint32_t>(key >> 32);
}

int ElementOf(OpenKey key) {
    return static_cast<int>(key & 0xFFFFFFFFu);
}

// What every search reuses. Searches never overlap, and a repath begins only once its search is over.
struct SearchBuffers {
    std::vector<SearchElement> mElements;
    std::vector<OpenKey> mOpen;          // A heap, the smallest first.
    std::vector<int> mTied;              // A heap of element indices, the oldest first.
    std::vector<std::uint32_t> mClosed;  // By triangle: the stamp of the search that closed it.
    std::vector<PathSegment> mBackwards;
    std::uint32_t mStamp = 0;

    static SearchBuffers& Get() {
        static SearchBuffers buffers;
        return buffers;
    }

    void Begin(int triCount) {
        mElements.clear();
        mOpen.clear();
        mTied.clear();
        if (++mStamp == 0) {
            std::ranges::fill(mClosed, 0u);
            mStamp = 1;
        }
        if (mClosed.size() < static_cast<std::size_t>(triCount)) mClosed.resize(triCount, 0u);
    }
};

class PathSearch {
public:
    PathSearch(WalkBoxes& boxes, float radius) : mBoxes(boxes), mRadius(radius) {}

    // The moved flags say that a point was placed onto the walk boxes, so that it may lie on an edge.
    bool Find(const Vector3& start, const Vector3& end, WalkPath& path, bool allowRepath, bool startMoved,
              bool endMoved) {
        path.Clear();
        mBuffers.Begin(mBoxes.mTris.GetSize());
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

    [[nodiscard]] bool IsUsable(int tri) const {
        return mBoxes.mTris.IsValidIndex(tri) &&
               !mBoxes.mTris[tri].mFlags.Has(WalkBoxes::kTriDisabled | WalkBoxes::kTriBad);
    }

    [[nodiscard]] bool IsClosed(int tri) const { return mBuffers.mClosed[tri] == mBuffers.mStamp; }

    void OpenFirstElements(int startTri, const Vector3& s) {
        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = mBoxes.mTris[startTri].mEdgeInfo[k];
            if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) || !IsUsable(edge.mEdgeDest)) continue;
            const Vector3 crossing = mBoxes.GetEdgeCrossing(startTri, k, mRadius, s, mEnd);
            Open({startTri, startTri, k, Distance(s, crossing), Distance(crossing, mEnd), -1, crossing});
        }
    }

    void Open(const SearchElement& element) {
        const int index = static_cast<int>(mBuffers.mElements.size());
        mBuffers.mElements.push_back(element);
        mBuffers.mOpen.push_back(KeyOf(element.mCost + element.mEstimate, index));
        std::ranges::push_heap(mBuffers.mOpen, std::greater<>());
    }

    [[nodiscard]] OpenKey PopOpen() {
        std::ranges::pop_heap(mBuffers.mOpen, std::greater<>());
        const OpenKey key = mBuffers.mOpen.back();
        mBuffers.mOpen.pop_back();
        return key;
    }

    // The open element of the smallest sum; those that tie with it move aside. Else the oldest of those.
    std::optional<int> TakeNext() {
        std::vector<OpenKey>& open = mBuffers.mOpen;
        std::vector<int>& tied = mBuffers.mTied;
        int taken;
        if (!open.empty()) {
            const std::uint32_t sum = SumOf(open.front());
            taken = ElementOf(PopOpen());
            while (sum != kNotANumber && !open.empty() && SumOf(open.front()) == sum) {
                tied.push_back(ElementOf(PopOpen()));
                std::ranges::push_heap(tied, std::greater<>());
            }
        } else if (!tied.empty()) {
            std::ranges::pop_heap(tied, std::greater<>());
            taken = tied.back();
            tied.pop_back();
        } else {
            return std::nullopt;
        }
        const SearchElement& element = mBuffers.mElements[taken];
        mBuffers.mClosed[element.mTri] = mBuffers.mStamp;
        if (element.mEstimate <= mBestEstimate) {
            mBestEstimate = element.mEstimate;
            mBestTri = element.mToTri;
        }
        return taken;
    }

    // Opens the ways on from the triangle that the element enters. Answers that triangle when it is the end.
    std::optional<int> Expand(int taken) {
        const SearchElement element = mBuffers.mElements[taken];
        const int next = mBoxes.mTris[element.mTri].mEdgeInfo[element.mEdge].mEdgeDest;
        if (next == mEndTri) return next;
        if (!IsUsable(next)) return std::nullopt;

        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = mBoxes.mTris[next].mEdgeInfo[k];
            // The stamps first: they are at hand, the triangle's flags further away.
            const int dest = edge.mEdgeDest;
            if (!edge.mFlags.Has(WalkBoxes::kEdgeShared) || !mBoxes.mTris.IsValidIndex(dest) ||
                IsClosed(dest) || !IsUsable(dest))
                continue;
            const Vector3 crossing = mBoxes.GetEdgeCrossing(next, k, mRadius, element.mPos, mEnd);
            Open({next, edge.mEdgeDest, k, element.mCost + Distance(element.mPos, crossing),
                  Distance(crossing, mEnd), taken, crossing});
        }
        return std::nullopt;
    }

    // One segment for each triangle passed, from the start through the crossing points to the end.
    void BuildPath(WalkPath& path, int last, const Vector3& s) {
        const std::vector<SearchElement>& elements = mBuffers.mElements;
        std::vector<PathSegment>& backwards = mBuffers.mBackwards;
        backwards.clear();
        backwards.emplace_back(elements[last].mPos, mEnd, mEndTri);
        for (int at = last; at >= 0; at = elements[at].mParent) {
            const SearchElement& element = elements[at];
            const Vector3 from = element.mParent >= 0 ? elements[element.mParent].mPos : s;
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
    SearchBuffers& mBuffers = SearchBuffers::Get();
    Vector3 mEnd;
    int mEndTri = -1;
    float mBestEstimate = kNoEstimate;
    int mBestTri = -1;
};

}  // namespace

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path,
                         bool allowRepath) {
    return PathSearch(*this, radius).Find(start, end, path, allowRepath, false, false);
}

}  // namespace kestrune
