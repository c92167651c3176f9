// One stream of vertices and one list of indices, each with the counts that are stored with it. The bytes in
// main memory are the master; a renderer uploads them after each unlock. A buffer is read and written only
// between Lock and Unlock; a lock that may write counts as a change, which the renderer uploads at the next
// draw.
//
// A stored vertex buffer is its members and then its data, raw or in the compressed form of its type:
// positions as a palette of boxes, normals as 16-bit codes, texture coordinates as 16-bit fixed-point pairs
// and 12-byte weights as 16-bit codes.

#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/math/vector.h"
#include "meta/declare.h"
#include "platform/device_object.h"

namespace kestrune {

class K3VertexBuffer {
public:
    enum Type : int {
        eRaw = 0,
        ePositions = 1,
        eNormals = 2,
        eTexCoords = 3,
        eWeights = 4,
        eVertexAlpha = 6
    };

    // Bytes of the palette that precedes the vertices of compressed positions.
    static constexpr int kPositionPaletteSize = 256 * 24;
    // Of a texture coordinate stored compressed.
    static constexpr int kTexCoordFractionBits = 11;

    K3VertexBuffer() = default;
    K3VertexBuffer(const K3VertexBuffer&) = default;
    K3VertexBuffer(K3VertexBuffer&&) = default;
    K3VertexBuffer& operator=(const K3VertexBuffer&) = default;
    K3VertexBuffer& operator=(K3VertexBuffer&&) = default;
    // No stream of the renderer keeps it.
    ~K3VertexBuffer();

    // A count of 0 or less makes no data.
    bool Create(int vertexCount, int vertexSize, int type);
    // False without data.
    bool Lock(bool readOnly = false);
    // False without data; true when no lock is held afterwards.
    bool Unlock();
    void Release();
    bool ReleaseDeviceBuffer();
    [[nodiscard]] bool HasData() const { return mData.has_value(); }

    // Under a lock. A vertex outside the buffer is left alone, and reads as zero.
    void SetVertex(int index, std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::span<std::uint8_t> GetVertex(int index);
    [[nodiscard]] std::span<const std::uint8_t> GetVertex(int index) const;
    [[nodiscard]] float GetFloat(int index, int component = 0) const;
    void SetFloat(int index, int component, float value);
    [[nodiscard]] Vector3 GetVector3(int index) const;
    void SetVector3(int index, const Vector3& value);
    // The whole data under a lock; empty without one.
    [[nodiscard]] std::span<std::uint8_t> GetBytes();

    [[nodiscard]] bool IsCompressed() const {
        return mType == eTexCoords ? mbStoreUVCompressed : mbStoreCompressed;
    }
    void SetCompressed(bool compressed) {
        (mType == eTexCoords ? mbStoreUVCompressed : mbStoreCompressed) = compressed;
    }
    [[nodiscard]] int GetStoredSize() const;
    [[nodiscard]] int GetPositionPaletteSize() const { return mNumVerts * 4 + kPositionPaletteSize; }

    [[nodiscard]] static std::uint16_t EncodeWeights16(float first, float second, float third);
    [[nodiscard]] static std::array<float, 3> DecodeWeights16(std::uint16_t code);
    [[nodiscard]] static std::uint16_t EncodeNormal16(Vector3 normal);
    [[nodiscard]] static Vector3 DecodeNormal16(std::uint16_t code);
    [[nodiscard]] static std::uint16_t EncodeTexCoord16(float value);

    // The palette block of the positions, and their values after it in place of the old ones.
    [[nodiscard]] std::vector<std::uint8_t> CompressPositions();
    void DecompressPositions(std::span<const std::uint8_t> block);
    // Whether the palette moves no position further than the limit, in millimetres; -1 refuses and 0
    // accepts at once.
    [[nodiscard]] bool CanCompressPositions(int limit, std::string_view meshName);

    // For the renderer: the number of the last change, the bytes as they are, and the device's copy.
    [[nodiscard]] std::uint64_t GetChange() const { return mChange; }
    void MarkChanged();
    [[nodiscard]] std::span<const std::uint8_t> GetData() const {
        return mData ? std::span<const std::uint8_t>(*mData) : std::span<const std::uint8_t>();
    }
    [[nodiscard]] platform::DeviceObject& GetDeviceObject() const { return mDeviceObject; }

    bool mbLocked = false;
    int mNumVerts = 0;
    int mVertSize = 0;
    int mType = eRaw;
    bool mbStoreCompressed = false;
    bool mbStoreUVCompressed = false;

private:
    friend class VertexBufferFile;

    // Whether the positions are stored as a palette.
    [[nodiscard]] bool UsesPalette() const;
    void EncodeData(std::span<std::uint8_t> block);
    void DecodeData(std::span<const std::uint8_t> block);

    std::optional<std::vector<std::uint8_t>> mData;
    std::uint64_t mChange = 0;
    // The compressed form that was last read or written, and the change of the data that it holds.
    std::vector<std::uint8_t> mStoredCodes;
    std::uint64_t mStoredCodesChange = 0;
    bool mbWriteLock = false;
    mutable platform::DeviceObject mDeviceObject{platform::DeviceObject::eBuffer};
};

class K3IndexBuffer {
public:
    static constexpr int kFormat16 = 101;
    static constexpr int kFormat32 = 102;

    K3IndexBuffer() = default;
    K3IndexBuffer(const K3IndexBuffer&) = default;
    K3IndexBuffer(K3IndexBuffer&&) = default;
    K3IndexBuffer& operator=(const K3IndexBuffer&) = default;
    K3IndexBuffer& operator=(K3IndexBuffer&&) = default;
    // The renderer does not keep it as its indices.
    ~K3IndexBuffer();

    bool Create(int indexCount, int format);
    bool Lock(bool readOnly = false);
    bool Unlock();
    // Also sets the counts to 0.
    void Release();
    [[nodiscard]] bool HasData() const { return mData.has_value(); }

    // Under a lock. A position outside the buffer reads as 0 and takes nothing.
    [[nodiscard]] int GetIndex(int position) const;
    void SetIndex(int position, int value);

    // For the renderer: the number of the last change, the bytes as they are, and the device's copy.
    [[nodiscard]] std::uint64_t GetChange() const { return mChange; }
    void MarkChanged();
    [[nodiscard]] std::span<const std::uint8_t> GetData() const {
        return mData ? std::span<const std::uint8_t>(*mData) : std::span<const std::uint8_t>();
    }
    [[nodiscard]] platform::DeviceObject& GetDeviceObject() const { return mDeviceObject; }

    bool mbLocked = false;
    int mFormat = kFormat16;
    int mNumIndicies = 0;
    int mIndexByteSize = 0;

private:
    friend class IndexBufferFile;

    std::optional<std::vector<std::uint8_t>> mData;
    std::uint64_t mChange = 0;
    // The compressed form that was last read or written, and the change of the data that it holds.
    std::vector<std::uint8_t> mStoredCodes;
    std::uint64_t mStoredCodesChange = 0;
    bool mbWriteLock = false;
    mutable platform::DeviceObject mDeviceObject{platform::DeviceObject::eBuffer};
};

KESTRUNE_REFLECT(class, K3VertexBuffer);
KESTRUNE_REFLECT(class, K3IndexBuffer);

// The number of the last change of any vertex or index buffer. It only grows, so that a renderer that saw it
// last can tell that none of the buffers that it holds changed since.
[[nodiscard]] std::uint64_t GetLastBufferChange();

}  // namespace kestrune
