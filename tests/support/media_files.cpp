#include "support/media_files.h"

#include <sndfile.h>
#include <speex/speex.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace kestrune {
namespace {

struct MemoryFile {
    std::vector<std::uint8_t> mBytes;
    sf_count_t mPosition = 0;
};

SF_VIRTUAL_IO gMemoryIo{
    [](void* file) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(file)->mBytes.size()); },
    [](sf_count_t offset, int whence, void* user) {
        auto* file = static_cast<MemoryFile*>(user);
        const sf_count_t base = whence == SEEK_CUR   ? file->mPosition
                                : whence == SEEK_END ? static_cast<sf_count_t>(file->mBytes.size())
                                                     : 0;
        file->mPosition = base + offset;
        return file->mPosition;
    },
    [](void* buffer, sf_count_t count, void* user) {
        auto* file = static_cast<MemoryFile*>(user);
        const sf_count_t moved =
            std::clamp<sf_count_t>(static_cast<sf_count_t>(file->mBytes.size()) - file->mPosition, 0, count);
        std::copy_n(file->mBytes.begin() + file->mPosition, moved, static_cast<std::uint8_t*>(buffer));
        file->mPosition += moved;
        return moved;
    },
    [](const void* data, sf_count_t count, void* user) {
        auto* file = static_cast<MemoryFile*>(user);
        const auto end = static_cast<std::size_t>(file->mPosition + count);
        if (file->mBytes.size() < end) file->mBytes.resize(end);
        std::copy_n(static_cast<const std::uint8_t*>(data), count, file->mBytes.begin() + file->mPosition);
        file->mPosition += count;
        return count;
    },
    [](void* file) { return static_cast<MemoryFile*>(file)->mPosition; }};

int FormatOf(SoundFileKind kind) {
    switch (kind) {
    case SoundFileKind::eWav:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFileKind::eAiff:
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    case SoundFileKind::eOgg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileKind::eMp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case SoundFileKind::eFlac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFileKind::eOpus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    }
    return 0;
}

void Check(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

}  // namespace

std::vector<float> MakeTone(double frequency, double seconds, int sampleRate, int channels, float amplitude) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    std::vector<float> samples;
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / sampleRate));
        samples.insert(samples.end(), static_cast<std::size_t>(channels), value);
    }
    return samples;
}

std::vector<std::uint8_t> EncodeSoundFile(std::span<const float> samples, int channels, int sampleRate,
                                          SoundFileKind kind, std::span<const int> speakers) {
    MemoryFile file;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = FormatOf(kind);
    SNDFILE* sound = sf_open_virtual(&gMemoryIo, SFM_WRITE, &info, &file);
    Check(sound, sf_strerror(nullptr));
    Check(speakers.empty() || sf_command(sound, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(speakers.data()),
                                         static_cast<int>(speakers.size_bytes())) == SF_TRUE,
          "The file does not keep the speakers of its channels.");
    sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(sound);
    return std::move(file.mBytes);
}

VoicePackets EncodeVoicePackets(std::span<const float> samples, int mode, int packetFrames) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(mode));
    int frameSize = 0;
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);

    VoicePackets result;
    result.mPacketSamples = frameSize * packetFrames;
    std::vector<float> frame(static_cast<std::size_t>(frameSize));
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(result.mPacketSamples)) {
        speex_bits_reset(&bits);
        for (int f = 0; f < packetFrames; ++f) {
            for (int i = 0; i < frameSize; ++i) {
                const std::size_t index = at + static_cast<std::size_t>(f * frameSize + i);
                frame[i] = index < samples.size() ? samples[index] * 32767.0f : 0.0f;
            }
            speex_encode(encoder, frame.data(), &bits);
        }
        std::vector<std::uint8_t>& packet =
            result.mPackets.emplace_back(static_cast<std::size_t>(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), static_cast<int>(packet.size()));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return result;
}

namespace {

// An encoder that writes what it makes into one stream of the container.
struct StreamWriter {
    StreamWriter(AVFormatContext* format, const char* name, AVCodecID fallback) {
        const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : avcodec_find_encoder(fallback);
        Check(codec, "No such encoder.");
        mpStream = avformat_new_stream(format, nullptr);
        mpContext = avcodec_alloc_context3(codec);
        mpPacket = av_packet_alloc();
        mpFormat = format;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) mpContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ~StreamWriter() {
        av_packet_free(&mpPacket);
        avcodec_free_context(&mpContext);
    }

