// Movies decoded frame by frame into RGBA pixels. Only the first video stream is read; sound in the file is
// left to the mixer's own files. A decoder is used by one thread at a time.

#pragma once

#include <memory>
#include <string>

#include "platform/data_source.h"

namespace kestrune::platform {

struct MovieFrame {
    int mWidth = 0;
    int mHeight = 0;
    double mTime = 0.0;                 // Seconds from the start of the movie.
    std::vector<std::uint8_t> mPixels;  // Rows from the top, four bytes R, G, B, A per pixel.
};

class MovieDecoder {
public:
    // Null when the data hold no video that can be decoded; the reason is then in GetMovieError.
    [[nodiscard]] static std::unique_ptr<MovieDecoder> Open(std::unique_ptr<DataSource> source);

    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    [[nodiscard]] int GetWidth() const;
    [[nodiscard]] int GetHeight() const;
    // Zero where the file does not say.
    [[nodiscard]] double GetDuration() const;
    [[nodiscard]] double GetFrameRate() const;

    // The next frame, valid until the next call; null at the end, or where the rest cannot be decoded.
    [[nodiscard]] const MovieFrame* NextFrame();
    // Back to the first frame.
    bool Rewind();

private:
    struct State;
    explicit MovieDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> mpState;
};

// The calling thread's reason for the last failure to open a movie.
[[nodiscard]] const std::string& GetMovieError();

}  // namespace kestrune::platform
