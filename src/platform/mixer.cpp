#include "platform/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <system_error>
#include <utility>

namespace kestrune::platform {
namespace {

constexpr std::int64_t kDecodeChunkFrames = 4096;
constexpr int kStreamBufferSeconds = 2;
constexpr auto kStreamerPeriod = std::chrono::milliseconds(5);
constexpr auto kReopenPeriod = std::chrono::seconds(1);
// Eight octaves up, far above what a game asks for, and low enough that a cursor moved on by it stays a
// number that a frame index can hold.
constexpr float kMaxPitch = 256.0f;

// Closes a device of OpenPausedDevice, and lets go of the sound system's use that it took.
void LetGoOfDevice(std::uint32_t device) {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The balance law of the header: the nearer side keeps the full level.
std::array<float, 2> PanGains(float pan) {
    pan = std::clamp(pan, -1.0f, 1.0f);
    return {pan > 0.0f ? 1.0f - pan : 1.0f, pan < 0.0f ? 1.0f + pan : 1.0f};
}

// How much of each channel of a sound of more than two goes to the left and to the right: each speaker on
// its side, a centre on both at -3 dB, and the low frequencies not at all, as the common downmix has it. The
// speakers are in the order of WAV: front left and right, centre, low frequencies, back left and right, side
// left and right; with 7, a back centre in place of the back pair.
using Fold = std::array<std::array<float, 2>, kMaxChannels>;
Fold FoldOf(int channels) {
    constexpr float k = std::numbers::sqrt2_v<float> / 2.0f;
    constexpr std::array<float, 2> kLeft = {1, 0}, kRight = {0, 1}, kCentre = {k, k}, kNone = {0, 0},
                                   kLeftBack = {k, 0}, kRightBack = {0, k}, kBackCentre = {0.5f, 0.5f};
    switch (channels) {
    case 3:
        return {kLeft, kRight, kCentre};
    case 4:
        return {kLeft, kRight, kLeftBack, kRightBack};
    case 5:
        return {kLeft, kRight, kCentre, kLeftBack, kRightBack};
    case 6:
        return {kLeft, kRight, kCentre, kNone, kLeftBack, kRightBack};
    case 7:
        return {kLeft, kRight, kCentre, kNone, kBackCentre, kLeftBack, kRightBack};
    default:
        return {kLeft, kRight, kCentre, kNone, kLeftBack, kRightBack, kLeftBack, kRightBack};
    }
}

// A pitch that is no number holds the voice where it is, as one of 0 does.
float PlayablePitch(float pitch) {
    return pitch > 0.0f ? std::min(pitch, kMaxPitch) : 0.0f;
}

}  // namespace

std::shared_ptr<const DecodedSound> DecodeWhole(SoundDecoder& decoder) {
    const SoundFormat& format = decoder.GetFormat();
    auto sound = std::make_shared<DecodedSound>();
    sound->mChannels = format.mChannels;
    sound->mSampleRate = format.mSampleRate;
    if (format.mChannels <= 0) return nullptr;
    std::vector<float> chunk(static_cast<std::size_t>(kDecodeChunkFrames * format.mChannels));
    while (const std::int64_t frames = decoder.Read(chunk)) {
        sound->mSamples.insert(sound->mSamples.end(), chunk.begin(),
                               chunk.begin() + frames * format.mChannels);
    }
    return sound->mSamples.empty() ? nullptr : sound;
}

// The settings and the cursor belong to the mixer's lock. A stream's buffer has a lock of its own, which the
// audio thread holds only to copy, and its decoder belongs to the streaming thread.
struct Mixer::Voice {
    VoiceSettings mSettings;
    int mChannels = 0;
    int mSampleRate = 0;
    std::int64_t mFrames = 0;
    // In frames of the source. A stream counts on across loops, so its frames are numbered by the order in
    // which they play, and its buffer holds those numbers [mFirst, mFirst + mCount).
    double mCursor = 0.0;
    bool mbFinished = false;

    std::shared_ptr<const DecodedSound> mpSound;

    std::unique_ptr<SoundDecoder> mpDecoder;
    std::mutex mBufferMutex;
    std::vector<float> mBuffer;
    std::int64_t mCapacity = 0;  // In frames.
    std::int64_t mFirst = 0;
    std::int64_t mCount = 0;
    bool mbDecoderEnded = false;
    std::int64_t mPendingSeek = -1;  // A frame of the source.
    std::int64_t mGeneration = 0;    // Changes with each seek, so that decoded frames of before are dropped.
    std::int64_t mNextFrame = 0;     // The number that the next decoded frame gets.

