#include "render/assets/mesh.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "render/assets/buffer_locks.h"
#include "render/render_caps.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {
namespace {

constexpr float kNearOrigin = 1e-8f;

template <class Buffer>
std::unique_ptr<Buffer> CopyBuffer(const std::unique_ptr<Buffer>& buffer) {
    return buffer ? std::make_unique<Buffer>(*buffer) : nullptr;
}

Sphere SphereAround(const BoundingBox& box) {
    return {box.GetCenter(), ((box.mMax - box.mMin) * 0.5f).Length()};
}

}  // namespace

namespace {

int NextRenderID() {
    static int next = 0;
    return next++;
}

}  // namespace

D3DMesh::D3DMesh() : mRenderID(NextRenderID()) {}

D3DMesh::D3DMesh(const D3DMesh& other)
    : mName(other.mName),
      mbDeformable(other.mbDeformable),
      mBoundingBox(other.mBoundingBox),
      mTriangleSets(other.mTriangleSets),
      mBonePalettes(other.mBonePalettes),
      mbLightmaps(other.mbLightmaps),
      mbLowQualityRender(other.mbLowQualityRender),
      mbVertexAlphaSupport(other.mbVertexAlphaSupport),
      mbMeshHasVertexAlpha(other.mbMeshHasVertexAlpha),
      mTriangleStripState(other.mTriangleStripState),
      mbMeshHasSmoothNormalsSupport(other.mbMeshHasSmoothNormalsSupport),
      mMaxAllowedCompressionError(other.mMaxAllowedCompressionError),
      mbForceUncompressedPositions(other.mbForceUncompressedPositions),
      mpIndexBuffer(CopyBuffer(other.mpIndexBuffer)),
      mTextureNames(other.mTextureNames),
      mEdges(other.mEdges),
      mSkinnedPositions(other.mSkinnedPositions),
      mMaxBoneIndex(other.mMaxBoneIndex),
      mbNewRenderingSystem(other.mbNewRenderingSystem),
      mRenderID(NextRenderID()) {
    for (int slot = 0; slot < kSlotCount; ++slot)
        mVertexBuffers[slot] = CopyBuffer(other.mVertexBuffers[slot]);
}

D3DMesh::~D3DMesh() {
    ReleaseBuffers();
}

void D3DMesh::ReleaseBuffers() {
    mpIndexBuffer.reset();
    for (auto& buffer : mVertexBuffers) buffer.reset();
    mSkinnedPositions.clear();
}

int D3DMesh::GetVertexCount() const {
    return mVertexBuffers[ePositions] ? mVertexBuffers[ePositions]->mNumVerts : 0;
}

std::vector<int> D3DMesh::ReadIndices(const TriangleSet& set) const {
    std::vector<int> indices;
    if (!set.mbDrawable || !mpIndexBuffer) return indices;
    const BufferLocks locks(BufferLocks::ReadOnly{}, mpIndexBuffer.get());
    const int count = set.GetIndexCount();
    indices.reserve(count);
    for (int i = 0; i < count; ++i) indices.push_back(mpIndexBuffer->GetIndex(set.mStartIndex + i));
    return indices;
}

