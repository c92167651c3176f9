// A best-first search over the edges of the walk boxes. An element stands for crossing one shared edge at
// one point: its cost is the route so far, its estimate the straight way to the end. Each crossing point is
// the point of the edge nearest to the straight line on to the end, so the route comes out pulled tight.
//
// The open list keeps one element for each sum of cost and estimate. An element that ties with one already
// open waits aside, and the waiting ones are expanded, oldest first, once the open list is empty: so a
// reachable end is found even when the element that won the tie led into a dead end.
//
// The open list is a heap, smallest sum first. The search reads the walk boxes through their path graph, and
// each triangle bears a mark with the stamp of the last search that looked at it: so no search clears the
// marks of the one before, and all searches share their buffers. The mark says whether the triangle is
// closed, and whether it is disabled or bad, read from its flags the first time the search looks at it.
// Opening an element asks the caches for the edges that its turn will read, and the first look at a triangle
// for the flags of those around it.

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/math/geometry.h"
#include "core/prefetch.h"
#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {

namespace {

constexpr float kNoEstimate = 100000000.0f;

// The way from one triangle into the next, across the point of their edge. The triangle that the search
// counts as reached is the one entered, but the start triangle itself for the first elements.
struct SearchElement {
    SearchElement(int tri, int into, float cost, float estimate, int parent, const Vector3& pos)
        : mTri(tri), mInto(into), mCost(cost), mEstimate(estimate), mParent(parent), mPos(pos) {}

    int mTri;   // The triangle being left.
    int mInto;  // The triangle entered.
    float mCost;
    float mEstimate;
    int mParent;  // -1 for the first elements.
    Vector3 mPos;

    [[nodiscard]] int GetReached() const { return mParent >= 0 ? mInto : mTri; }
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
        // Adding zero makes -0 the same as 0 and changes no other number. A negative sum has all its bits
        // turned over, any other only its sign.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(sum + 0.0f);
        order = bits ^ (static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(bits) >> 31) | 0x80000000u);
    }
    return OpenKey(order) << 32 | static_cast<std::uint32_t>(element);
}

std::uint32_t SumOf(OpenKey key) {
    return static_cast<std::uint32_t>(key >> 32);
}

int ElementOf(OpenKey key) {
    return static_cast<int>(key & 0xFFFFFFFFu);
}

// Keys, the smallest first, in a heap of four children to a node: half as deep as a binary heap, with the
// children of a node side by side. A key taken leaves a hole at the top, which moves down along the smaller
// children to the bottom, where the last key fills it and rises: that key is seldom small. A key that takes
// the place of the top moves down only as far as it must, which for the small keys of a search is not far.
template <class Key>
class MinHeap {
public:
    [[nodiscard]] bool IsEmpty() const { return mKeys.empty(); }
    [[nodiscard]] Key Top() const { return mKeys.front(); }
    // The smallest key after the top, unless the top is alone. The heap remembers where it lies until it
    // changes, for a ReplaceTop that follows.
    [[nodiscard]] std::optional<Key> GetSecond() {
        mSecond = SmallestChild(0);
        if (mSecond.mAt == 0) return std::nullopt;
        return mSecond.mKey;
    }
    void Clear() {
        mKeys.clear();
        mSecond = {};
    }

    void Push(Key key) {
        mSecond = {};
        mKeys.push_back(key);
        Rise(mKeys.size() - 1);
    }

    Key Pop() {
        mSecond = {};
        const Key top = mKeys.front();
        const Key last = mKeys.back();
        mKeys.pop_back();
        if (mKeys.empty()) return top;
        std::size_t hole = 0;
        for (Child child; (child = SmallestChild(hole)).mAt != 0; hole = child.mAt) mKeys[hole] = child.mKey;
        mKeys[hole] = last;
        Rise(hole);
        return top;
    }

    // Pop and then Push, in one pass.
    void ReplaceTop(Key key) {
        std::size_t hole = 0;
        Child child = mSecond.mAt != 0 ? mSecond : SmallestChild(0);
        mSecond = {};
        for (; child.mAt != 0 && child.mKey < key; child = SmallestChild(hole)) {
            mKeys[hole] = child.mKey;
            hole = child.mAt;
        }
        mKeys[hole] = key;
    }

private:
    static constexpr std::size_t kArity = 4;

