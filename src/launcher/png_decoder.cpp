#include "launcher/png_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "core/console.h"
#include "platform/host_file.h"

namespace kestrune {
namespace {

// A skin or a file larger than this is refused rather than allocated: 4096 by 4096 pixels.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
// No deflate stream grows more than this: a one-bit length code and a one-bit distance code give 258 bytes.
constexpr std::uint64_t kMaxInflateRatio = 1032;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           bytes[3];
}

int ReadBigEndian16(const std::uint8_t* bytes) {
    return bytes[0] << 8 | bytes[1];
}

// Bits per pixel of the formats that the raw decoder takes; 0 for any other.
int BitsPerPixel(int colourType, int bitDepth) {
    struct Format {
        int mColourType, mBitDepth, mBits;
    };
    constexpr Format kFormats[] = {{0, 1, 1}, {0, 8, 8}, {2, 8, 24}, {2, 16, 48},
                                   {3, 4, 4}, {3, 8, 8}, {4, 8, 16}, {6, 8, 32}};
    for (const Format& format : kFormats) {
        if (format.mColourType == colourType && format.mBitDepth == bitDepth) return format.mBits;
    }
    return 0;
}

// Adam7: the first column and row of each pass, and the steps between them.
struct Pass {
    std::uint32_t mX0, mDx, mY0, mDy;
};
constexpr Pass kPasses[8] = {{0, 1, 0, 1}, {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8},
                             {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

std::uint32_t PassExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// The bit reader and the output window of one inflation.
class InflateState {
public:
    InflateState(std::span<const std::uint8_t> data, PngDecoderGeneric& sink, std::size_t windowSize)
        : mData(data), mSink(sink), mWindow(windowSize) {}

    // -1 when the input has run out.
    int Bits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (mBitCount == 0) {
                if (mPosition >= mData.size()) return -1;
                mBitBuffer = mData[mPosition++];
                mBitCount = 8;
            }
            value |= (mBitBuffer & 1) << i;
            mBitBuffer >>= 1;
            --mBitCount;
        }
        return value;
    }

    void AlignToByte() { mBitCount = 0; }

    // False when the sink stops.
    bool Emit(std::uint8_t byte) {
        mWindow[mWritePosition] = byte;
        mWritePosition = (mWritePosition + 1) % mWindow.size();
        ++mProduced;
        if (mSink.PutByte(byte) == 1) return true;
        mbStopped = true;
        return false;
    }

    // False when the distance reaches before the first byte, or the sink stops.
    bool Copy(std::size_t length, std::size_t distance) {
        if (distance > mProduced || distance > mWindow.size()) return false;
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t from = (mWritePosition + mWindow.size() - distance) % mWindow.size();
            if (!Emit(mWindow[from])) return false;
        }
        return true;
    }

    bool StoredBlock() {
        AlignToByte();
        if (mData.size() - mPosition < 4) return false;
        const std::size_t length = mData[mPosition] | mData[mPosition + 1] << 8;
        const std::size_t complement = mData[mPosition + 2] | mData[mPosition + 3] << 8;
        mPosition += 4;
        if ((length ^ 0xFFFF) != complement) return false;
        // A block that the data ends in gives what it holds, as the other kinds do.
        const std::size_t held = std::min(length, mData.size() - mPosition);
        for (std::size_t i = 0; i < held; ++i) {
            if (!Emit(mData[mPosition++])) return false;
        }
        return held == length;
    }

    [[nodiscard]] bool WasStopped() const { return mbStopped; }

private:
    std::span<const std::uint8_t> mData;
    PngDecoderGeneric& mSink;
    std::size_t mPosition = 2;
    int mBitBuffer = 0;
    int mBitCount = 0;
    std::vector<std::uint8_t> mWindow;
    std::size_t mWritePosition = 0;
    std::size_t mProduced = 0;
    bool mbStopped = false;
};

