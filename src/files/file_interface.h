// Every byte that the engine reads or writes passes through a file object, wherever the file lies. Whoever
// opens one owns it. Positions and sizes have 32 bits.

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/flags.h"
#include "core/string.h"

namespace kestrune {

enum FileMode : int { kFileModeWrite = 1, kFileModeRead = 2, kFileModeAppend = 4 };

// From the end, a disk file adds the offset and every other kind subtracts it.
enum class SeekOrigin { eStart, eCurrent, eEnd };

// What a directory lies on. A file has exactly one of these flags, that of its directory.
enum MediaKind : std::uint32_t {
    kMediaDefault = 0x1,
    kMediaRetry = 0x2,
    kMediaUserStorage = 0x4,
    kMediaOther = 0x40
};

// No failed call is made more often than this.
inline constexpr int kMaxAttempts = 3;

// Makes the attempt until it succeeds, or `subject.ShouldRetry()` or the limit says stop.
template <class Subject, class Attempt>
bool TryWithRetries(const Subject& subject, Attempt attempt) {
    for (int count = 1; !attempt(); ++count) {
        if (count == kMaxAttempts || !subject.ShouldRetry()) return false;
    }
    return true;
}

class FileInterface {
public:
    enum : std::uint32_t {
        kFileRead = 0x10,
        kFileWrite = 0x20,
        kFileInPackedArchive = 0x100,
        kFileInZip = 0x200
    };

    // A file that is being written and is destroyed without Close leaves nothing behind.
    virtual ~FileInterface() = default;

    // For a written file, whether all of it is safely stored.
    virtual bool Close() { return true; }

    // An independent object on the same data, at the same position. Null for a kind that has none.
    [[nodiscard]] virtual std::unique_ptr<FileInterface> Clone() const { return nullptr; }

    // Answers the new position.
    virtual int Seek(int offset, SeekOrigin origin = SeekOrigin::eStart) = 0;
    [[nodiscard]] virtual int Tell() const = 0;
    [[nodiscard]] virtual int GetSize() const = 0;

    // These answer the number of bytes moved.
    virtual int Read(WritableByteSpan buffer) = 0;
    virtual int Write(ByteSpan data) = 0;

    // A hint that a range will be wanted. No medium of this platform reads ahead or answers later.
    virtual bool RequestRange(int /*offset*/, int /*size*/, int /*priority*/) { return false; }
    [[nodiscard]] bool IsPending() const { return false; }

    // Asked after a failed call.
    [[nodiscard]] virtual bool ShouldRetry() const { return false; }

    // Exactly `size` bytes from the position on, or nothing. The size may be a lie: memory grows with what
    // arrives.
    [[nodiscard]] std::optional<Bytes> ReadExactly(int size);

    // These leave the position where it was.
    [[nodiscard]] std::optional<Bytes> ReadAll();
    [[nodiscard]] bool HasSameContents(FileInterface& other);
    // Whether the whole content was read and written.
    [[nodiscard]] bool CopyTo(FileInterface& destination);

    [[nodiscard]] const String& GetName() const { return mName; }
    void SetName(std::string_view name) { mName = String(name); }

    void SetFlags(Flags flags) { mFlags = flags; }
    [[nodiscard]] Flags GetFlags() const { return mFlags; }
    [[nodiscard]] bool IsMediaRetry() const { return mFlags.Has(kMediaRetry); }
    [[nodiscard]] bool IsUserStorage() const { return mFlags.Has(kMediaUserStorage); }
    [[nodiscard]] bool IsOtherMedia() const { return mFlags.Has(kMediaOther); }
    [[nodiscard]] bool IsInPackedArchive() const { return mFlags.Has(kFileInPackedArchive); }
    [[nodiscard]] bool IsInZip() const { return mFlags.Has(kFileInZip); }
    [[nodiscard]] bool IsOpenForRead() const { return mFlags.Has(kFileRead); }
    [[nodiscard]] bool IsOpenForWrite() const { return mFlags.Has(kFileWrite); }

    // No operation takes this lock. Threads that share a file hold it across a seek and the read that
    // follows.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mMutex); }

protected:
    // Where a seek leads in every kind of file but a disk file. Not limited to the file's range.
    [[nodiscard]] int GetSeekTarget(int offset, SeekOrigin origin) const;

    // As much of the buffer as the file can fill from its position. Nothing when that lies outside the file.
    [[nodiscard]] WritableByteSpan LimitToRest(WritableByteSpan buffer) const;

private:
    Flags mFlags;
    String mName;
    mutable std::recursive_mutex mMutex;
};

using FilePtr = std::unique_ptr<FileInterface>;

}  // namespace kestrune
