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
