#include "api/controller_script.h"

#include "anim/playback_controller.h"
#include "audio/sound.h"
#include "meta/describe.h"
#include "resource/handle_object_info.h"
#include "script/script_call.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Wakes a thread once, when the callbacks of the list or the completion of the controller run, and keeps
// the controller alive meanwhile. The two callbacks of a wait share a key, so that the first to run takes
// the other with it.
class WakeOnCall final : public FunctionBase {
public:
    WakeOnCall(PlaybackController& controller, CallbackList PlaybackController::*list, ScriptThreadWait wait,
               const void* key = nullptr)
        : mpController(&controller), mpList(list), mWait(wait), mpKey(key ? key : this) {}

    [[nodiscard]] const void* GetObject() const override { return mpKey; }

    void Call(ValueRef) override {
        ScriptManager::EndWait(mWait);
        // The lists delete these callbacks once they return, and with them the last holds on the controller.
        const Ptr<PlaybackController> controller = mpController;
        (controller.Get()->*mpList).RemoveAllOf(mpKey);
        controller->mCompletionCallbacks.RemoveAllOf(mpKey);
    }

private:
    Ptr<PlaybackController> mpController;
    CallbackList PlaybackController::*mpList;
    ScriptThreadWait mWait;
    const void* mpKey;
};

}  // namespace

PlaybackController* ControllerOf(ScriptObject* object) {
    if (!object || !object->GetObject()) return nullptr;
    const MetaClassDescription* type = object->GetClassDescription();
    if (type == FindType<PlaybackController>()) return static_cast<PlaybackController*>(object->GetObject());
    if (type != FindType<HandleObjectInfo>()) return nullptr;
    auto* record = static_cast<HandleObjectInfo*>(object->GetObject());
    if (record->GetClassDescription() != FindType<PlaybackController>()) {
        ScriptObjectTypeError(object);
        return nullptr;
    }
    return static_cast<PlaybackController*>(record->GetObject());
}

int WaitForController(lua_State* state, PlaybackController& controller,
                      CallbackList PlaybackController::*list) {
    ScriptObject* thread = ScriptManager::GetThreadToSleep(state);
    if (!thread) return 0;
    const int yielded = ScriptManager::YieldThread(state);
    const ScriptThreadWait wait = ScriptManager::BeginWait(*thread);
    auto waking = std::make_unique<WakeOnCall>(controller, list, wait);
    // A controller may complete without its end callbacks, faded out at once or stopped as a leak when the
    // scripts let go of it: that ends a wait for its end too, which would otherwise hold it for ever.
    if (list != &PlaybackController::mCompletionCallbacks)
        controller.mCompletionCallbacks.Add(
            std::make_unique<WakeOnCall>(controller, list, wait, waking.get()));
    (controller.*list).Add(std::move(waking));
    return yielded;
}

int PlaySoundForScript(ScriptCall& call, const ScriptSound& kind) {
    const Handle<SoundData> sound(call.Resource(1, FindTypeOrBlank<SoundData>(), kind.mExtension));
    SoundStart start{.mbNamed = kind.mbNamed};
    if (call.Has(2)) start.mVolume = call.Number(2);
    if (call.Has(3) && kind.mbVoice)
        start.mFlags = call.Bool(3) ? std::uint32_t{PlaybackController::kVoice} : 0u;
    if (call.Has(3) && !kind.mbVoice) start.mFade = call.Number(3);
    call.BeginResults();
    const Ptr<PlaybackController> controller = PlaySound(sound, start);
    switch (kind.mAnswer) {
    case SoundAnswer::eController:
        if (!controller) return call.Return(Nil{});
        return call.Return(ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>()));
    case SoundAnswer::eNothing:
        return call.Return();
    case SoundAnswer::eWait:
        call.Return();
        return controller ? WaitForController(call.GetState(), *controller,
                                              &PlaybackController::mCompletionCallbacks)
                          : 0;
    }
    return call.Return();
}

}  // namespace kestrune
