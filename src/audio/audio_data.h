// Audio whose samples lie raw behind its members and its wave format, up to the end of its stream.

#pragma once

#include "audio/trailing_data.h"
#include "platform/sound_decoder.h"

namespace kestrune {

// The fields of a wave format, in the order in which the format record keeps them.
struct WaveFormat {
    static constexpr std::uint16_t kPcm = 1;
    static constexpr std::uint32_t kRecordSize = 18;

    std::uint16_t mFormatTag = 0;
    std::uint16_t mChannels = 0;
    std::uint32_t mSamplesPerSec = 0;
    std::uint32_t mAvgBytesPerSec = 0;
    std::uint16_t mBlockAlign = 0;
    std::uint16_t mBitsPerSample = 0;
    std::uint32_t mSize = 0;
};

class AudioData {
public:
    // Made in memory.
    void SetSamples(const WaveFormat& format, Bytes samples);

    [[nodiscard]] const WaveFormat& GetFormat() const { return mFormat; }
    [[nodiscard]] TrailingData& GetSamples() { return mSamples; }
    // Plain samples of 8 or 16 bits only; null otherwise, with the reason in platform::GetSoundError.
    [[nodiscard]] std::unique_ptr<platform::SoundDecoder> OpenDecoder() const;

    String mFilename;
    float mLength = 0.0f;

private:
    friend MetaResult SerializeAudio(AudioData& audio, MetaStream& stream);

    WaveFormat mFormat;
    TrailingData mSamples;
};

KESTRUNE_REFLECT(class, AudioData);

}  // namespace kestrune