    [[nodiscard]] bool IsStream() const { return mpDecoder != nullptr; }

    // The frame's first sample, or null where a stream has not got that far.
    [[nodiscard]] const float* FrameAt(std::int64_t frame) const {
        if (!IsStream()) return mpSound->mSamples.data() + frame * mChannels;
        if (frame < mFirst || frame >= mFirst + mCount) return nullptr;
        return mBuffer.data() + (frame % mCapacity) * mChannels;
    }
};

Mixer::Mixer(int sampleRate) : mSampleRate(sampleRate) {}

Mixer::~Mixer() {
    CloseDevice();
}

std::uint32_t Mixer::OpenPausedDevice() {
    // The sound system counts its users: each device takes a use of its own, and lets go of that one alone.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = mSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = kChannels;
    wanted.samples = 1024;
    wanted.userdata = this;
    wanted.callback = [](void* mixer, Uint8* stream, int length) {
        static_cast<Mixer*>(mixer)->Render(
            {reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)});
    };
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (!device) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

bool Mixer::OpenDevice() {
    if (mStreamer.joinable()) return true;
    mDevice = OpenPausedDevice();
    if (!mDevice) return false;
    mbStopStreamer = false;
    try {
        mStreamer = std::thread(&Mixer::StreamLoop, this);
    } catch (const std::system_error&) {
        // The device had its thread, but none is left for the streams: the open fails as without a device.
        LetGoOfDevice(std::exchange(mDevice, 0));
        return false;
    }
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void Mixer::CloseDevice() {
    if (!mStreamer.joinable()) return;
    if (mDevice) LetGoOfDevice(mDevice);
    mDevice = 0;
    mbDeviceLost = false;
    {
        const std::lock_guard lock(mPumpMutex);
        mbStopStreamer = true;
    }
    mStreamerWake.notify_all();
    mStreamer.join();
}

void Mixer::KeepDevice() {
    const auto now = std::chrono::steady_clock::now();
    if (mbDeviceLost) {
        // What the device would have pulled since it went; after a gap longer than a stream's buffer, as when
        // the process was stopped, the rest of the gap passes unplayed rather than holding the frame.
        auto due =
            static_cast<std::int64_t>(std::chrono::duration<double>(now - mLostSince).count() * mSampleRate);
        const std::int64_t limit = mLostFrames + std::int64_t{kStreamBufferSeconds} * mSampleRate;
        if (due > limit) {
            mLostSince += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(static_cast<double>(due - limit) / mSampleRate));
            due = limit;
        }
        std::vector<float> unheard;
        while (mLostFrames < due) {
            unheard.resize(
                static_cast<std::size_t>(std::min<std::int64_t>(due - mLostFrames, 1024) * kChannels));
            mLostFrames += Render(unheard);
        }
    } else if (!mDevice || SDL_GetAudioDeviceStatus(mDevice) != SDL_AUDIO_STOPPED) {
        return;
    }
    if (now < mNextReopen) return;
    mNextReopen = now + kReopenPeriod;
    // A driver that opens one device at a time needs the gone one closed first; one that opens more lets the
    // gone one keep the voices' time until the new one, paused until then, takes over.
    std::uint32_t device = OpenPausedDevice();
    if (!device && mDevice) {
        LetGoOfDevice(std::exchange(mDevice, 0));
        mbDeviceLost = true;
        mLostSince = now;
        mLostFrames = 0;
        device = OpenPausedDevice();
    }
    if (!device) return;
    if (mDevice) LetGoOfDevice(mDevice);
    mDevice = device;
    mbDeviceLost = false;
    SDL_PauseAudioDevice(mDevice, 0);
}

void Mixer::StreamLoop() {
    std::unique_lock lock(mPumpMutex);
    while (!mbStopStreamer) {
        lock.unlock();
        Pump();
        lock.lock();
        mStreamerWake.wait_for(lock, kStreamerPeriod, [this] { return mbStopStreamer; });
    }
}

int Mixer::Render(std::span<float> samples) {
    std::ranges::fill(samples, 0.0f);
    const std::lock_guard lock(mMutex);
    for (auto& [id, voice] : mVoices) MixVoice(*voice, samples);
    // A sample of a damaged sound that is no number is silence.
    for (float& sample : samples) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    return static_cast<int>(samples.size() / kChannels);
}

void Mixer::MixVoice(Voice& voice, std::span<float> samples) {
    const VoiceSettings& settings = voice.mSettings;
    if (voice.mbFinished || settings.mbPaused) return;
    // A volume that is no number or below 0 is silence, as the setter makes it, and an infinite one the
    // loudest finite level: one that is no number or infinite would otherwise take the whole mix with it, the
    // one at once and the other wherever it meets a gain or a sample of 0.
    const float volume = settings.mVolume > 0.0f ? settings.mVolume : 0.0f;
    const float gain = volume * mGroups[static_cast<int>(settings.mGroup)].Gain() * mMaster.Gain();
    const float level = std::isnan(gain) ? 0.0f : std::min(gain, std::numeric_limits<float>::max());
    const std::array<float, 2> gains = PanGains(settings.mPan);
    const double step = PlayablePitch(settings.mPitch) * voice.mSampleRate / mSampleRate;
    const int right = voice.mChannels > 1 ? 1 : 0;
    const int channels = voice.mChannels;
    const Fold fold = channels > 2 ? FoldOf(channels) : Fold{};

    std::unique_lock buffer(voice.mBufferMutex, std::defer_lock);
    if (voice.IsStream()) buffer.lock();
    const std::int64_t frames = voice.mFrames;
    for (std::size_t out = 0; out + 1 < samples.size(); out += kChannels) {
        const auto frame = static_cast<std::int64_t>(voice.mCursor);
        const float* here = voice.FrameAt(frame);
        if (!here) {
            if (voice.IsStream() && voice.mbDecoderEnded) voice.mbFinished = true;
            break;
        }
        // The frame after the last is the first again when looping, and the last itself otherwise.
        std::int64_t following = frame + 1;
        if (!voice.IsStream() && following >= frames) following = settings.mbLooping ? 0 : frame;
        const float* next = voice.FrameAt(following);
        if (!next) {
            if (!voice.mbDecoderEnded) break;
            next = here;
        }
        const auto t = static_cast<float>(voice.mCursor - static_cast<double>(frame));
        if (channels > 2) {
            std::array<float, 2> sides{};
            for (int channel = 0; channel < channels; ++channel) {
                const float value = here[channel] + (next[channel] - here[channel]) * t;
                for (int side = 0; side < 2; ++side) {
                    if (fold[channel][side] != 0.0f) sides[side] += fold[channel][side] * value;
                }
            }
            samples[out] += level * gains[0] * sides[0];
            samples[out + 1] += level * gains[1] * sides[1];
        } else {
            samples[out] += level * gains[0] * (here[0] + (next[0] - here[0]) * t);
            samples[out + 1] += level * gains[1] * (here[right] + (next[right] - here[right]) * t);
        }

        voice.mCursor += step;
        if (!voice.IsStream() && voice.mCursor >= static_cast<double>(frames)) {
            if (!settings.mbLooping) {
                voice.mbFinished = true;
                break;
            }
            voice.mCursor = std::fmod(voice.mCursor, static_cast<double>(frames));
        }
    }
    if (voice.IsStream()) {
        // What lies behind the cursor is not needed again.
        const std::int64_t done = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(voice.mCursor) - voice.mFirst, 0, voice.mCount);
        voice.mFirst += done;
        voice.mCount -= done;
        if (voice.mCount == 0 && voice.mbDecoderEnded && voice.mPendingSeek < 0) voice.mbFinished = true;
    }
}

void Mixer::Pump() {
    std::vector<std::shared_ptr<Voice>> streams;
    {
        const std::lock_guard lock(mMutex);
        for (const auto& [id, voice] : mVoices) {
            if (voice->IsStream() && !voice->mbFinished) streams.push_back(voice);
        }
    }
    const std::lock_guard pumping(mPumpMutex);
    std::vector<float> chunk;
    for (const std::shared_ptr<Voice>& voice : streams) {
        SoundDecoder& decoder = *voice->mpDecoder;
        chunk.resize(static_cast<std::size_t>(kDecodeChunkFrames * voice->mChannels));
        // A loop that gives no frame from its start, as a file cut off in its first page of sound can, plays
        // once rather than start over for ever.
        bool rewound = false;
        for (;;) {
            std::int64_t generation = 0;
            std::int64_t room = 0;
            std::int64_t seek = -1;
            {
                const std::lock_guard buffer(voice->mBufferMutex);
                seek = voice->mPendingSeek;
                if (seek < 0 && voice->mbDecoderEnded) break;
                generation = voice->mGeneration;
                room = voice->mCapacity - (voice->mNextFrame - voice->mFirst);
            }
            if (seek >= 0) {
                // Seeking is file work, which the audio thread must not wait for.
                const bool sought = decoder.Seek(seek);
                rewound = false;
                if (!sought && seek > 0 && StartLoopOver(*voice, generation)) continue;
                const std::lock_guard buffer(voice->mBufferMutex);
                if (voice->mGeneration != generation) continue;
                voice->mNextFrame = voice->mFirst;
                // A decoder that refuses the frame is still where it was, and what it gives would be numbered
                // as the frames asked for; the stream ends there instead.
                voice->mbDecoderEnded = !sought;
                voice->mPendingSeek = -1;
                continue;
            }
            if (room < kDecodeChunkFrames) break;

            std::int64_t frames = decoder.Read(chunk);
            bool ended = frames == 0;
            if (ended && !rewound && LearnLength(*voice, generation) && decoder.Seek(0)) {
                rewound = true;
                continue;
            }
            rewound = false;

            const std::lock_guard buffer(voice->mBufferMutex);
            if (voice->mGeneration != generation) continue;
            for (std::int64_t i = 0; i < frames; ++i) {
                const std::int64_t slot = (voice->mNextFrame + i) % voice->mCapacity;
                std::copy_n(chunk.begin() + i * voice->mChannels, voice->mChannels,
                            voice->mBuffer.begin() + slot * voice->mChannels);
            }
            voice->mNextFrame += frames;
            voice->mCount = voice->mNextFrame - voice->mFirst;
            voice->mbDecoderEnded = ended;
        }
    }
}

bool Mixer::StartLoopOver(Voice& voice, std::int64_t generation) {
    {
        const std::lock_guard lock(mMutex);
        if (!voice.mSettings.mbLooping) return false;
    }
    if (!voice.mpDecoder->Seek(0)) return false;
    const std::lock_guard lock(mMutex);
    const std::lock_guard buffer(voice.mBufferMutex);
    // A seek asked for since is taken up next.
    if (voice.mGeneration != generation) return true;
    voice.mCursor = 0.0;
    voice.mFirst = voice.mCount = voice.mNextFrame = 0;
    voice.mbDecoderEnded = false;
    voice.mPendingSeek = -1;
    return true;
}

bool Mixer::LearnLength(Voice& voice, std::int64_t generation) {
    const std::lock_guard lock(mMutex);
    const std::lock_guard buffer(voice.mBufferMutex);
    // Some compressed files only estimate their length; the first pass to the end tells it.
    if (voice.mGeneration == generation && voice.mNextFrame > 0 && voice.mNextFrame < voice.mFrames)
        voice.mFrames = voice.mNextFrame;
    return voice.mSettings.mbLooping;
}

int Mixer::Add(std::shared_ptr<Voice> voice) {
    const std::lock_guard lock(mMutex);
    const int id = mNextVoice++;
    mVoices.emplace(id, std::move(voice));
    return id;
}

std::shared_ptr<Mixer::Voice> Mixer::Find(int voice) const {
    const auto found = mVoices.find(voice);
    return found != mVoices.end() ? found->second : nullptr;
}

int Mixer::Play(std::shared_ptr<const DecodedSound> sound, const VoiceSettings& settings) {
    if (!sound || sound->GetFrames() == 0 || sound->mSampleRate <= 0) return 0;
    auto voice = std::make_shared<Voice>();
    voice->mSettings = settings;
    voice->mChannels = sound->mChannels;
    voice->mSampleRate = sound->mSampleRate;
    voice->mFrames = sound->GetFrames();
    voice->mpSound = std::move(sound);
    return Add(std::move(voice));
}

int Mixer::PlayStream(std::unique_ptr<SoundDecoder> decoder, const VoiceSettings& settings) {
    if (!decoder) return 0;
    const SoundFormat& format = decoder->GetFormat();
    if (format.mChannels <= 0 || format.mSampleRate <= 0) return 0;
    auto voice = std::make_shared<Voice>();
    voice->mSettings = settings;
    voice->mChannels = format.mChannels;
    voice->mSampleRate = format.mSampleRate;
    voice->mFrames = format.mFrames;
    voice->mCapacity = std::max<std::int64_t>(std::int64_t{format.mSampleRate} * kStreamBufferSeconds,
                                              2 * kDecodeChunkFrames);
    voice->mBuffer.resize(static_cast<std::size_t>(voice->mCapacity * format.mChannels));
    voice->mpDecoder = std::move(decoder);
    return Add(std::move(voice));
}

void Mixer::Stop(int voice) {
    std::shared_ptr<Voice> stopped;
    const std::lock_guard lock(mMutex);
    const auto found = mVoices.find(voice);
    if (found == mVoices.end()) return;
    // The streaming thread may still hold the voice; the last holder frees it.
    stopped = std::move(found->second);
    mVoices.erase(found);
}

void Mixer::StopAll() {
    std::map<int, std::shared_ptr<Voice>> stopped;
    const std::lock_guard lock(mMutex);
    stopped.swap(mVoices);
}

void Mixer::ReleaseFinished() {
    std::vector<std::shared_ptr<Voice>> finished;
    const std::lock_guard lock(mMutex);
    std::erase_if(mVoices, [&](auto& entry) {
        if (!entry.second->mbFinished) return false;
        finished.push_back(std::move(entry.second));
        return true;
    });
}

void Mixer::SetVolume(int voice, float volume) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mVolume = std::max(volume, 0.0f);
}