// Each count, range, offset and index is checked once here, so that drawing and measuring need not.
void D3DMesh::CheckTriangleSets() {
    const std::int64_t indexCount =
        mpIndexBuffer && mpIndexBuffer->HasData() ? mpIndexBuffer->mNumIndicies : 0;
    const int vertexCount = GetVertexCount();
    K3VertexBuffer* blendIndices = mVertexBuffers[eBlendIndices].get();
    const BufferLocks reading(BufferLocks::ReadOnly{}, mpIndexBuffer.get());
    const BufferLocks writing(blendIndices);

    int clamped = 0;
    for (TriangleSet& set : mTriangleSets) {
        set.mbDrawable = false;
        const std::int64_t listCount = std::int64_t{set.mNumPrimitives} * 3;
        const std::int64_t count =
            set.mGeometryFormat == TriangleSet::eList ? listCount : set.mNumTotalIndices;
        const std::int64_t end = std::int64_t{set.mStartIndex} + count;
        if (set.mStartIndex < 0 || set.mNumPrimitives < 0 || count < listCount || end > indexCount) continue;
        if (set.mBonePaletteIndex < -1 || set.mBonePaletteIndex >= mBonePalettes.GetSize()) continue;
        // Strips are drawn whatever the set's form, and a plain list leaves them no room: a list with strips
        // is damaged.
        if (!set.mTriStrips.IsEmpty()) {
            const bool ordered = std::ranges::is_sorted(set.mTriStrips);
            if (!ordered || set.mTriStrips[0] < set.mStartIndex + listCount || set.mTriStrips.end()[-1] > end)
                continue;
        }

        bool inside = true;
        const int paletteSize =
            set.mBonePaletteIndex >= 0 ? mBonePalettes[set.mBonePaletteIndex].GetSize() : -1;
        for (std::int64_t i = set.mStartIndex; i < end && inside; ++i) {
            const int vertex = mpIndexBuffer->GetIndex(static_cast<int>(i));
            inside = vertex >= 0 && vertex < vertexCount;
            if (!inside || paletteSize < 0 || !blendIndices) continue;
            // A bone past the palette would take a matrix that the palette does not have.
            const std::span<std::uint8_t> bones = blendIndices->GetVertex(vertex);
            for (std::size_t k = 0; k < std::min<std::size_t>(bones.size(), 3); ++k) {
                if (bones[k] / 4 < paletteSize) continue;
                bones[k] = 0;
                ++clamped;
            }
        }
        set.mbDrawable = inside;
    }
    if (clamped > 0)
        Log("\"{}\": {} bone indices past their palettes now name the first bone of the palette.\n", mName,
            clamped);
    mMaxBoneIndex = -1;
}

void D3DMesh::FixBoundingVolumes() {
    const bool zeroBox =
        mBoundingBox.mMin.LengthSquared() <= kNearOrigin && mBoundingBox.mMax.LengthSquared() <= kNearOrigin;
    if (!zeroBox) {
        for (TriangleSet& set : mTriangleSets) {
            if (set.mBoundingSphere.mRadius != 0.0f) continue;
            Log("WARNING!!! Creating Bounding sphere in Non-Tool build\n");
            set.mBoundingSphere = SphereAround(set.mBoundingBox);
        }
        return;
    }

    mBoundingBox = {};
    K3VertexBuffer* positions = mVertexBuffers[ePositions].get();
    const BufferLocks locks(BufferLocks::ReadOnly{}, positions, mpIndexBuffer.get());
    bool first = true;
    for (TriangleSet& set : mTriangleSets) {
        set.mBoundingBox = {};
        // The strips count as much as the list.
        const std::vector<int> indices = ReadIndices(set);
        if (indices.empty() || !positions) continue;
        set.mBoundingBox.SetToPoint(positions->GetVector3(indices[0]));
        for (const int vertex : indices) set.mBoundingBox.AddPoint(positions->GetVector3(vertex));
        Log("WARNING!!! Creating Bounding sphere in Non-Tool build\n");
        set.mBoundingSphere = SphereAround(set.mBoundingBox);
        if (first) {
            mBoundingBox = set.mBoundingBox;
            first = false;
        } else {
            mBoundingBox.AddPoint(set.mBoundingBox.mMin);
            mBoundingBox.AddPoint(set.mBoundingBox.mMax);
        }
    }
}

void D3DMesh::UpdateDerivedState(bool afterReading) {
    if (afterReading) mRenderID = NextRenderID();
    std::array<Set<String>, 5> names;
    for (const TriangleSet& set : mTriangleSets) {
        names[0].insert(set.mhDiffuseMap.GetObjectName().LowerCopy());
        const HandleBase* others[] = {&set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap};
        for (int kind = 1; kind < 5; ++kind) {
            if (!others[kind - 1]->IsEmpty())
                names[kind].insert(others[kind - 1]->GetObjectName().LowerCopy());
        }
    }
    for (int kind = 0; kind < 5; ++kind) {
        mTextureNames[kind] = {};
        for (const String& name : names[kind]) mTextureNames[kind].Append(name);
    }
    for (TriangleSet& set : mTriangleSets) {
        const String name = set.mhDiffuseMap.GetObjectName().LowerCopy();
        set.mDiffuseIndex =
            static_cast<int>(std::ranges::find(mTextureNames[0], name) - mTextureNames[0].begin());
    }

    CheckTriangleSets();
    if (afterReading) {
        ObjCacheMgr::UpdateLoadingProgress();
        FixBoundingVolumes();
    }
    // What the shaders were chosen for, so that UpdateShaders chooses again when it changes.
    mbLowQualityRender = GetRenderCaps().IsLowQuality();
    mbNewRenderingSystem = GetRenderCaps().IsNewRenderingSystem();
    for (TriangleSet& set : mTriangleSets) SelectShaders(set);
}

