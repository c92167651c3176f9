#include "files/memory_file.h"

#include <algorithm>

namespace kestrune {

FileMemory::FileMemory(Bytes content) : mContent(std::move(content)) {
    SetFlags(kFileRead | kFileWrite);
}

bool FileMemory::Close() {
    mContent = Bytes();
    mPosition = 0;
    return true;
}

int FileMemory::Seek(int offset, SeekOrigin origin) {
    return mPosition = std::clamp(GetSeekTarget(offset, origin), 0, GetSize());
}

int FileMemory::Read(WritableByteSpan buffer) {
    const int count = static_cast<int>(CopyBytes(buffer, GetContent().subspan(mPosition)));
    mPosition += count;
    return count;
}

int FileMemory::Write(ByteSpan data) {
    const std::size_t overwritten = CopyBytes(std::span(mContent).subspan(mPosition), data);
    Append(mContent, data.subspan(overwritten));
    mPosition += static_cast<int>(data.size());
    return static_cast<int>(data.size());
}

void FileInterface_MemBuffer::SetBuffer(WritableByteSpan window, int baseOffset) {
    mWindow = window;
    mBaseOffset = baseOffset;
}

int FileInterface_MemBuffer::Seek(int offset, SeekOrigin origin) {
    return mPosition = GetSeekTarget(offset, origin);
}

int FileInterface_MemBuffer::Read(WritableByteSpan buffer) {
    return Advance(CopyBytes(buffer, GetRest()));
}

int FileInterface_MemBuffer::Write(ByteSpan data) {
    return Advance(CopyBytes(GetRest(), data));
}

WritableByteSpan FileInterface_MemBuffer::GetRest() const {
    const std::int64_t start = std::int64_t{mPosition} - mBaseOffset;
    return start >= 0 && start <= std::ssize(mWindow) ? mWindow.subspan(start) : WritableByteSpan();
}

int FileInterface_MemBuffer::Advance(std::size_t count) {
    mPosition += static_cast<int>(count);
    return static_cast<int>(count);
}

int DummyFile::Write(ByteSpan data) {
    mByteCount += static_cast<int>(data.size());
    return static_cast<int>(data.size());
}

}  // namespace kestrune