void Mixer::SetPan(int voice, float pan) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mPan = std::clamp(pan, -1.0f, 1.0f);
}

void Mixer::SetPitch(int voice, float pitch) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mPitch = std::max(pitch, 0.0f);
}

void Mixer::SetLooping(int voice, bool looping) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mbLooping = looping;
}

void Mixer::SetGroup(int voice, SoundGroup group) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mGroup = group;
}

void Mixer::SetPaused(int voice, bool paused) {
    const std::lock_guard lock(mMutex);
    if (const auto found = Find(voice)) found->mSettings.mbPaused = paused;
}

bool Mixer::Seek(int voice, double seconds) {
    const std::lock_guard lock(mMutex);
    const std::shared_ptr<Voice> found = Find(voice);
    if (!found) return false;
    const double frame = seconds * found->mSampleRate;
    // A time that is no number, or that no count of frames reaches, names no frame of any sound.
    constexpr auto kNoFrame = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    if (!(frame >= 0.0 && frame < kNoFrame)) return false;
    if (found->mFrames > 0 && frame >= static_cast<double>(found->mFrames)) return false;
    found->mbFinished = false;
    if (!found->IsStream()) {
        found->mCursor = frame;
        return true;
    }
    const std::lock_guard buffer(found->mBufferMutex);
    const auto whole = static_cast<std::int64_t>(frame);
    found->mCursor = static_cast<double>(whole);
    found->mFirst = whole;
    found->mCount = 0;
    found->mNextFrame = whole;
    found->mPendingSeek = whole;
    // Until the streaming thread has sought, the stream waits rather than ends.
    found->mbDecoderEnded = false;
    ++found->mGeneration;
    return true;
}

