#include "audio/sound_system.h"

#include "audio/sound.h"

#include "core/console.h"
#include "engine/engine_options.h"

namespace kestrune::SoundSystem {
namespace {

std::unique_ptr<platform::Mixer>& Mixer() {
    static std::unique_ptr<platform::Mixer> mixer;
    return mixer;
}

}  // namespace

bool Initialize(bool toDevice) {
    if (Mixer()) return true;
    auto mixer = std::make_unique<platform::Mixer>();
    if (toDevice && !mixer->OpenDevice()) {
        Log("Unable to open the audio device.\n");
        return false;
    }
    Mixer() = std::move(mixer);
    Update();
    return true;
}

void Update() {
    platform::Mixer* mixer = GetMixer();
    if (!mixer) return;
    mixer->KeepDevice();
    const GameEngine::EngineOptions& options = GameEngine::GetOptions();
    mixer->SetMasterVolume(options.mMasterVolume);
    mixer->SetGroupVolume(platform::SoundGroup::eVoice, options.mVoiceVolume);
    mixer->SetGroupVolume(platform::SoundGroup::eMusic, options.mMusicVolume);
    mixer->SetGroupVolume(platform::SoundGroup::eAmbient, options.mAmbientVolume);
    mixer->SetGroupVolume(platform::SoundGroup::eSfx, options.mSoundVolume);
    Sound::UpdateAll();
    mixer->ReleaseFinished();
}

void ReleaseAllSounds() {
    Sound::ReleaseAll();
    if (platform::Mixer* mixer = GetMixer()) mixer->StopAll();
}

void Shutdown() {
    ReleaseAllSounds();
    Mixer().reset();
}

void SetMasterMute(bool mute) {
    if (platform::Mixer* mixer = GetMixer()) mixer->SetMasterMuted(mute);
}

platform::Mixer* GetMixer() {
    return Mixer().get();
}

}  // namespace kestrune::SoundSystem
