#include "platform/movie_decoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace kestrune::platform {
namespace {

constexpr int kIoBufferSize = 1 << 16;

thread_local std::string tMovieError;

bool Fail(const std::string& reason) {
    tMovieError = reason;
    return false;
}

std::string DescribeError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The data as the library reads them. Its readers of some containers take a seek that the data refused as
// made, so a refusal is noted here.
struct SourceLink {
    DataSource* mpSource = nullptr;
    bool mbSeekRefused = false;
};

int ReadSource(void* user, std::uint8_t* buffer, int size) {
    const std::int64_t moved =
        static_cast<SourceLink*>(user)->mpSource->Read({buffer, static_cast<std::size_t>(size)});
    return moved > 0 ? static_cast<int>(moved) : AVERROR_EOF;
}

std::int64_t SeekSource(void* user, std::int64_t offset, int whence) {
    auto* link = static_cast<SourceLink*>(user);
    DataSource* source = link->mpSource;
    if (whence & AVSEEK_SIZE) return source->GetSize();
    whence &= ~AVSEEK_FORCE;
    const std::int64_t base = whence == SEEK_CUR   ? source->Tell()
                              : whence == SEEK_END ? source->GetSize()
                                                   : 0;
    if (source->Seek(base + offset)) return source->Tell();
    link->mbSeekRefused = true;
    return -1;
}

}  // namespace

struct MovieDecoder::State {
    ~State() {
        sws_freeContext(mpScaler);
        av_packet_free(&mpPacket);
        av_frame_free(&mpPicture);
        av_frame_free(&mpFrame);
        avcodec_free_context(&mpCodec);
        avformat_close_input(&mpFormat);
        if (mpIo) av_freep(&mpIo->buffer);
        avio_context_free(&mpIo);
    }

    bool Open() {
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
        mLink.mpSource = mpSource.get();
        mpIo = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &mLink, ReadSource, nullptr, SeekSource)
                      : nullptr;
        if (!mpIo) {
            av_free(buffer);
            return Fail("Out of memory.");
        }
        mpFormat = avformat_alloc_context();
        if (!mpFormat) return Fail("Out of memory.");
        mpFormat->pb = mpIo;
        mpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int error = avformat_open_input(&mpFormat, nullptr, nullptr, nullptr); error < 0)
            return Fail(DescribeError(error));
        if (const int error = avformat_find_stream_info(mpFormat, nullptr); error < 0)
            return Fail(DescribeError(error));

        const AVCodec* codec = nullptr;
        mStream = av_find_best_stream(mpFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (mStream < 0 || !codec) return Fail("The file holds no video that can be decoded.");
        const AVStream& stream = *mpFormat->streams[mStream];
        mpCodec = avcodec_alloc_context3(codec);
        if (!mpCodec || avcodec_parameters_to_context(mpCodec, stream.codecpar) < 0)
            return Fail("The video's codec cannot be set up.");
        mpCodec->thread_count = 1;
        if (const int error = avcodec_open2(mpCodec, codec, nullptr); error < 0)
            return Fail(DescribeError(error));
        if (mpCodec->width <= 0 || mpCodec->height <= 0) return Fail("The video has no size.");

        mpFrame = av_frame_alloc();
        mpPicture = av_frame_alloc();
        mpPacket = av_packet_alloc();
        if (!mpFrame || !mpPicture || !mpPacket) return Fail("Out of memory.");
        mTimeBase = av_q2d(stream.time_base);
        mFrameRate = av_q2d(av_guess_frame_rate(mpFormat, mpFormat->streams[mStream], nullptr));
        mDuration = stream.duration != AV_NOPTS_VALUE ? stream.duration * mTimeBase
                    : mpFormat->duration > 0          ? static_cast<double>(mpFormat->duration) / AV_TIME_BASE
                                                      : 0.0;
        return true;
    }

    // A decoded frame in mpFrame, or false at the end.
    bool Decode() {
        for (;;) {
            const int received = avcodec_receive_frame(mpCodec, mpFrame);
            if (received == 0) return true;
            if (received != AVERROR(EAGAIN) || mbDrained) return false;
            const int read = av_read_frame(mpFormat, mpPacket);
            if (read < 0) {
                // What the decoder still holds comes out after an empty packet.
                mbDrained = true;
                avcodec_send_packet(mpCodec, nullptr);
                continue;
            }
            if (mpPacket->stream_index == mStream) avcodec_send_packet(mpCodec, mpPacket);
            av_packet_unref(mpPacket);
        }
    }

    // A picture in Y, U, V is read with the matrix and range that the file gives for it; the converter's
    // own choice, made from the pixel format alone, stands where the file says nothing.
    void SetColourMatrix() {
        const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(mpFrame->format));
        if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB) || format->nb_components < 3) return;
        int* fromTable = nullptr;
        int* toTable = nullptr;
        int fromRange = 0;
        int toRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        if (sws_getColorspaceDetails(mpScaler, &fromTable, &fromRange, &toTable, &toRange, &brightness,
                                     &contrast, &saturation) < 0)
            return;
        const int* matrix = mpFrame->colorspace != AVCOL_SPC_UNSPECIFIED
                                ? sws_getCoefficients(mpFrame->colorspace)
                                : fromTable;
        if (mpFrame->color_range != AVCOL_RANGE_UNSPECIFIED)
            fromRange = mpFrame->color_range == AVCOL_RANGE_JPEG;
        sws_setColorspaceDetails(mpScaler, matrix, fromRange, toTable, toRange, brightness, contrast,
                                 saturation);
    }

    bool Convert() {
        const int width = mpFrame->width;
        const int height = mpFrame->height;
        mpScaler =
            sws_getCachedContext(mpScaler, width, height, static_cast<AVPixelFormat>(mpFrame->format), width,
                                 height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!mpScaler) return false;
        SetColourMatrix();
        // The converter writes whole blocks of pixels, beyond the end of a narrow row, so it fills a picture
        // whose rows are as long as the library's own; the rows are then copied out without their padding.
        if (mpPicture->width != width || mpPicture->height != height) {
            av_frame_unref(mpPicture);
            mpPicture->format = AV_PIX_FMT_RGBA;
            mpPicture->width = width;
            mpPicture->height = height;
            if (av_frame_get_buffer(mpPicture, 0) < 0) {
                av_frame_unref(mpPicture);
                return false;
            }
        }
        sws_scale(mpScaler, mpFrame->data, mpFrame->linesize, 0, height, mpPicture->data,
                  mpPicture->linesize);
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        mOutput.mWidth = width;
        mOutput.mHeight = height;
        mOutput.mPixels.resize(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(mOutput.mPixels.data() + row * static_cast<std::size_t>(y),
                        mpPicture->data[0] + static_cast<std::ptrdiff_t>(y) * mpPicture->linesize[0], row);
        // Times count from the first frame, since many containers start their clock later than zero; a frame
        // without a time of its own, as the last of an MPEG stream often is, follows the one before it.
        const std::int64_t stamp = mpFrame->best_effort_timestamp;
        if (!mbStarted) mOrigin = stamp != AV_NOPTS_VALUE ? stamp : 0;
        mOutput.mTime = stamp != AV_NOPTS_VALUE ? static_cast<double>(stamp - mOrigin) * mTimeBase
                        : mbStarted             ? mOutput.mTime + mLastLength
                                                : 0.0;
        mLastLength = mpFrame->pkt_duration > 0 ? static_cast<double>(mpFrame->pkt_duration) * mTimeBase
                      : mFrameRate > 0.0        ? 1.0 / mFrameRate
                                                : 0.0;
        mbStarted = true;
        return true;
    }

    std::unique_ptr<DataSource> mpSource;
    SourceLink mLink;
    AVIOContext* mpIo = nullptr;
    AVFormatContext* mpFormat = nullptr;
    AVCodecContext* mpCodec = nullptr;
    AVFrame* mpFrame = nullptr;
    // The converted frame, in rows padded as the converter needs them.
    AVFrame* mpPicture = nullptr;
    AVPacket* mpPacket = nullptr;
    SwsContext* mpScaler = nullptr;
    int mStream = -1;
    double mTimeBase = 0.0;
    double mFrameRate = 0.0;
    double mDuration = 0.0;
    bool mbDrained = false;
    // The time stamp of the pass's first frame, once it has come, and how long the last frame given lasts.
    bool mbStarted = false;
    std::int64_t mOrigin = 0;
    double mLastLength = 0.0;
    MovieFrame mOutput;
};

