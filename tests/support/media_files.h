// Sounds and movies made at test time by the codec libraries themselves, and measures of what comes out.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune {

enum class SoundFileKind { eWav, eAiff, eOgg, eMp3, eFlac, eOpus };

// A sine wave of that many seconds, interleaved, the same on every channel.
[[nodiscard]] std::vector<float> MakeTone(double frequency, double seconds, int sampleRate, int channels = 1,
                                          float amplitude = 0.5f);

// The whole file, in memory; with the speaker of each channel (the sound file library's channel map) stored
// in it when they are given.
[[nodiscard]] std::vector<std::uint8_t> EncodeSoundFile(std::span<const float> samples, int channels,
                                                        int sampleRate, SoundFileKind kind,
                                                        std::span<const int> speakers = {});

// Speech-codec packets of `packetFrames` codec frames each, for a mono tone; and the samples per packet.
struct VoicePackets {
    std::vector<std::vector<std::uint8_t>> mPackets;
    int mPacketSamples = 0;
};
[[nodiscard]] VoicePackets EncodeVoicePackets(std::span<const float> samples, int mode, int packetFrames);

// A movie of solid frames, the colour of frame i being mColours[i] (R, G, B), frame i standing at
// mFrameTimes[i] ticks (i when there are none) of 1 / mTicksPerSecond, in that codec, pixel format and
// container, of that colour matrix and range; with a tone of that many channels, rate and seconds when
// mSoundChannels is not zero.
struct MovieShape {
    int mWidth = 16;
    int mHeight = 16;
    std::vector<std::uint32_t> mColours;
    int mTicksPerSecond = 10;
    std::vector<std::int64_t> mFrameTimes;
    const char* mCodec = "ffv1";
    const char* mPixelFormat = "bgra";
    const char* mContainer = "matroska";
    // The colour matrix of pictures in Y, U, V by its name, and whether they use the whole range of values.
    const char* mColourSpace = "unknown";
    bool mbFullRange = false;
    int mSoundChannels = 0;
    int mSoundRate = 44100;
    double mSoundSeconds = 0.0;
};
[[nodiscard]] std::vector<std::uint8_t> EncodeMovie(const MovieShape& shape);
// A lossless movie of solid frames at that rate.
[[nodiscard]] std::vector<std::uint8_t> EncodeMovie(int width, int height, int framesPerSecond,
                                                    std::span<const std::uint32_t> colours);

// Measures over one channel of interleaved samples.
[[nodiscard]] float RootMeanSquare(std::span<const float> samples, int channels, int channel);
// The frequency that the zero crossings give.
[[nodiscard]] double CrossingFrequency(std::span<const float> samples, int channels, int channel,
                                       int sampleRate);
// The frames up to the last one that is not silent.
[[nodiscard]] std::int64_t SoundingFrames(std::span<const float> samples, int channels);

}  // namespace kestrune
