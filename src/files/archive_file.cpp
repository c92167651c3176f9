#include "files/archive_file.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "core/console.h"

namespace kestrune {
namespace {

constexpr int kBlockSize = ArchiveHeader::kBlockSize;

}  // namespace

ArchiveReader::ArchiveReader(FilePtr file, ArchiveHeader header)
    : mpFile(std::move(file)), mHeader(std::move(header)), mDataStart(mpFile->Tell()) {
    std::exclusive_scan(mHeader.mBlockSizes.begin(), mHeader.mBlockSizes.end(),
                        std::back_inserter(mBlockOffsets), std::int64_t{0});
}

int ArchiveReader::ReadData(std::int64_t offset, WritableByteSpan buffer) {
    const auto lock = mpFile->Lock();
    const int count = mHeader.mDataMode == ArchiveHeader::eBlocks ? ReadFromBlocks(offset, buffer)
                                                                  : ReadStored(offset, buffer);
    if (count != std::ssize(buffer)) {
        Log(Channel::kFileSystem, "The archive \"{}\" is damaged at data offset {}.\n", mpFile->GetName(),
            offset + count);
    }
    return count;
}

int ArchiveReader::ReadStored(std::int64_t offset, WritableByteSpan buffer) {
    const std::int64_t position = mDataStart + offset;
    return position <= INT_MAX && mpFile->Seek(static_cast<int>(position)) == position ? mpFile->Read(buffer)
                                                                                       : 0;
}

int ArchiveReader::ReadFromBlocks(std::int64_t offset, WritableByteSpan buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t inBlock = (offset + done) % kBlockSize;
        if (!LoadBlock((offset + done) / kBlockSize) || inBlock >= mCachedBlock.size()) break;
        done += CopyBytes(buffer.subspan(done), std::span(mCachedBlock).subspan(inBlock));
    }
    return static_cast<int>(done);
}

bool ArchiveReader::LoadBlock(std::size_t index) {
    if (index == mCachedIndex) return true;
    if (index >= mBlockOffsets.size()) return false;

    mCachedIndex = kNoBlock;
    mStoredBlock.resize(mHeader.mBlockSizes[index]);
    mCachedBlock.resize(kBlockSize);
    // A scratched disc may give the right bytes on another try.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (ReadStored(mBlockOffsets[index], mStoredBlock) != std::ssize(mStoredBlock)) continue;
        if (const auto size = mHeader.DecodeBlock(mStoredBlock, mCachedBlock)) {
            mCachedBlock.resize(*size);
            mCachedIndex = index;
            return true;
        }
    }
    return false;
}

const ArchiveHeader::FileInfo* ArchiveReader::FindEntry(const String& name) const {
    const auto [first, last] = mHeader.mEntries.equal_range(name);
    if (first == last) return nullptr;
    const auto lock = mpFile->Lock();
    const std::int64_t head = mpFile->Tell() - mDataStart;
    return &std::ranges::min_element(first, last, {}, [&](const auto& entry) {
                return std::abs(entry.second.mOffset - head);
            })->second;
}

bool ArchiveReader::RequestDataRange(std::int64_t offset, int size, int priority) {
    if (offset < 0) return false;
    if (mHeader.mDataMode == ArchiveHeader::eBlocks) {
        if (offset / kBlockSize >= std::ssize(mBlockOffsets)) return false;
        offset = mBlockOffsets[offset / kBlockSize];
    }
    return offset <= INT_MAX - mDataStart &&
           mpFile->RequestRange(static_cast<int>(mDataStart + offset), size, priority);
}

KSArchive_File::KSArchive_File(std::shared_ptr<ArchiveReader> reader, ArchiveHeader::FileInfo entry,
                               std::string_view name, Flags flags)
    : mpReader(std::move(reader)), mEntry(entry) {
    SetName(name);
    SetFlags(flags.Get() | kFileRead | kFileInPackedArchive);
}

FilePtr KSArchive_File::Clone() const {
    auto clone = std::make_unique<KSArchive_File>(mpReader, mEntry, GetName(), GetFlags());
    clone->mPosition = mPosition;
    return clone;
}

int KSArchive_File::Read(WritableByteSpan buffer) {
    const int count = mpReader->ReadData(std::int64_t{mEntry.mOffset} + mPosition, LimitToRest(buffer));
    mPosition += count;
    return count;
}

bool KSArchive_File::RequestRange(int offset, int size, int priority) {
    return offset >= 0 && mpReader->RequestDataRange(std::int64_t{mEntry.mOffset} + offset,
                                                     std::min(size, mEntry.mSize - offset), priority);
}

}  // namespace kestrune
