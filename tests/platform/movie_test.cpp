#include <gmock/gmock.h>

#include "platform/movie_decoder.h"
#include "support/media_files.h"

namespace kestrune::platform {
namespace {

using testing::DoubleNear;

constexpr std::uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF};

std::unique_ptr<MovieDecoder> OpenMovie(std::vector<std::uint8_t> bytes) {
    return MovieDecoder::Open(std::make_unique<MemorySource>(std::move(bytes)));
}

std::vector<std::uint8_t> Rgba(std::uint32_t colour) {
    return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour), 0xFF};
}

TEST(MovieDecoder, FramesComeOutAsRgbaInOrderAndTime) {
    const std::unique_ptr<MovieDecoder> movie = OpenMovie(EncodeMovie(16, 8, 10, kColours));
    ASSERT_TRUE(movie) << GetMovieError();
    EXPECT_EQ(movie->GetWidth(), 16);
    EXPECT_EQ(movie->GetHeight(), 8);
    EXPECT_THAT(movie->GetFrameRate(), DoubleNear(10.0, 1e-6));
    EXPECT_THAT(movie->GetDuration(), DoubleNear(0.5, 0.11));

    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(kColours); ++i) {
            const MovieFrame* frame = movie->NextFrame();
            ASSERT_TRUE(frame) << i;
            EXPECT_EQ(frame->mWidth, 16);
            EXPECT_THAT(frame->mTime, DoubleNear(0.1 * static_cast<double>(i), 1e-3));
            ASSERT_EQ(frame->mPixels.size(), 16u * 8 * 4);
            const std::vector<std::uint8_t> first(frame->mPixels.begin(), frame->mPixels.begin() + 4);
            const std::vector<std::uint8_t> last(frame->mPixels.end() - 4, frame->mPixels.end());
            EXPECT_EQ(first, Rgba(kColours[i])) << i;
            EXPECT_EQ(last, Rgba(kColours[i])) << i;
        }
        EXPECT_FALSE(movie->NextFrame());
        EXPECT_FALSE(movie->NextFrame());
        ASSERT_TRUE(movie->Rewind());
    }
}

