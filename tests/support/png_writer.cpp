#include "support/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <stdexcept>

namespace kestrune {
namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void Flush(png_structp) {}

}  // namespace

std::size_t PngSource::GetRowBytes() const {
    const int channels = mColourType == 2 ? 3 : mColourType == 4 ? 2 : mColourType == 6 ? 4 : 1;
    return (std::size_t(mWidth) * channels * mBitDepth + 7) / 8;
}

Bytes PngSource::Encode() const {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the PNG library failed");
    }
    png_set_write_fn(png, &bytes, Append, Flush);
    png_set_IHDR(png, info, mWidth, mHeight, mBitDepth, mColourType,
                 mbInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!mPalette.empty()) {
        std::vector<png_color> colours(mPalette.size() / 3);
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = {mPalette[i * 3], mPalette[i * 3 + 1], mPalette[i * 3 + 2]};
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    if (!mTransparency.empty()) {
        png_color_16 key{};
        if (mColourType == 0) key.gray = static_cast<png_uint_16>(mTransparency[0] << 8 | mTransparency[1]);
        if (mColourType == 2) {
            key.red = static_cast<png_uint_16>(mTransparency[0] << 8 | mTransparency[1]);
            key.green = static_cast<png_uint_16>(mTransparency[2] << 8 | mTransparency[3]);
            key.blue = static_cast<png_uint_16>(mTransparency[4] << 8 | mTransparency[5]);
        }
        png_set_tRNS(png, info, mColourType == 3 ? mTransparency.data() : nullptr,
                     mColourType == 3 ? static_cast<int>(mTransparency.size()) : 1, &key);
    }
    constexpr int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                PNG_FILTER_PAETH};
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters[mFilter]);
    png_set_compression_level(png, mDeflate == Deflate::eStored ? 0 : 9);
    png_set_compression_strategy(png, mDeflate == Deflate::eFixed ? Z_FIXED : Z_DEFAULT_STRATEGY);
    png_write_info(png, info);
    std::vector<png_bytep> rows(mHeight);
    for (int y = 0; y < mHeight; ++y) rows[y] = const_cast<png_bytep>(mSamples.data() + y * GetRowBytes());
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

Bytes EncodeRgbPng(int width, int height, const std::vector<std::uint32_t>& colours) {
    PngSource source{width, height, 2, 8};
    for (const std::uint32_t colour : colours) {
        source.mSamples.push_back(static_cast<std::uint8_t>(colour >> 16));
        source.mSamples.push_back(static_cast<std::uint8_t>(colour >> 8));
        source.mSamples.push_back(static_cast<std::uint8_t>(colour));
    }
    return source.Encode();
}

}  // namespace kestrune
