#include "core/bytes.h"

#include <algorithm>

namespace kestrune {

void Append(Bytes& bytes, ByteSpan more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

std::size_t CopyBytes(WritableByteSpan destination, ByteSpan source) {
    const std::size_t count = std::min(destination.size(), source.size());
    std::copy_n(source.begin(), count, destination.begin());
    return count;
}

}  // namespace kestrune
