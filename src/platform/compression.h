// Whole buffers in the zlib format.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrune::platform {

// At the highest level.
[[nodiscard]] std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data);

// The size of the result. Nothing when the data is damaged or the result does not fit.
[[nodiscard]] std::optional<std::size_t> Inflate(std::span<const std::uint8_t> data,
                                                 std::span<std::uint8_t> result);

}  // namespace kestrune::platform
