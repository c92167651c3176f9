// The layout of a ".ksarch" file: a header, a table of contents, and a data area that is either plain or a
// run of independently compressed blocks. Enciphering covers the table and the blocks, but never a plain data
// area.

#pragma once

#include <functional>
#include <map>
#include <set>

#include "files/file_interface.h"

namespace kestrune {

// Takes the fraction done.
using ProgressCallback = std::function<void(float)>;

// Everything before the data area.
struct ArchiveHeader {
    static constexpr int kBlockSize = 65536;

    // Any other mode reads as plain.
    enum DataMode : int { ePlain = 1, eBlocks = 2 };

    // In uncompressed bytes from the start of the data area.
    struct FileInfo {
        int mOffset = 0;
        int mSize = 0;
    };

    // Of any version. Leaves the file at its data area. Nothing when the header is damaged.
    [[nodiscard]] static std::optional<ArchiveHeader> Read(FileInterface& file);

    // As the current version.
    [[nodiscard]] bool WriteHeader(FileInterface& output) const;

    // Encodes the rest of the source as blocks, and takes their sizes.
    [[nodiscard]] bool WriteBlocks(FileInterface& output, FileInterface& source,
                                   const ProgressCallback& progress = {});

    // The size of the result; nothing for a damaged block. Deciphers the stored bytes in place.
    [[nodiscard]] std::optional<std::size_t> DecodeBlock(WritableByteSpan stored,
                                                         WritableByteSpan result) const;

    // The bytes that the data area takes in the file.
    [[nodiscard]] int GetDataSize() const;

    bool mbEncrypted = false;
    DataMode mDataMode = ePlain;
    // These mean nothing to the engine, but survive a rewrite.
    int mCarriedWord = 2;
    int mCarriedWord2 = 0;
    std::vector<int> mBlockSizes;

    // The folders whose files the archive stands in for, relative to the game data.
    std::set<String> mFolders;
    // By bare name. A name can occur more than once; one with capitals can be listed but not opened.
    std::multimap<String, FileInfo> mEntries;
};

// Makes a new archive in memory.
class ArchiveBuilder {
public:
    ArchiveBuilder(ArchiveHeader::DataMode dataMode, bool encrypted);

    // The path is relative to the game data. The entry is found by its bare name.
    void Add(std::string_view path, ByteSpan content);

    // Nothing when the archive would be too large for its 32-bit offsets.
    [[nodiscard]] std::optional<Bytes> Build() &&;

private:
    ArchiveHeader mHeader;
    Bytes mData;
};

}  // namespace kestrune
