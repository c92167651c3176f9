#include "files/zip_directory.h"

#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <tuple>

#include "core/console.h"
#include "files/file_system.h"

namespace kestrune {

using platform::ZipReader;

// Lends readers, which all share the one file that was mounted.
class ZipReaderPool {
public:
    explicit ZipReaderPool(FilePtr file) : mpFile(std::move(file)) {}

    [[nodiscard]] const String& GetFileName() const { return mpFile->GetName(); }

    // Null when all are in use.
    std::unique_ptr<ZipReader> Take() {
        const auto lock = mpFile->Lock();
        if (mLentCount == kMaxReaders) return nullptr;
        ++mLentCount;
        if (mIdle.empty())
            return std::make_unique<ZipReader>(std::bind_front(&ZipReaderPool::ReadAt, this),
                                               mpFile->GetSize());
        std::unique_ptr<ZipReader> reader = std::move(mIdle.back());
        mIdle.pop_back();
        return reader;
    }

    void GiveBack(std::unique_ptr<ZipReader> reader) {
        reader->CloseEntry();
        const auto lock = mpFile->Lock();
        --mLentCount;
        mIdle.push_back(std::move(reader));
    }

private:
    static constexpr int kMaxReaders = 8;

    std::size_t ReadAt(std::uint64_t position, WritableByteSpan buffer) {
        const auto lock = mpFile->Lock();
        mpFile->Seek(static_cast<int>(position));
        return mpFile->Read(buffer);
    }

    FilePtr mpFile;
    std::vector<std::unique_ptr<ZipReader>> mIdle;
    int mLentCount = 0;
};

namespace {

// A compressed entry can only be read forwards, so a read after a seek first catches up: by reading, and from
// the reader's nearest restart point when the seek went back or far on. The last bytes read are kept, since a
// zip file inside is read from its end in small steps back, each of which would otherwise inflate again.
class FileZip final : public FileInterface {
public:
    FileZip(std::shared_ptr<ZipReaderPool> pool, std::unique_ptr<ZipReader> reader, ZipReader::Entry entry)
        : mpPool(std::move(pool)), mpReader(std::move(reader)), mEntry(std::move(entry)) {}
    ~FileZip() override { Close(); }

    bool Close() override {
        if (mpReader) mpPool->GiveBack(std::move(mpReader));
        return true;
    }

    int Seek(int offset, SeekOrigin origin) override { return mPosition = GetSeekTarget(offset, origin); }
    [[nodiscard]] int Tell() const override { return mPosition; }
    [[nodiscard]] int GetSize() const override { return static_cast<int>(mEntry.mSize); }
    int Write(ByteSpan /*data*/) override { return 0; }

    int Read(WritableByteSpan buffer) override {
        buffer = LimitToRest(buffer);
        if (buffer.empty() || !mpReader) return 0;
        const std::size_t kept = CopyKept(buffer);
        if (kept < buffer.size() && !ReadAt(mPosition + static_cast<int>(kept), buffer.subspan(kept))) {
            Log(Channel::kFileSystem, "The entry \"{}\" of \"{}\" is damaged.\n", mEntry.mPath,
                mpPool->GetFileName());
            return 0;
        }
        mPosition += static_cast<int>(buffer.size());
        return static_cast<int>(buffer.size());
    }

private:
    static constexpr int kNowhere = INT_MAX;
    // More than the steps back that look for the end of a zip file's directory take together.
    static constexpr std::size_t kKeptSize = 128 * 1024;

    // The bytes from the position on that are kept; answers their count.
    std::size_t CopyKept(WritableByteSpan buffer) const {
        if (mReaderPosition == kNowhere || mPosition >= mReaderPosition) return 0;
        const std::size_t behind = static_cast<std::size_t>(mReaderPosition - mPosition);
        if (behind > mKept.size()) return 0;
        return CopyBytes(buffer, std::span(mKept).last(behind));
    }

    void Keep(ByteSpan bytes) {
        Append(mKept, bytes);
        if (mKept.size() > 2 * kKeptSize) mKept.erase(mKept.begin(), mKept.end() - kKeptSize);
    }

    bool ReadAt(int position, WritableByteSpan buffer) {
        if (!CatchUp(position) || !mpReader->Read(buffer)) {
            mReaderPosition = kNowhere;
            mKept.clear();
            return false;
        }
        Keep(buffer);
        mReaderPosition = position + static_cast<int>(buffer.size());
        return true;
    }

