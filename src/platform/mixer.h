// The mixer: every playing voice, summed into interleaved stereo floats, on the audio device or into memory.
//
// A voice has a volume, a pan, a pitch, a loop flag and a pause flag, and belongs to one of four groups under
// a master; its level is its volume times its group's times the master's, and a muted group or master is
// silent but keeps time. The pan is a balance: at 0 both sides have the full level, at 1 the left is silent.
// The pitch scales the rate at which the sound is played, so 2 plays it an octave higher in half the time; it
// goes up to 256, and one that is no number holds the voice where it is.
// A sound of more than two channels is folded onto the two by where its speakers stand.
//
// A short sound is decoded whole before it plays. A long one streams: the streaming thread decodes ahead into
// a buffer of the voice, and the audio thread only copies from that buffer, so it never waits for a file. A
// stream that falls behind is silent until it catches up. Every other call is made on one thread, the main
// one, and takes the mixer's lock only for a moment.

#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sound_decoder.h"

namespace kestrune::platform {

enum class SoundGroup { eVoice, eMusic, eAmbient, eSfx };
inline constexpr int kSoundGroupCount = 4;

// A sound decoded whole, which any number of voices may share.
struct DecodedSound {
    int mChannels = 0;
    int mSampleRate = 0;
    std::vector<float> mSamples;  // Interleaved.

    [[nodiscard]] std::int64_t GetFrames() const {
        return mChannels > 0 ? std::ssize(mSamples) / mChannels : 0;
    }
};

// Null when the decoder delivers no frame.
[[nodiscard]] std::shared_ptr<const DecodedSound> DecodeWhole(SoundDecoder& decoder);

struct VoiceSettings {
    SoundGroup mGroup = SoundGroup::eSfx;
    float mVolume = 1.0f;
    float mPan = 0.0f;    // -1 left to 1 right.
    float mPitch = 1.0f;  // Above 0.
    bool mbLooping = false;
    bool mbPaused = false;
};

class Mixer {
public:
    static constexpr int kChannels = 2;
    static constexpr int kDefaultSampleRate = 48000;

    explicit Mixer(int sampleRate = kDefaultSampleRate);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Plays on SDL's audio device and starts the streaming thread. False when there is no usable device.
    bool OpenDevice();
    void CloseDevice();
    [[nodiscard]] bool HasDevice() const { return mDevice != 0; }
    // Called once a frame: a device that has gone, as one unplugged does, gives way to the default device as
    // soon as one opens, tried at most once a second. Until then the voices play on unheard, in time.
    void KeepDevice();

    // Without a device: what the device would be sent next. Answers the frames written.
    int Render(std::span<float> samples);
    // Without a device, streams are filled by calling this; the streaming thread does it otherwise.
    void Pump();

    // Answer the voice's id, from 1 up; 0 for nothing to play.
    int Play(std::shared_ptr<const DecodedSound> sound, const VoiceSettings& settings);
    int PlayStream(std::unique_ptr<SoundDecoder> decoder, const VoiceSettings& settings);

    // Calls on a voice that has gone do nothing and answer false or 0. A voice that has played to its end is
    // gone once ReleaseFinished has run.
    void Stop(int voice);
    void StopAll();
    void ReleaseFinished();
    void SetVolume(int voice, float volume);
    void SetPan(int voice, float pan);
    void SetPitch(int voice, float pitch);
    void SetLooping(int voice, bool looping);
    void SetGroup(int voice, SoundGroup group);
    void SetPaused(int voice, bool paused);
    bool Seek(int voice, double seconds);
    // Playing or paused, and not yet at its end.
    [[nodiscard]] bool IsPlaying(int voice) const;
    [[nodiscard]] double GetPosition(int voice) const;
    [[nodiscard]] double GetLength(int voice) const;
    [[nodiscard]] int GetVoiceCount() const;

    void SetGroupVolume(SoundGroup group, float volume);
    void SetGroupMuted(SoundGroup group, bool muted);
    void SetMasterVolume(float volume);
    void SetMasterMuted(bool muted);
    [[nodiscard]] bool IsMasterMuted() const;

    [[nodiscard]] int GetSampleRate() const { return mSampleRate; }

private:
    struct Voice;
    struct Level {
        float mVolume = 1.0f;
        bool mbMuted = false;
        [[nodiscard]] float Gain() const { return mbMuted ? 0.0f : mVolume; }
    };

    // A device of SDL's that pulls the mix, still paused, and the sound system's use that it holds; 0 for
    // none.
    std::uint32_t OpenPausedDevice();
    int Add(std::shared_ptr<Voice> voice);
    [[nodiscard]] std::shared_ptr<Voice> Find(int voice) const;
    void MixVoice(Voice& voice, std::span<float> samples);
    void StreamLoop();
    // After its decoder refused a seek: a looping stream starts over from its first frame, when the decoder
    // can go there; answers whether it did.
    bool StartLoopOver(Voice& voice, std::int64_t generation);
    // At the end of a stream's decoder: learns the stream's length and answers whether it loops.
    bool LearnLength(Voice& voice, std::int64_t generation);

    const int mSampleRate;
    mutable std::mutex mMutex;
    std::map<int, std::shared_ptr<Voice>> mVoices;
    std::array<Level, kSoundGroupCount> mGroups{};
    Level mMaster;
    int mNextVoice = 1;

    std::uint32_t mDevice = 0;
    std::chrono::steady_clock::time_point mNextReopen;
    // With the device gone and none in its place: since when, and the frames rendered since then.
    bool mbDeviceLost = false;
    std::chrono::steady_clock::time_point mLostSince;
    std::int64_t mLostFrames = 0;
    std::mutex mPumpMutex;
    std::thread mStreamer;
    std::condition_variable mStreamerWake;
    bool mbStopStreamer = false;
};

}  // namespace kestrune::platform
