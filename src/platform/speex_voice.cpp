#include "platform/speex_voice.h"

#include <speex/speex.h>

#include <algorithm>

namespace kestrune::platform {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

// A decoder of the mode with nothing decoded before, which enhances what it decodes.
void* StartDecoder(const SpeexMode* mode) {
    void* state = speex_decoder_init(mode);
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    return state;
}

class SpeexVoiceDecoder final : public SoundDecoder {
public:
    SpeexVoiceDecoder(std::unique_ptr<PacketSource> packets, const VoiceFormat& format, const SpeexMode* mode,
                      void* state, int frameSize)
        : mpPackets(std::move(packets)),
          mPacketSamples(format.mPacketSamples),
          mFrameSize(frameSize),
          mpMode(mode),
          mpState(state) {
        mFormat = {1, format.mSampleRate, std::int64_t{mpPackets->GetPacketCount()} * mPacketSamples};
        speex_bits_init(&mBits);
    }

    ~SpeexVoiceDecoder() override {
        speex_bits_destroy(&mBits);
        speex_decoder_destroy(mpState);
    }

    std::int64_t Read(std::span<float> samples) override {
        std::size_t moved = 0;
        while (moved < samples.size()) {
            if (mTaken == mDecoded.size() && !DecodeNextPacket()) break;
            const std::size_t count = std::min(samples.size() - moved, mDecoded.size() - mTaken);
            std::copy_n(mDecoded.begin() + static_cast<std::ptrdiff_t>(mTaken), count,
                        samples.begin() + moved);
            mTaken += count;
            moved += count;
        }
        return static_cast<std::int64_t>(moved);
    }

    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFormat.mFrames) return false;
        // The codec predicts from what it decoded before, so it starts afresh at the packet. Its own reset
        // keeps part of that, and the packet would sound otherwise after each thing that was played first.
        speex_decoder_destroy(mpState);
        mpState = StartDecoder(mpMode);
        mNextPacket = static_cast<int>(frame / mPacketSamples);
        mDecoded.clear();
        mTaken = 0;
        if (DecodeNextPacket()) mTaken = static_cast<std::size_t>(frame % mPacketSamples);
        return true;
    }

private:
    bool DecodeNextPacket() {
        if (mNextPacket >= mpPackets->GetPacketCount()) return false;
        mDecoded.assign(static_cast<std::size_t>(mPacketSamples), 0.0f);
        mTaken = 0;
        if (mpPackets->ReadPacket(mNextPacket++, mPacket) && !mPacket.empty()) {
            speex_bits_read_from(&mBits, reinterpret_cast<char*>(mPacket.data()),
                                 static_cast<int>(mPacket.size()));
            for (int at = 0; at + mFrameSize <= mPacketSamples; at += mFrameSize) {
                float* frame = mDecoded.data() + at;
                if (speex_decode(mpState, &mBits, frame) != 0) {
                    std::fill_n(frame, mFrameSize, 0.0f);
                    break;
                }
                for (int i = 0; i < mFrameSize; ++i)
                    frame[i] = std::clamp(frame[i] * kSampleScale, -1.0f, 1.0f);
            }
        }
        return true;
    }

    std::unique_ptr<PacketSource> mpPackets;
    int mPacketSamples;
    int mFrameSize;
    const SpeexMode* mpMode;
    void* mpState;
    SpeexBits mBits;
    std::vector<std::uint8_t> mPacket;
    std::vector<float> mDecoded;
    std::size_t mTaken = 0;
    int mNextPacket = 0;
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenSpeexVoice(std::unique_ptr<PacketSource> packets,
                                             const VoiceFormat& format) {
    if (!packets || format.mMode < 0 || format.mMode >= SPEEX_NB_MODES || format.mSampleRate <= 0 ||
        format.mSampleRate > kMaxSampleRate) {
        SetSoundError("The voice has no packets, or a mode or rate that the codec does not know.");
        return nullptr;
    }
    const SpeexMode* mode = speex_lib_get_mode(format.mMode);
    void* state = StartDecoder(mode);
    int frameSize = 0;
    speex_decoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    if (frameSize <= 0 || format.mPacketSamples <= 0 || format.mPacketSamples % frameSize != 0) {
        speex_decoder_destroy(state);
        SetSoundError("The voice's packets are no whole number of the codec's frames.");
        return nullptr;
    }
    return std::make_unique<SpeexVoiceDecoder>(std::move(packets), format, mode, state, frameSize);
}

}  // namespace kestrune::platform
