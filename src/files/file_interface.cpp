#include "files/file_interface.h"

#include <algorithm>
#include <climits>

#include "core/memory/scratch_buffer.h"

namespace kestrune {

std::optional<Bytes> FileInterface::ReadExactly(int size) {
    if (size < 0) return std::nullopt;
    const std::size_t total = size;

    Bytes bytes;
    while (bytes.size() < total) {
        const std::size_t start = bytes.size();
        bytes.resize(std::min(total, std::max(8 * start, 8 * ScratchBuffer::kDefaultSize)));
        const WritableByteSpan piece = std::span(bytes).subspan(start);
        if (Read(piece) != std::ssize(piece)) return std::nullopt;
    }
    return bytes;
}

std::optional<Bytes> FileInterface::ReadAll() {
    const int position = Tell();
    Seek(0);
    std::optional<Bytes> bytes = ReadExactly(GetSize());
    Seek(position);
    return bytes;
}

bool FileInterface::HasSameContents(FileInterface& other) {
    if (GetSize() != other.GetSize()) return false;
    const std::optional<Bytes> content = ReadAll();
    return content && content == other.ReadAll();
}

bool FileInterface::CopyTo(FileInterface& destination) {
    const std::optional<Bytes> content = ReadAll();
    return content && destination.Write(*content) == std::ssize(*content);
}

int FileInterface::GetSeekTarget(int offset, SeekOrigin origin) const {
    std::int64_t target = offset;
    if (origin == SeekOrigin::eCurrent) target = Tell() + target;
    if (origin == SeekOrigin::eEnd) target = GetSize() - target;
    return static_cast<int>(std::clamp<std::int64_t>(target, INT_MIN, INT_MAX));
}

WritableByteSpan FileInterface::LimitToRest(WritableByteSpan buffer) const {
    const int rest = Tell() >= 0 && Tell() < GetSize() ? GetSize() - Tell() : 0;
    return buffer.first(std::min<std::size_t>(buffer.size(), rest));
}

}  // namespace kestrune