// A canonical code: how many codes each length has, and the symbols in code order.
class HuffmanCode {
public:
    // False for an oversubscribed set of lengths.
    bool Assign(std::span<const std::uint8_t> lengths) {
        mCounts.fill(0);
        mSymbols.clear();
        for (const std::uint8_t length : lengths) ++mCounts[length];
        mCounts[0] = 0;
        int left = 1;
        for (int length = 1; length < 16; ++length) {
            left = left * 2 - mCounts[length];
            if (left < 0) return false;
        }
        std::array<int, 16> offsets{};
        for (int length = 1; length < 15; ++length) offsets[length + 1] = offsets[length] + mCounts[length];
        mSymbols.resize(lengths.size());
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] != 0) mSymbols[offsets[lengths[symbol]]++] = static_cast<int>(symbol);
        }
        return true;
    }

    // Reads the code one bit at a time, most significant first. -1 for input that ends or no code.
    int Decode(InflateState& state) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length < 16; ++length) {
            const int bit = state.Bits(1);
            if (bit < 0) return -1;
            code |= bit;
            const int count = mCounts[length];
            if (code - first < count) return mSymbols[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::array<int, 16> mCounts{};
    std::vector<int> mSymbols;
};

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool DecodeBlock(InflateState& state, const HuffmanCode& literals, const HuffmanCode& distances) {
    for (;;) {
        const int symbol = literals.Decode(state);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (!state.Emit(static_cast<std::uint8_t>(symbol))) return false;
            continue;
        }
        if (symbol == 256) return true;
        if (symbol > 285) return false;
        const int lengthExtra = state.Bits(kLengthExtra[symbol - 257]);
        const int distanceSymbol = distances.Decode(state);
        if (lengthExtra < 0 || distanceSymbol < 0 || distanceSymbol > 29) return false;
        const int distanceExtra = state.Bits(kDistanceExtra[distanceSymbol]);
        if (distanceExtra < 0) return false;
        if (!state.Copy(kLengthBase[symbol - 257] + lengthExtra,
                        kDistanceBase[distanceSymbol] + distanceExtra))
            return false;
    }
}

bool FixedBlock(InflateState& state) {
    std::array<std::uint8_t, 288> lengths{};
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<std::uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    HuffmanCode literals;
    HuffmanCode distances;
    literals.Assign(lengths);
    distances.Assign(distanceLengths);
    return DecodeBlock(state, literals, distances);
}

bool DynamicBlock(InflateState& state) {
    constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int literalCount = state.Bits(5) + 257;
    const int distanceCount = state.Bits(5) + 1;
    const int lengthCodeCount = state.Bits(4) + 4;
    if (literalCount < 257 || distanceCount < 1 || lengthCodeCount < 4 || literalCount > 286 ||
        distanceCount > 30)
        return false;
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i) {
        const int length = state.Bits(3);
        if (length < 0) return false;
        lengthCodeLengths[kOrder[i]] = static_cast<std::uint8_t>(length);
    }
    HuffmanCode lengthCode;
    if (!lengthCode.Assign(lengthCodeLengths)) return false;

    std::vector<std::uint8_t> lengths;
    const std::size_t total = static_cast<std::size_t>(literalCount + distanceCount);
    while (lengths.size() < total) {
        const int symbol = lengthCode.Decode(state);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (lengths.empty()) return false;
            value = lengths.back();
            repeat = 3 + state.Bits(2);
        } else if (symbol == 17) {
            repeat = 3 + state.Bits(3);
        } else {
            repeat = 11 + state.Bits(7);
        }
        if (repeat < 3 || lengths.size() + repeat > total) return false;
        lengths.insert(lengths.end(), repeat, value);
    }
    const std::span<const std::uint8_t> all(lengths);
    HuffmanCode literals;
    HuffmanCode distances;
    if (all[256] == 0 || !literals.Assign(all.first(literalCount)) ||
        !distances.Assign(all.subspan(literalCount)))
        return false;
    return DecodeBlock(state, literals, distances);
}

}  // namespace

void PngImageHeader::Parse(std::span<const std::uint8_t, 13> data) {
    mWidth = ReadBigEndian32(data.data());
    mHeight = ReadBigEndian32(data.data() + 4);
    mBitDepth = data[8];
    mColourType = data[9];
    mCompressionMethod = data[10];
    mFilterMethod = data[11];
    mInterlaceMethod = data[12];
}

bool PngPalette::SetFromChunk(std::span<const std::uint8_t> data) {
    if (data.size() % 3 != 0) return false;
    mColours.assign(data.begin(), data.end());
    return true;
}

std::uint8_t PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

InflateResult Inflater::Inflate(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[1] & 0x20) != 0)
        return InflateResult::eFailed;
    InflateState state(data, mSink, std::size_t{1} << ((data[0] >> 4) + 8));
    for (;;) {
        const int final = state.Bits(1);
        const int type = state.Bits(2);
        bool ended = false;
        if (type == 0) {
            ended = state.StoredBlock();
        } else if (type == 1) {
            ended = FixedBlock(state);
        } else if (type == 2) {
            ended = DynamicBlock(state);
        }
        if (!ended) return state.WasStopped() ? InflateResult::eStoppedBySink : InflateResult::eFailed;
        if (final == 1) return InflateResult::eDone;
    }
}

int PngDecoderGeneric::DecodeFile(std::string_view path) {
    platform::HostFile file;
    if (!file.Open(path, platform::HostFile::Mode::eRead)) return -1;
    const std::int64_t size = file.GetSize();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) return -1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.Read(0, bytes) != size) return -1;
    return DecodeBytes(bytes);
}

