// The group "LuaAudio": audio files ("aud") and voices ("vox"), played outside chores under a controller of
// their own, and the length of a voice.

#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/script_groups.h"
#include "audio/voice_data.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

// AudioPlay(sound, volume = 1, fade = 0) -> controller, or nil when the sound does not load
template <SoundAnswer kAnswer>
int AudioPlay(ScriptCall& call) {
    return PlaySoundForScript(call, {.mExtension = "aud", .mAnswer = kAnswer});
}

// VoicePlay(sound, volume = 1, voice = false) -> controller, or nil; it never fades in.
template <SoundAnswer kAnswer>
int VoicePlay(ScriptCall& call) {
    return PlaySoundForScript(call, {.mExtension = "vox", .mbVoice = true, .mAnswer = kAnswer});
}

// GetVoiceLength(voice) -> seconds; 0 for a voice that does not load. Voice data are the "vox" files.
int GetVoiceLength(ScriptCall& call) {
    const Handle<VoiceData> voice(call.Resource(1, FindTypeOrBlank<VoiceData>(), "vox"));
    const VoiceData* data = voice.GetObject();
    return call.Return(data ? data->mLength : 0.0f);
}

ScriptFunctionEntry gFunctions[] = {
    {"AudioPlay", Bind<AudioPlay<SoundAnswer::eController>>},
    // AudioPlayAndWait(sound, volume = 1, fade = 0): AudioPlay, and the thread waits until the sound has
    // ended
    {"AudioPlayAndWait", Bind<AudioPlay<SoundAnswer::eWait>>},
    {"VoicePlay", Bind<VoicePlay<SoundAnswer::eController>>},
    // VoicePlayAndWait(sound, volume = 1, voice = false): VoicePlay, and the thread waits until the line has
    // ended
    {"VoicePlayAndWait", Bind<VoicePlay<SoundAnswer::eWait>>},
    {"GetVoiceLength", Bind<GetVoiceLength>},
};

}  // namespace

ScriptFunctionGroup gLuaAudio{"LuaAudio", gFunctions};

}  // namespace kestrune
