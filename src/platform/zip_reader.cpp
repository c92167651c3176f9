#include "platform/zip_reader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace kestrune::platform {
namespace {

// Restart points of a compressed entry lie this far apart at least, and there are at most so many of them.
constexpr std::uint64_t kPointSpacing = 256 * 1024;
constexpr std::uint64_t kMostPoints = 64;
constexpr std::size_t kInputSize = 65536;

struct InflationEnd {
    void operator()(z_stream* stream) const {
        inflateEnd(stream);
        delete stream;
    }
};
using Inflation = std::unique_ptr<z_stream, InflationEnd>;

// A raw deflate stream, as a zip file holds it; a copy of one, when it is given.
Inflation StartInflation(z_stream* copied) {
    auto stream = std::make_unique<z_stream>();
    const int result = copied ? inflateCopy(stream.get(), copied) : inflateInit2(stream.get(), -MAX_WBITS);
    if (result != Z_OK) return nullptr;
    // The input that the copy was given is not its own.
    stream->next_in = nullptr;
    stream->avail_in = 0;
    return Inflation(stream.release());
}

}  // namespace

// The entry that is read, where the reads have got to in it, and the restart points that they have passed:
// the place in the stored bytes, the checksum so far and, for a compressed entry, the state of its inflation.
struct ZipReader::OpenedEntry {
    struct Point {
        std::uint64_t mOut = 0;
        std::uint64_t mIn = 0;
        std::uint32_t mCrc = 0;
        Inflation mpInflation;
    };

    bool mbCompressed = false;
    std::uint64_t mDataStart = 0;
    std::uint64_t mStoredSize = 0;
    std::uint64_t mSize = 0;
    std::uint32_t mExpectedCrc = 0;
    std::uint64_t mSpacing = kPointSpacing;

    // At the read position. The input holds the stored bytes before mIn that the inflation has not taken.
    Point mAt;
    std::vector<std::uint8_t> mInput;
    // In the order of their places.
    std::vector<Point> mPoints;
};

struct ZipReader::Callbacks {
    static ZipReader& Of(void* opaque) { return *static_cast<ZipReader*>(opaque); }

    static void* Open(void* opaque, const void* /*name*/, int /*mode*/) { return opaque; }
    static int Close(void* /*opaque*/, void* /*stream*/) { return 0; }
    static ZPOS64_T Tell(void* opaque, void* /*stream*/) { return Of(opaque).mFilePosition; }

    // Asked after a short read. Told that all is well, minizip would carry on with zeros.
    static int HasError(void* /*opaque*/, void* /*stream*/) { return 1; }

    static uLong Read(void* opaque, void* /*stream*/, void* buffer, uLong size) {
        ZipReader& reader = Of(opaque);
        if (reader.mFilePosition >= reader.mFileSize) return 0;
        const std::size_t count = reader.ReadThroughCache({static_cast<std::uint8_t*>(buffer), size});
        reader.mFilePosition += count;
        return count;
    }

    static long Seek(void* opaque, void* /*stream*/, ZPOS64_T offset, int origin) {
        ZipReader& reader = Of(opaque);
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) offset += reader.mFilePosition;
        if (origin == ZLIB_FILEFUNC_SEEK_END) offset += reader.mFileSize;
        reader.mFilePosition = offset;
        return 0;
    }
};

ZipReader::ZipReader(ReadAt read, std::uint64_t fileSize) : mRead(std::move(read)), mFileSize(fileSize) {
    zlib_filefunc64_def callbacks{.zopen64_file = Callbacks::Open,
                                  .zread_file = Callbacks::Read,
                                  .ztell64_file = Callbacks::Tell,
                                  .zseek64_file = Callbacks::Seek,
                                  .zclose_file = Callbacks::Close,
                                  .zerror_file = Callbacks::HasError,
                                  .opaque = this};
    mpHandle = unzOpen2_64("", &callbacks);
}

std::size_t ZipReader::ReadThroughCache(std::span<std::uint8_t> buffer) {
    const auto isCached = [&] {
        return mFilePosition >= mCacheStart && mFilePosition + buffer.size() <= mCacheStart + mCache.size();
    };
    if (buffer.size() >= kCacheStep) return mRead(mFilePosition, buffer);
    if (!isCached()) {
        mCacheStart = mFilePosition - mFilePosition % kCacheStep;
        mCache.resize(2 * kCacheStep);
        mCache.resize(mRead(mCacheStart, mCache));
        // A window that fails, as in a damaged inner zip file, may still hold the bytes asked for.
        if (!isCached()) return mRead(mFilePosition, buffer);
    }
    std::copy_n(mCache.begin() + static_cast<std::ptrdiff_t>(mFilePosition - mCacheStart), buffer.size(),
                buffer.begin());
    return buffer.size();
}

ZipReader::~ZipReader() {
    unzClose(mpHandle);
}

