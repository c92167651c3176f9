// A sound file, played through the mixer. Loading it only finds the file: when the name asked for does not
// exist, the same name as "vox", "aud", "dsp" and then "wav" is tried. What plays it is made on first need,
// by the file's kind: a voice ("vox"), an audio file ("aud"), or any sound file that the decoders read. A
// missing or damaged sound, and the unsupported kind "dsp", write one line and play nothing.
//
// Short sounds are decoded once and shared by every voice that plays them; long ones stream from a file of
// each voice's own.

#pragma once

#include <list>
#include <mutex>

#include "core/flags.h"
#include "meta/declare.h"
#include "platform/mixer.h"

namespace kestrune {

class HandleObjectInfo;
class VoiceData;
class AudioData;

class SoundDataImpl {
public:
    SoundDataImpl();
    virtual ~SoundDataImpl();
    SoundDataImpl(const SoundDataImpl&) = delete;
    SoundDataImpl& operator=(const SoundDataImpl&) = delete;

    [[nodiscard]] virtual float GetLength() const = 0;
    // What a voice plays: a decoded sound, or else a stream of its own.
    [[nodiscard]] virtual std::shared_ptr<const platform::DecodedSound> GetDecoded() const { return nullptr; }
    [[nodiscard]] virtual std::unique_ptr<platform::SoundDecoder> OpenStream() const = 0;
};

class SoundData {
public:
    // Of the flags word: keeps the implementation through ReleaseImpl.
    static constexpr std::uint32_t kKeepImpl = 0x4;
    // Sounds longer than this stream.
    static constexpr float kStreamSeconds = 10.0f;

    SoundData() = default;
    explicit SoundData(std::string_view fileName) : mFileName(fileName) {}
    SoundData(const SoundData& other) : mFlags(other.mFlags), mFileName(other.mFileName) {}
    SoundData& operator=(const SoundData&) = delete;
    ~SoundData();

    // Whether the sound can play.
    bool EnsureImpl();
    void ReleaseImpl();
    // In seconds; 0 for a sound that cannot play.
    [[nodiscard]] float GetLength();
    // On the mixer of the sound system; 0 when nothing plays.
    int Play(const platform::VoiceSettings& settings);

    [[nodiscard]] const String& GetFileName() const { return mFileName; }
    [[nodiscard]] HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }
    void SetCacheEntry(HandleObjectInfo* entry) { mpCacheEntry = entry; }

    Flags mFlags;

private:
    String mFileName;
    HandleObjectInfo* mpCacheEntry = nullptr;
    std::unique_ptr<SoundDataImpl> mpImpl;
    bool mbRefused = false;
};

// The live implementations, under their list lock; releasing one takes the release lock first. The same
// thread may take either again.
[[nodiscard]] std::recursive_mutex& GetSoundDataListLock();
[[nodiscard]] std::recursive_mutex& GetSoundDataReleaseLock();
[[nodiscard]] const std::list<SoundDataImpl*>& GetSoundDataList();

// The names of a sound's animated values.
inline constexpr std::string_view kPanName = "pan";
inline constexpr std::string_view kPitchName = "pitch";

KESTRUNE_REFLECT(class, SoundData);

// The sound, voice, audio and movie types. After RegisterLanguageTypes.
void RegisterAudioTypes();

}  // namespace kestrune
