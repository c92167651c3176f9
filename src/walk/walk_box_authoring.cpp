// What the authoring tools do to walk boxes. Nothing here builds but MoveSelectedVerts, so the derived data
// stay those of the last build until the tool asks for one.

#include <vector>

#include "core/math/geometry.h"
#include "walk/walk_boxes.h"

namespace kestrune {

namespace {

constexpr float kSnapDistance = 0.05f;
constexpr float kWeldTolerance = 1e-12f;

}  // namespace

void WalkBoxes::SelectVert(int vert, bool clearOthers) {
    if (clearOthers) {
        for (Vert& each : mVerts) each.mFlags.Clear(kVertSelected);
    }
    if (mVerts.IsValidIndex(vert)) mVerts[vert].mFlags.Set(kVertSelected);
}

void WalkBoxes::SelectTri(int tri, bool clearOthers) {
    if (clearOthers) {
        for (Tri& each : mTris) each.mFlags.Clear(kTriSelected);
    }
    if (!mTris.IsValidIndex(tri)) return;
    mTris[tri].mFlags.Set(kTriSelected);
    const int buddy = mTris[tri].mQuadBuddy;
    if (!mTris.IsValidIndex(buddy)) return;
    mTris[buddy].mFlags.Set(kTriSelected);
    for (const int vert : mTris[buddy].mVerts) SelectVert(vert, false);
}

void WalkBoxes::SelectTrisOfSelectedVerts() {
    const auto selected = [&](int vert) { return mVerts[vert].mFlags.Has(kVertSelected); };
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (std::ranges::all_of(mTris[t].mVerts, selected)) SelectTri(t, false);
    }
}

Set<int> WalkBoxes::GetTrisUsingVert(int vert) const {
    Set<int> tris;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (std::ranges::find(mTris[t].mVerts, vert) != mTris[t].mVerts.end()) tris.insert(t);
    }
    return tris;
}

Set<int> WalkBoxes::GetSelectedTris() const {
    Set<int> tris;
    for (int t = 0; t < mTris.GetSize(); ++t) {
        if (mTris[t].mFlags.Has(kTriSelected)) tris.insert(t);
    }
    return tris;
}

Set<int> WalkBoxes::GetSelectedVerts() const {
    Set<int> verts;
    for (int v = 0; v < mVerts.GetSize(); ++v) {
        if (mVerts[v].mFlags.Has(kVertSelected)) verts.insert(v);
    }
    return verts;
}

Set<int> WalkBoxes::GetVertsOfSelectedTris() const {
    Set<int> verts;
    for (const int t : GetSelectedTris()) verts.insert(mTris[t].mVerts.begin(), mTris[t].mVerts.end());
    return verts;
}

// Merging removes a vertex and moves none, so no pair before the one just merged can appear: the scan goes on
// where it was, as a scan from the start would.
void WalkBoxes::WeldVerts() {
    for (int i = 0; i < mVerts.GetSize(); ++i) {
        for (int j = i + 1; j < mVerts.GetSize();) {
            if (DistanceSquared(mVerts[i].mPos, mVerts[j].mPos) >= kWeldTolerance) {
                ++j;
                continue;
            }
            for (Tri& tri : mTris) {
                for (int& vert : tri.mVerts) vert = vert == j ? i : vert > j ? vert - 1 : vert;
            }
            mVerts.RemoveElement(j);
        }
    }
}

// The quads' pairs, which no build makes again, follow the triangles to their new numbers.
void WalkBoxes::RemoveTri(int tri) {
    if (!mTris.IsValidIndex(tri)) return;
    mTris.RemoveElement(tri);
    for (Tri& each : mTris) {
        if (each.mQuadBuddy == tri) {
            each.mQuadBuddy = -1;
        } else if (each.mQuadBuddy > tri) {
            --each.mQuadBuddy;
        }
    }
    RemoveUnusedVerts();
}

