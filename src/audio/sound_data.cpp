#include "audio/sound_data.h"

#include <functional>

#include "audio/audio_data.h"
#include "audio/file_source.h"
#include "audio/sound_system.h"
#include "audio/voice_data.h"
#include "core/console.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "resource/handle_object_info.h"

namespace kestrune {
namespace {

constexpr std::string_view kFallbackExtensions[] = {"vox", "aud", "dsp", "wav"};

using DecoderFactory = std::function<std::unique_ptr<platform::SoundDecoder>()>;

std::list<SoundDataImpl*>& SoundDataList() {
    static std::list<SoundDataImpl*> list;
    return list;
}

class OpenedSound final : public SoundDataImpl {
public:
    OpenedSound(DecoderFactory open, std::shared_ptr<const platform::DecodedSound> decoded, float length)
        : mOpen(std::move(open)), mpDecoded(std::move(decoded)), mLength(length) {}

    [[nodiscard]] float GetLength() const override { return mLength; }
    [[nodiscard]] std::shared_ptr<const platform::DecodedSound> GetDecoded() const override {
        return mpDecoded;
    }
    [[nodiscard]] std::unique_ptr<platform::SoundDecoder> OpenStream() const override { return mOpen(); }

private:
    DecoderFactory mOpen;
    std::shared_ptr<const platform::DecodedSound> mpDecoded;
    float mLength;
};

// A stream file of the object's own type, or null when it cannot be read.
template <class T>
std::shared_ptr<const T> ReadStreamFile(const String& name) {
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eRead)) return nullptr;
    auto object = std::make_shared<T>();
    if (!Succeeded(Meta::Serialize(*object, stream)) || stream.HasFailed()) return nullptr;
    return object;
}

// How a file of that kind is opened each time that it plays; empty for a kind that cannot be played, and for
// a stream file that cannot be read, which the stream has reported.
DecoderFactory FactoryFor(const String& name, bool& reported) {
    String extension = name.Extension();
    extension.ToLower();
    reported = extension == "vox" || extension == "aud";
    if (extension == "dsp") return {};
    if (extension == "vox") {
        std::shared_ptr<const VoiceData> voice = ReadStreamFile<VoiceData>(name);
        if (!voice) return {};
        return [voice] { return voice->OpenDecoder(); };
    }
    if (extension == "aud") {
        std::shared_ptr<const AudioData> audio = ReadStreamFile<AudioData>(name);
        if (!audio) return {};
        return [audio] { return audio->OpenDecoder(); };
    }
    return [name] { return platform::OpenSoundFile(OpenFileSource(name)); };
}

String FindSoundFile(const String& name) {
    if (GetFileSystem().FileExists(name)) return name;
    for (const std::string_view extension : kFallbackExtensions) {
        String candidate = name;
        candidate.SetExtension(extension);
        if (GetFileSystem().FileExists(candidate)) return candidate;
    }
    return {};
}

void LoadSound(ObjectRef, Meta::LoadInfo& info) {
    info.mbLoaded = false;
    if (!FileSysBase::Get()) return;
    const String found = FindSoundFile(info.mName);
    if (found.empty()) return;
    info.mpObject = OwnedObject(new SoundData(found), {&TypeOf<SoundData>()});
    info.mbLoaded = true;
}

}  // namespace

std::recursive_mutex& GetSoundDataListLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& GetSoundDataReleaseLock() {
    static std::recursive_mutex lock;
    return lock;
}

const std::list<SoundDataImpl*>& GetSoundDataList() {
    return SoundDataList();
}

SoundDataImpl::SoundDataImpl() {
    const std::scoped_lock lock(GetSoundDataListLock());
    SoundDataList().push_back(this);
}

SoundDataImpl::~SoundDataImpl() {
    const std::scoped_lock lock(GetSoundDataReleaseLock(), GetSoundDataListLock());
    SoundDataList().remove(this);
}

SoundData::~SoundData() {
    mpImpl.reset();
}

bool SoundData::EnsureImpl() {
    if (mpImpl) return true;
    if (mbRefused) return false;
    bool reported = false;
    DecoderFactory open = FileSysBase::Get() ? FactoryFor(mFileName, reported) : DecoderFactory();
    std::unique_ptr<platform::SoundDecoder> decoder = open ? open() : nullptr;
    if (!decoder) {
        mbRefused = true;
        if (open) {
            Log("Unable to play the sound \"{}\": {}\n", mFileName, platform::GetSoundError());
        } else if (!reported) {
            Log("Unable to play the sound \"{}\": the file is missing or of a kind that cannot be played.\n",
                mFileName);
        }
        return false;
    }
    const auto length = static_cast<float>(decoder->GetSeconds());
    std::shared_ptr<const platform::DecodedSound> decoded;
    if (length <= kStreamSeconds) {
        decoded = platform::DecodeWhole(*decoder);
        if (!decoded) {
            mbRefused = true;
            Log("Unable to play the sound \"{}\": it holds no sound.\n", mFileName);
            return false;
        }
    }
    const float trueLength =
        decoded ? static_cast<float>(decoded->GetFrames()) / static_cast<float>(decoded->mSampleRate)
                : length;
    mpImpl = std::make_unique<OpenedSound>(std::move(open), std::move(decoded), trueLength);
    return true;
}

void SoundData::ReleaseImpl() {
    if (!mFlags.Has(kKeepImpl)) mpImpl.reset();
}

float SoundData::GetLength() {
    return EnsureImpl() ? mpImpl->GetLength() : 0.0f;
}

int SoundData::Play(const platform::VoiceSettings& settings) {
    platform::Mixer* mixer = SoundSystem::GetMixer();
    if (!mixer || !EnsureImpl()) return 0;
    if (std::shared_ptr<const platform::DecodedSound> decoded = mpImpl->GetDecoded())
        return mixer->Play(std::move(decoded), settings);
    return mixer->PlayStream(mpImpl->OpenStream(), settings);
}

void Describe(TypeBuilder<SoundData>& type) {
    type.On(Meta::Load, LoadSound)
        .On(Meta::GetLength, [](SoundData& sound, float& length) { length = sound.GetLength(); })
        .On(Meta::AddToCache,
            [](SoundData& sound, HandleObjectInfo& record) { sound.SetCacheEntry(&record); })
        .On(Meta::PrepareToArchive, Meta::DoNothing)
        .On(Meta::GetDefaultFadeTime, [](SoundData&, float& seconds) { seconds = 0.0f; })
        .On(Meta::LoadDependantResources, [](SoundData& sound) { sound.EnsureImpl(); })
        .On(Meta::OpenEditor, Meta::DoNothing);
}

}  // namespace kestrune