// Every pixel of every frame, in sizes that are no multiple of the codecs' blocks nor of the converter's, in
// pixel formats of every kind, and in the colour matrices and ranges that files name; a grey format keeps the
// colours' brightness alone.
TEST(MovieDecoder, MoviesOfEverySizePixelFormatAndColourMatrixComeOutWhole) {
    struct Case {
        int mWidth;
        int mHeight;
        const char* mCodec;
        const char* mPixelFormat;
        bool mbGrey = false;
        const char* mColourSpace = "unknown";
        bool mbFullRange = false;
    };
    const Case cases[] = {{1, 1, "ffv1", "yuv420p"},
                          {2, 2, "ffv1", "yuv420p"},
                          {3, 5, "ffv1", "yuv420p"},
                          {1, 400, "ffv1", "yuv420p"},
                          {400, 1, "ffv1", "yuv420p"},
                          {17, 9, "ffv1", "yuv420p"},
                          {1, 1, "ffv1", "bgra"},
                          {1, 400, "ffv1", "bgra"},
                          {3, 5, "ffv1", "yuv444p"},
                          {1, 7, "ffv1", "yuva420p"},
                          {5, 3, "ffv1", "yuv422p10le"},
                          {2, 3, "ffv1", "rgb48le"},
                          {1, 3, "ffv1", "gray", true},
                          {3, 1, "ffv1", "gray16le", true},
                          {1, 2, "png", "rgb24"},
                          {3, 3, "png", "rgba"},
                          {1, 1, "png", "ya8", true},
                          {4, 4, "ffv1", "yuv420p", false, "bt709"},
                          {4, 4, "ffv1", "yuv420p", false, "bt709", true},
                          {4, 4, "ffv1", "yuv444p10le", false, "bt2020nc"},
                          {4, 4, "ffv1", "yuv420p", false, "unknown", true}};
    // Colours between the ends of the range, which a wrong matrix or range moves.
    constexpr std::uint32_t kThree[] = {0x2060A0, 0xC04010, 0x808080};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.mCodec << " " << test.mPixelFormat << " " << test.mWidth << "x" << test.mHeight
                     << " " << test.mColourSpace << " " << test.mbFullRange);
        MovieShape shape;
        shape.mWidth = test.mWidth;
        shape.mHeight = test.mHeight;
        shape.mColours.assign(std::begin(kThree), std::end(kThree));
        shape.mCodec = test.mCodec;
        shape.mPixelFormat = test.mPixelFormat;
        shape.mColourSpace = test.mColourSpace;
        shape.mbFullRange = test.mbFullRange;
        const std::unique_ptr<MovieDecoder> movie = OpenMovie(EncodeMovie(shape));
        ASSERT_TRUE(movie) << GetMovieError();
        for (const std::uint32_t colour : kThree) {
            const MovieFrame* frame = movie->NextFrame();
            ASSERT_TRUE(frame);
            ASSERT_EQ(frame->mWidth, test.mWidth);
            ASSERT_EQ(frame->mHeight, test.mHeight);
            ASSERT_EQ(frame->mPixels.size(), std::size_t(test.mWidth) * std::size_t(test.mHeight) * 4);
            std::vector<std::uint8_t> expected = Rgba(colour);
            if (test.mbGrey) {
                const auto luma = std::uint8_t(
                    std::lround(0.299 * expected[0] + 0.587 * expected[1] + 0.114 * expected[2]));
                expected = {luma, luma, luma, 0xFF};
            }
            int wrong = 0;
            for (std::size_t i = 0; i < frame->mPixels.size(); ++i)
                wrong += std::abs(frame->mPixels[i] - expected[i % 4]) > 4;
            EXPECT_EQ(wrong, 0) << std::hex << colour;
        }
        EXPECT_FALSE(movie->NextFrame());
    }
}

// Containers that start their clock late, sound that moves the pictures' start, and streams whose last frame,
// or every frame, comes without a time: the frames stand from zero at their rate, on every pass, also where
// the stream has no times to seek by.
TEST(MovieDecoder, FrameTimesCountFromTheFirstFrameAndFollowTheRateWhereTheFileGivesNone) {
    struct Case {
        const char* mContainer;
        const char* mCodec;
        const char* mPixelFormat;
        int mTicksPerSecond;
        std::vector<std::int64_t> mFrameTimes;
        int mSoundChannels = 0;
    };
    const Case cases[] = {
        {"matroska", "ffv1", "bgra", 1000, {500, 600, 700}},
        {"matroska", "ffv1", "bgra", 10, {}, 1},
        {"vob", "mpeg2video", "yuv420p", 10, {}},
        {"mpeg2video", "mpeg2video", "yuv420p", 10, {}},
        {"h264", "libx264", "yuv420p", 10, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mContainer);
        MovieShape shape;
        shape.mColours.assign(std::begin(kColours), std::begin(kColours) + 3);
        shape.mContainer = test.mContainer;
        shape.mCodec = test.mCodec;
        shape.mPixelFormat = test.mPixelFormat;
        shape.mTicksPerSecond = test.mTicksPerSecond;
        shape.mFrameTimes = test.mFrameTimes;
        shape.mSoundChannels = test.mSoundChannels;
        shape.mSoundRate = 8000;
        shape.mSoundSeconds = 0.3;
        const std::unique_ptr<MovieDecoder> movie = OpenMovie(EncodeMovie(shape));
        ASSERT_TRUE(movie) << GetMovieError();
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 3; ++i) {
                const MovieFrame* frame = movie->NextFrame();
                ASSERT_TRUE(frame) << pass << " " << i;
                EXPECT_THAT(frame->mTime, DoubleNear(0.1 * i, 1e-3)) << pass << " " << i;
            }
            EXPECT_FALSE(movie->NextFrame());
            ASSERT_TRUE(movie->Rewind());
        }
    }
}

