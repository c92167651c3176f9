#include "platform/sound_decoder.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace kestrune::platform {
namespace {

thread_local std::string tSoundError;

// How far before the frame asked for an MP3 file is sought. An MP3 frame draws on bits stored in the frames
// before it, which its codec library does not decode again after a seek, so the first frames after a seek
// came out damaged. Decoded from this far back and dropped, they are as a decode from the start gives them:
// it is further back than the bits that a frame may take from those before it, at the lowest rates too.
constexpr std::int64_t kSeekLeadFrames = 8192;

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

// Whether the data begin with an Ogg page whose first packet opens with the identification header of Vorbis,
// as the other decoders' library tells a Vorbis file by.
bool BeginsWithVorbisHeader(DataSource& source) {
    std::array<std::uint8_t, 27 + 255 + 7> head{};
    std::int64_t read = 0;
    if (!source.Seek(0)) return false;
    for (std::int64_t moved = 1; read < std::ssize(head) && moved > 0; read += moved)
        moved =
            std::max<std::int64_t>(0, source.Read(std::span(head).subspan(static_cast<std::size_t>(read))));
    const std::int64_t packet = 27 + std::int64_t{head[26]};
    return read >= packet + 7 && std::memcmp(head.data(), "OggS", 4) == 0 &&
           std::memcmp(&head[static_cast<std::size_t>(packet)], "\x01vorbis", 7) == 0;
}

// The sounds of more than two channels are given with their speakers in the order of WAV, which the mixer
// folds onto the two sides: front left and right, centre, low frequencies, back left and right, then side
// left and right; with 7, a back centre before the sides. An order gives the stored channel of each of those.
using ChannelOrder = std::array<int, kMaxChannels>;

// Where Vorbis keeps each speaker of the order of WAV: the centre second, and the low frequencies last. Opus
// files of more than two channels keep them so too.
constexpr std::array<ChannelOrder, kMaxChannels + 1> kVorbisOrder = {{
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
}};

// The order of a file of 3 channels or more that names the speaker of each, as AIFF and CAF files may and
// WAV files of the extensible kind do; nothing when it names none, or speakers other than those of WAV's
// layout of as many channels. A side speaker stands for a back one, as the fold puts both on their side
// alike.
std::optional<ChannelOrder> OrderOfSpeakers(SNDFILE* file, int channels) {
    enum Place {
        kFrontLeft,
        kFrontRight,
        kCentre,
        kLowFrequencies,
        kBackLeft,
        kBackRight,
        kBackCentre,
        kOther
    };
    constexpr Place L = kFrontLeft, R = kFrontRight, C = kCentre, F = kLowFrequencies, BL = kBackLeft,
                    BR = kBackRight, BC = kBackCentre;
    constexpr std::array<std::array<Place, kMaxChannels>, kMaxChannels + 1> kLayouts = {{
        {},
        {},
        {},
        {L, R, C},
        {L, R, BL, BR},
        {L, R, C, BL, BR},
        {L, R, C, F, BL, BR},
        {L, R, C, F, BC, BL, BR},
        {L, R, C, F, BL, BR, BL, BR},
    }};
    const auto placeOf = [](int speaker) {
        switch (speaker) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return kFrontLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return kFrontRight;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return kCentre;
        case SF_CHANNEL_MAP_LFE:
            return kLowFrequencies;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return kBackLeft;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return kBackRight;
        case SF_CHANNEL_MAP_REAR_CENTER:
            return kBackCentre;
        default:
            return kOther;
        }
    };
    std::array<int, kMaxChannels> speakers{};
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, speakers.data(), channels * int{sizeof(int)}) != SF_TRUE)
        return std::nullopt;
    ChannelOrder order{};
    std::array<bool, kMaxChannels> taken{};
    for (int place = 0; place < channels; ++place) {
        int stored = 0;
        while (stored < channels && (taken[stored] || placeOf(speakers[stored]) != kLayouts[channels][place]))
            ++stored;
        if (stored == channels) return std::nullopt;
        taken[stored] = true;
        order[place] = stored;
    }
    for (int place = 0; place < channels; ++place) {
        if (order[place] != place) return order;
    }
    return std::nullopt;
}

