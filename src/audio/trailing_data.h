// Data that lie raw behind an object's members in its stream file, such as a voice's packets or an audio
// file's samples. After a read the object keeps the data's place in the file, which it opens for each read of
// them (that very file, not another of its name that a directory ahead of its own holds), while a copy, such
// as the one that plays them, keeps a file of its own; an object made in memory holds them instead. Such
// streams are written in the plain form, with the data always behind the members, so that what is written
// reads back.

#pragma once

#include <mutex>
#include <optional>

#include "files/file_interface.h"
#include "meta/operation.h"
#include "platform/data_source.h"

namespace kestrune {

class MetaStream;

class TrailingData {
public:
    TrailingData() = default;
    // A copy reads from a file of its own.
    TrailingData(const TrailingData& other);
    TrailingData& operator=(const TrailingData& other);

    void SetBytes(Bytes bytes);
    [[nodiscard]] std::int64_t GetSize() const;

    // A reader: the data from the stream's position on, `size` of them or, with none given, all that is left.
    // Fails the stream when they reach beyond it.
    void Keep(MetaStream& stream, std::optional<std::int64_t> size);
    // A writer: the data behind what it has written so far. False, with the stream failed, when they cannot
    // be read from the kept file.
    bool Write(MetaStream& stream) const;

    // Whole or nothing.
    [[nodiscard]] std::optional<Bytes> ReadAll() const;
    [[nodiscard]] bool ReadAt(std::int64_t offset, WritableByteSpan buffer) const;
    // A source over the data, with a file of its own.
    [[nodiscard]] std::unique_ptr<platform::DataSource> OpenSource() const;
    // Whether a read asks the file system, as those of a copy whose file could not be opened do. Only the
    // main thread may ask it.
    [[nodiscard]] bool NeedsFileSystem() const;

    // Where the object was read from; empty for one made in memory.
    [[nodiscard]] const String& GetPath() const { return mPath; }

private:
    String mPath;
    std::int64_t mPosition = 0;
    std::int64_t mSize = 0;
    FilePtr mpFile;
    mutable std::mutex mFileMutex;
    std::optional<Bytes> mBytes;
};

// Writes the object over the file that it was read from, data and all, through its own serialiser; the new
// file replaces the old only once it is whole, and keeps its read-only state. The object then holds its data
// in memory.
bool WriteBack(ObjectRef object, TrailingData& data);

}  // namespace kestrune