std::vector<ZipReader::Entry> ZipReader::ListEntries() {
    std::vector<Entry> entries;
    std::string path(UINT16_MAX, '\0');
    for (int status = unzGoToFirstFile(mpHandle); status == UNZ_OK; status = unzGoToNextFile(mpHandle)) {
        unz64_file_pos place;
        unz_file_info64 info;
        if (unzGetFilePos64(mpHandle, &place) != UNZ_OK ||
            unzGetCurrentFileInfo64(mpHandle, &info, path.data(), path.size(), nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
            break;
        }
        entries.push_back({path.substr(0, info.size_filename), info.uncompressed_size, info.compressed_size,
                           static_cast<std::uint32_t>(info.crc), place.pos_in_zip_directory,
                           place.num_of_file});
    }
    return entries;
}

void ZipReader::CloseEntry() {
    mpEntry.reset();
    unzCloseCurrentFile(mpHandle);
}

bool ZipReader::OpenEntry(const Entry& entry) {
    CloseEntry();
    const unz64_file_pos place{entry.mPosition, entry.mNumber};
    unz_file_info64 info;
    if (unzGoToFilePos64(mpHandle, &place) != UNZ_OK ||
        unzGetCurrentFileInfo64(mpHandle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    // The library hands out the stored bytes of an enciphered entry, which it has no password for, and of
    // one in a method that it was built without.
    constexpr uLong kStored = 0, kEnciphered = 1;
    if ((info.compression_method != kStored && info.compression_method != Z_DEFLATED) ||
        (info.flag & kEnciphered) != 0) {
        return false;
    }
    // The library checks the entry's own header against the directory and finds where its bytes begin.
    if (unzOpenCurrentFile(mpHandle) != UNZ_OK) return false;
    auto opened = std::make_unique<OpenedEntry>();
    opened->mbCompressed = info.compression_method == Z_DEFLATED;
    opened->mDataStart = unzGetCurrentFileZStreamPos64(mpHandle);
    opened->mStoredSize = info.compressed_size;
    opened->mSize = info.uncompressed_size;
    opened->mExpectedCrc = static_cast<std::uint32_t>(info.crc);
    opened->mSpacing = std::max(kPointSpacing, opened->mSize / kMostPoints + 1);
    if (opened->mbCompressed) {
        opened->mInput.resize(kInputSize);
        opened->mAt.mpInflation = StartInflation(nullptr);
        if (!opened->mAt.mpInflation) return false;
    }
    mpEntry = std::move(opened);
    return true;
}

bool ZipReader::Read(std::span<std::uint8_t> buffer) {
    OpenedEntry* entry = mpEntry.get();
    if (!entry || buffer.size() > entry->mSize - entry->mAt.mOut) return false;
    while (!buffer.empty()) {
        // Each step ends at the next restart point.
        const std::size_t step =
            std::min<std::uint64_t>(buffer.size(), entry->mSpacing - entry->mAt.mOut % entry->mSpacing);
        if (!(entry->mbCompressed ? Inflate(*entry, buffer.first(step))
                                  : ReadStored(*entry, buffer.first(step)))) {
            mpEntry.reset();
            return false;
        }
        entry->mAt.mCrc = crc32(entry->mAt.mCrc, buffer.data(), static_cast<uInt>(step));
        entry->mAt.mOut += step;
        buffer = buffer.subspan(step);
        if (entry->mAt.mOut % entry->mSpacing == 0) KeepPoint(*entry);
    }
    if (entry->mAt.mOut == entry->mSize && entry->mAt.mCrc != entry->mExpectedCrc) {
        mpEntry.reset();
        return false;
    }
    return true;
}

bool ZipReader::Seek(std::uint64_t position) {
    OpenedEntry* entry = mpEntry.get();
    if (!entry || position > entry->mSize) return false;
    const auto after = std::ranges::upper_bound(entry->mPoints, position, {}, &OpenedEntry::Point::mOut);
    const OpenedEntry::Point* point = after == entry->mPoints.begin() ? nullptr : &*std::prev(after);
    // A step forwards past a point that an earlier read kept starts from it too.
    if (position < entry->mAt.mOut || (point && point->mOut > entry->mAt.mOut)) {
        entry->mAt.mOut = point ? point->mOut : 0;
        entry->mAt.mIn = point ? point->mIn : 0;
        entry->mAt.mCrc = point ? point->mCrc : 0;
        if (entry->mbCompressed) {
            entry->mAt.mpInflation = StartInflation(point ? point->mpInflation.get() : nullptr);
            if (!entry->mAt.mpInflation) {
                mpEntry.reset();
                return false;
            }
        }
    }
    std::array<std::uint8_t, 16384> skipped;
    while (mpEntry && mpEntry->mAt.mOut < position) {
        const std::size_t count = std::min<std::uint64_t>(skipped.size(), position - mpEntry->mAt.mOut);
        if (!Read(std::span(skipped).first(count))) return false;
    }
    return mpEntry != nullptr;
}

bool ZipReader::ReadStored(OpenedEntry& entry, std::span<std::uint8_t> buffer) {
    return entry.mAt.mOut + buffer.size() <= entry.mStoredSize &&
           mRead(entry.mDataStart + entry.mAt.mOut, buffer) == buffer.size();
}

bool ZipReader::Inflate(OpenedEntry& entry, std::span<std::uint8_t> buffer) {
    z_stream& stream = *entry.mAt.mpInflation;
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    while (stream.avail_out > 0) {
        if (stream.avail_in == 0) {
            const std::size_t count =
                std::min<std::uint64_t>(entry.mInput.size(), entry.mStoredSize - entry.mAt.mIn);
            const std::span input = std::span(entry.mInput).first(count);
            if (count == 0 || mRead(entry.mDataStart + entry.mAt.mIn, input) != count) return false;
            entry.mAt.mIn += count;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(count);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) return stream.avail_out == 0;
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in == 0)) return false;
    }
    return true;
}

void ZipReader::KeepPoint(OpenedEntry& entry) {
    const OpenedEntry::Point& at = entry.mAt;
    if (at.mOut >= entry.mSize || (!entry.mPoints.empty() && entry.mPoints.back().mOut >= at.mOut)) return;
    OpenedEntry::Point point{.mOut = at.mOut, .mIn = at.mIn, .mCrc = at.mCrc, .mpInflation = nullptr};
    if (entry.mbCompressed) {
        point.mIn -= at.mpInflation->avail_in;
        point.mpInflation = StartInflation(at.mpInflation.get());
        // Without the copy, a step back starts from the point before.
        if (!point.mpInflation) return;
    }
    entry.mPoints.push_back(std::move(point));
}

}  // namespace kestrune::platform
