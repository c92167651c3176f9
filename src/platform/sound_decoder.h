// Sounds decoded to floats, frame by frame. A decoder owns its source and is used by one thread at a time:
// the mixer decodes a short sound whole when it starts, and a long one bit by bit on its streaming thread.

#pragma once

#include <memory>
#include <span>

#include "platform/data_source.h"

namespace kestrune::platform {

// The highest rate that a decoder opens, above that of any sound file. The mixer makes room for seconds of a
// sound by its rate, so a rate that only a damaged file claims must not reach it.
inline constexpr int kMaxSampleRate = 768000;
// The most channels that a decoder opens, those of the largest layout of speakers. The mixer keeps every
// channel of a sound that it decodes, and a compressed file of silence can claim hundreds of them.
inline constexpr int kMaxChannels = 8;

struct SoundFormat {
    int mChannels = 0;
    int mSampleRate = 0;
    std::int64_t mFrames = 0;  // An estimate for some compressed files.
};

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    [[nodiscard]] const SoundFormat& GetFormat() const { return mFormat; }
    [[nodiscard]] double GetSeconds() const {
        return mFormat.mSampleRate > 0 ? static_cast<double>(mFormat.mFrames) / mFormat.mSampleRate : 0.0;
    }

    // Interleaved samples in [-1, 1], as many whole frames as fit. Answers the frames moved; 0 at the end.
    virtual std::int64_t Read(std::span<float> samples) = 0;
    // False for a frame outside the sound; the position is then unchanged.
    virtual bool Seek(std::int64_t frame) = 0;

protected:
    SoundFormat mFormat;
};

// WAV, AIFF, Ogg Vorbis, FLAC and MP3, told apart by their contents. Null when the data are none of them or
// are damaged; the reason is then in GetSoundError.
[[nodiscard]] std::unique_ptr<SoundDecoder> OpenSoundFile(std::unique_ptr<DataSource> source);

// Samples without a header: 8-bit unsigned or 16-bit signed little-endian, interleaved.
[[nodiscard]] std::unique_ptr<SoundDecoder> OpenRawSamples(std::unique_ptr<DataSource> source, int channels,
                                                           int sampleRate, int bitsPerSample);

// The calling thread's reason for the last failure to open a sound. The decoders set it.
[[nodiscard]] const char* GetSoundError();
void SetSoundError(const char* message);

}  // namespace kestrune::platform
