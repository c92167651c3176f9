// The group "LuaAudio": audio files ("aud") and voices ("vox"), played outside chores under a controller of
// their own, and the length of a voice.

#include "anim/playback_controller.h"
#include "api/controller_script.h"
#include "api/script_groups.h"
#include "audio/voice_data.h"
#include "resource/obj_cache_mgr.h"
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

// A voice's file is also the sound that plays it, and the cache keeps one entry for a name, so a voice named
// by a text is read for the answer alone unless its entry holds voice data already: an entry of voice data
// would keep the sound of that name from playing, and the sound's entry holds no voice data.
HandleBase FindVoice(const ScriptCall& call) {
    const MetaClassDescription& type = FindTypeOrBlank<VoiceData>();
    if (!call.IsString(1)) return call.Resource(1, type, "vox");
    String name = call.Text(1);
    name.SetExtension("vox");
    if (const HandleBase entry = GetObjectCache().FindObjectInfo(name); entry.GetClassDescription() == &type)
        return entry;
    const HandleBase voice = HandleObjectInfo::Create(name, ObjectRef{nullptr, &type});
    voice.GetRecord()->Load();
    return voice;
}

// GetVoiceLength(voice) -> seconds; 0 for a voice that does not load. Voice data are the "vox" files.
int GetVoiceLength(ScriptCall& call) {
    const VoiceData* data = Handle<VoiceData>(FindVoice(call)).GetObject();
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