bool Mixer::IsPlaying(int voice) const {
    const std::lock_guard lock(mMutex);
    const std::shared_ptr<Voice> found = Find(voice);
    return found && !found->mbFinished;
}

double Mixer::GetPosition(int voice) const {
    const std::lock_guard lock(mMutex);
    const std::shared_ptr<Voice> found = Find(voice);
    if (!found) return 0.0;
    double frame = found->mCursor;
    if (found->mFrames > 0) frame = std::fmod(frame, static_cast<double>(found->mFrames));
    return frame / found->mSampleRate;
}

double Mixer::GetLength(int voice) const {
    const std::lock_guard lock(mMutex);
    const std::shared_ptr<Voice> found = Find(voice);
    return found ? static_cast<double>(found->mFrames) / found->mSampleRate : 0.0;
}

int Mixer::GetVoiceCount() const {
    const std::lock_guard lock(mMutex);
    return static_cast<int>(mVoices.size());
}

void Mixer::SetGroupVolume(SoundGroup group, float volume) {
    const std::lock_guard lock(mMutex);
    mGroups[static_cast<int>(group)].mVolume = std::max(volume, 0.0f);
}

void Mixer::SetGroupMuted(SoundGroup group, bool muted) {
    const std::lock_guard lock(mMutex);
    mGroups[static_cast<int>(group)].mbMuted = muted;
}

void Mixer::SetMasterVolume(float volume) {
    const std::lock_guard lock(mMutex);
    mMaster.mVolume = std::max(volume, 0.0f);
}

void Mixer::SetMasterMuted(bool muted) {
    const std::lock_guard lock(mMutex);
    mMaster.mbMuted = muted;
}

bool Mixer::IsMasterMuted() const {
    const std::lock_guard lock(mMutex);
    return mMaster.mbMuted;
}

}  // namespace kestrune::platform
