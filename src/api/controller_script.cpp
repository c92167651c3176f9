#include "api/controller_script.h"

#include "anim/playback_controller.h"
#include "audio/sound.h"
#include "meta/describe.h"
#include "resource/handle_object_info.h"
#include "script/script_call.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// Wakes a thread once, when the callbacks of its list run, and keeps the controller alive meanwhile. A wait
// may hang on a second list as well, under the same identity, and whichever runs first removes the other.
class WakeOnCall final : public FunctionBase {
public:
    WakeOnCall(PlaybackController& controller, CallbackList PlaybackController::*list,
               CallbackList PlaybackController::*other, ScriptThreadWait wait)
        : mpController(&controller), mpList(list), mpOther(other), mWait(wait) {}

    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const WakeOnCall*>(&other);
        return same && same->mWait == mWait;
    }

    void Call(ValueRef) override {
        ScriptManager::EndWait(mWait);
        PlaybackController& controller = *mpController;
        if (mpOther) (controller.*mpOther).Remove(*this);
        // The list deletes this callback once it returns, and with it the last hold on the controller.
        (controller.*mpList).Remove(*this);
    }

private:
    Ptr<PlaybackController> mpController;
    CallbackList PlaybackController::*mpList;
    CallbackList PlaybackController::*mpOther;
    ScriptThreadWait mWait;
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
    // A controller that completes without ending, as one that fades out at once does, wakes the thread too,
    // which would otherwise sleep for ever.
    constexpr CallbackList PlaybackController::*kCompletion = &PlaybackController::mCompletionCallbacks;
    if (list == kCompletion) {
        (controller.*list).Add(std::make_unique<WakeOnCall>(controller, list, nullptr, wait));
    } else {
        (controller.*list).Add(std::make_unique<WakeOnCall>(controller, list, kCompletion, wait));
        (controller.*kCompletion).Add(std::make_unique<WakeOnCall>(controller, kCompletion, list, wait));
    }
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
