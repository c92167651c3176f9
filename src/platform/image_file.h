// Image files of the common kinds, read and written in memory or on disk. A file read reports its own format,
// which may be poorer than what its image is held in: a 24-bit file is held as X8R8G8B8.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace kestrune::platform {

enum class ImageFileType { eBmp, ePng, eJpeg, eTga, eDds };

// By the extension, without regard to case. Nothing for one that is not known, such as "tif".
[[nodiscard]] std::optional<ImageFileType> ImageFileTypeOf(std::string_view extension);

struct LoadedImage {
    Image mImage;
    PixelFormat mFileFormat;
};

// A DDS file keeps every level; the other kinds give one level, in A8R8G8B8 or X8R8G8B8.
[[nodiscard]] std::optional<LoadedImage> DecodeImageFile(std::span<const std::uint8_t> file,
                                                         ImageFileType type);

// DDS holds the first level or every level in the image's own format; the others hold the first level.
[[nodiscard]] std::vector<std::uint8_t> EncodeImageFile(const Image& image, ImageFileType type,
                                                        bool allLevels = true);

// With engine paths. Nothing for a file that cannot be read or decoded.
[[nodiscard]] std::optional<LoadedImage> LoadImageFile(std::string_view path, ImageFileType type);
bool SaveImageFile(std::string_view path, const Image& image, ImageFileType type);

}  // namespace kestrune::platform