// The order of a sound of more than two channels as the file keeps them; nothing for WAV's own.
std::optional<ChannelOrder> OrderOf(SNDFILE* file, const SF_INFO& info) {
    if (info.channels < 3 || info.channels > kMaxChannels) return std::nullopt;
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) return kVorbisOrder[info.channels];
    return OrderOfSpeakers(file, info.channels);
}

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
        : mpSource(std::move(source)),
          mpFile(file),
          mAsked(asked),
          mOrder(OrderOf(file, info)),
          mbSeeksAhead((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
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
        const int channels = mFormat.mChannels;
        const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
        const sf_count_t read = frames > 0 ? sf_readf_float(mpFile, samples.data(), frames) : 0;
        for (sf_count_t i = 0; mOrder && i < read; ++i) {
            const std::span frame =
                samples.subspan(static_cast<std::size_t>(i * channels), static_cast<std::size_t>(channels));
            std::array<float, kMaxChannels> stored{};
            std::ranges::copy(frame, stored.begin());
            for (int channel = 0; channel < channels; ++channel)
                frame[static_cast<std::size_t>(channel)] =
                    stored[static_cast<std::size_t>((*mOrder)[channel])];
        }
        return read;
    }

    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFormat.mFrames) return false;
        const std::int64_t from = mbSeeksAhead ? std::max<std::int64_t>(0, frame - kSeekLeadFrames) : frame;
        if (sf_seek(mpFile, from, SEEK_SET) < 0) return false;
        std::array<float, std::size_t{1024} * kMaxChannels> dropped{};
        for (std::int64_t left = frame - from; left > 0;) {
            const sf_count_t read =
                sf_readf_float(mpFile, dropped.data(), std::min<std::int64_t>(left, 1024));
            if (read <= 0) return false;
            left -= read;
        }
        return true;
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
    SF_INFO mAsked;                      // What the file was opened with.
    std::optional<ChannelOrder> mOrder;  // Of a file whose speakers are not in the order of WAV.
    bool mbSeeksAhead;                   // Seeks before the frame, and decodes up to it.
};

// Ogg Vorbis, through the codec's own library, whose seeks land on the frame asked for: those of the library
// that reads the other kinds land up to a block from it in Vorbis, depending on what was read before. A
// chained file plays up to the first link whose channels or rate differ from those of the first.
class VorbisDecoder final : public SoundDecoder {
public:
    explicit VorbisDecoder(std::unique_ptr<DataSource> source) : mpSource(std::move(source)) {}
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;
    ~VorbisDecoder() override {
        if (mbOpen) ov_clear(&mFile);
    }

    // False, with the source at its start again, when the data are no Vorbis stream, or a damaged one
    // (IsDamaged).
    bool OpenStream() {
        static constexpr ov_callbacks kCallbacks{
            [](void* buffer, std::size_t size, std::size_t count, void* source) -> std::size_t {
                if (size == 0) return 0;
                const std::int64_t moved = static_cast<DataSource*>(source)->Read(
                    {static_cast<std::uint8_t*>(buffer), size * count});
                return static_cast<std::size_t>(std::max<std::int64_t>(moved, 0)) / size;
            },
            [](void* user, ogg_int64_t offset, int whence) {
                auto* source = static_cast<DataSource*>(user);
                const std::int64_t base = whence == SEEK_CUR   ? source->Tell()
                                          : whence == SEEK_END ? source->GetSize()
                                                               : 0;
                return source->Seek(base + offset) ? 0 : -1;
            },
            nullptr,
            [](void* source) { return static_cast<long>(static_cast<DataSource*>(source)->Tell()); }};
        const int tested = ov_test_callbacks(mpSource.get(), &mFile, nullptr, 0, kCallbacks);
        mbOpen = tested == 0;
        if (mbOpen && ov_test_open(&mFile) != 0) {
            ov_clear(&mFile);
            mbOpen = false;
        }
        if (!mbOpen) {
            mbDamaged = tested == OV_EBADHEADER || tested == OV_EVERSION || BeginsWithVorbisHeader(*mpSource);
            mpSource->Seek(0);
            return false;
        }
        const vorbis_info* info = ov_info(&mFile, 0);
        mFormat.mChannels = info ? info->channels : 0;
        mFormat.mSampleRate = info ? static_cast<int>(std::min<long>(info->rate, kMaxSampleRate + 1)) : 0;
        for (int link = 0; link < ov_streams(&mFile) && IsPlayed(link); ++link) {
            const ogg_int64_t frames = ov_pcm_total(&mFile, link);
            if (frames < 0) break;
            mFormat.mFrames += frames;
        }
        return true;
    }