int PngDecoderGeneric::DecodeBytes(std::span<const std::uint8_t> file) {
    if (file.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) return -1;
    std::vector<std::uint8_t> imageData;
    std::size_t position = 8;
    // A chunk that does not fit ends the walk; what was gathered is still decoded.
    while (file.size() - position >= 12) {
        const std::uint32_t length = ReadBigEndian32(&file[position]);
        const std::uint32_t type = ReadBigEndian32(&file[position + 4]);
        if (length > file.size() - position - 12) break;
        const std::span<const std::uint8_t> data = file.subspan(position + 8, length);
        position += 12 + std::size_t{length};
        if (type == ChunkType("IHDR") && length >= 13) {
            mHeader.Parse(data.first<13>());
        } else if (type == ChunkType("PLTE")) {
            if (!mPalette.SetFromChunk(data)) return -1;
        } else if (type == ChunkType("IDAT")) {
            imageData.insert(imageData.end(), data.begin(), data.end());
        } else if (type == ChunkType("gAMA") && length >= 4) {
            mGamma = static_cast<int>(ReadBigEndian32(data.data()));
        } else if (type == ChunkType("tRNS")) {
            SetTransparency(data, mHeader.mColourType);
        } else if (type == ChunkType("IEND")) {
            break;
        }
    }
    mImageDataSize = imageData.size();
    // What the sink makes of the data is its own affair: a file that is cut short, damaged or of a format
    // that the sink refuses was still read.
    if (BeginImage() == 1) {
        (void)Inflater(*this).Inflate(imageData);
        (void)EndImage();
    }
    return 1;
}

bool PngDecoderGeneric::SetTransparency(std::span<const std::uint8_t> data, int colourType) {
    if (colourType == 0 && data.size() >= 2) {
        mKeys[0] = ReadBigEndian16(data.data());
    } else if (colourType == 2 && data.size() >= 6) {
        for (int i = 0; i < 3; ++i) mKeys[i] = ReadBigEndian16(data.data() + 2 * i);
    } else if (colourType == 3 && !data.empty()) {
        // Up to three palette indices that are transparent.
        for (std::size_t i = 0; i < std::min<std::size_t>(data.size(), 3); ++i) mKeys[i] = data[i];
    } else {
        return false;
    }
    return true;
}

void PngDecoderRaw::ResetKeys() {
    mGamma = 100000;
    for (int& key : mKeys) key = kNoKey;
}

void PngDecoderRaw::FlipVertical() {
    const std::size_t rowBytes = std::size_t(mOutputWidth) * 4;
    for (int i = 0; i < mOutputHeight / 2; ++i) {
        std::swap_ranges(mPixels.begin() + i * rowBytes, mPixels.begin() + (i + 1) * rowBytes,
                         mPixels.begin() + (mOutputHeight - 1 - i) * rowBytes);
    }
}

