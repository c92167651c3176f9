// What the script functions of every group that plays something do with a playback controller: find it
// behind a script object, and let a script thread wait for it.

#pragma once

#include <string_view>

#include "meta/callback.h"

struct lua_State;

namespace kestrune {

class PlaybackController;
class ScriptCall;
class ScriptObject;

// The controller of a script object: its own object, or the object of a resource record of that class. A
// record of another class is reported; any other object is silently none.
[[nodiscard]] PlaybackController* ControllerOf(ScriptObject* object);

// Puts the calling script thread to sleep until the callbacks of that list of the controller run, or it
// completes, holding the controller meanwhile, and yields. 0, and no wait, where no thread may sleep (which
// is reported).
int WaitForController(lua_State* state, PlaybackController& controller,
                      CallbackList PlaybackController::*list);

// What a function that plays a sound gives back: the controller, nothing, or nothing once it has ended.
enum class SoundAnswer { eController, eNothing, eWait };

// Plays argument 1, the sound under its name with the extension put on, at the volume of argument 2 (1 when
// missing) under a new controller. Argument 3 is the fade-in in seconds, or for a voice whether it plays in
// the voice group. A named sound is found again by SoundSetPitch.
struct ScriptSound {
    std::string_view mExtension;
    bool mbVoice = false;
    bool mbNamed = false;
    SoundAnswer mAnswer = SoundAnswer::eController;
};
int PlaySoundForScript(ScriptCall& call, const ScriptSound& kind);

}  // namespace kestrune