    void Open() {
        Check(avcodec_open2(mpContext, nullptr, nullptr) == 0, "The encoder does not open.");
        avcodec_parameters_from_context(mpStream->codecpar, mpContext);
        mpStream->time_base = mpContext->time_base;
    }

    // Null at the end.
    void Send(const AVFrame* frame) {
        avcodec_send_frame(mpContext, frame);
        while (avcodec_receive_packet(mpContext, mpPacket) == 0) {
            av_packet_rescale_ts(mpPacket, mpContext->time_base, mpStream->time_base);
            mpPacket->stream_index = mpStream->index;
            av_interleaved_write_frame(mpFormat, mpPacket);
        }
    }

    AVFormatContext* mpFormat = nullptr;
    AVStream* mpStream = nullptr;
    AVCodecContext* mpContext = nullptr;
    AVPacket* mpPacket = nullptr;
};

AVFrame* MakeFrame(AVPixelFormat format, int width, int height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    Check(av_frame_get_buffer(frame, 0) == 0, "No memory for the picture.");
    return frame;
}

// The converter gives the last columns of a picture whose width is no multiple of its blocks the wrong
// colours, so the colour is converted in a picture of whole blocks and its corner copied.
void FillFrame(AVFrame* frame, std::uint32_t colour) {
    constexpr int kSize = 16;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int width = (frame->width + kSize - 1) / kSize * kSize;
    const int height = (frame->height + kSize - 1) / kSize * kSize;
    AVFrame* picture = MakeFrame(AV_PIX_FMT_RGB32, width, height);
    AVFrame* converted = MakeFrame(format, width, height);
    // RGB32 is a native-endian word of A, R, G, B.
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0]);
        std::fill_n(row, width, 0xFF000000u | colour);
    }
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, format, SWS_POINT,
                                        nullptr, nullptr, nullptr);
    Check(scaler, "No conversion into the pixel format.");
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED || frame->color_range != AVCOL_RANGE_UNSPECIFIED) {
        const int* matrix = sws_getCoefficients(frame->colorspace);
        sws_setColorspaceDetails(scaler, matrix, 1, matrix, frame->color_range == AVCOL_RANGE_JPEG, 0,
                                 1 << 16, 1 << 16);
    }
    sws_scale(scaler, picture->data, picture->linesize, 0, height, converted->data, converted->linesize);
    sws_freeContext(scaler);
    av_frame_make_writable(frame);
    av_image_copy(frame->data, frame->linesize, const_cast<const std::uint8_t**>(converted->data),
                  converted->linesize, format, frame->width, frame->height);
    av_frame_free(&converted);
    av_frame_free(&picture);
}

void WriteTone(StreamWriter& sound, const MovieShape& shape) {
    AVCodecContext* context = sound.mpContext;
    const std::vector<float> tone =
        MakeTone(440.0, shape.mSoundSeconds, shape.mSoundRate, shape.mSoundChannels);
    const int frames = static_cast<int>(tone.size()) / shape.mSoundChannels;
    const int step = context->frame_size > 0 ? context->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    for (int at = 0; at < frames; at += step) {
        frame->format = context->sample_fmt;
        frame->nb_samples = std::min(step, frames - at);
        if (context->frame_size > 0 && !(context->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            frame->nb_samples = step;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = context->sample_rate;
        Check(av_frame_get_buffer(frame, 0) == 0, "No memory for the sound.");
        const bool planar = av_sample_fmt_is_planar(context->sample_fmt);
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < shape.mSoundChannels; ++c) {
                const std::size_t from = static_cast<std::size_t>(at + i) * shape.mSoundChannels + c;
                const float value = at + i < frames ? tone[from] : 0.0f;
                const int plane = planar ? c : 0;
                const int index = planar ? i : i * shape.mSoundChannels + c;
                switch (av_get_packed_sample_fmt(context->sample_fmt)) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<std::int16_t*>(frame->data[plane])[index] =
                        std::int16_t(value * 32767.0f);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[plane])[index] = value;
                    break;
                default:
                    Check(false, "The sound encoder takes no sample format known here.");
                }
            }
        }
        frame->pts = at;
        sound.Send(frame);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    sound.Send(nullptr);
}

}  // namespace

