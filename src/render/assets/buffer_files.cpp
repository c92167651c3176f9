// A stored buffer is its members and then one raw block of its data. A reader checks the counts and sizes
// against what the stream holds before it makes room for them.

#include <climits>

#include "meta/describe.h"
#include "render/assets/vertex_buffer.h"

namespace kestrune {
namespace {

// The largest vertex that a compressed form fills, with room for padding.
constexpr int kMaxCompressedVertexSize = 64;
constexpr int kWeightsVertexSize = 12;

}  // namespace

class VertexBufferFile {
public:
    static MetaResult Serialize(K3VertexBuffer& buffer, MetaStream& stream) {
        // Only three weights have a 16-bit code.
        if (stream.IsWriting() && buffer.mType == K3VertexBuffer::eWeights &&
            buffer.mVertSize != kWeightsVertexSize) {
            buffer.mbStoreCompressed = false;
        }
        const bool wasLocked = std::exchange(buffer.mbLocked, false);
        const bool ok = Succeeded(Meta::Serialize.Default(buffer, stream));
        buffer.mbLocked = stream.IsWriting() && wasLocked;
        if (!ok || stream.HasFailed()) return MetaResult::eFailed;

        if (stream.IsReading()) {
            if (!CheckSizes(buffer, stream)) return MetaResult::eFailed;
            buffer.Create(buffer.mNumVerts, buffer.mVertSize, buffer.mType);
        }
        if (buffer.mNumVerts <= 0) return MetaResult::eDone;

        const std::size_t size = buffer.GetStoredSize();
        if (stream.IsWriting() && KeepsCodes(buffer) && buffer.mStoredCodesChange == buffer.mChange &&
            buffer.mStoredCodes.size() == size) {
            stream.WriteData(buffer.mStoredCodes);
            return MetaResult::eDone;
        }
        std::vector<std::uint8_t> block(size);
        if (stream.IsWriting()) {
            buffer.EncodeData(block);
            stream.WriteData(block);
        } else {
            stream.SerializeBuffer(block, buffer.GetStoredSize());
            if (stream.HasFailed()) return MetaResult::eFailed;
            buffer.DecodeData(block);
        }
        buffer.mStoredCodes = KeepsCodes(buffer) ? std::move(block) : std::vector<std::uint8_t>();
        buffer.mStoredCodesChange = buffer.mChange;
        return MetaResult::eDone;
    }

private:
    // Decoded values coded again move by up to a step, and further at each writing, so a buffer whose data
    // are coded writes the codes that it last read or wrote for as long as its data stay as they are.
    static bool KeepsCodes(const K3VertexBuffer& buffer) {
        return buffer.IsCompressed() &&
               buffer.GetStoredSize() != std::int64_t{buffer.mNumVerts} * buffer.mVertSize;
    }

    static bool CheckSizes(const K3VertexBuffer& buffer, MetaStream& stream) {
        const std::int64_t count = buffer.mNumVerts, size = buffer.mVertSize;
        if (!stream.Require(count >= 0 && size >= 0 && count * size <= INT_MAX,
                            "A vertex buffer has a bad size.")) {
            return false;
        }
        if (!stream.Require(!buffer.IsCompressed() || buffer.GetStoredSize() == count * size ||
                                size <= kMaxCompressedVertexSize,
                            "A compressed vertex buffer has vertices that its form cannot fill.")) {
            return false;
        }
        return stream.CheckCount(buffer.GetStoredSize());
    }
};

class IndexBufferFile {
public:
    static MetaResult Serialize(K3IndexBuffer& buffer, MetaStream& stream) {
        const bool wasLocked = std::exchange(buffer.mbLocked, false);
        const bool ok = Succeeded(Meta::Serialize.Default(buffer, stream));
        buffer.mbLocked = stream.IsWriting() && wasLocked;
        if (!ok || stream.HasFailed()) return MetaResult::eFailed;

        if (stream.IsReading()) {
            const std::int64_t size =
                std::int64_t{buffer.mNumIndicies} * (buffer.mFormat == K3IndexBuffer::kFormat16 ? 2 : 4);
            if (!stream.Require(buffer.mNumIndicies >= 0, "An index count is negative.") ||
                !stream.CheckCount(size)) {
                return MetaResult::eFailed;
            }
            // An empty buffer keeps the sizes that it was stored with.
            buffer.mNumIndicies > 0 ? (void)buffer.Create(buffer.mNumIndicies, buffer.mFormat)
                                    : buffer.mData.reset();
        }
        if (!buffer.mData) return MetaResult::eDone;
        stream.SerializeBytes(*buffer.mData);
        return ToMetaResult(!stream.HasFailed());
    }
};

void Describe(TypeBuilder<K3VertexBuffer>& type) {
    type.Member("mbLocked", &K3VertexBuffer::mbLocked)
        .Member("mNumVerts", &K3VertexBuffer::mNumVerts)
        .Member("mVertSize", &K3VertexBuffer::mVertSize)
        .Member("mType", &K3VertexBuffer::mType)
        .Member("mbStoreCompressed", &K3VertexBuffer::mbStoreCompressed)
        .Member("mbStoreUVCompressed", &K3VertexBuffer::mbStoreUVCompressed);
    type.On(Meta::Serialize, VertexBufferFile::Serialize);
}

void Describe(TypeBuilder<K3IndexBuffer>& type) {
    type.Member("mbLocked", &K3IndexBuffer::mbLocked)
        .Member("mFormat", &K3IndexBuffer::mFormat)
        .Member("mNumIndicies", &K3IndexBuffer::mNumIndicies)
        .Member("mIndexByteSize", &K3IndexBuffer::mIndexByteSize);
    type.On(Meta::Serialize, IndexBufferFile::Serialize);
}

}  // namespace kestrune
