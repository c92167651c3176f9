#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"

namespace kestrune {

// A PNG file made by the system's PNG library, so that the engine's decoder is checked against another
// encoder.
struct PngSource {
    enum class Deflate { eStored, eFixed, eDynamic };

    int mWidth = 0;
    int mHeight = 0;
    int mColourType = 6;
    int mBitDepth = 8;
    // Rows of packed samples as the file holds them once unfiltered, without filter bytes.
    std::vector<std::uint8_t> mSamples;
    // R, G, B triples.
    std::vector<std::uint8_t> mPalette;
    std::vector<std::uint8_t> mTransparency;
    bool mbInterlaced = false;
    // One of the five filter types for every row.
    int mFilter = 0;
    Deflate mDeflate = Deflate::eDynamic;

    [[nodiscard]] std::size_t GetRowBytes() const;
    [[nodiscard]] Bytes Encode() const;
};

// An opaque 8-bit RGB image, the form of the launcher's skins, from 0xRRGGBB colours row by row.
[[nodiscard]] Bytes EncodeRgbPng(int width, int height, const std::vector<std::uint32_t>& colours);

}  // namespace kestrune
