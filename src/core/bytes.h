// Raw bytes and views of them. Stored numbers are little-endian, and so is every machine that we build for.

#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrune {

static_assert(std::endian::native == std::endian::little);

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
using WritableByteSpan = std::span<std::uint8_t>;

template <class T>
concept PlainData = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;

template <PlainData T, std::size_t N>
ByteSpan AsBytes(std::span<T, N> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

template <PlainData T, std::size_t N>
WritableByteSpan AsWritableBytes(std::span<T, N> values) {
    return {reinterpret_cast<std::uint8_t*>(values.data()), values.size_bytes()};
}

inline ByteSpan AsBytes(std::string_view text) {
    return AsBytes(std::span(text));
}

inline std::string_view AsText(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <PlainData T>
ByteSpan BytesOf(const T& value) {
    return AsBytes(std::span(&value, 1));
}

template <PlainData T>
WritableByteSpan WritableBytesOf(T& value) {
    return AsWritableBytes(std::span(&value, 1));
}

// For addresses of any alignment.
template <PlainData T>
T LoadBytes(const std::uint8_t* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <PlainData T>
void StoreBytes(std::uint8_t* destination, const T& value) {
    std::memcpy(destination, &value, sizeof value);
}

void Append(Bytes& bytes, ByteSpan more);

// Copies as much as both sides allow, and answers how much that was.
std::size_t CopyBytes(WritableByteSpan destination, ByteSpan source);

}  // namespace kestrune
