#include "platform/data_source.h"

#include <algorithm>
#include <cstring>

namespace kestrune::platform {

std::int64_t MemorySource::Read(std::span<std::uint8_t> buffer) {
    const std::int64_t count = std::min<std::int64_t>(std::ssize(buffer), GetSize() - mPosition);
    if (count <= 0) return 0;
    std::memcpy(buffer.data(), mBytes.data() + mPosition, static_cast<std::size_t>(count));
    mPosition += count;
    return count;
}

bool MemorySource::Seek(std::int64_t position) {
    if (position < 0 || position > GetSize()) return false;
    mPosition = position;
    return true;
}

SourceRange::SourceRange(std::unique_ptr<DataSource> source, std::int64_t offset, std::int64_t size)
    : mpSource(std::move(source)),
      mOffset(std::max<std::int64_t>(offset, 0)),
      mSize(std::max<std::int64_t>(size, 0)) {}

std::int64_t SourceRange::Read(std::span<std::uint8_t> buffer) {
    const std::int64_t count = std::min<std::int64_t>(std::ssize(buffer), mSize - mPosition);
    if (count <= 0 || !mpSource->Seek(mOffset + mPosition)) return 0;
    const std::int64_t moved = mpSource->Read(buffer.first(static_cast<std::size_t>(count)));
    mPosition += std::max<std::int64_t>(moved, 0);
    return std::max<std::int64_t>(moved, 0);
}

bool SourceRange::Seek(std::int64_t position) {
    if (position < 0 || position > mSize) return false;
    mPosition = position;
    return true;
}

}  // namespace kestrune::platform
