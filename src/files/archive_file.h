// Reading the entries of a packed archive. Any thread may; they take turns at the archive's one file.

#pragma once

#include "files/archive_format.h"

namespace kestrune {

// An open archive file. Its entry files share it, and so go on working when the archive is unmounted or
// rewritten.
class ArchiveReader {
public:
    // The file stands at its data area.
    ArchiveReader(FilePtr file, ArchiveHeader header);

    [[nodiscard]] const ArchiveHeader& GetHeader() const { return mHeader; }
    [[nodiscard]] const FileInterface& GetFile() const { return *mpFile; }

    // From an uncompressed offset in the data area. Damage is reported, and ends the read short.
    int ReadData(std::int64_t offset, WritableByteSpan buffer);

    // Of the entries with a lower-case name, the one nearest to where the file was read last; null without
    // any.
    [[nodiscard]] const ArchiveHeader::FileInfo* FindEntry(const String& name) const;

    bool RequestDataRange(std::int64_t offset, int size, int priority);

private:
    static constexpr std::size_t kNoBlock = -1;

    int ReadStored(std::int64_t offset, WritableByteSpan buffer);
    int ReadFromBlocks(std::int64_t offset, WritableByteSpan buffer);
    bool LoadBlock(std::size_t index);

    FilePtr mpFile;
    ArchiveHeader mHeader;
    int mDataStart;
    // Where each block begins in the data area.
    std::vector<std::int64_t> mBlockOffsets;

    Bytes mStoredBlock;
    Bytes mCachedBlock;
    std::size_t mCachedIndex = kNoBlock;
};

class KSArchive_File final : public FileInterface {
public:
    KSArchive_File(std::shared_ptr<ArchiveReader> reader, ArchiveHeader::FileInfo entry,
                   std::string_view name, Flags flags);

    [[nodiscard]] FilePtr Clone() const override;

    // The position can lie outside the entry, where a read answers 0.
    int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) override {
        return mPosition = GetSeekTarget(offset, origin);
    }
    [[nodiscard]] int Tell() const override { return mPosition; }
    [[nodiscard]] int GetSize() const override { return mEntry.mSize; }

    int Read(WritableByteSpan buffer) override;
    int Write(ByteSpan /*data*/) override { return 0; }
    bool RequestRange(int offset, int size, int priority) override;

private:
    std::shared_ptr<ArchiveReader> mpReader;
    ArchiveHeader::FileInfo mEntry;
    int mPosition = 0;
};

}  // namespace kestrune
