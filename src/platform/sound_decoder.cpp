#include "platform/sound_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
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

// Null when the data cannot be read. The info gives the format of raw samples, and then that of the file.
SNDFILE* OpenFile(DataSource& source, SF_INFO& info) {
    SNDFILE* file = sf_open_virtual(&gSourceIo, SFM_READ, &info, &source);
    // Integer data come out in [-1, 1], whatever the width of their samples.
    if (file) sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return file;
}

class SndfileDecoder final : public SoundDecoder {
public:
    SndfileDecoder(std::unique_ptr<DataSource> source, SNDFILE* file, const SF_INFO& asked,
                   const SF_INFO& info)
        : mpSource(std::move(source)), mpFile(file), mAsked(asked) {
        mFormat = {info.channels, info.samplerate, info.frames};
    }
    ~SndfileDecoder() override {
        if (mpFile) sf_close(mpFile);
    }

    // A FLAC file whose stream header gives no length, or an Ogg file cut off, has a length that it does not
    // know, which the library gives as the largest count; played for that long, its sound would never end.
    // The frames are then counted by seeking, in a few dozen steps: the length doubles while its last frame
    // can be read, and the gap is then halved. False when the data cannot be read from their start again.
    bool MeasureUnknownLength() {
        if (mFormat.mFrames != SF_COUNT_MAX) return true;
        std::int64_t there = -1;
        std::int64_t missing = 0;
        while (mpFile && CanRead(missing)) {
            there = missing;
            if (missing > SF_COUNT_MAX / 2) break;
            missing = std::max<std::int64_t>(1, missing * 2);
        }
        while (mpFile && missing - there > 1) {
            const std::int64_t middle = there + (missing - there) / 2;
            (CanRead(middle) ? there : missing) = middle;
        }
        mFormat.mFrames = there + 1;
        return mpFile && (sf_seek(mpFile, 0, SEEK_SET) == 0 || Reopen());
    }

    std::int64_t Read(std::span<float> samples) override {
        const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / mFormat.mChannels;
        return frames > 0 ? sf_readf_float(mpFile, samples.data(), frames) : 0;
    }

    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFormat.mFrames) return false;
        return sf_seek(mpFile, frame, SEEK_SET) >= 0;
    }

private:
    // A refused seek leaves some decoders unable to seek again, so the data are then opened anew.
    bool CanRead(std::int64_t frame) {
        std::array<float, kMaxChannels> sample{};
        if (sf_seek(mpFile, frame, SEEK_SET) == frame && sf_readf_float(mpFile, sample.data(), 1) == 1)
            return true;
        Reopen();
        return false;
    }

    // At the start of the data; false, with no file, when they no longer open as they did.
    bool Reopen() {
        sf_close(mpFile);
        SF_INFO info = mAsked;
        mpFile = mpSource->Seek(0) ? OpenFile(*mpSource, info) : nullptr;
        if (mpFile && info.channels != mFormat.mChannels) {
            sf_close(mpFile);
            mpFile = nullptr;
        }
        return mpFile != nullptr;
    }

    std::unique_ptr<DataSource> mpSource;
    SNDFILE* mpFile;
    SF_INFO mAsked;  // What the file was opened with.
};

std::unique_ptr<SoundDecoder> Open(std::unique_ptr<DataSource> source, SF_INFO info) {
    if (!source) {
        tSoundError = "There is no data.";
        return nullptr;
    }
    const SF_INFO asked = info;
    SNDFILE* file = OpenFile(*source, info);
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
    auto decoder = std::make_unique<SndfileDecoder>(std::move(source), file, asked, info);
    if (!decoder->MeasureUnknownLength()) {
        tSoundError = "The sound does not give its length, and it cannot be read again from its start.";
        return nullptr;
    }
    return decoder;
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
