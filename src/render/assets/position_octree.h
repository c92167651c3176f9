// An octree over positions that is reduced to a number of leaves, each of which then names a box of the
// palette of compressed positions. A reduction collapses the inner node whose own box codes its points with
// the least error, until few enough leaves are left.

#pragma once

#include <array>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "core/math/bounds.h"

namespace kestrune {

class PositionOctree {
public:
    struct Node {
        using Place = std::list<Node*>::iterator;

        Node* mpParent = nullptr;
        BoundingBox mBox;
        bool mbLeaf = false;
        int mDepth = 0;
        std::array<std::unique_ptr<Node>, 8> mChildren;
        float mError = 0.0f;
        std::vector<int> mPoints;  // Vertex indices.
        Place mPlace;              // In the leaf list or the inner list.
    };

    // A node this deep keeps all further points, so that points which no halving separates end.
    static constexpr int kMaxDepth = 64;

    // Positions that are not finite count as the origin.
    explicit PositionOctree(std::span<const Vector3> positions);

    // The largest displacement of a point once coded in its leaf's box, in millimetres; INT_MAX for one that
    // an int does not hold.
    int Reduce(int targetLeafCount);

    [[nodiscard]] const std::list<Node*>& GetLeaves() const { return mLeaves; }
    [[nodiscard]] const Vector3& GetPosition(int vertex) const { return mPositions[vertex]; }

private:
    void Insert(Node& node, int vertex);
    void Collapse(Node& node);
    void MoveToLeaves(Node& node);
    [[nodiscard]] float MeasureError(const Node& node, const BoundingBox& box) const;

    std::vector<Vector3> mPositions;
    std::list<Node*> mLeaves;
    std::list<Node*> mInner;
    Node mRoot;
};

// The code of a point in a box, 8 bits per axis from x up, truncated, a point outside the box coded at its
// side; and back.
[[nodiscard]] std::uint32_t EncodeInBox(const Vector3& point, const BoundingBox& box);
[[nodiscard]] Vector3 DecodeFromBox(std::uint32_t code, const BoundingBox& box);

}  // namespace kestrune
