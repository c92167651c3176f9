// Triangle strips and vertex ranges, tool operations that rewrite a mesh's buffers; and the silhouette edges
// and outline segments that drawing asks for.

#include <algorithm>
#include <map>

#include "core/console.h"
#include "platform/strips.h"
#include "render/assets/buffer_locks.h"
#include "render/assets/mesh.h"

namespace kestrune {
namespace {

// What 16-bit indices can address.
constexpr std::size_t kMaxIndices = 65535;
constexpr int kMaxVertices = 65535;

const platform::StripSettings kStripSettings{.mbStitchStrips = true, .mMinStripLength = 20};

Vector3 TransformDirection(const Vector3& v, const Matrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

std::array<float, 4> TransformPoint4(const Vector3& v, const Matrix4& m) {
    std::array<float, 4> result;
    for (int j = 0; j < 4; ++j) result[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
    return result;
}

}  // namespace

bool D3DMesh::GenerateTriStrips() {
    if (mTriangleStripState != eNotStripped) return false;
    Log("D3DMesh::GenerateTriStrips:{}\n", mName);
    if (std::ranges::any_of(mTriangleSets, [](const TriangleSet& set) {
            return set.mGeometryFormat != TriangleSet::eList;
        })) {
        mTriangleStripState = eStripped;
        return true;
    }

    CheckTriangleSets();
    const DCArray<TriangleSet> backup = mTriangleSets;
    std::vector<std::uint32_t> list;
    for (int i = 0; i < mTriangleSets.GetSize(); ++i) {
        TriangleSet& set = mTriangleSets[i];
        const std::vector<int> read = ReadIndices(set);
        const std::vector<std::uint32_t> indices(read.begin(), read.end());
        Log("Stripping triang set {}\n", i);
        if (!set.mbDrawable) {
            // Its indices cannot be read, so it gets none.
            set.mStartIndex = static_cast<int>(list.size());
            set.mNumPrimitives = set.mNumTotalIndices = 0;
            set.mTriStrips = {};
        }
        StripTriangleSet(indices, set, list);
        set.mGeometryFormat = TriangleSet::eListAndStrips;
    }

    if (list.size() > kMaxIndices) {
        Log("{} had too many indicies after triangle stripper, needs to be made into smaller meshes.\n",
            mName);
        mTriangleSets = backup;
        mTriangleStripState = eStripFailed;
        return true;
    }
    // The strips' starts are 16 bits whatever the indices are, and indices that 16 bits cannot hold keep 32.
    const bool wide = std::ranges::any_of(list, [](std::uint32_t index) { return index > 0xFFFF; });
    auto buffer = std::make_unique<K3IndexBuffer>();
    buffer->Create(static_cast<int>(list.size()), wide ? K3IndexBuffer::kFormat32 : K3IndexBuffer::kFormat16);
    {
        const BufferLocks locks(buffer.get());
        for (std::size_t i = 0; i < list.size(); ++i)
            buffer->SetIndex(static_cast<int>(i), static_cast<int>(list[i]));
    }
    mpIndexBuffer = std::move(buffer);
    mTriangleStripState = eStripped;
    CheckTriangleSets();
    return true;
}

void D3DMesh::StripTriangleSet(std::span<const std::uint32_t> indices, TriangleSet& set,
                               std::vector<std::uint32_t>& list) {
    if (indices.size() < 3) return;
    const std::vector<platform::PrimitiveGroup> groups = platform::GenerateStrips(indices, kStripSettings);
    const std::size_t start = list.size();
    set.mStartIndex = static_cast<int>(start);
    for (const platform::PrimitiveGroup& group : groups) {
        if (group.mType == platform::PrimitiveGroup::Type::eList)
            list.insert(list.end(), group.mIndices.begin(), group.mIndices.end());
    }
    set.mNumPrimitives = static_cast<int>((list.size() - start) / 3);
    set.mTriStrips = {};
    for (const platform::PrimitiveGroup& group : groups) {
        if (group.mType != platform::PrimitiveGroup::Type::eStrip || group.mIndices.size() <= 2) continue;
        set.mTriStrips.Append(static_cast<unsigned short>(list.size()));
        list.insert(list.end(), group.mIndices.begin(), group.mIndices.end());
    }
    if (!set.mTriStrips.IsEmpty()) set.mTriStrips.Append(static_cast<unsigned short>(list.size()));
    set.mNumTotalIndices = static_cast<int>(list.size() - start);
}

// Each set gets its own run of vertices, in the order of their old indices, and its own run of indices. A
// mesh whose runs would not fit 16-bit indices, or whose strips would start past them, stays as it is.
void D3DMesh::SplitTriangleSetVertices() {
    if (!mpIndexBuffer) return;
    CheckTriangleSets();

    struct Plan {
        std::vector<int> mOldVertices;  // By new index.
        std::vector<int> mIndices;
        std::map<int, int> mMap;  // Old to new, the last set winning.
    } plan;
    std::vector<std::pair<int, int>> ranges(
        mTriangleSets.GetSize());  // Start index and first vertex of each set.
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        const std::vector<int> indices = ReadIndices(mTriangleSets[s]);
        std::vector<int> distinct = indices;
        std::ranges::sort(distinct);
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (plan.mOldVertices.size() + distinct.size() > std::size_t(kMaxVertices)) return;
        // The strips' starts are 16 bits, and a set that shared its indices with another moves past them.
        if (!mTriangleSets[s].mTriStrips.IsEmpty() && plan.mIndices.size() + indices.size() > kMaxIndices)
            return;

        std::map<int, int> local;
        for (const int old : distinct) {
            local[old] = plan.mMap[old] = static_cast<int>(plan.mOldVertices.size());
            plan.mOldVertices.push_back(old);
        }
        ranges[s] = {static_cast<int>(plan.mIndices.size()), static_cast<int>(plan.mOldVertices.size())};
        for (const int old : indices) plan.mIndices.push_back(local[old]);
    }

    const int vertexCount = static_cast<int>(plan.mOldVertices.size());
    for (auto& slot : mVertexBuffers) {
        if (!slot) continue;
        auto buffer = std::make_unique<K3VertexBuffer>(*slot);
        buffer->Create(vertexCount, slot->mVertSize, slot->mType);
        {
            const BufferLocks locks(buffer.get(), slot.get());
            for (int i = 0; i < vertexCount; ++i)
                CopyVertex(slot.get(), plan.mOldVertices[i], buffer.get(), i);
        }
        slot = std::move(buffer);
    }
    auto indexBuffer = std::make_unique<K3IndexBuffer>();
    indexBuffer->Create(std::max(mpIndexBuffer->mNumIndicies, static_cast<int>(plan.mIndices.size())),
                        K3IndexBuffer::kFormat16);
    {
        const BufferLocks locks(indexBuffer.get());
        for (std::size_t i = 0; i < plan.mIndices.size(); ++i)
            indexBuffer->SetIndex(static_cast<int>(i), plan.mIndices[i]);
    }
    mpIndexBuffer = std::move(indexBuffer);
    mSkinnedPositions.clear();

    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        TriangleSet& set = mTriangleSets[s];
        const int newStart = ranges[s].first, shift = newStart - set.mStartIndex;
        const int count = set.mbDrawable ? set.GetIndexCount() : 0;
        if (!set.mbDrawable) set.mNumPrimitives = set.mNumTotalIndices = 0, set.mTriStrips = {};
        for (unsigned short& offset : set.mTriStrips) offset = static_cast<unsigned short>(offset + shift);
        set.mStartIndex = newStart;
        set.mMinVertIndex = 9999999;
        set.mMaxVertIndex = 0;
        for (int i = 0; i < count; ++i) {
            set.mMinVertIndex = std::min(set.mMinVertIndex, plan.mIndices[newStart + i]);
            set.mMaxVertIndex = std::max(set.mMaxVertIndex, plan.mIndices[newStart + i]);
        }
    }
    const auto map = [&](int& vertex) {
        const auto found = plan.mMap.find(vertex);
        vertex = found == plan.mMap.end() ? 0 : found->second;
    };
    for (Edge& edge : mEdges) {
        for (int* vertex :
             {&edge.vert1ID, &edge.vert2ID, &edge.connectFace1ID1, &edge.connectFace1ID2,
              &edge.connectFace1ID3, &edge.connectFace2ID1, &edge.connectFace2ID2, &edge.connectFace2ID3}) {
            map(*vertex);
        }
    }
    CheckTriangleSets();
}

bool D3DMesh::ComputeFaceNormal(int i, int j, int k, Vector3& normal) const {
    const int count = static_cast<int>(mSkinnedPositions.size());
    if (!mbDeformable || mSkinnedPositions.empty() || std::min({i, j, k}) < 0 ||
        std::max({i, j, k}) >= count) {
        return false;
    }
    const Vector3 u = (mSkinnedPositions[k] - mSkinnedPositions[i]).Normalized();
    const Vector3 v = (mSkinnedPositions[j] - mSkinnedPositions[i]).Normalized();
    normal = Cross(u, v).Normalized();
    return true;
}

bool D3DMesh::IsTriangleClockwiseOnScreen(int i, int j, int k, const Matrix4& transform) const {
    const int count = static_cast<int>(mSkinnedPositions.size());
    if (std::min({i, j, k}) < 0 || std::max({i, j, k}) >= count) return false;
    const auto project = [&](int vertex) {
        const std::array<float, 4> p = TransformPoint4(mSkinnedPositions[vertex], transform);
        return Vector2{p[0] / p[3], p[1] / p[3]};
    };
    const Vector2 a = project(i), b = project(j), c = project(k);
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) <= 0.0f;
}

