// DDS files: a 128-byte head and the levels one after another, the form that textures are stored in.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/image.h"

namespace kestrune::platform {

struct ImageInfo {
    int mWidth = 0;
    int mHeight = 0;
    int mLevelCount = 1;
    PixelFormat mFormat = PixelFormat::eUnknown;
};

[[nodiscard]] bool IsDdsFile(std::span<const std::uint8_t> file);

// The first level alone, or every level.
[[nodiscard]] std::vector<std::uint8_t> WriteDds(const Image& image, bool allLevels);

// Nothing for a file that is damaged, short, or of a format that is not known.
[[nodiscard]] std::optional<ImageInfo> ReadDdsInfo(std::span<const std::uint8_t> file);
[[nodiscard]] std::optional<Image> ReadDds(std::span<const std::uint8_t> file);

}  // namespace kestrune::platform