    struct Child {
        std::size_t mAt = 0;  // 0 for none.
        Key mKey{};
    };

    // Without branches: which child is the smallest is a toss-up. Four children are compared in pairs, so
    // that no comparison waits on more than one before it.
    [[nodiscard]] Child SmallestChild(std::size_t parent) const {
        static_assert(kArity == 4);
        const std::size_t first = parent * kArity + 1;
        const std::size_t count = mKeys.size();
        if (first + kArity <= count) {
            return Smaller(Smaller(ChildAt(first), ChildAt(first + 1)),
                           Smaller(ChildAt(first + 2), ChildAt(first + 3)));
        }
        if (first >= count) return {};
        Child smallest = ChildAt(first);
        for (std::size_t other = first + 1; other < count; ++other) {
            smallest = Smaller(smallest, ChildAt(other));
        }
        return smallest;
    }

    [[nodiscard]] Child ChildAt(std::size_t at) const { return {at, mKeys[at]}; }

    // The first of equals.
    static Child Smaller(const Child& a, const Child& b) {
        const bool less = b.mKey < a.mKey;
        return {less ? b.mAt : a.mAt, less ? b.mKey : a.mKey};
    }

    void Rise(std::size_t at) {
        const Key key = mKeys[at];
        while (at > 0) {
            const std::size_t parent = (at - 1) / kArity;
            if (!(key < mKeys[parent])) break;
            mKeys[at] = mKeys[parent];
            at = parent;
        }
        mKeys[at] = key;
    }

    std::vector<Key> mKeys;
    Child mSecond;  // The top's smallest child, when GetSecond found it and nothing has changed since.
};

// A triangle's mark: the stamp of the search in the high bits, and what that search knows in the low two.
constexpr std::uint32_t kBlocked = 0x1;  // Disabled or bad.
constexpr std::uint32_t kClosed = 0x2;
constexpr std::uint32_t kMarkBits = kBlocked | kClosed;
constexpr std::uint32_t kLastStamp = ~kMarkBits;

// What every search reuses. Searches never overlap, and a repath begins only once its search is over.
struct SearchBuffers {
    std::vector<SearchElement> mElements;
    MinHeap<OpenKey> mOpen;
    MinHeap<int> mTied;                 // Element indices: the oldest first.
    std::vector<std::uint32_t> mMarks;  // By triangle.
    std::vector<PathSegment> mBackwards;
    std::uint32_t mStamp = 0;  // With the mark bits clear.

    static SearchBuffers& Get() {
        static SearchBuffers buffers;
        return buffers;
    }

    void Begin(int triCount) {
        mElements.clear();
        mOpen.Clear();
        mTied.Clear();
        if (mStamp == kLastStamp) {
            std::ranges::fill(mMarks, 0u);
            mStamp = 0;
        }
        mStamp += kMarkBits + 1;
        if (mMarks.size() < static_cast<std::size_t>(triCount)) mMarks.resize(triCount, 0u);
    }
};

class PathSearch {
public:
    PathSearch(WalkBoxes& boxes, const PathGraph& graph, float radius)
        : mBoxes(boxes), mGraph(graph), mRadius(radius) {}