Vector3 D3DMesh::GetEdgePoint(int vertex) const {
    if (mbDeformable && !mSkinnedPositions.empty()) {
        return vertex >= 0 && vertex < std::ssize(mSkinnedPositions) ? mSkinnedPositions[vertex] : Vector3();
    }
    const K3VertexBuffer* positions = mVertexBuffers[ePositions].get();
    return positions ? positions->GetVector3(vertex) : Vector3();
}

void D3DMesh::FindSilhouetteEdges(const Matrix4& worldView) {
    const BufferLocks locks(BufferLocks::ReadOnly{}, mVertexBuffers[ePositions].get());
    mSilhouetteEdges.clear();
    const bool skinned = mbDeformable && !mSkinnedPositions.empty();
    for (int i = 0; i < mEdges.GetSize(); ++i) {
        const Edge& edge = mEdges[i];
        Vector3 first = edge.faceNorm1, second = edge.faceNorm2;
        if (skinned) {
            first = second = {};
            (void)ComputeFaceNormal(edge.connectFace1ID1, edge.connectFace1ID2, edge.connectFace1ID3, first);
            (void)ComputeFaceNormal(edge.connectFace2ID1, edge.connectFace2ID2, edge.connectFace2ID3, second);
        }
        const Vector3 f = TransformDirection(first, worldView), g = TransformDirection(second, worldView);
        const auto turns = [&](int vertex) {
            const std::array<float, 4> p = TransformPoint4(GetEdgePoint(vertex), worldView);
            const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
            const Vector3 e = length > 0.0f ? Vector3{p[0], p[1], p[2]} / length : Vector3{p[0], p[1], p[2]};
            return (Dot(e, f) >= 0.0f) != (Dot(e, g) >= 0.0f);
        };
        if (turns(edge.vert1ID) && turns(edge.vert2ID)) mSilhouetteEdges.push_back(i);
    }
}

void D3DMesh::BuildOutlineSegments() {
    const BufferLocks locks(BufferLocks::ReadOnly{}, mVertexBuffers[ePositions].get());
    mOutlineSegments.clear();
    for (const int index : mSilhouetteEdges) {
        const Edge& edge = mEdges[index];
        mOutlineSegments.push_back({GetEdgePoint(edge.vert1ID), GetEdgePoint(edge.vert2ID), edge.edgeColor,
                                    edge.edgeColor, edge.edgeThikness});
    }
}

}  // namespace kestrune
