#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrune::platform {

// Reads one entry of a zip file at a time. It gets the file's bytes from its owner, so several can share a
// file.
class ZipReader {
public:
    // Answers how many bytes it has put into the buffer.
    using ReadAt = std::function<std::size_t(std::uint64_t position, std::span<std::uint8_t> buffer)>;

    struct Entry {
        std::string mPath;
        std::uint64_t mSize;
        // With the size, what tells entries of the same bytes from others.
        std::uint64_t mCompressedSize;
        std::uint32_t mCrc;
        // Its place in the central directory.
        std::uint64_t mPosition;
        std::uint64_t mNumber;
    };

    ZipReader(ReadAt read, std::uint64_t fileSize);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file is no zip file.
    [[nodiscard]] bool IsOpen() const { return mpHandle != nullptr; }

    // In stored order, up to the first damaged one.
    [[nodiscard]] std::vector<Entry> ListEntries();

    // Starts at the entry's first byte.
    bool OpenEntry(const Entry& entry);

    // Fills the buffer, or fails. The read that reaches the entry's end also fails when the checksum is
    // wrong.
    bool Read(std::span<std::uint8_t> buffer);

    // Goes to that byte of the open entry. A compressed entry can only be inflated forwards: a step starts
    // again from the nearest of the points before the byte that the reads have passed, when it is nearer than
    // the read position, not from the entry's start.
    bool Seek(std::uint64_t position);

    // Lets the open entry go, with the memory of its restart points.
    void CloseEntry();

private:
    struct Callbacks;
    struct OpenedEntry;

    // The library reads a header a few bytes at a time, so a read of less than a step is served from a window
    // of two steps that begins at a whole step. It looks for the directory in steps back from the end.
    static constexpr std::size_t kCacheStep = 16384;

    std::size_t ReadThroughCache(std::span<std::uint8_t> buffer);
    bool ReadStored(OpenedEntry& entry, std::span<std::uint8_t> buffer);
    bool Inflate(OpenedEntry& entry, std::span<std::uint8_t> buffer);
    void KeepPoint(OpenedEntry& entry);

    ReadAt mRead;
    std::uint64_t mFileSize;
    std::uint64_t mFilePosition = 0;
    std::vector<std::uint8_t> mCache;
    std::uint64_t mCacheStart = 0;
    void* mpHandle = nullptr;
    std::unique_ptr<OpenedEntry> mpEntry;
};

}  // namespace kestrune::platform
