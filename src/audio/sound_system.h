// The sound system: the mixer on the audio device, its four groups under the master, and the volume options
// that it follows once a frame.

#pragma once

#include "platform/mixer.h"

namespace kestrune::SoundSystem {

// False when the audio device cannot be used. Without the device, whoever renders the mixer hears it.
bool Initialize(bool toDevice = true);
// Follows the volume options, updates every sound from its controller and lets go of the voices that have
// played to their end.
void Update();
void ReleaseAllSounds();
void Shutdown();
// Nothing before Initialize.
void SetMasterMute(bool mute);

// Null before Initialize and after Shutdown.
[[nodiscard]] platform::Mixer* GetMixer();

}  // namespace kestrune::SoundSystem