    bool Find(const Vector3& start, const Vector3& end, WalkPath& path, bool allowRepath) {
        path.Clear();
        path.mRequestedStart = start;
        path.mRequestedEnd = end;
        Vector3 s = start;
        Vector3 e = end;
        const int startTri = Place(s);
        const int endTri = Place(e);
        if (startTri < 0 || endTri < 0) return false;
        if (Route(s, startTri, e, endTri, path)) return true;
        // A start on a corner or an edge that other triangles hold too walks from the first of them that
        // reaches the end: the first may lie across a corner that no walk crosses. Those that the search
        // came to lead nowhere else.
        std::vector<int> others;
        for (int other = 0; other < mBoxes.mTris.GetSize(); ++other) {
            if (other != startTri && !WasLookedAt(other) && mBoxes.PointInTri(other, s, 0.0f))
                others.push_back(other);
        }
        for (const int other : others) {
            if (PathSearch(mBoxes, mGraph, mRadius).Route(s, other, e, endTri, path)) return true;
        }
        if (mBestTri < 0 || !allowRepath) return false;

        // The shortened walk goes from the same triangle to the one that it was shortened to: a point on an
        // edge or a corner of that triangle lies in others too, which may be ones that no walk from here
        // reaches.
        const Vector3 substitute = mBoxes.NearestPointInTri(mBestTri, e, mRadius).value_or(Vector3{});
        path.mRequestedStart = s;
        path.mRequestedEnd = substitute;
        return PathSearch(mBoxes, mGraph, mRadius).Route(s, startTri, substitute, mBestTri, path);
    }

private:
    // From a point of one triangle to a point of another; the path holds the route when there is one.
    bool Route(const Vector3& s, int startTri, const Vector3& e, int endTri, WalkPath& path) {
        mBuffers.Begin(mBoxes.mTris.GetSize());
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
        return false;
    }

    // The triangle under the point, after moving it onto the walk boxes when none holds it. A point moved
    // onto an edge may be rounded to just outside the triangle that it was moved onto, which then stands in
    // when no enabled triangle holds the point.
    int Place(Vector3& point) const {
        const int tri = mBoxes.FindTri(point);
        if (tri >= 0) return tri;
        const std::optional<WalkBoxes::Placement> nearest = mBoxes.GetNearestPos(point, mRadius, false);
        if (!nearest) return -1;
        point = nearest->mPos;
        const int holding = mBoxes.FindTriPreferringEnabled(point);
        const bool stands =
            nearest->mTri >= 0 && (holding < 0 || mBoxes.mTris[holding].mFlags.Has(WalkBoxes::kTriDisabled));
        return stands ? nearest->mTri : holding;
    }

    [[nodiscard]] bool WasLookedAt(int tri) const {
        return (mBuffers.mMarks[tri] & ~kMarkBits) == mBuffers.mStamp;
    }

    // The mark of a valid triangle, read from its flags when this search has not looked at it yet. The
    // search looks at the triangles around it soon after, and their flags are seldom in the caches on a large
    // floor: the caches are asked for them.
    std::uint32_t& MarkOf(int tri) {
        std::uint32_t& mark = mBuffers.mMarks[tri];
        if ((mark & ~kMarkBits) != mBuffers.mStamp) {
            const bool blocked = mBoxes.mTris[tri].mFlags.Has(WalkBoxes::kTriDisabled | WalkBoxes::kTriBad);
            mark = mBuffers.mStamp | (blocked ? kBlocked : 0u);
#pragma GCC unroll 3
            for (const int beyond : mGraph.mAcross[tri]) {
                if (beyond >= 0) __builtin_prefetch(&mBoxes.mTris[beyond].mFlags);
            }
        }
        return mark;
    }

    // Where the way from p on to the end crosses the edge.
    [[nodiscard]] Vector3 CrossingOf(int tri, int k, const Vector3& p) const {
        return ClosestPointOnSegmentTo(mGraph.mEdges[tri][k], p, mEnd);
    }

    void OpenFirstElements(int startTri, const Vector3& s) {
        const std::array<int, 3>& across = mGraph.mAcross[startTri];
        for (int k = 0; k < 3; ++k) {
            if (across[k] < 0 || (MarkOf(across[k]) & kBlocked)) continue;
            const Vector3 crossing = CrossingOf(startTri, k, s);
            Open(startTri, across[k], Distance(s, crossing), Distance(crossing, mEnd), -1, crossing);
        }
    }

    // Inline, and made in its place, so that the element is written there straight away: a copy made
    // elsewhere first would be read back before its stores were done.
    [[gnu::always_inline]] void Open(int tri, int into, float cost, float estimate, int parent,
                                     const Vector3& crossing) {
        const int index = static_cast<int>(mBuffers.mElements.size());
        mBuffers.mElements.emplace_back(tri, into, cost, estimate, parent, crossing);
        const OpenKey key = KeyOf(cost + estimate, index);
        if (mbTopTaken) {
            mBuffers.mOpen.ReplaceTop(key);
            mbTopTaken = false;
        } else {
            mBuffers.mOpen.Push(key);
        }
        // What the element's turn will read, which is seldom in the caches on a large floor: the edges of
        // the triangle that it enters.
        PrefetchRecord(mGraph.mEdges[into]);
    }

