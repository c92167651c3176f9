#include "render/assets/vertex_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "core/console.h"
#include "core/math/packing.h"
#include "core/math/scalar.h"
#include "render/assets/position_octree.h"
#include "render/render_device.h"

namespace kestrune {
namespace {

constexpr int kPaletteEntries = 256;
constexpr int kPositionSize = 12;

// One count for all buffers, so that a number never returns to a buffer that was refilled.
std::uint64_t gBufferChanges = 0;

std::uint64_t NextChange() {
    return ++gBufferChanges;
}

}  // namespace

std::uint64_t GetLastBufferChange() {
    return gBufferChanges;
}

void K3VertexBuffer::MarkChanged() {
    mChange = NextChange();
}

void K3IndexBuffer::MarkChanged() {
    mChange = NextChange();
}

K3VertexBuffer::~K3VertexBuffer() {
    RenderDevice::Forget(*this);
}

bool K3VertexBuffer::Create(int vertexCount, int vertexSize, int type) {
    Release();
    mNumVerts = vertexCount;
    mVertSize = vertexSize;
    mType = type;
    if (vertexCount > 0 && vertexSize >= 0) mData.emplace(std::size_t(vertexCount) * vertexSize);
    MarkChanged();
    return true;
}

bool K3VertexBuffer::Lock(bool readOnly) {
    if (!mData) return false;
    mbWriteLock = mbWriteLock || !readOnly;
    mbLocked = true;
    return true;
}

bool K3VertexBuffer::Unlock() {
    if (!mData) return false;
    if (std::exchange(mbWriteLock, false)) MarkChanged();
    mbLocked = false;
    return true;
}

void K3VertexBuffer::Release() {
    mData.reset();
    mbLocked = false;
}

bool K3VertexBuffer::ReleaseDeviceBuffer() {
    const bool had = HasData();
    Release();
    return had;
}

std::span<std::uint8_t> K3VertexBuffer::GetBytes() {
    return mbLocked && mData ? std::span(*mData) : std::span<std::uint8_t>();
}

std::span<std::uint8_t> K3VertexBuffer::GetVertex(int index) {
    if (!mbLocked || !mData || index < 0 || index >= mNumVerts) return {};
    return std::span(*mData).subspan(std::size_t(index) * mVertSize, mVertSize);
}

std::span<const std::uint8_t> K3VertexBuffer::GetVertex(int index) const {
    return const_cast<K3VertexBuffer*>(this)->GetVertex(index);
}

void K3VertexBuffer::SetVertex(int index, std::span<const std::uint8_t> bytes) {
    CopyBytes(GetVertex(index), bytes);
}

float K3VertexBuffer::GetFloat(int index, int component) const {
    float value = 0.0f;
    const std::span<const std::uint8_t> vertex = GetVertex(index);
    if (component >= 0 && std::size_t(component + 1) * 4 <= vertex.size())
        std::memcpy(&value, &vertex[component * 4], 4);
    return value;
}

void K3VertexBuffer::SetFloat(int index, int component, float value) {
    const std::span<std::uint8_t> vertex = GetVertex(index);
    if (component >= 0 && std::size_t(component + 1) * 4 <= vertex.size())
        std::memcpy(&vertex[component * 4], &value, 4);
}

Vector3 K3VertexBuffer::GetVector3(int index) const {
    return {GetFloat(index, 0), GetFloat(index, 1), GetFloat(index, 2)};
}

void K3VertexBuffer::SetVector3(int index, const Vector3& value) {
    for (int axis = 0; axis < 3; ++axis) SetFloat(index, axis, value[axis]);
}

bool K3VertexBuffer::UsesPalette() const {
    return mType == ePositions && mVertSize >= kPositionSize &&
           std::int64_t{mNumVerts} * 4 + kPositionPaletteSize < std::int64_t{mNumVerts} * mVertSize;
}

int K3VertexBuffer::GetStoredSize() const {
    const int raw = mNumVerts * mVertSize;
    if (!IsCompressed()) return raw;
    switch (mType) {
    case ePositions:
        return UsesPalette() ? GetPositionPaletteSize() : raw;
    case eNormals:
    case eWeights:
        return mNumVerts * 2;
    case eTexCoords:
        return mNumVerts * 4;
    default:
        return raw;
    }
}

std::uint16_t K3VertexBuffer::EncodeWeights16(float first, float second, float third) {
    first = std::max(first, 0.0f);
    second = std::max(second, 0.0f);
    third = std::max(third, 0.0f);
    const float sum = first + second + third;
    if (sum < 1e-6f) return 255;
    return static_cast<std::uint16_t>(QuantizeFloat(first / sum, 8, 0.0f, 1.0f) |
                                      QuantizeFloat(second / sum, 8, 0.0f, 1.0f) << 8);
}

std::array<float, 3> K3VertexBuffer::DecodeWeights16(std::uint16_t code) {
    const float first = DequantizeFloat(code & 0xFF, 8, 0.0f, 1.0f);
    const float second = DequantizeFloat(code >> 8, 8, 0.0f, 1.0f);
    return {first, second, 1.0f - first - second};
}

std::uint16_t K3VertexBuffer::EncodeNormal16(Vector3 normal) {
    if (normal.Length() >= 1e-20f) normal = normal / normal.Length();
    return static_cast<std::uint16_t>(QuantizeFloat(normal.x, 7, -1.0f, 1.0f) |
                                      QuantizeFloat(normal.y, 7, -1.0f, 1.0f) << 7 |
                                      (normal.z < 0.0f ? 1 << 14 : 0));
}

Vector3 K3VertexBuffer::DecodeNormal16(std::uint16_t code) {
    const float x = DequantizeFloat(code & 0x7F, 7, -1.0f, 1.0f);
    const float y = DequantizeFloat((code >> 7) & 0x7F, 7, -1.0f, 1.0f);
    const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
    return {x, y, code & (1 << 14) ? -z : z};
}

// Truncated toward zero, and limited to what 16 bits hold.
std::uint16_t K3VertexBuffer::EncodeTexCoord16(float value) {
    const float scaled = std::isfinite(value) ? std::ldexp(value, kTexCoordFractionBits) : 0.0f;
    return static_cast<std::uint16_t>(
        std::clamp(TruncateToInt(Clamp(scaled, -32767.0f, 32767.0f)), -32767, 32767));
}

void K3VertexBuffer::EncodeData(std::span<std::uint8_t> block) {
    if (!Lock(true)) return;
    const std::span<const std::uint8_t> raw = *mData;
    if (!IsCompressed() || mType == eVertexAlpha || mType == eRaw) {
        CopyBytes(block, raw);
    } else if (mType == ePositions) {
        CopyBytes(block, UsesPalette() ? std::span<const std::uint8_t>(CompressPositions()) : raw);
    } else {
        for (int i = 0; i < mNumVerts; ++i) {
            std::uint8_t* out = block.data() + (mType == eTexCoords ? 4 : 2) * i;
            if (mType == eNormals) {
                StoreBytes(out, EncodeNormal16(GetVector3(i)));
            } else if (mType == eTexCoords) {
                StoreBytes(out, EncodeTexCoord16(GetFloat(i, 0)));
                StoreBytes(out + 2, EncodeTexCoord16(GetFloat(i, 1)));
            } else if (mType == eWeights) {
                StoreBytes(out, EncodeWeights16(GetFloat(i, 0), GetFloat(i, 1), GetFloat(i, 2)));
            } else {
                CopyBytes(block, raw);
                break;
            }
        }
    }
    Unlock();
}

void K3VertexBuffer::DecodeData(std::span<const std::uint8_t> block) {
    if (!Lock()) return;
    if (!IsCompressed() || mType == eVertexAlpha || mType == eRaw) {
        CopyBytes(*mData, block);
    } else if (mType == ePositions) {
        UsesPalette() ? DecompressPositions(block) : (void)CopyBytes(*mData, block);
    } else if (mType == eNormals || mType == eTexCoords || mType == eWeights) {
        const int codeSize = mType == eTexCoords ? 4 : 2;
        for (int i = 0; i < mNumVerts && std::size_t(i + 1) * codeSize <= block.size(); ++i) {
            const std::uint8_t* in = block.data() + std::size_t(i) * codeSize;
            if (mType == eNormals) {
                SetVector3(i, DecodeNormal16(LoadBytes<std::uint16_t>(in)));
            } else if (mType == eTexCoords) {
                SetFloat(i, 0, FixedToFloat(LoadBytes<std::uint16_t>(in), kTexCoordFractionBits));
                SetFloat(i, 1, FixedToFloat(LoadBytes<std::uint16_t>(in + 2), kTexCoordFractionBits));
            } else {
                const std::array<float, 3> weights = DecodeWeights16(LoadBytes<std::uint16_t>(in));
                for (int k = 0; k < 3; ++k) SetFloat(i, k, weights[k]);
            }
        }
    } else {
        CopyBytes(*mData, block);
    }
    Unlock();
}

std::vector<std::uint8_t> K3VertexBuffer::CompressPositions() {
    std::vector<Vector3> positions(mNumVerts);
    const bool wasLocked = mbLocked;
    if (!Lock()) return {};
    for (int i = 0; i < mNumVerts; ++i) positions[i] = GetVector3(i);
    if (!wasLocked) Unlock();

    PositionOctree tree(positions);
    tree.Reduce(kPaletteEntries);
    std::vector<std::uint8_t> block(GetPositionPaletteSize());
    int index = 0;
    for (const PositionOctree::Node* leaf : tree.GetLeaves()) {
        const float corners[6] = {leaf->mBox.mMin.x, leaf->mBox.mMin.y, leaf->mBox.mMin.z,
                                  leaf->mBox.mMax.x, leaf->mBox.mMax.y, leaf->mBox.mMax.z};
        std::memcpy(block.data() + index * sizeof corners, corners, sizeof corners);
        for (const int vertex : leaf->mPoints) {
            const std::uint32_t word =
                EncodeInBox(tree.GetPosition(vertex), leaf->mBox) | std::uint32_t(index) << 24;
            StoreBytes(block.data() + kPositionPaletteSize + std::size_t(vertex) * 4, word);
        }
        ++index;
    }
    DecompressPositions(block);
    return block;
}

void K3VertexBuffer::DecompressPositions(std::span<const std::uint8_t> block) {
    if (block.size() < std::size_t(GetPositionPaletteSize())) return;
    const bool wasLocked = mbLocked;
    if (!Lock()) return;
    for (int i = 0; i < mNumVerts; ++i) {
        const auto word = LoadBytes<std::uint32_t>(block.data() + kPositionPaletteSize + std::size_t(i) * 4);
        float corners[6];
        std::memcpy(corners, block.data() + (word >> 24) * sizeof corners, sizeof corners);
        const BoundingBox box{{corners[0], corners[1], corners[2]}, {corners[3], corners[4], corners[5]}};
        SetVector3(i, DecodeFromBox(word & 0xFFFFFF, box));
    }
    if (!wasLocked) Unlock();
}

bool K3VertexBuffer::CanCompressPositions(int limit, std::string_view meshName) {
    if (limit == -1) {
        Log("Can't compress vertex buffer for mesh:{} forced as UNCOMPRESSED\n", meshName);
        return false;
    }
    if (limit == 0) return true;
    std::vector<Vector3> positions(std::max(mNumVerts, 0));
    const bool wasLocked = mbLocked;
    if (!Lock(true)) return true;
    for (int i = 0; i < mNumVerts; ++i) positions[i] = GetVector3(i);
    if (!wasLocked) Unlock();

    const int displacement = PositionOctree(positions).Reduce(kPaletteEntries);
    if (limit < displacement) {
        Log("Can't compress vertex buffer for mesh: {}: maxmimum vertex displacement > than max error {}mm\n",
            meshName, limit);
        return false;
    }
    return true;
}

// Index buffers

K3IndexBuffer::~K3IndexBuffer() {
    RenderDevice::Forget(*this);
}

bool K3IndexBuffer::Create(int indexCount, int format) {
    Release();
    mFormat = format;
    mNumIndicies = indexCount;
    mIndexByteSize = format == kFormat16 ? 2 : 4;
    if (indexCount > 0) mData.emplace(std::size_t(indexCount) * mIndexByteSize);
    MarkChanged();
    return true;
}

bool K3IndexBuffer::Lock(bool readOnly) {
    if (!mData) return false;
    mbWriteLock = mbWriteLock || !readOnly;
    mbLocked = true;
    return true;
}

bool K3IndexBuffer::Unlock() {
    if (!mData) return false;
    if (std::exchange(mbWriteLock, false)) MarkChanged();
    mbLocked = false;
    return true;
}

void K3IndexBuffer::Release() {
    mData.reset();
    mbLocked = false;
    mFormat = mNumIndicies = mIndexByteSize = 0;
}

int K3IndexBuffer::GetIndex(int position) const {
    if (!mbLocked || !mData || position < 0 || position >= mNumIndicies) return 0;
    const std::uint8_t* at = mData->data() + std::size_t(position) * mIndexByteSize;
    if (mIndexByteSize == 2) return LoadBytes<std::uint16_t>(at);
    if (mIndexByteSize == 4) return LoadBytes<std::int32_t>(at);
    return 0;
}

void K3IndexBuffer::SetIndex(int position, int value) {
    if (!mbLocked || !mData || position < 0 || position >= mNumIndicies) return;
    std::uint8_t* at = mData->data() + std::size_t(position) * mIndexByteSize;
    if (mIndexByteSize == 2) StoreBytes(at, static_cast<std::uint16_t>(value));
    if (mIndexByteSize == 4) StoreBytes(at, static_cast<std::int32_t>(value));
}

}  // namespace kestrune
