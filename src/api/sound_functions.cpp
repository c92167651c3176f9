// The group "LuaSound": sounds of the kind "dsp", played outside chores under a controller of their own, and
// their pitch. The loader finds such a sound under another kind of the same name.

#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/script_groups.h"
#include "audio/sound.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

constexpr std::string_view kSoundExtension = "dsp";

// SoundPlay(sound, volume = 1, fade = 0) -> controller, or nil when the sound does not load
template <SoundAnswer kAnswer>
int SoundPlay(ScriptCall& call) {
    return PlaySoundForScript(call, {.mExtension = kSoundExtension, .mbNamed = true, .mAnswer = kAnswer});
}

// SoundSetPitch(controller, pitch): of the sound that SoundPlay started under it; nothing for any other.
int SoundSetPitch(ScriptCall& call) {
    PlaybackController* controller = ControllerOf(call.Object(1));
    const float pitch = call.Number(2);
    if (Sound* sound = controller ? controller->GetObject<Sound>() : nullptr) sound->SetPitch(pitch);
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"SoundPlay", Bind<SoundPlay<SoundAnswer::eController>>},
    // SoundPlayNoReturn(sound, volume = 1, fade = 0): SoundPlay without its answer
    {"SoundPlayNoReturn", Bind<SoundPlay<SoundAnswer::eNothing>>},
    // SoundPlayAndWait(sound, volume = 1, fade = 0): SoundPlay, and the thread waits until the sound has
    // ended
    {"SoundPlayAndWait", Bind<SoundPlay<SoundAnswer::eWait>>},
    {"SoundSetPitch", Bind<SoundSetPitch>},
};

}  // namespace

ScriptFunctionGroup gLuaSound{"LuaSound", gFunctions};

}  // namespace kestrune
