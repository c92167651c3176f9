#include "platform/compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <new>

namespace kestrune::platform {

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data) {
    uLongf size = compressBound(data.size());
    std::vector<std::uint8_t> result(size);
    // With room for the worst case, only memory can run out.
    if (compress2(result.data(), &size, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    result.resize(size);
    return result;
}

std::optional<std::size_t> Inflate(std::span<const std::uint8_t> data, std::span<std::uint8_t> result) {
    using Decompressor = std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;
    thread_local const Decompressor decompressor(libdeflate_alloc_decompressor(),
                                                 libdeflate_free_decompressor);

    std::size_t size = 0;
    const libdeflate_result status = libdeflate_zlib_decompress(decompressor.get(), data.data(), data.size(),
                                                                result.data(), result.size(), &size);
    return status == LIBDEFLATE_SUCCESS ? std::optional(size) : std::nullopt;
}

}  // namespace kestrune::platform
