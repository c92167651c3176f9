#include "platform/sound_decoder.h"

#include <sndfile.h>

#include <string>

namespace kestrune::platform {
namespace {

thread_local std::string tSoundError;

sf_count_t SourceLength(void* source) {
    return static_cast<DataSource*>(source)->GetSize();
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<DataSource*>(user);
    const sf_count_t base = whence == SEEK_CUR ? source->Tell() : whence == SEEK_END ? source->GetSize() : 0;
    if (!source->Seek(base + offset)) return -1;
    return source->Tell();
}

sf_count_t SourceRead(void* buffer, sf_count_t count, void* source) {
    return static_cast<DataSource*>(source)->Read(
        {static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count)});
}

sf_count_t RefuseWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t SourceTell(void* source) {
    return static_cast<DataSource*>(source)->Tell();
}

SF_VIRTUAL_IO gSourceIo{SourceLength, SourceSeek, SourceRead, RefuseWrite, SourceTell};

class SndfileDecoder final : public SoundDecoder {
public:
    SndfileDecoder(std::unique_ptr<DataSource> source, SNDFILE* file, const SF_INFO& info)
        : mpSource(std::move(source)), mpFile(file) {
        mFormat = {info.channels, info.samplerate, info.frames};
    }
    ~SndfileDecoder() override { sf_close(mpFile); }

    std::int64_t Read(std::span<float> samples) override {
        const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / mFormat.mChannels;
        return frames > 0 ? sf_readf_float(mpFile, samples.data(), frames) : 0;
    }

    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFormat.mFrames) return false;
        return sf_seek(mpFile, frame, SEEK_SET) >= 0;
    }

private:
    std::unique_ptr<DataSource> mpSource;
    SNDFILE* mpFile;
};

std::unique_ptr<SoundDecoder> Open(std::unique_ptr<DataSource> source, SF_INFO info) {
    if (!source) {
        tSoundError = "There is no data.";
        return nullptr;
    }
    SNDFILE* file = sf_open_virtual(&gSourceIo, SFM_READ, &info, source.get());
    if (!file) {
        tSoundError = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.channels > kMaxChannels || info.samplerate <= 0 ||
        info.samplerate > kMaxSampleRate || info.frames < 0) {
        sf_close(file);
        tSoundError = "The sound has no channels or more than a sound has, or no rate that a sound has.";
        return nullptr;
    }
    // Integer data come out in [-1, 1], whatever the width of their samples.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return std::make_unique<SndfileDecoder>(std::move(source), file, info);
}

}  // namespace

std::unique_ptr<SoundDecoder> OpenSoundFile(std::unique_ptr<DataSource> source) {
    return Open(std::move(source), SF_INFO{});
}

std::unique_ptr<SoundDecoder> OpenRawSamples(std::unique_ptr<DataSource> source, int channels, int sampleRate,
                                             int bitsPerSample) {
    if (bitsPerSample != 8 && bitsPerSample != 16) {
        tSoundError = "Only samples of 8 or 16 bits can be read without a header.";
        return nullptr;
    }
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format =
        SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    return Open(std::move(source), info);
}

void SetSoundError(const char* message) {
    tSoundError = message;
}

const char* GetSoundError() {
    return tSoundError.c_str();
}

}  // namespace kestrune::platform