std::unique_ptr<MovieDecoder> MovieDecoder::Open(std::unique_ptr<DataSource> source) {
    if (!source) {
        Fail("There is no data.");
        return nullptr;
    }
    // Failures reach the caller, who names the file; the library's own lines would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    state->mpSource = std::move(source);
    if (!state->Open()) return nullptr;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : mpState(std::move(state)) {}

MovieDecoder::~MovieDecoder() = default;

int MovieDecoder::GetWidth() const {
    return mpState->mpCodec->width;
}

int MovieDecoder::GetHeight() const {
    return mpState->mpCodec->height;
}

double MovieDecoder::GetDuration() const {
    return mpState->mDuration;
}

double MovieDecoder::GetFrameRate() const {
    return mpState->mFrameRate;
}

const MovieFrame* MovieDecoder::NextFrame() {
    State& state = *mpState;
    if (!state.Decode()) return nullptr;
    const bool converted = state.Convert();
    av_frame_unref(state.mpFrame);
    return converted ? &state.mOutput : nullptr;
}

bool MovieDecoder::Rewind() {
    State& state = *mpState;
    state.mLink.mbSeekRefused = false;
    if (av_seek_frame(state.mpFormat, state.mStream, 0, AVSEEK_FLAG_BACKWARD) >= 0 &&
        !state.mLink.mbSeekRefused) {
        avcodec_flush_buffers(state.mpCodec);
        state.mbDrained = state.mbStarted = false;
        return true;
    }
    // A stream whose frames carry no times, as a bare H.264 stream, has nothing to seek by: it is opened
    // again from its first byte, as is one whose data refused a seek on the way, and the movie stays at its
    // end where that fails.
    auto fresh = std::make_unique<State>();
    fresh->mpSource = std::move(state.mpSource);
    if (fresh->mpSource->Seek(0) && fresh->Open()) {
        mpState = std::move(fresh);
        return true;
    }
    state.mpSource = std::move(fresh->mpSource);
    return false;
}

const std::string& GetMovieError() {
    return tMovieError;
}

}  // namespace kestrune::platform
