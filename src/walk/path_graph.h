// What the search for routes reads of each triangle, side by side, so that a search over a large floor stays
// in the caches: the triangle across each edge that a route may cross, and each edge shortened at both ends
// by the radius of the agent. The walk boxes make it on the first search after a build, again for another
// radius, and for every search while a change of the mesh waits for its build. The flags of the triangles are
// not copied: scripts switch them at any time.

#pragma once

#include <array>
#include <vector>

#include "core/math/geometry.h"

namespace kestrune {

struct PathGraph {
    // By triangle, per edge: the triangle across it, or -1 where no route crosses (an edge not shared, or one
    // whose neighbour is no triangle). Apart from the edges, which a search reads less often.
    std::vector<std::array<int, 3>> mAcross;
    // By triangle, edge k from corner k towards corner k + 1, with what finding the crossing point needs of
    // the edge alone.
    std::vector<std::array<SegmentSpan, 3>> mEdges;
    float mRadius = 0.0f;
    bool mbCurrent = false;  // Made since the last build, from a mesh that has not changed since.
};

}  // namespace kestrune