int PngDecoderRaw::BeginImage() {
    const int bits = BitsPerPixel(mHeader.mColourType, mHeader.mBitDepth);
    // Two sizes of 32 bits multiply within 64 bits, and the count is held to the limit before anything
    // larger is worked out from it: times four bytes, 2^31 by 2^31 pixels wrap to none, and the rows'
    // bytes that the data must hold then wrap too.
    const std::uint64_t pixelCount = std::uint64_t{mHeader.mWidth} * mHeader.mHeight;
    if (bits == 0 || pixelCount == 0 || mHeader.mInterlaceMethod > 1 || pixelCount > kMaxPixelBytes / 4)
        return 0;
    const std::uint64_t pixelBytes = pixelCount * 4;
    // The rows with their filter bytes, as few as an image of this size can have: data that cannot inflate
    // to them cannot make the image, however large the header says it is.
    const std::uint64_t rowBytes = (std::uint64_t{mHeader.mWidth} * bits + 7) / 8;
    const std::uint64_t leastData = std::uint64_t{mHeader.mHeight} * (1 + rowBytes);
    if (leastData > mImageDataSize * kMaxInflateRatio) return 0;
    try {
        // Made before the old image goes, so that a refusal leaves that one as it was.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pixelBytes), 0);
        mPixels = std::move(pixels);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    mOutputWidth = static_cast<int>(mHeader.mWidth);
    mOutputHeight = static_cast<int>(mHeader.mHeight);
    mBitsPerPixel = bits;
    mFilterStep = bits < 8 ? 1 : static_cast<std::size_t>(bits / 8);
    mPass = mHeader.mInterlaceMethod == 1 ? 0 : -1;
    StartPass();
    return 1;
}

// Moves to the next pass that has pixels; a plain image has one pass, numbered -1 here.
void PngDecoderRaw::StartPass() {
    mRow = 0;
    mRowPosition = -1;
    if (mPass < 0) {
        mPass = 0;
        mPassColumns = mHeader.mWidth;
        mPassRows = mHeader.mHeight;
    } else {
        do {
            ++mPass;
            if (mPass > 7) return;
            const Pass& pass = kPasses[mPass];
            mPassColumns = PassExtent(mHeader.mWidth, pass.mX0, pass.mDx);
            mPassRows = PassExtent(mHeader.mHeight, pass.mY0, pass.mDy);
        } while (mPassColumns == 0 || mPassRows == 0);
    }
    mRowLength = (std::size_t{mPassColumns} * mBitsPerPixel + 7) / 8;
    mCurrentRow.assign(mRowLength, 0);
    mPreviousRow.assign(mRowLength, 0);
}

bool PngDecoderRaw::IsComplete() const {
    return mPass > 7 || (mPass == 0 && mRow >= mPassRows);
}

int PngDecoderRaw::PutByte(std::uint8_t byte) {
    if (mPixels.empty() || IsComplete()) return 0;
    if (mRowPosition < 0) {
        mFilterType = byte;
        mRowPosition = 0;
        return 1;
    }
    const std::size_t i = static_cast<std::size_t>(mRowPosition);
    const int left = i >= mFilterStep ? mCurrentRow[i - mFilterStep] : 0;
    const int up = mRow > 0 ? mPreviousRow[i] : 0;
    const int upperLeft = mRow > 0 && i >= mFilterStep ? mPreviousRow[i - mFilterStep] : 0;
    int value = byte;
    switch (mFilterType) {
    case 1:
        value += left;
        break;
    case 2:
        value += up;
        break;
    case 3:
        value += (left + up) / 2;
        break;
    case 4:
        value += PaethPredictor(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(up),
                                static_cast<std::uint8_t>(upperLeft));
        break;
    default:
        break;
    }
    mCurrentRow[i] = static_cast<std::uint8_t>(value);
    if (++mRowPosition == static_cast<std::ptrdiff_t>(mRowLength)) FinishRow();
    return 1;
}

void PngDecoderRaw::WritePixel(std::uint32_t column, const std::uint8_t* rgba) {
    const Pass& pass = kPasses[mPass];
    const std::size_t x = pass.mX0 + std::size_t{column} * pass.mDx;
    const std::size_t y = pass.mY0 + std::size_t{mRow} * pass.mDy;
    std::copy_n(rgba, 4, &mPixels[(x + y * mHeader.mWidth) * 4]);
}

// Turns the unfiltered row into pixels.
void PngDecoderRaw::FinishRow() {
    const std::uint8_t* row = mCurrentRow.data();
    const auto isKey = [&](int value) { return value == mKeys[0] || value == mKeys[1] || value == mKeys[2]; };
    for (std::uint32_t column = 0; column < mPassColumns; ++column) {
        std::uint8_t pixel[4] = {0, 0, 0, 255};
        switch (mHeader.mColourType * 100 + mHeader.mBitDepth) {
        case 1:
            pixel[0] = pixel[1] = pixel[2] = (row[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0;
            break;
        case 8:
            pixel[0] = pixel[1] = pixel[2] = row[column];
            if (isKey(row[column])) pixel[3] = 0;
            break;
        case 208: {
            const std::uint8_t* p = row + column * 3;
            std::copy_n(p, 3, pixel);
            if (p[0] == mKeys[0] && p[1] == mKeys[1] && p[2] == mKeys[2]) pixel[3] = 0;
            break;
        }
        case 216: {
            const std::uint8_t* p = row + column * 6;
            pixel[0] = p[0], pixel[1] = p[2], pixel[2] = p[4];
            if (ReadBigEndian16(p) == mKeys[0] && ReadBigEndian16(p + 2) == mKeys[1] &&
                ReadBigEndian16(p + 4) == mKeys[2])
                pixel[3] = 0;
            break;
        }
        case 304:
        case 308: {
            const std::size_t index =
                mHeader.mBitDepth == 8 ? row[column] : (row[column / 2] >> (column % 2 ? 0 : 4)) & 0x0F;
            // An index beyond the palette leaves its pixel unset.
            if (index >= mPalette.GetEntryCount()) continue;
            std::copy_n(&mPalette.mColours[index * 3], 3, pixel);
            if (isKey(static_cast<int>(index))) pixel[3] = 0;
            break;
        }
        case 408:
            pixel[0] = pixel[1] = pixel[2] = row[column * 2];
            pixel[3] = row[column * 2 + 1];
            break;
        default:
            std::copy_n(row + column * 4, 4, pixel);
            break;
        }
        WritePixel(column, pixel);
    }
    std::swap(mCurrentRow, mPreviousRow);
    mRowPosition = -1;
    if (++mRow == mPassRows && mPass > 0) StartPass();
}

int PngDecoderRaw::EndImage() {
    return IsComplete() ? 1 : 0;
}

}  // namespace kestrune
