#include "audio/audio_data.h"

#include "meta/describe.h"

namespace kestrune {

void AudioData::SetSamples(const WaveFormat& format, Bytes samples) {
    mFormat = format;
    mSamples.SetBytes(std::move(samples));
}

std::unique_ptr<platform::SoundDecoder> AudioData::OpenDecoder() const {
    if (mFormat.mFormatTag != WaveFormat::kPcm) {
        platform::SetSoundError("Only plain samples can be played.");
        return nullptr;
    }
    return platform::OpenRawSamples(mSamples.OpenSource(), mFormat.mChannels,
                                    static_cast<int>(mFormat.mSamplesPerSec), mFormat.mBitsPerSample);
}

MetaResult SerializeAudio(AudioData& audio, MetaStream& stream) {
    if (stream.IsWriting()) stream.SetPlainForm();
    const MetaResult result = Meta::Serialize.Default(audio, stream);
    WaveFormat& format = audio.mFormat;
    if (stream.IsReading()) format = WaveFormat{.mSize = WaveFormat::kRecordSize};
    // The stream's order is not the record's.
    stream.SerializeRaw(format.mChannels);
    stream.SerializeRaw(format.mBitsPerSample);
    stream.SerializeRaw(format.mSamplesPerSec);
    stream.SerializeRaw(format.mAvgBytesPerSec);
    stream.SerializeRaw(format.mBlockAlign);
    stream.SerializeRaw(format.mFormatTag);
    for (std::int32_t unused = 0; const int word : {0, 1}) {
        (void)word;
        stream.SerializeRaw(unused);
    }
    if (stream.IsReading()) {
        audio.mSamples.Keep(stream, std::nullopt);
    } else {
        audio.mSamples.Write(stream);
    }
    return stream.HasFailed() ? MetaResult::eFailed : result;
}

void Describe(TypeBuilder<AudioData>& type) {
    type.Member("mFilename", &AudioData::mFilename).Member("mLength", &AudioData::mLength);
    type.On(Meta::Serialize, SerializeAudio).On(Meta::Writeback, [](ObjectRef self) {
        return WriteBack(self, static_cast<AudioData*>(self.mpObject)->GetSamples());
    });
}

}  // namespace kestrune