void D3DMesh::SetDiffuseMap(const Handle<K3Texture>& texture) {
    for (TriangleSet& set : mTriangleSets) set.mhDiffuseMap = texture;
    UpdateDerivedState(false);
    mRenderID = NextRenderID();
}

Set<String> D3DMesh::CollectTextureNames() const {
    Set<String> names;
    for (const TriangleSet& set : mTriangleSets) {
        for (const HandleBase* handle : {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap,
                                         &set.mhEnvMap, &set.mhToonLightQuantized}) {
            if (!handle->GetObjectName().empty()) names.insert(handle->GetObjectName());
        }
    }
    return names;
}

void D3DMesh::CollectAlphaTextureNames(Set<String>& names) const {
    constexpr int kAlphaModes[] = {TriangleSet::kBlendAlpha,     TriangleSet::kBlendAlphaAlphaTest,
                                   TriangleSet::kBlendAlphaTest, TriangleSet::kBlendInvAlphaTest,
                                   TriangleSet::kBlendAlphaAdd,  TriangleSet::kBlendAlphaSubtract};
    for (const TriangleSet& set : mTriangleSets) {
        if (std::ranges::find(kAlphaModes, set.mAlphaMode) != std::end(kAlphaModes)) {
            names.insert(set.mhDiffuseMap.GetObjectName().LowerCopy());
        }
        names.insert(set.mhBumpMap.GetObjectName().LowerCopy());
        names.insert(set.mhLightMap.GetObjectName().LowerCopy());
    }
}

void D3DMesh::CollectBumpHeights(Map<String, float>& heights) const {
    for (const TriangleSet& set : mTriangleSets) {
        if (!set.mhBumpMap.GetObjectName().empty()) heights[set.mhBumpMap.GetObjectName()] = set.mfBumpHeight;
    }
}

void D3DMesh::LockTextures() {
    for (const TriangleSet& set : mTriangleSets) {
        for (const HandleBase* handle :
             {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap}) {
            if (!handle->IsEmpty()) mLockedTextures.emplace_back(*handle);
        }
    }
}

void D3DMesh::UnlockTextures() {
    mLockedTextures.clear();
}

// Vertex alpha

void D3DMesh::CreateVertexAlphaBuffer() {
    mbVertexAlphaSupport = true;
    auto alpha = std::make_unique<K3VertexBuffer>();
    alpha->Create(GetVertexCount(), 4, K3VertexBuffer::eVertexAlpha);
    const BufferLocks locks(alpha.get());
    for (int i = 0; i < alpha->mNumVerts; ++i) alpha->SetFloat(i, 0, 1.0f);
    mVertexBuffers[eVertexAlpha] = std::move(alpha);
}

float D3DMesh::GetAverageVertexAlpha() {
    if (!mVertexBuffers[eVertexAlpha]) CreateVertexAlphaBuffer();
    K3VertexBuffer& alpha = *mVertexBuffers[eVertexAlpha];
    const int count = GetVertexCount();
    if (count <= 0) return 0.0f;
    const BufferLocks locks(BufferLocks::ReadOnly{}, &alpha);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += alpha.GetFloat(i);
    return sum / static_cast<float>(count);
}

void D3DMesh::AdjustVertexAlpha(const Vector3& centre, float radius, float amount) {
    AdjustAlphaNear(mVertexBuffers[eVertexAlpha].get(), mVertexBuffers[ePositions].get(), centre, radius,
                    amount);
}