// Bytes in memory whose seeks can be refused.
class RefusingSource final : public DataSource {
public:
    explicit RefusingSource(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

    std::int64_t Read(std::span<std::uint8_t> buffer) override { return mBytes.Read(buffer); }
    bool Seek(std::int64_t position) override { return !*mpRefusing && mBytes.Seek(position); }
    [[nodiscard]] std::int64_t Tell() const override { return mBytes.Tell(); }
    [[nodiscard]] std::int64_t GetSize() const override { return mBytes.GetSize(); }

    std::shared_ptr<bool> mpRefusing = std::make_shared<bool>(false);

private:
    MemorySource mBytes;
};

// A movie larger than what is read ahead of it goes back to its start through its file, and one whose data
// cannot be read again from the start says so and stays at its end, ready to go back once they can, also in
// a container whose reader in the library takes a refused seek as made: its looping movie played on for ever
// with no frame.
TEST(MovieDecoder, ARewindGoesBackThroughTheFileOrLeavesTheMovieAtItsEnd) {
    struct Case {
        const char* mContainer;
        const char* mCodec;
        const char* mPixelFormat;
        int mSize;
    };
    for (const Case& test : {Case{"nut", "rawvideo", "bgra", 128}, Case{"h264", "libx264", "yuv420p", 16}}) {
        SCOPED_TRACE(test.mContainer);
        MovieShape shape;
        shape.mWidth = shape.mHeight = test.mSize;
        shape.mColours.assign(std::begin(kColours), std::end(kColours));
        shape.mContainer = test.mContainer;
        shape.mCodec = test.mCodec;
        shape.mPixelFormat = test.mPixelFormat;
        auto source = std::make_unique<RefusingSource>(EncodeMovie(shape));
        const std::shared_ptr<bool> refusing = source->mpRefusing;
        const std::unique_ptr<MovieDecoder> movie = MovieDecoder::Open(std::move(source));
        ASSERT_TRUE(movie) << GetMovieError();
        const auto firstPixels = [&] {
            std::vector<std::vector<std::uint8_t>> pixels;
            while (const MovieFrame* frame = movie->NextFrame())
                pixels.emplace_back(frame->mPixels.begin(), frame->mPixels.begin() + 4);
            return pixels;
        };
        const std::vector<std::vector<std::uint8_t>> expected = firstPixels();
        ASSERT_EQ(expected.size(), std::size(kColours));
        ASSERT_TRUE(movie->Rewind());
        EXPECT_EQ(firstPixels(), expected);

        *refusing = true;
        EXPECT_FALSE(movie->Rewind());
        EXPECT_EQ(firstPixels().size(), 0u);
        *refusing = false;
        ASSERT_TRUE(movie->Rewind());
        EXPECT_EQ(firstPixels(), expected);
    }
}

TEST(MovieDecoder, DamagedMoviesOpenNothing) {
    std::vector<std::uint8_t> movie = EncodeMovie(16, 8, 10, kColours);
    EXPECT_FALSE(MovieDecoder::Open(nullptr));
    EXPECT_FALSE(OpenMovie({}));
    EXPECT_FALSE(OpenMovie(std::vector<std::uint8_t>(4000, 0x33)));
    EXPECT_FALSE(GetMovieError().empty());

    // A cut file gives what it holds and then ends.
    movie.resize(movie.size() / 2);
    if (const std::unique_ptr<MovieDecoder> cut = OpenMovie(movie)) {
        int frames = 0;
        while (cut->NextFrame() && frames < 100) ++frames;
        EXPECT_LT(frames, 5);
    }
}

}  // namespace
}  // namespace kestrune::platform