std::vector<std::uint8_t> EncodeMovie(const MovieShape& shape) {
    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, shape.mContainer, nullptr);
    Check(format, "No movie container.");
    std::optional<StreamWriter> video;
    if (!shape.mColours.empty() || shape.mCodec) {
        video.emplace(format, shape.mCodec, AV_CODEC_ID_NONE);
        AVCodecContext* context = video->mpContext;
        context->width = shape.mWidth;
        context->height = shape.mHeight;
        context->pix_fmt = av_get_pix_fmt(shape.mPixelFormat);
        context->time_base = AVRational{1, shape.mTicksPerSecond};
        context->framerate = AVRational{shape.mTicksPerSecond, 1};
        context->gop_size = 1;
        context->colorspace = static_cast<AVColorSpace>(av_color_space_from_name(shape.mColourSpace));
        context->color_range = shape.mbFullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_UNSPECIFIED;
        video->Open();
    }
    std::optional<StreamWriter> sound;
    if (shape.mSoundChannels > 0) {
        sound.emplace(format, nullptr, format->oformat->audio_codec);
        AVCodecContext* context = sound->mpContext;
        context->sample_fmt =
            context->codec->sample_fmts ? context->codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        context->sample_rate = shape.mSoundRate;
        av_channel_layout_default(&context->ch_layout, shape.mSoundChannels);
        context->time_base = AVRational{1, shape.mSoundRate};
        sound->Open();
    }

    std::uint8_t* buffer = nullptr;
    Check(avio_open_dyn_buf(&format->pb) == 0, "No memory for the movie.");
    Check(avformat_write_header(format, nullptr) >= 0, "The header is not written.");
    if (video) {
        AVFrame* frame = MakeFrame(video->mpContext->pix_fmt, shape.mWidth, shape.mHeight);
        frame->colorspace = video->mpContext->colorspace;
        frame->color_range = video->mpContext->color_range;
        for (std::size_t i = 0; i < shape.mColours.size(); ++i) {
            FillFrame(frame, shape.mColours[i]);
            frame->pts = shape.mFrameTimes.empty() ? static_cast<std::int64_t>(i) : shape.mFrameTimes[i];
            video->Send(frame);
        }
        video->Send(nullptr);
        av_frame_free(&frame);
    }
    if (sound) WriteTone(*sound, shape);
    av_write_trailer(format);

    const int size = avio_close_dyn_buf(format->pb, &buffer);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    av_free(buffer);
    video.reset();
    sound.reset();
    avformat_free_context(format);
    return bytes;
}

std::vector<std::uint8_t> EncodeMovie(int width, int height, int framesPerSecond,
                                      std::span<const std::uint32_t> colours) {
    MovieShape shape;
    shape.mWidth = width;
    shape.mHeight = height;
    shape.mTicksPerSecond = framesPerSecond;
    shape.mColours.assign(colours.begin(), colours.end());
    return EncodeMovie(shape);
}

float RootMeanSquare(std::span<const float> samples, int channels, int channel) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size(); i += channels, ++count)
        sum += double{samples[i]} * samples[i];
    return count ? static_cast<float>(std::sqrt(sum / count)) : 0.0f;
}

double CrossingFrequency(std::span<const float> samples, int channels, int channel, int sampleRate) {
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = static_cast<std::size_t>(channel + channels); i < samples.size(); i += channels) {
        if ((samples[i - channels] < 0.0f) != (samples[i] < 0.0f)) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    if (crossings < 2) return 0.0;
    const double seconds = static_cast<double>((last - first) / channels) / sampleRate;
    return (crossings - 1) / (2.0 * seconds);
}

std::int64_t SoundingFrames(std::span<const float> samples, int channels) {
    for (std::size_t i = samples.size(); i-- > 0;) {
        if (std::abs(samples[i]) > 1e-4f) return static_cast<std::int64_t>(i / channels) + 1;
    }
    return 0;
}

}  // namespace kestrune