void AdjustAlphaNear(K3VertexBuffer* alpha, K3VertexBuffer* positions, const Vector3& centre, float radius,
                     float amount) {
    if (!alpha || !positions || !(radius > 0.0f)) return;
    const BufferLocks locks(alpha, positions);
    for (int i = 0; i < std::min(alpha->mNumVerts, positions->mNumVerts); ++i) {
        const float distance = Distance(positions->GetVector3(i), centre);
        if (!(distance < radius)) continue;
        const float falloff = 1.0f - distance / radius;
        alpha->SetFloat(i, 0, Clamp(alpha->GetFloat(i) + falloff * falloff * amount, 0.0f, 1.0f));
    }
}

float D3DMesh::GetVertexAlpha(int vertex) const {
    K3VertexBuffer* alpha = mVertexBuffers[eVertexAlpha].get();
    if (!alpha) return 1.0f;
    const BufferLocks locks(BufferLocks::ReadOnly{}, alpha);
    return alpha->GetFloat(vertex);
}

void D3DMesh::CopyVertex(const K3VertexBuffer* source, int sourceIndex, K3VertexBuffer* destination,
                         int destinationIndex) {
    if (source && destination) destination->SetVertex(destinationIndex, source->GetVertex(sourceIndex));
}

// Compression

void D3DMesh::SetCompressionFlags(int limitMillimetres) {
    const auto set = [&](Slot slot, bool compressed) {
        if (mVertexBuffers[slot]) mVertexBuffers[slot]->SetCompressed(compressed);
    };
    if (K3VertexBuffer* positions = mVertexBuffers[ePositions].get()) {
        positions->SetCompressed(positions->CanCompressPositions(limitMillimetres, mName));
    }
    const bool normals = CanCompressNormals();
    set(eNormals, normals);
    set(eTangents, normals);
    set(eBlendIndices, true);
    set(eVertexAlpha, true);
    for (const Slot slot : {eTexCoords0, eTexCoords1, eExtraA, eExtraB}) set(slot, false);
    set(eSmoothNormals, true);
}

bool D3DMesh::CanCompressNormals() const {
    K3VertexBuffer* normals = mVertexBuffers[eNormals].get();
    K3VertexBuffer* tangents = mVertexBuffers[eTangents].get();
    if (!normals) return false;
    if (!tangents) return true;
    if (normals->mNumVerts != tangents->mNumVerts) return false;
    const BufferLocks locks(BufferLocks::ReadOnly{}, normals, tangents);
    for (int i = 0; i < normals->mNumVerts; ++i) {
        if (Dot(tangents->GetVector3(i), normals->GetVector3(i)) > 0.98f) return false;
    }
    return true;
}

void D3DMesh::SetAllBuffersCompressed() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slot != eBlendWeights && mVertexBuffers[slot]) mVertexBuffers[slot]->SetCompressed(true);
    }
}

// Texture helpers

std::unique_ptr<K3Texture> LoadTextureOrWhite(std::string_view fileName) {
    constexpr int kBlankSize = 512;
    auto texture = std::make_unique<K3Texture>();
    if (!texture->Import(fileName, true, false, false)) {
        texture->CreateBlank(kBlankSize, kBlankSize);
        int pitch = 0;
        if (std::uint8_t* bits = texture->Lock(pitch))
            std::fill_n(bits, std::size_t(pitch) * kBlankSize, 0xFF);
        texture->Unlock();
    }
    texture->SetAlphaHDR();
    return texture;
}

void CopyOpaqueTexels(K3Texture& destination, K3Texture* source) {
    if (!source || !source->ConvertFormat(platform::PixelFormat::eA8R8G8B8) || !destination.GetImage() ||
        destination.GetImage()->GetFormat() != platform::PixelFormat::eA8R8G8B8) {
        return;
    }
    const auto [width, height] = destination.GetLevelSize(0);
    const auto [sourceWidth, sourceHeight] = source->GetLevelSize(0);
    int pitch = 0, sourcePitch = 0;
    std::uint8_t* target = destination.Lock(pitch);
    const std::uint8_t* bits = source->Lock(sourcePitch);
    for (int y = 0; y < std::min(height, sourceHeight); ++y) {
        for (int x = 0; x < std::min(width, sourceWidth); ++x) {
            const std::uint8_t* texel = bits + y * sourcePitch + x * 4;
            if (texel[3] > 7) std::copy_n(texel, 4, target + y * pitch + x * 4);
        }
    }
    source->Unlock();
    destination.Unlock();
}

}  // namespace kestrune