void WalkBoxes::RemoveUnusedVerts() {
    std::vector<int> renumbered(mVerts.GetSize(), -1);
    for (const Tri& tri : mTris) {
        for (const int vert : tri.mVerts) {
            if (mVerts.IsValidIndex(vert)) renumbered[vert] = 0;
        }
    }
    int kept = 0;
    for (int& vert : renumbered) vert = vert < 0 ? -1 : kept++;
    for (Tri& tri : mTris) {
        for (int& vert : tri.mVerts) vert = mVerts.IsValidIndex(vert) ? renumbered[vert] : vert;
    }
    int at = 0;
    mVerts.RemoveIf([&](const Vert&) { return renumbered[at++] < 0; });
}

void WalkBoxes::DetachSelectedVerts() {
    const int count = mVerts.GetSize();
    for (int vert = 0; vert < count; ++vert) {
        if (!mVerts[vert].mFlags.Has(kVertSelected)) continue;
        const Set<int> users = GetTrisUsingVert(vert);
        if (users.size() < 2) continue;

        for (const int corner : mTris[*users.begin()].mVerts) {
            if (mVerts[corner].mFlags.Has(kVertSelected)) mVerts[corner].mFlags.Set(kVertDetached);
        }
        for (auto user = std::next(users.begin()); user != users.end(); ++user) {
            const int own = AddVert(mVerts[vert].mPos, true);
            mVerts[own].mFlags.Set(kVertDetached);
            std::ranges::replace(mTris[*user].mVerts, vert, own);
        }
    }
}

void WalkBoxes::AdjustDragOffset(Vector3& offset, bool snap) const {
    const auto selected = [&](int vert) { return mVerts[vert].mFlags.Has(kVertSelected); };
    for (int t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        bool snappedToVertex = false;
        for (const int vert : tri.mVerts) {
            if (!snap || !selected(vert) || mVerts[vert].mFlags.Has(kVertDetached)) continue;
            const Vector3 moved = mVerts[vert].mPos + offset;
            for (int other = 0; other < mVerts.GetSize(); ++other) {
                if (other != vert && Distance(moved, mVerts[other].mPos) < kSnapDistance) {
                    offset = mVerts[other].mPos - mVerts[vert].mPos;
                    snappedToVertex = true;
                    break;
                }
            }
        }

        for (int u = 0; snap && !snappedToVertex && u < mTris.GetSize(); ++u) {
            if (u == t) continue;
            const auto snapToEdgeOf = [&](int vert) {
                for (int k = 0; k < 3; ++k) {
                    const int a = mTris[u].mVerts[k];
                    const int b = mTris[u].mVerts[(k + 1) % 3];
                    if (a == vert || b == vert) continue;
                    const Vector3 moved = mVerts[vert].mPos + offset;
                    const Vector3 onEdge = ClosestPointOnSegment(mVerts[a].mPos, mVerts[b].mPos, moved);
                    if (Distance(onEdge, moved) < kSnapDistance) {
                        offset = onEdge - mVerts[vert].mPos;
                        return true;
                    }
                }
                return false;
            };
            for (const int vert : tri.mVerts) {
                if (selected(vert) && snapToEdgeOf(vert)) break;
            }
        }

        if (!mNormals.IsValidIndex(tri.mNormal)) continue;
        std::array<Vector3, 3> corners;
        for (int k = 0; k < 3; ++k)
            corners[k] = GetCorner(t, k) + (selected(tri.mVerts[k]) ? offset : Vector3{});
        for (int k = 0; k < 3; ++k) {
            const Vector3 turn = Cross(corners[(k + 1) % 3] - corners[k], corners[(k + 2) % 3] - corners[k]);
            if (Dot(turn, mNormals[tri.mNormal]) < 0.0f) offset = {};
        }
    }
}

void WalkBoxes::SetVertPos(int vert, const Vector3& position) {
    if (!mVerts.IsValidIndex(vert)) return;
    mVerts[vert].mPos = position;
    mGridVertCount = -1;
}

void WalkBoxes::MoveSelectedVerts(const Vector3& offset) {
    for (Vert& vert : mVerts) {
        if (!vert.mFlags.Has(kVertSelected)) continue;
        vert.mPos += offset;
        vert.mFlags.Clear(kVertDetached);
    }
    Build();
}

}  // namespace kestrune