    // A Vorbis stream that cannot be read, by its headers or by its first packet: the other decoders' library
    // reads it with the same codec and would fail too, and on its way out it loses a block of the codec's
    // setup.
    [[nodiscard]] bool IsDamaged() const { return mbDamaged; }
    [[nodiscard]] std::unique_ptr<DataSource> TakeSource() { return std::move(mpSource); }

    std::int64_t Read(std::span<float> samples) override {
        const int channels = mFormat.mChannels;
        const auto wanted = static_cast<std::int64_t>(samples.size()) / channels;
        std::int64_t moved = 0;
        while (moved < wanted && !mbEnded) {
            float** planes = nullptr;
            int link = 0;
            const long frames = ov_read_float(
                &mFile, &planes, static_cast<int>(std::min<std::int64_t>(wanted - moved, 4096)), &link);
            // A gap in the data is passed over, as the library resumes after it.
            if (frames == OV_HOLE) continue;
            if (frames <= 0 || !IsPlayed(link)) {
                mbEnded = true;
                break;
            }
            const ChannelOrder& order = kVorbisOrder[static_cast<std::size_t>(channels)];
            for (long i = 0; i < frames; ++i) {
                for (int channel = 0; channel < channels; ++channel)
                    samples[static_cast<std::size_t>((moved + i) * channels + channel)] =
                        planes[order[static_cast<std::size_t>(channel)]][i];
            }
            moved += frames;
        }
        return moved;
    }

    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFormat.mFrames || ov_pcm_seek(&mFile, frame) != 0) return false;
        mbEnded = false;
        return true;
    }

private:
    [[nodiscard]] bool IsPlayed(int link) {
        const vorbis_info* info = ov_info(&mFile, link);
        return info && info->channels == mFormat.mChannels && info->rate == mFormat.mSampleRate;
    }

    std::unique_ptr<DataSource> mpSource;
    OggVorbis_File mFile{};
    bool mbOpen = false;
    bool mbDamaged = false;
    bool mbEnded = false;
};

bool HasPlayableFormat(const SoundFormat& format) {
    return format.mChannels > 0 && format.mChannels <= kMaxChannels && format.mSampleRate > 0 &&
           format.mSampleRate <= kMaxSampleRate && format.mFrames >= 0;
}

constexpr const char* kUnplayableFormat =
    "The sound has no channels or more than a sound has, or no rate that a sound has.";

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
    if (!HasPlayableFormat({info.channels, info.samplerate, info.frames})) {
        sf_close(file);
        tSoundError = kUnplayableFormat;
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
    if (source) {
        auto vorbis = std::make_unique<VorbisDecoder>(std::move(source));
        if (vorbis->OpenStream()) {
            if (HasPlayableFormat(vorbis->GetFormat())) return vorbis;
            tSoundError = kUnplayableFormat;
            return nullptr;
        }
        if (vorbis->IsDamaged()) {
            tSoundError = "The sound is a damaged Vorbis stream.";
            return nullptr;
        }
        source = vorbis->TakeSource();
    }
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