    bool CatchUp(int position) {
        if (mReaderPosition == kNowhere) {
            if (!mpReader->OpenEntry(mEntry)) return false;
            mReaderPosition = 0;
        }
        // The reader finds a place before its own, or far after it, from the points of its inflation; the
        // bytes that lead up to the position are passed and kept.
        constexpr int kLeadUp = static_cast<int>(kKeptSize);
        if (mReaderPosition > position || position - mReaderPosition > kLeadUp) {
            const int from = std::max(0, position - kLeadUp);
            if (!mpReader->Seek(static_cast<std::uint64_t>(from))) return false;
            mReaderPosition = from;
            mKept.clear();
        }
        std::array<std::uint8_t, 16384> skipped;
        while (mReaderPosition < position) {
            const auto count =
                static_cast<std::size_t>(std::min<int>(skipped.size(), position - mReaderPosition));
            if (!mpReader->Read(std::span(skipped).first(count))) return false;
            Keep(std::span(skipped).first(count));
            mReaderPosition += static_cast<int>(count);
        }
        return true;
    }

    std::shared_ptr<ZipReaderPool> mpPool;
    std::unique_ptr<ZipReader> mpReader;
    ZipReader::Entry mEntry;
    int mPosition = 0;
    int mReaderPosition = kNowhere;
    // The bytes that end at mReaderPosition.
    Bytes mKept;
};

}  // namespace

bool DirectoryZip::Open(std::string_view zipName) {
    SetName(String(zipName) + '\\');
    FilePtr file = GetFileSystem().OpenFile(zipName, kFileModeRead);
    mpReaders = file ? std::make_shared<ZipReaderPool>(std::move(file)) : nullptr;
    std::unique_ptr<ZipReader> reader = mpReaders ? mpReaders->Take() : nullptr;
    if (!reader || !reader->IsOpen()) {
        Log(Channel::kFileSystem, "Failed to open zip file: \"{}\".\n", zipName);
        // Nothing is ever read from it, so neither the reader nor the file is kept.
        reader.reset();
        mpReaders.reset();
        return false;
    }

    const String prefix = String(zipName).Directory().ToLower();
    for (ZipReader::Entry& entry : reader->ListEntries()) {
        const String path = String(entry.mPath).ToLower();
        mFolders.insert(prefix + path.Directory());
        // A folder's entry has no bare name.
        if (!path.FileName().empty() && entry.mSize <= INT_MAX) mEntries[path.FileName()] = std::move(entry);
    }
    mpReaders->GiveBack(std::move(reader));
    return true;
}

bool DirectoryZip::HasFile(std::string_view name) const {
    return !IsDisabled() && mEntries.contains(String(name).ToLower());
}

FilePtr DirectoryZip::OpenFile(std::string_view name, FileMode mode) {
    const auto entry = mEntries.find(GetBareFileName(name).ToLower());
    if (IsDisabled() || mode != kFileModeRead || entry == mEntries.end()) return nullptr;
    std::unique_ptr<ZipReader> reader = mpReaders->Take();
    if (!reader) return nullptr;

    auto file = std::make_unique<FileZip>(mpReaders, std::move(reader), entry->second);
    file->SetName(name);
    file->SetFlags(Flags(GetMediaKind()).Get() | FileInterface::kFileRead | FileInterface::kFileInZip);
    return file;
}

std::vector<String> DirectoryZip::ListFiles(std::string_view mask) const {
    std::vector<String> names;
    for (const auto& [name, entry] : mEntries) {
        if (!IsDisabled() && WildcardMatch(name, mask)) names.push_back(name);
    }
    return names;
}

std::vector<String> DirectoryZip::ListZipFiles() const {
    std::vector<String> names;
    std::set<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>> contents;
    for (String& name : ListFiles("*.zip")) {
        const ZipReader::Entry& entry = mEntries.at(name);
        if (contents.emplace(entry.mCrc, entry.mCompressedSize, entry.mSize).second) names.push_back(name);
    }
    return names;
}

FileSys_Directory* DirectoryZip::FindDirectory(std::string_view path) {
    // The empty path is the folder part of every bare name. Claiming it would send their writes here, to
    // fail.
    return !path.empty() && mFolders.contains(String(path).ToLower()) ? this : nullptr;
}

}  // namespace kestrune
