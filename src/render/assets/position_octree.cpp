#include "render/assets/position_octree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "core/console.h"
#include "core/math/scalar.h"

namespace kestrune {
namespace {

constexpr float kCoincident = 9.999999e-9f;

Vector3 Sanitized(Vector3 point) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(point[axis])) point[axis] = 0.0f;
    }
    return point;
}

int OctantOf(const Vector3& point, const BoundingBox& box) {
    const Vector3 centre = box.GetCenter();
    return (point.x <= centre.x ? 4 : 0) | (point.y <= centre.y ? 2 : 0) | (point.z <= centre.z ? 1 : 0);
}

BoundingBox OctantBox(const BoundingBox& box, int octant) {
    const Vector3 centre = box.GetCenter();
    BoundingBox part{centre, centre};
    for (int axis = 0; axis < 3; ++axis) {
        const bool low = octant & (4 >> axis);
        (low ? part.mMin : part.mMax)[axis] = (low ? box.mMin : box.mMax)[axis];
    }
    return part;
}

}  // namespace

std::uint32_t EncodeInBox(const Vector3& point, const BoundingBox& box) {
    std::uint32_t code = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = box.mMax[axis] - box.mMin[axis];
        const float t = extent > 0.0f ? (point[axis] - box.mMin[axis]) / extent : 0.0f;
        code |= static_cast<std::uint32_t>(std::clamp(TruncateToInt(t * 255.0f), 0, 255)) << (8 * axis);
    }
    return code;
}

Vector3 DecodeFromBox(std::uint32_t code, const BoundingBox& box) {
    Vector3 point;
    for (int axis = 0; axis < 3; ++axis) {
        const auto byte = static_cast<float>((code >> (8 * axis)) & 0xFF);
        point[axis] = box.mMin[axis] + (box.mMax[axis] - box.mMin[axis]) * byte / 255.0f;
    }
    return point;
}

PositionOctree::PositionOctree(std::span<const Vector3> positions) {
    mPositions.reserve(positions.size());
    for (const Vector3& position : positions) mPositions.push_back(Sanitized(position));
    if (mPositions.empty()) return;
    mRoot.mBox.SetToPoint(mPositions[0]);
    for (const Vector3& position : mPositions) mRoot.mBox.AddPoint(position);
    for (int vertex = 0; vertex < static_cast<int>(mPositions.size()); ++vertex) Insert(mRoot, vertex);
}

void PositionOctree::Insert(Node& node, int vertex) {
    const Vector3& point = mPositions[vertex];
    if (node.mbLeaf && (node.mDepth >= kMaxDepth ||
                        DistanceSquared(point, mPositions[node.mPoints.front()]) < kCoincident)) {
        node.mPoints.push_back(vertex);
        return;
    }
    const int octant = OctantOf(point, node.mBox);
    if (node.mChildren[octant]) return Insert(*node.mChildren[octant], vertex);

    auto child = std::make_unique<Node>();
    child->mpParent = &node;
    child->mBox = OctantBox(node.mBox, octant);
    child->mbLeaf = true;
    child->mDepth = node.mDepth + 1;
    child->mPoints.push_back(vertex);
    child->mPlace = mLeaves.insert(mLeaves.end(), child.get());
    node.mChildren[octant] = std::move(child);

    if (node.mbLeaf) {
        node.mbLeaf = false;
        mLeaves.erase(node.mPlace);
        node.mPlace = mInner.insert(mInner.end(), &node);
        for (const int held : std::exchange(node.mPoints, {})) Insert(node, held);
    }
}

float PositionOctree::MeasureError(const Node& node, const BoundingBox& box) const {
    float error = 0.0f;
    for (const int vertex : node.mPoints) {
        const Vector3& point = mPositions[vertex];
        error = std::max(error, Distance(point, DecodeFromBox(EncodeInBox(point, box), box)));
    }
    for (const auto& child : node.mChildren) {
        if (child) error = std::max(error, MeasureError(*child, box));
    }
    return error;
}

void PositionOctree::MoveToLeaves(Node& node) {
    if (&node == &mRoot || node.mbLeaf) return;
    node.mbLeaf = true;
    mInner.erase(node.mPlace);
    node.mPlace = mLeaves.insert(mLeaves.end(), &node);
}

void PositionOctree::Collapse(Node& node) {
    for (std::unique_ptr<Node>& child : node.mChildren) {
        if (!child) continue;
        Collapse(*child);
        node.mPoints.insert(node.mPoints.end(), child->mPoints.begin(), child->mPoints.end());
        (child->mbLeaf ? mLeaves : mInner).erase(child->mPlace);
        child.reset();
    }
    MoveToLeaves(node);
}

int PositionOctree::Reduce(int targetLeafCount) {
    for (Node* node : mInner) node->mError = MeasureError(*node, node->mBox);

    // The inner node of the least error collapses, the first of equals, however large its error: a palette
    // holds no more boxes than its entries, and a node never chosen would leave too many leaves.
    while (static_cast<int>(mLeaves.size()) > targetLeafCount && !mInner.empty()) {
        Node* best = mInner.front();
        for (Node* node : mInner) {
            if (node->mError < best->mError) best = node;
        }
        Collapse(*best);
    }
    // What a reader decodes: each point in the box of the leaf that codes it. A leaf never collapsed counts
    // too, since a point alone in its octant keeps the octant's box, which is large when the point lies far
    // from the rest; the nodes collapsed are all leaves now, or inside one.
    float displacement = 0.0f;
    for (const Node* leaf : mLeaves) displacement = std::max(displacement, MeasureError(*leaf, leaf->mBox));
    Log("Complete: Maxmimum vertex displacement = {}mm\n", displacement * 1000.0f);
    // One too large for an int is larger than any limit, not below every one.
    const float millimetres = displacement * 1000.0f;
    return millimetres < 2147483648.0f ? TruncateToInt(millimetres) : INT_MAX;
}

}  // namespace kestrune
