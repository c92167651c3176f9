#include "audio/trailing_data.h"

#include "audio/file_source.h"
#include "core/console.h"
#include "files/file_system.h"
#include "meta/meta_stream.h"
#include "meta/operations.h"

namespace kestrune {
namespace {

// The very file that the data were kept from. The search for its bare name may find another first, in a
// directory added ahead of its own, such as a localisation pack switched on, and that file's bytes at the
// kept places would be noise. Null where its own directory no longer lends it, as one switched off does not.
FilePtr OpenKeptFile(const String& path) {
    FileSysBase* files = FileSysBase::Get();
    if (!files || path.empty()) return nullptr;
    const String folder = path.Directory();
    const String name = path.FileName();
    FileSys_Directory* holder = files->FindFileDirectory(name);
    if (!holder || !holder->GetPath().IsEqualNoCase(folder)) holder = files->FindDirectory(folder);
    FilePtr file = holder ? holder->OpenFile(name, kFileModeRead) : nullptr;
    if (file) files->SetCurrentDirectory(holder);
    return file;
}

}  // namespace

TrailingData::TrailingData(const TrailingData& other)
    : mPath(other.mPath), mPosition(other.mPosition), mSize(other.mSize), mBytes(other.mBytes) {
    if (!mBytes) mpFile = OpenKeptFile(mPath);
}

TrailingData& TrailingData::operator=(const TrailingData& other) {
    if (this == &other) return *this;
    TrailingData copy(other);
    const std::scoped_lock lock(mFileMutex);
    mPath = copy.mPath;
    mPosition = copy.mPosition;
    mSize = copy.mSize;
    mpFile = std::move(copy.mpFile);
    mBytes = std::move(copy.mBytes);
    return *this;
}

void TrailingData::SetBytes(Bytes bytes) {
    const std::scoped_lock lock(mFileMutex);
    mSize = std::ssize(bytes);
    mBytes = std::move(bytes);
    mpFile.reset();
}

std::int64_t TrailingData::GetSize() const {
    return mSize;
}

void TrailingData::Keep(MetaStream& stream, std::optional<std::int64_t> size) {
    const auto remaining = static_cast<std::int64_t>(stream.GetRemaining());
    const std::int64_t count = size.value_or(remaining);
    if (!stream.Require(count >= 0 && count <= remaining, "The data behind the members end too early."))
        return;
    const std::scoped_lock lock(mFileMutex);
    mBytes.reset();
    mPath = stream.GetFullPath();
    mPosition = stream.GetFilePosition();
    mSize = count;
    // The file is opened again for each read: a zip lends few readers and a process has few descriptors,
    // which objects that are only kept must not hold.
    mpFile.reset();
    if (!stream.IsPlainForm() || !FileSysBase::Get() ||
        !GetFileSystem().OpenFile(stream.GetFileName(), kFileModeRead)) {
        // A stream of memory, or of a file whose bytes are enciphered: the data are at hand now, and nowhere
        // later as they were read.
        Bytes bytes(static_cast<std::size_t>(count));
        stream.ReadData(bytes);
        mBytes = std::move(bytes);
    } else {
        stream.SkipBytes(static_cast<int>(count));
    }
}

bool TrailingData::Write(MetaStream& stream) const {
    const std::optional<Bytes> bytes = ReadAll();
    if (!stream.Require(bytes.has_value(), "The data to write behind the members cannot be read."))
        return false;
    stream.WriteData(*bytes);
    return true;
}

std::optional<Bytes> TrailingData::ReadAll() const {
    {
        const std::scoped_lock lock(mFileMutex);
        if (mBytes) return mBytes;
    }
    Bytes bytes(static_cast<std::size_t>(mSize));
    if (!ReadAt(0, bytes)) return std::nullopt;
    return bytes;
}

bool TrailingData::ReadAt(std::int64_t offset, WritableByteSpan buffer) const {
    const auto size = static_cast<std::int64_t>(buffer.size());
    if (offset < 0 || size > mSize - offset) return false;
    if (size == 0) return true;
    const std::scoped_lock lock(mFileMutex);
    if (mBytes) {
        std::copy_n(mBytes->begin() + offset, size, buffer.begin());
        return true;
    }
    // An object that is only kept holds no file between its reads.
    const FilePtr opened = mpFile ? nullptr : OpenKeptFile(mPath);
    FileInterface* file = mpFile ? mpFile.get() : opened.get();
    if (!file || file->Seek(static_cast<int>(mPosition + offset)) != mPosition + offset) return false;
    return file->Read(buffer) == size;
}

std::unique_ptr<platform::DataSource> TrailingData::OpenSource() const {
    const std::scoped_lock lock(mFileMutex);
    if (mBytes) return std::make_unique<platform::MemorySource>(*mBytes);
    FilePtr file = OpenKeptFile(mPath);
    return file ? std::make_unique<platform::SourceRange>(std::make_unique<FileSource>(std::move(file)),
                                                          mPosition, mSize)
                : nullptr;
}

bool TrailingData::NeedsFileSystem() const {
    const std::scoped_lock lock(mFileMutex);
    return !mBytes && !mpFile && mSize > 0;
}

bool WriteBack(ObjectRef object, TrailingData& data) {
    const String path = data.GetPath();
    // The data go into memory first, since the file that holds them is the one to be replaced.
    std::optional<Bytes> bytes = data.ReadAll();
    if (path.empty() || !bytes) {
        Log("Unable to write back \"{}\": its data cannot be read.\n", path);
        return false;
    }
    data.SetBytes(std::move(*bytes));
    // A read-only file is rewritten all the same, and is read-only again afterwards.
    FileSys_Directory* folder = GetFileSystem().FindDirectory(path.Directory());
    const String name = path.FileName();
    const int access = folder ? folder->GetFileAccess(name) : 0;
    const bool readOnly = (access & kAccessRead) && !(access & kAccessWrite);
    if (readOnly) folder->SetFileAccess(name, access | kAccessWrite);
    MetaStream stream;
    bool written = stream.Open(path, MetaStream::eWrite);
    if (written) {
        stream.SetPlainForm();
        written = Succeeded(Meta::Serialize(object, stream));
        if (!written) stream.Discard();
        written = written && stream.Close();
    }
    if (readOnly) folder->SetFileAccess(name, access);
    return written;
}

}  // namespace kestrune
