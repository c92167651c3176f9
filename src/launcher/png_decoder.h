// The engine's own PNG decoder, for the launcher's skins and hit maps. The file is read whole; its image data
// is inflated by the decoder's own inflater, which hands every byte to a sink: the decoder. PngDecoderRaw
// undoes the row filters and the interlacing and makes 8-bit R, G, B, A pixels, rows top to bottom.

#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrune {

struct PngImageHeader {
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    int mBitDepth = 0;
    int mColourType = 0;
    int mCompressionMethod = 0;
    int mFilterMethod = 0;
    int mInterlaceMethod = 0;

    // The 13 bytes of the header chunk.
    void Parse(std::span<const std::uint8_t, 13> data);
};

struct PngPalette {
    // R, G, B for each entry.
    std::vector<std::uint8_t> mColours;

    [[nodiscard]] std::size_t GetEntryCount() const { return mColours.size() / 3; }
    // False for a length that is no whole number of entries.
    bool SetFromChunk(std::span<const std::uint8_t> data);
};

// Walks the chunks and inflates the image data into the sink operations.
class PngDecoderGeneric {
public:
    static constexpr int kNoKey = 0x7FFFFFFF;

    PngDecoderGeneric() = default;
    virtual ~PngDecoderGeneric() = default;
    PngDecoderGeneric(const PngDecoderGeneric&) = delete;
    PngDecoderGeneric& operator=(const PngDecoderGeneric&) = delete;

    // 1 when ready to receive bytes.
    virtual int BeginImage() { return 1; }
    // 1 to go on; anything else stops the inflation.
    virtual int PutByte(std::uint8_t) { return 1; }
    // 1 when the image is whole.
    virtual int EndImage() { return 1; }

    // An engine path. -1 when the file cannot be read, is no PNG or has a palette of no whole number of
    // entries; otherwise 1, once the chunks have been walked: a file cut short gives the sink what it holds,
    // and a format that the sink refuses gives it nothing.
    int DecodeFile(std::string_view path);
    int DecodeBytes(std::span<const std::uint8_t> file);

    // Takes a transparency chunk for the colour type: a grey value, an RGB colour, or up to three palette
    // indices; false when it does not apply.
    bool SetTransparency(std::span<const std::uint8_t> data, int colourType);

    PngImageHeader mHeader;
    PngPalette mPalette;
    int mKeys[3] = {kNoKey, kNoKey, kNoKey};
    int mGamma = 100000;
    // The compressed image data of the file being decoded, in bytes; set before BeginImage.
    std::size_t mImageDataSize = 0;
};

class PngDecoderRaw final : public PngDecoderGeneric {
public:
    int BeginImage() override;
    int PutByte(std::uint8_t byte) override;
    int EndImage() override;

    // Gamma and the colour keys carry over from one file to the next unless they are reset.
    void ResetKeys();
    void FlipVertical();

    [[nodiscard]] int GetWidth() const { return mOutputWidth; }
    [[nodiscard]] int GetHeight() const { return mOutputHeight; }
    // Width × height × 4 bytes; pixels that the data does not set are 0. A format that BeginImage refuses
    // leaves the last image.
    [[nodiscard]] std::span<const std::uint8_t> GetPixels() const { return mPixels; }

private:
    [[nodiscard]] bool IsComplete() const;
    void StartPass();
    void FinishRow();
    void WritePixel(std::uint32_t column, const std::uint8_t* rgba);

    int mOutputWidth = 0;
    int mOutputHeight = 0;
    std::vector<std::uint8_t> mPixels;

    int mBitsPerPixel = 0;
    // The filters look this many bytes back: a whole pixel, or one byte of packed pixels.
    std::size_t mFilterStep = 1;
    int mPass = 0;
    std::uint32_t mPassColumns = 0;
    std::uint32_t mPassRows = 0;
    std::uint32_t mRow = 0;
    std::size_t mRowLength = 0;
    // -1 while the next byte is the row's filter type.
    std::ptrdiff_t mRowPosition = -1;
    std::uint8_t mFilterType = 0;
    std::vector<std::uint8_t> mCurrentRow;
    std::vector<std::uint8_t> mPreviousRow;
};

enum class InflateResult { eDone, eStoppedBySink, eFailed };

// A zlib stream (RFC 1950) of deflate blocks (RFC 1951). The check value is not verified.
class Inflater {
public:
    explicit Inflater(PngDecoderGeneric& sink) : mSink(sink) {}

    InflateResult Inflate(std::span<const std::uint8_t> data);

private:
    PngDecoderGeneric& mSink;
};

[[nodiscard]] std::uint8_t PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c);

}  // namespace kestrune