    // The open element of the smallest sum; those that tie with it move aside. Else the oldest of those.
    std::optional<int> TakeNext() {
        MinHeap<OpenKey>& open = mBuffers.mOpen;
        MinHeap<int>& tied = mBuffers.mTied;
        int taken;
        if (mbTopTaken) {
            open.Pop();  // The last turn opened nothing.
            mbTopTaken = false;
        }
        if (!open.IsEmpty()) {
            const std::uint32_t sum = SumOf(open.Top());
            taken = ElementOf(open.Top());
            const std::optional<OpenKey> second = open.GetSecond();
            // Unless the turn opens a smaller one, the element after this one.
            if (second) __builtin_prefetch(&mBuffers.mElements[ElementOf(*second)]);
            if (sum != kNotANumber && second && SumOf(*second) == sum) {
                open.Pop();
                while (!open.IsEmpty() && SumOf(open.Top()) == sum) tied.Push(ElementOf(open.Pop()));
            } else {
                mbTopTaken = true;
            }
        } else if (!tied.IsEmpty()) {
            taken = tied.Pop();
        } else {
            return std::nullopt;
        }
        const SearchElement& element = mBuffers.mElements[taken];
        MarkOf(element.mTri) |= kClosed;
        if (element.mEstimate <= mBestEstimate) {
            mBestEstimate = element.mEstimate;
            mBestTri = element.GetReached();
        }
        return taken;
    }

    // Opens the ways on from the triangle that the element enters. Answers that triangle when it is the end.
    std::optional<int> Expand(int taken) {
        // Field by field, and before opening moves the elements: the element was often written just now.
        const SearchElement& element = mBuffers.mElements[taken];
        const int next = element.mInto;
        const float cost = element.mCost;
        const Vector3 from{element.mPos.x, element.mPos.y, element.mPos.z};
        if (next == mEndTri) return next;
        if (MarkOf(next) & kBlocked) return std::nullopt;

        const std::array<int, 3>& across = mGraph.mAcross[next];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const int dest = across[k];
            if (dest < 0 || (MarkOf(dest) & kMarkBits)) continue;
            const Vector3 crossing = CrossingOf(next, k, from);
            Open(next, dest, cost + Distance(from, crossing), Distance(crossing, mEnd), taken, crossing);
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
    const PathGraph& mGraph;
    float mRadius;
    SearchBuffers& mBuffers = SearchBuffers::Get();
    Vector3 mEnd;
    int mEndTri = -1;
    float mBestEstimate = kNoEstimate;
    int mBestTri = -1;
    // The top of the open heap is the element taken last, left there for the first element opened from it
    // to take its place; so that a turn moves keys once, not twice.
    bool mbTopTaken = false;
};

}  // namespace

const PathGraph& WalkBoxes::GetPathGraph(float radius) {
    if (mPathGraph.mbCurrent && IsIndexCurrent() &&
        std::bit_cast<std::uint32_t>(mPathGraph.mRadius) == std::bit_cast<std::uint32_t>(radius))
        return mPathGraph;
    mPathGraph.mAcross.assign(mTris.GetSize(), {-1, -1, -1});
    mPathGraph.mEdges.resize(mTris.GetSize());
    for (int t = 0; t < mTris.GetSize(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Edge& edge = mTris[t].mEdgeInfo[k];
            if (!edge.mFlags.Has(kEdgeShared) || !mTris.IsValidIndex(edge.mEdgeDest)) continue;
            mPathGraph.mAcross[t][k] = edge.mEdgeDest;
            const auto [start, end] = ShortenedEdge(t, k, radius);
            mPathGraph.mEdges[t][k] = SegmentSpan(start, end);
        }
    }
    mPathGraph.mRadius = radius;
    mPathGraph.mbCurrent = IsIndexCurrent();
    return mPathGraph;
}

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& end, float radius, WalkPath& path,
                         bool allowRepath) {
    return PathSearch(*this, GetPathGraph(radius), radius).Find(start, end, path, allowRepath);
}

}  // namespace kestrune
