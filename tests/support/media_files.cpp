#include "support/media_files.h"

#include <sndfile.h>
#include <speex/speex.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <numbers>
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

std::vector<std::uint8_t> EncodeMovie(int width, int height, int framesPerSecond,
                                      std::span<const std::uint32_t> colours) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    Check(codec, "No lossless video encoder.");
    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, "matroska", nullptr);
    Check(format, "No movie container.");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB32;
    context->time_base = AVRational{1, framesPerSecond};
    context->framerate = AVRational{framesPerSecond, 1};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(context, codec, nullptr) == 0, "The encoder does not open.");
    avcodec_parameters_from_context(stream->codecpar, context);
    stream->time_base = context->time_base;

    std::uint8_t* buffer = nullptr;
    Check(avio_open_dyn_buf(&format->pb) == 0, "No memory for the movie.");
    Check(avformat_write_header(format, nullptr) >= 0, "The header is not written.");

    AVFrame* frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    for (std::size_t i = 0; i < colours.size(); ++i) {
        av_frame_make_writable(frame);
        // RGB32 is a native-endian word of A, R, G, B from the top.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(frame->data[0] + y * frame->linesize[0]);
            std::fill_n(row, width, 0xFF000000u | colours[i]);
        }
        frame->pts = static_cast<std::int64_t>(i);
        avcodec_send_frame(context, frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_write_trailer(format);

    const int size = avio_close_dyn_buf(format->pb, &buffer);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    av_free(buffer);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    avformat_free_context(format);
    return bytes;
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
