#include "walk/walk_boxes.h"

#include "meta/describe.h"
#include "walk/point_grid.h"

namespace kestrune {

namespace {

// Pooled directions closer than this are one.
constexpr float kNormalTolerance = 1.0000001e-6f;
constexpr float kVertTolerance = 1e-12f;

// What a stream delivers is built once it is whole: quads become triangles, the name is the file's.
MetaResult SerializeWalkBoxes(WalkBoxes& boxes, MetaStream& stream) {
    Meta::Serialize.Default(boxes, stream);
    if (stream.IsReading() &&
        !stream.Require(boxes.HasValidCorners(), "A walk box corner names no vertex.")) {
        boxes = WalkBoxes();
        return MetaResult::eFailed;
    }
    boxes.ConvertQuads();
    if (stream.IsReading()) boxes.mName = stream.GetFileName();
    boxes.Build();
    return MetaResult::eDone;
}

}  // namespace

void Describe(TypeBuilder<WalkBoxes::Edge>& type) {
    type.Member("mV1", &WalkBoxes::Edge::mV1)
        .Member("mV2", &WalkBoxes::Edge::mV2)
        .Member("mEdgeDest", &WalkBoxes::Edge::mEdgeDest)
        .Member("mEdgeDestEdge", &WalkBoxes::Edge::mEdgeDestEdge)
        .Member("mEdgeDir", &WalkBoxes::Edge::mEdgeDir)
        .Member("mMaxRadius", &WalkBoxes::Edge::mMaxRadius);
}

void Describe(TypeBuilder<WalkBoxes::Tri>& type) {
    type.Member("mFlags", &WalkBoxes::Tri::mFlags)
        .Member("mNormal", &WalkBoxes::Tri::mNormal)
        .Member("mQuadBuddy", &WalkBoxes::Tri::mQuadBuddy)
        .Member("mMaxRadius", &WalkBoxes::Tri::mMaxRadius)
        .Member("mVerts", &WalkBoxes::Tri::mVerts)
        .Member("mEdgeInfo", &WalkBoxes::Tri::mEdgeInfo)
        .Member("mVertOffsets", &WalkBoxes::Tri::mVertOffsets)
        .Member("mVertScales", &WalkBoxes::Tri::mVertScales);
}

void Describe(TypeBuilder<WalkBoxes::Vert>& type) {
    type.Member("mFlags", &WalkBoxes::Vert::mFlags).Member("mPos", &WalkBoxes::Vert::mPos);
}

void Describe(TypeBuilder<WalkBoxes::Quad>& type) {
    type.Member("mVerts", &WalkBoxes::Quad::mVerts);
}

void Describe(TypeBuilder<WalkBoxes>& type) {
    type.Resource("wbox", "Walk Boxes")
        .Member("mName", &WalkBoxes::mName)
        .Member("mTris", &WalkBoxes::mTris)
        .Member("mVerts", &WalkBoxes::mVerts)
        .Member("mNormals", &WalkBoxes::mNormals)
        .Member("mQuads", &WalkBoxes::mQuads);
    type.On(Meta::Serialize, SerializeWalkBoxes)
        .On(Meta::SetObjectName, [](WalkBoxes& boxes, const String& name) { boxes.mName = name; });
}

int WalkBoxes::AddNormal(const Vector3& direction) {
    for (int i = 0; i < mNormals.GetSize(); ++i) {
        if (DistanceSquared(mNormals[i], direction) < kNormalTolerance) return i;
    }
    return AppendNormal(direction);
}

int WalkBoxes::AppendNormal(const Vector3& direction) {
    if (mNormals.GetSize() == mNormals.GetCapacity())
        mNormals.GrowCapacity(std::max(mNormals.GetCapacity(), 10));
    mNormals.Append(direction);
    return mNormals.GetSize() - 1;
}

int WalkBoxes::AddVert(const Vector3& position, bool forceNew) {
    if (!forceNew) {
        for (int i = 0; i < mVerts.GetSize(); ++i) {
            if (DistanceSquared(mVerts[i].mPos, position) < kVertTolerance) return i;
        }
    }
    mVerts.Append(Vert{.mPos = position});
    return mVerts.GetSize() - 1;
}

int WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool forceNewVerts) {
    const int tri =
        AppendTri({AddVert(a, forceNewVerts), AddVert(b, forceNewVerts), AddVert(c, forceNewVerts)});
    Build();
    return tri;
}

int WalkBoxes::AppendTri(std::array<int, 3> corners) {
    mTris.Append().mVerts = corners;
    return mTris.GetSize() - 1;
}

// The corners reuse the vertices at their positions, which are found as AddVert would find them. Building
// once at the end gives what a build after each triangle would.
void WalkBoxes::ConvertQuads() {
    std::vector<Vector3> positions;
    for (const Vert& vert : mVerts) positions.push_back(vert.mPos);
    PointGrid known(kVertTolerance, positions);
    const auto vertAt = [&](const Vector3& position) {
        const int found = known.FindFirst(position);
        if (found >= 0) return found;
        known.Add(position);
        return AddVert(position, true);
    };
    for (const Quad& quad : mQuads) {
        const auto position = [&](int corner) { return mVerts[quad.mVerts[corner]].mPos; };
        AppendTri({vertAt(position(0)), vertAt(position(1)), vertAt(position(2))});
        AppendTri({vertAt(position(3)), vertAt(position(2)), vertAt(position(1))});
    }
    mQuads.ClearElements();
}

bool WalkBoxes::HasValidCorners() const {
    const auto valid = [&](int vert) { return mVerts.IsValidIndex(vert); };
    return std::ranges::all_of(mTris,
                               [&](const Tri& tri) { return std::ranges::all_of(tri.mVerts, valid); }) &&
           std::ranges::all_of(mQuads,
                               [&](const Quad& quad) { return std::ranges::all_of(quad.mVerts, valid); });
}

}  // namespace kestrune
