#include "platform/image_file.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "platform/ascii.h"
#include "platform/dds.h"
#include "platform/host_file.h"

namespace kestrune::platform {
namespace {

constexpr int kJpegQuality = 90;

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A stream of SDL's that collects what is written into a vector.
struct Sink {
    std::vector<std::uint8_t> mBytes;
    std::size_t mPosition = 0;
};

Sink& SinkOf(SDL_RWops* context) {
    return *static_cast<Sink*>(context->hidden.unknown.data1);
}

SDL_RWops* OpenSink(Sink& sink) {
    SDL_RWops* context = SDL_AllocRW();
    if (!context) return nullptr;
    context->hidden.unknown.data1 = &sink;
    context->size = [](SDL_RWops* self) -> Sint64 { return static_cast<Sint64>(SinkOf(self).mBytes.size()); };
    context->seek = [](SDL_RWops* self, Sint64 offset, int whence) -> Sint64 {
        Sink& target = SinkOf(self);
        const Sint64 base = whence == RW_SEEK_SET   ? 0
                            : whence == RW_SEEK_CUR ? static_cast<Sint64>(target.mPosition)
                                                    : static_cast<Sint64>(target.mBytes.size());
        if (base + offset < 0) return -1;
        target.mPosition = static_cast<std::size_t>(base + offset);
        return base + offset;
    };
    context->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    context->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        Sink& target = SinkOf(self);
        const std::size_t bytes = size * count;
        if (target.mBytes.size() < target.mPosition + bytes) target.mBytes.resize(target.mPosition + bytes);
        std::memcpy(target.mBytes.data() + target.mPosition, data, bytes);
        target.mPosition += bytes;
        return count;
    };
    context->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return context;
}

std::vector<std::uint8_t> EncodeTga(const std::vector<std::uint8_t>& texels, int width, int height,
                                    bool alpha) {
    std::vector<std::uint8_t> file(18);
    file[2] = 2;  // Uncompressed true colour.
    file[12] = static_cast<std::uint8_t>(width);
    file[13] = static_cast<std::uint8_t>(width >> 8);
    file[14] = static_cast<std::uint8_t>(height);
    file[15] = static_cast<std::uint8_t>(height >> 8);
    file[16] = alpha ? 32 : 24;
    file[17] = 0x20 | (alpha ? 8 : 0);  // The first row is the top one.
    for (std::size_t at = 0; at < texels.size(); at += 4) {
        file.insert(file.end(), texels.begin() + at, texels.begin() + at + (alpha ? 4 : 3));
    }
    return file;
}

std::uint32_t BigEndian16(std::span<const std::uint8_t> file, std::size_t at) {
    return at + 2 <= file.size() ? std::uint32_t(file[at]) << 8 | file[at + 1] : 0;
}

std::uint32_t LittleEndian16(std::span<const std::uint8_t> file, std::size_t at) {
    return at + 2 <= file.size() ? std::uint32_t(file[at + 1]) << 8 | file[at] : 0;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> file, std::size_t at) {
    return BigEndian16(file, at) << 16 | BigEndian16(file, at + 2);
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> file, std::size_t at) {
    return LittleEndian16(file, at + 2) << 16 | LittleEndian16(file, at);
}

bool StartsWith(std::span<const std::uint8_t> file, std::initializer_list<std::uint8_t> magic) {
    return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
}

// A frame header: a marker of C0 to CF but for C4, C8 and CC.
bool IsJpegFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Where the first of a JPEG's markers that is sought lies before its first scan. Markers are found as the
// decoder finds them, past any bytes between them and any fill bytes before them.
template <class Sought>
std::optional<std::size_t> FindJpegMarker(std::span<const std::uint8_t> file, Sought sought) {
    if (!StartsWith(file, {0xFF, 0xD8})) return std::nullopt;
    for (std::size_t at = 2; at + 1 < file.size();) {
        if (file[at] != 0xFF || file[at + 1] == 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = file[at + 1];
        if (sought(marker)) return at;
        // A scan, or the end: the decoder reads no more of the head.
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;
        const bool standalone = marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x00;
        at += standalone ? 2 : 2 + BigEndian16(file, at + 2);
    }
    return std::nullopt;
}

// The size that the file's head claims, before a decoder makes room for it: by the magic of the kind, but
// for TGA, which has none; nothing when the kind or its size is not found.
std::optional<std::pair<std::int64_t, std::int64_t>> ClaimedSize(std::span<const std::uint8_t> file,
                                                                 ImageFileType type) {
    if (type == ImageFileType::eTga) return std::pair{LittleEndian16(file, 12), LittleEndian16(file, 14)};
    if (StartsWith(file, {'B', 'M'})) {
        // The oldest header has 16-bit fields; a height below 0 means rows from the top.
        if (LittleEndian32(file, 14) == 12)
            return std::pair{LittleEndian16(file, 18), LittleEndian16(file, 20)};
        return std::pair{std::int64_t(static_cast<std::int32_t>(LittleEndian32(file, 18))),
                         std::abs(std::int64_t(static_cast<std::int32_t>(LittleEndian32(file, 22))))};
    }
    if (StartsWith(file, {0x89, 'P', 'N', 'G'}))
        return std::pair{BigEndian32(file, 16), BigEndian32(file, 20)};
    if (const std::optional<std::size_t> frame = FindJpegMarker(file, IsJpegFrame))
        return std::pair{BigEndian16(file, *frame + 7), BigEndian16(file, *frame + 5)};
    return std::nullopt;
}

// The number of colour components of a JPEG's frame: 4 for CMYK.
int JpegComponentCount(std::span<const std::uint8_t> file) {
    const std::optional<std::size_t> frame = FindJpegMarker(file, IsJpegFrame);
    return frame && *frame + 9 < file.size() ? file[*frame + 9] : 0;
}

// A JPEG whose CMYK the image library hands over as it is stored, C, M, Y and K in the bytes of each texel,
// as colour and alpha.
bool IsCmykJpeg(std::span<const std::uint8_t> file, ImageFileType type, const SDL_Surface& surface) {
    return type == ImageFileType::eJpeg && JpegComponentCount(file) == 4 &&
           surface.format->BytesPerPixel == 4;
}

// The inks as light, opaque. A file with the Adobe marker, as its writers do, stores every ink inverted.
std::optional<LoadedImage> FromCmyk(std::span<const std::uint8_t> file, SDL_Surface& surface) {
    std::optional<Image> image = Image::Create(PixelFormat::eX8R8G8B8, surface.w, surface.h, 1);
    if (!image) return {};
    const std::optional<std::size_t> adobe =
        FindJpegMarker(file, [](std::uint8_t marker) { return marker == 0xEE; });
    const bool inverted = adobe && *adobe + 9 <= file.size() &&
                          std::equal(file.begin() + *adobe + 4, file.begin() + *adobe + 9, "Adobe");
    ImageLevel& level = image->GetLevel(0);
    SDL_LockSurface(&surface);
    for (int y = 0; y < level.mHeight; ++y) {
        const std::uint8_t* inks = static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch;
        std::uint8_t* texel = level.GetRow(y);
        for (int x = 0; x < level.mWidth; ++x, texel += 4, inks += 4) {
            const auto light = [&](int ink) { return inverted ? inks[ink] : 255 - inks[ink]; };
            for (int c = 0; c < 3; ++c) texel[2 - c] = static_cast<std::uint8_t>(light(c) * light(3) / 255);
            texel[3] = 255;
        }
    }
    SDL_UnlockSurface(&surface);
    return LoadedImage{std::move(*image), PixelFormat::eR8G8B8};
}

// The parts of a TGA's head that tell how its pixels are stored.
constexpr std::size_t kTgaHeadSize = 18;
constexpr std::size_t kTgaType = 2, kTgaBits = 16, kTgaDescriptor = 17;
constexpr std::uint8_t kTgaGrey = 3, kTgaGreyRunLength = 11;
constexpr std::uint8_t kTgaAlphaBits = 0x0F, kTgaRightToLeft = 0x10;

// The alpha of each entry of a colour-mapped TGA's map of 32-bit entries, which the image library keeps only
// as a colour key for the last entry below half; empty for any other file.
std::vector<std::uint8_t> TgaMapAlphas(std::span<const std::uint8_t> file) {
    constexpr std::uint8_t kMapped = 1, kMappedRunLength = 9;
    if (file.size() < kTgaHeadSize || file[1] != 1 ||
        (file[kTgaType] != kMapped && file[kTgaType] != kMappedRunLength) || file[7] != 32) {
        return {};
    }
    const std::size_t map = kTgaHeadSize + file[0], entries = LittleEndian16(file, 5);
    if (file.size() < map + entries * 4) return {};
    std::vector<std::uint8_t> alphas(entries);
    for (std::size_t i = 0; i < entries; ++i) alphas[i] = file[map + i * 4 + 3];
    return alphas;
}

bool IsTgaGreyAndAlpha(std::span<const std::uint8_t> file) {
    return file.size() >= kTgaHeadSize &&
           (file[kTgaType] == kTgaGrey || file[kTgaType] == kTgaGreyRunLength) && file[kTgaBits] == 16;
}

// A grey TGA of 16 bits, a grey and an alpha byte in each pixel, which the image library does not read, as
// the same TGA in colour: of 32 bits, grey in each colour, or of 24 when its head gives no alpha bits. Runs
// stay runs, so the file grows at most twice; pixels missing at its end stay missing.
std::vector<std::uint8_t> TgaGreyAndAlphaAsColour(std::span<const std::uint8_t> file) {
    const bool alpha = (file[kTgaDescriptor] & kTgaAlphaBits) != 0;
    const bool runs = file[kTgaType] == kTgaGreyRunLength;
    const std::size_t map = file[1] != 0 ? std::size_t{LittleEndian16(file, 5)} * ((file[7] + 7u) / 8u) : 0;
    const std::size_t data = std::min(file.size(), kTgaHeadSize + file[0] + map);
    std::vector<std::uint8_t> colour(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(data));
    colour[kTgaType] = runs ? 10 : 2;  // True colour, in runs or plainly.
    colour[kTgaBits] = alpha ? 32 : 24;
    colour[kTgaDescriptor] =
        static_cast<std::uint8_t>((file[kTgaDescriptor] & ~kTgaAlphaBits) | (alpha ? 8 : 0));
    const auto pixel = [&](std::size_t at) {
        colour.insert(colour.end(), {file[at], file[at], file[at]});
        if (alpha) colour.push_back(file[at + 1]);
    };
    const std::uint64_t pixels = std::uint64_t{LittleEndian16(file, 12)} * LittleEndian16(file, 14);
    std::size_t at = data;
    // Each step moves on by a byte at least, so a head that claims more pixels than the file holds ends it.
    for (std::uint64_t done = 0; done < pixels && at + 2 <= file.size();) {
        const std::uint8_t packet = runs ? file[at++] : 0;
        const std::size_t count = runs ? (packet & 0x7Fu) + 1 : 1;
        if (runs) colour.push_back(packet);
        for (std::size_t i = 0; i < (packet & 0x80u ? 1 : count) && at + 2 <= file.size(); ++i, at += 2)
            pixel(at);
        done += count;
    }
    return colour;
}

void MirrorRows(ImageLevel& level) {
    for (int y = 0; y < level.mHeight; ++y) {
        std::uint8_t* row = level.GetRow(y);
        for (int x = 0; x < level.mWidth / 2; ++x)
            std::swap_ranges(row + x * 4, row + x * 4 + 4, row + (level.mWidth - 1 - x) * 4);
    }
}

// A grey PNG with a transparent grey comes from the image library as pairs of grey and alpha bytes, which it
// labels as 16-bit colour: converted as that, its texels would take wrong colours and no transparency.
bool IsGreyAndAlpha(std::span<const std::uint8_t> file, ImageFileType type, const SDL_Surface& surface) {
    constexpr std::size_t kColourType = 25;
    return type == ImageFileType::ePng && file.size() > kColourType && file[kColourType] == 0 &&
           !surface.format->palette && surface.format->BytesPerPixel == 2;
}

std::optional<LoadedImage> FromGreyAndAlpha(SDL_Surface& surface) {
    std::optional<Image> image = Image::Create(PixelFormat::eA8R8G8B8, surface.w, surface.h, 1);
    if (!image) return {};
    ImageLevel& level = image->GetLevel(0);
    SDL_LockSurface(&surface);
    for (int y = 0; y < level.mHeight; ++y) {
        const std::uint8_t* pairs = static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch;
        std::uint8_t* texel = level.GetRow(y);
        for (int x = 0; x < level.mWidth; ++x, texel += 4) {
            texel[0] = texel[1] = texel[2] = pairs[x * 2];
            texel[3] = pairs[x * 2 + 1];
        }
    }
    SDL_UnlockSurface(&surface);
    return LoadedImage{std::move(*image), PixelFormat::eA8R8G8B8};
}

std::optional<LoadedImage> DecodeWithSdl(std::span<const std::uint8_t> file, ImageFileType type) {
    // No image can be larger than this, and the decoders would make room for it before they find that the
    // data are missing.
    const auto claimed = ClaimedSize(file, type);
    // A file whose size is not found is not of its kind, or has no frame: its decoder would refuse it.
    if (!claimed || claimed->first > Image::kMaxSize || claimed->second > Image::kMaxSize) return {};
    // Nor can a file give more pixels than its bytes can make. The densest of these kinds is a PNG of one bit
    // a pixel, whose deflated stream makes at most 1032 bytes of each.
    constexpr std::int64_t kMostPixelsPerByte = 8 * 1032;
    if (claimed->first * claimed->second > std::int64_t(file.size()) * kMostPixelsPerByte) return {};
    // Only the decoder of the kind asked for: the image library would otherwise take any of the formats
    // that it knows, past the size check above.
    using Decoder = SDL_Surface* (*)(SDL_RWops*);
    constexpr Decoder kDecoders[] = {IMG_LoadBMP_RW, IMG_LoadPNG_RW, IMG_LoadJPG_RW, IMG_LoadTGA_RW};
    SDL_RWops* source = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    const Surface loaded(source ? kDecoders[static_cast<int>(type)](source) : nullptr);
    if (source) SDL_RWclose(source);
    if (!loaded) return {};
    if (IsGreyAndAlpha(file, type, *loaded)) return FromGreyAndAlpha(*loaded);
    if (IsCmykJpeg(file, type, *loaded)) return FromCmyk(file, *loaded);
    const bool indexed = loaded->format->palette && loaded->format->BitsPerPixel == 8;
    const std::vector<std::uint8_t> mapAlphas =
        type == ImageFileType::eTga && indexed ? TgaMapAlphas(file) : std::vector<std::uint8_t>();
    const bool alpha = SDL_ISPIXELFORMAT_ALPHA(loaded->format->format) || SDL_HasColorKey(loaded.get()) ||
                       std::ranges::any_of(mapAlphas, [](std::uint8_t entry) { return entry < 255; });
    const Surface converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return {};

    std::optional<Image> image =
        Image::Create(alpha ? PixelFormat::eA8R8G8B8 : PixelFormat::eX8R8G8B8, converted->w, converted->h, 1);
    if (!image) return {};
    ImageLevel& level = image->GetLevel(0);
    SDL_LockSurface(converted.get());
    SDL_LockSurface(loaded.get());
    for (int y = 0; y < level.mHeight; ++y) {
        std::memcpy(level.GetRow(y),
                    static_cast<const std::uint8_t*>(converted->pixels) + y * converted->pitch,
                    std::size_t(level.mPitch));
        if (!alpha) {
            for (int x = 0; x < level.mWidth; ++x) level.GetRow(y)[x * 4 + 3] = 255;
        }
        const std::uint8_t* indices = static_cast<const std::uint8_t*>(loaded->pixels) + y * loaded->pitch;
        for (int x = 0; x < level.mWidth && !mapAlphas.empty(); ++x) {
            if (indices[x] < mapAlphas.size()) level.GetRow(y)[x * 4 + 3] = mapAlphas[indices[x]];
        }
    }
    SDL_UnlockSurface(loaded.get());
    SDL_UnlockSurface(converted.get());
    return LoadedImage{std::move(*image), alpha ? PixelFormat::eA8R8G8B8 : PixelFormat::eR8G8B8};
}

// A TGA stored from the right to the left, or grey of 16 bits: the image library reads neither, and so is
// given the same file from the left, in colour, whose rows are then turned round.
std::optional<LoadedImage> DecodeTga(std::span<const std::uint8_t> file) {
    const bool rightToLeft = file.size() >= kTgaHeadSize && (file[kTgaDescriptor] & kTgaRightToLeft) != 0;
    if (!rightToLeft && !IsTgaGreyAndAlpha(file)) return DecodeWithSdl(file, ImageFileType::eTga);
    std::vector<std::uint8_t> stored =
        IsTgaGreyAndAlpha(file) ? TgaGreyAndAlphaAsColour(file) : std::vector(file.begin(), file.end());
    stored[kTgaDescriptor] &= static_cast<std::uint8_t>(~kTgaRightToLeft);
    std::optional<LoadedImage> image = DecodeWithSdl(stored, ImageFileType::eTga);
    if (image && rightToLeft) MirrorRows(image->mImage.GetLevel(0));
    return image;
}

}  // namespace

std::optional<ImageFileType> ImageFileTypeOf(std::string_view extension) {
    constexpr std::pair<std::string_view, ImageFileType> kTypes[] = {
        {"bmp", ImageFileType::eBmp},   {"png", ImageFileType::ePng}, {"jpg", ImageFileType::eJpeg},
        {"jpeg", ImageFileType::eJpeg}, {"tga", ImageFileType::eTga}, {"dds", ImageFileType::eDds},
    };
    for (const auto& [name, type] : kTypes) {
        if (std::ranges::equal(name, extension, [](char a, char b) { return a == ToLower(b); })) return type;
    }
    return std::nullopt;
}

std::optional<LoadedImage> DecodeImageFile(std::span<const std::uint8_t> file, ImageFileType type) {
    if (type == ImageFileType::eTga) return DecodeTga(file);
    if (type != ImageFileType::eDds) return DecodeWithSdl(file, type);
    std::optional<Image> image = ReadDds(file);
    if (!image) return {};
    const PixelFormat format = ReadDdsInfo(file)->mFormat;
    return LoadedImage{std::move(*image), format};
}

std::vector<std::uint8_t> EncodeImageFile(const Image& image, ImageFileType type, bool allLevels) {
    if (type == ImageFileType::eDds) return WriteDds(image, allLevels);
    const ImageLevel& level = image.GetLevel(0);
    const std::vector<std::uint8_t> texels = DecodeLevel(level, image.GetFormat());
    const bool alpha = HasAlphaChannel(image.GetFormat()) && type != ImageFileType::eJpeg;
    if (type == ImageFileType::eTga) return EncodeTga(texels, level.mWidth, level.mHeight, alpha);

    const Surface surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(texels.data()), level.mWidth, level.mHeight, 32, level.mWidth * 4,
        alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888));
    Sink sink;
    SDL_RWops* target = surface ? OpenSink(sink) : nullptr;
    if (!target) return {};
    const int result = type == ImageFileType::ePng    ? IMG_SavePNG_RW(surface.get(), target, 1)
                       : type == ImageFileType::eJpeg ? IMG_SaveJPG_RW(surface.get(), target, 1, kJpegQuality)
                                                      : SDL_SaveBMP_RW(surface.get(), target, 1);
    return result == 0 ? std::move(sink.mBytes) : std::vector<std::uint8_t>();
}

std::optional<LoadedImage> LoadImageFile(std::string_view path, ImageFileType type) {
    HostFile file;
    if (!file.Open(path, HostFile::Mode::eRead)) return {};
    const std::int64_t size = file.GetSize();
    if (size <= 0 || size > INT32_MAX) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.Read(0, bytes) != size) return {};
    return DecodeImageFile(bytes, type);
}

bool SaveImageFile(std::string_view path, const Image& image, ImageFileType type) {
    const std::vector<std::uint8_t> bytes = EncodeImageFile(image, type);
    HostFile file;
    return !bytes.empty() && file.Open(path, HostFile::Mode::eReplace) &&
           file.Write(0, bytes) == static_cast<std::int64_t>(bytes.size()) && file.Close();
}

}  // namespace kestrune::platform
