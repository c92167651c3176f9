#include "platform/zip_reader.h"

#include <minizip/unzip.h>

#include <algorithm>

namespace kestrune::platform {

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

bool ZipReader::OpenEntry(const Entry& entry) {
    unzCloseCurrentFile(mpHandle);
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
    return unzOpenCurrentFile(mpHandle) == UNZ_OK;
}

bool ZipReader::Read(std::span<std::uint8_t> buffer) {
    if (unzReadCurrentFile(mpHandle, buffer.data(), buffer.size()) != std::ssize(buffer)) return false;
    return !unzeof(mpHandle) || unzCloseCurrentFile(mpHandle) == UNZ_OK;
}

}  // namespace kestrune::platform
