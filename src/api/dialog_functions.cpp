// The group "LuaDialog": scripts run, continue, wait for and stop conversations of dialog resources, hear of
// them through the dialog UI's callbacks, read and select their choices, and read the names and texts of a
// resource. An instance id is a number; one that names no instance answers false, -1, nil or the empty text.
// Every message comes from the dialog manager, on "Dialog System". A UI callback is the function that the
// global of its name holds as it is set: one defined later is never called.

#include "anim/playback_controller.h"
#include "api/script_groups.h"
#include "api/typed_object.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "dialog/dialog_runtime.h"
#include "engine/preferences.h"
#include "meta/typed/containers.h"
#include "render/assets/texture.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/lua_function.h"
#include "script/push_value.h"
#include "script/script_call.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

DialogManager& Manager() {
    return DialogManager::Get();
}

// What is no number reads as 0, which names no instance.
int IdArgument(const ScriptCall& call, int index) {
    return call.IsNumber(index) ? call.Int(index) : 0;
}

Handle<DialogResource> ResourceArgument(const ScriptCall& call, int index) {
    return LuaToHandle<DialogResource>(call.GetState(), index, kDefaultExtensionMarker);
}

String Filtered(String text) {
    if (GameEngine::GetStripDirectorsComments()) text.StripBracketedText();
    return text;
}

// Wakes the waiting thread once, when the instance ends.
class WakeOnEnd final : public FunctionBase {
public:
    explicit WakeOnEnd(ScriptThreadWait wait) : mWait(wait) {}
    void Call(ValueRef) override { ScriptManager::EndWait(mWait); }

    [[nodiscard]] bool IsSameCallback(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const WakeOnEnd*>(&other);
        return same && same->mWait == mWait;
    }

private:
    ScriptThreadWait mWait;
};

// Takes the wake off again when the wait ends otherwise; the first wait to begin tells the script host.
void CancelWaitOnDialog(int id, const ScriptThreadWait& wait) {
    if (DialogInstance* instance = Manager().FindInstance(id))
        (void)instance->mEndCallbacks.Remove(WakeOnEnd(wait));
}

// Sleeps the calling thread until the instance ends, and yields. A failed start, a start that was cancelled
// before the wait began (by a thread that it woke, say) and an instance that has ended yield for one step
// only: no end would wake them.
int WaitOnDialog(ScriptCall& call, int id) {
    lua_State* state = call.GetState();
    call.Return();
    DialogInstance* instance = id == -1 ? nullptr : Manager().FindInstance(id);
    if (!instance || instance->IsFinished())
        return ScriptManager::GetCurrentThreadState() == state ? ScriptManager::YieldThread(state) : 0;
    ScriptObject* thread = ScriptManager::GetThreadToSleep(state);
    if (!thread) return 0;
    const int yielded = ScriptManager::YieldThread(state);
    const ScriptThreadWait wait = ScriptManager::BeginWait(*thread);
    ScriptManager::SetDialogWaitCanceller(&CancelWaitOnDialog);
    thread->mWaitedId = id;
    instance->mEndCallbacks.Add(std::make_unique<WakeOnEnd>(wait));
    return yielded;
}

// Running

int RunFromArguments(const ScriptCall& call) {
    const Handle<DialogResource> resource = ResourceArgument(call, 1);
    const String name = call.Text(2);
    const String branch = call.GetArgumentCount() > 2 ? call.Text(3) : String();
    return Manager().RunDialog(resource, name, branch);
}

// DialogRun(resource, name, branch) -> the new instance id, or -1
int DialogRun(ScriptCall& call) {
    const int id = RunFromArguments(call);
    return call.Return(id);
}

// DialogRunAndWait(resource, name, branch): as DialogRun, then waits for the end
int DialogRunAndWait(ScriptCall& call) {
    return WaitOnDialog(call, RunFromArguments(call));
}

// DialogContinue(id, dialog, branch) -> whether the instance goes on with the dialog
int DialogContinue(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    const String name = call.Text(2);
    const String branch = call.GetArgumentCount() > 2 ? call.Text(3) : String();
    return call.Return(Manager().ContinueDialog(id, name, branch));
}

// DialogContinueAndWait(id, dialog, branch)
int DialogContinueAndWait(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    const String name = call.Text(2);
    const String branch = call.GetArgumentCount() > 2 ? call.Text(3) : String();
    if (!Manager().ContinueDialog(id, name, branch)) return call.Return();
    return WaitOnDialog(call, id);
}

// DialogWait(id): waits for the instance to end; returns at once when it has ended already
int DialogWait(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    const DialogInstance* instance = Manager().FindInstance(id);
    if (!instance || instance->IsFinished()) return call.Return();
    return WaitOnDialog(call, id);
}

// DialogStop(id) -> whether the id was running or pending. A running instance is removed at the dialogs'
// next step: until then DialogIsRunning answers true for it, and DialogStop too
int DialogStop(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    return call.Return(Manager().StopInstance(id));
}

// DialogStopAll(): every running dialog ends now
int DialogStopAll(ScriptCall& call) {
    call.KeepArguments();
    const int results = call.Return();
    Manager().StopAll();
    return results;
}

// DialogIsRunning(id) -> bool; with no id, whether anything runs or waits to start
int DialogIsRunning(ScriptCall& call) {
    if (!call.Has(1)) return call.Return(Manager().IsAnyRunning());
    return call.Return(Manager().FindInstance(IdArgument(call, 1)) != nullptr);
}

// DialogIsSoloItemRunning(id) -> whether the instance plays a solo item, or is about to
int DialogIsSoloItemRunning(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    const DialogInstance* instance = Manager().FindInstance(id);
    return call.Return(instance && (instance->GetSoloItemInstance() || Manager().IsPendingSoloItem(id)));
}

// DialogExists(resource, name, playableOnly) -> bool
int DialogExists(ScriptCall& call) {
    const Handle<DialogResource> handle = ResourceArgument(call, 1);
    const String name = call.Text(2);
    const bool playable = call.GetArgumentCount() > 2 && call.Bool(3);
    const DialogResource* resource = handle.GetObject();
    return call.Return(resource && (resource->FindDialog(name) || resource->FindItem(name, playable)));
}

// The instance of argument 1: the active one for nil.
DialogInstance* InstanceOrActive(const ScriptCall& call) {
    return call.Has(1) && call.IsNil(1) ? Manager().GetActiveInstance()
                                        : Manager().FindInstance(IdArgument(call, 1));
}

// DialogSetBranch(id or nil, dialog, branch)
int DialogSetBranch(ScriptCall& call) {
    const String dialog = call.Text(2), branch = call.Text(3);
    DialogInstance* instance = InstanceOrActive(call);
    call.Return();
    if (instance) instance->SetBranch(dialog, branch);
    return 0;
}

// DialogJumpToBranch(id or nil, branch) -> whether the current branch will jump
int DialogJumpToBranch(ScriptCall& call) {
    const String branch = call.Text(2);
    DialogInstance* instance = InstanceOrActive(call);
    DialogBranchInstance* current = instance && !branch.empty() ? instance->GetBranchInstance() : nullptr;
    if (current) current->SetJumpTarget(branch);
    return call.Return(current != nullptr);
}

// DialogAdvanceCurrentLine(id): the line ends at the next step; without an id, every instance's
int DialogAdvanceCurrentLine(ScriptCall& call) {
    const bool one = call.Has(1) && IdArgument(call, 1) != -1;
    const int id = IdArgument(call, 1);
    call.Return();
    if (one) {
        Manager().AdvanceLine(id);
    } else {
        Manager().AdvanceAllLines();
    }
    return 0;
}

// DialogGetInstanceActiveDlgName(id) -> the name of the dialog that the instance runs; "" without one
int DialogGetInstanceActiveDlgName(ScriptCall& call) {
    const DialogInstance* instance = Manager().FindInstance(IdArgument(call, 1));
    return call.Return(instance ? instance->GetActiveDialogName() : String());
}

int PushController(ScriptCall& call, PlaybackController* controller) {
    call.Return();
    if (!controller) return call.Return(Nil{});
    return call.Return(ScriptManager::GetScriptObject(controller, FindType<PlaybackController>()));
}

PlaybackController* ItemController(const DialogInstance* instance) {
    const DialogItemInstance* item = instance ? instance->GetCurrentItemInstance() : nullptr;
    return item ? item->GetController() : nullptr;
}

// DialogGetPlaybackController(id) -> the controller of the current item, else the active dialog's
int DialogGetPlaybackController(ScriptCall& call) {
    DialogInstance* instance =
        call.GetArgumentCount() == 1 ? Manager().FindInstance(IdArgument(call, 1)) : nullptr;
    if (!instance) instance = Manager().GetActiveInstance();
    return PushController(call, ItemController(instance));
}

// DialogGetCurPlaybackController(id) -> that of the current item, else of the instance's timed text
int DialogGetCurPlaybackController(ScriptCall& call) {
    int id = call.GetArgumentCount() == 1 ? IdArgument(call, 1) : -1;
    if (id == -1) id = Manager().GetActiveInstanceID();
    const DialogInstance* instance = Manager().FindInstance(id);
    PlaybackController* controller = ItemController(instance);
    if (instance && !controller && DialogUI::Get()) controller = DialogUI::Get()->FindItem(id);
    return PushController(call, instance ? controller : nullptr);
}

// DialogIsSoloItemCutscene(id) -> whether the instance's solo item, playing or about to, is a cutscene
int DialogIsSoloItemCutscene(ScriptCall& call) {
    const int id = IdArgument(call, 1);
    if (Manager().IsPendingSoloItem(id)) {
        const DialogItem* item = Manager().GetPendingSoloItem(id);
        return call.Return(item && item->mbCutscene);
    }
    const DialogInstance* instance = Manager().FindInstance(id);
    const DialogItemInstance* solo = instance ? instance->GetSoloItemInstance() : nullptr;
    return call.Return(solo && solo->GetItem()->mbCutscene);
}

// DialogGetSoloItemChore(id) -> the chore of the solo item's current exchange, or nil
int DialogGetSoloItemChore(ScriptCall& call) {
    const DialogInstance* instance = Manager().FindInstance(IdArgument(call, 1));
    const DialogItemInstance* solo = instance ? instance->GetSoloItemInstance() : nullptr;
    const DialogExchange* exchange =
        solo ? solo->GetItem()->GetExchange(solo->GetCurrentExchangeIndex()) : nullptr;
    lua_State* state = call.GetState();
    call.Return();
    if (!exchange || !exchange->mhChore.GetObject()) return call.Return(Nil{});
    return ScriptManager::PushObject(state, exchange->mhChore) ? 1 : call.Return(Nil{});
}

DialogItem* SoloItemArgument(const ScriptCall& call) {
    const Handle<DialogResource> handle = ResourceArgument(call, 1);
    const String name = call.Text(2);
    const DialogResource* resource = handle.GetObject();
    return resource ? resource->FindItem(name) : nullptr;
}

// DialogGetSoloItemUserdata(dialog, item) -> the user data of the resource's item of that name, or nil
int DialogGetSoloItemUserdata(ScriptCall& call) {
    const DialogItem* item = SoloItemArgument(call);
    call.Return();
    if (!item) return call.Return(Nil{});
    PushValue(call.GetState(), RegisteredRef(item->mUserData));
    return 1;
}

// DialogGetSoloItemNumExchanges(dialog, item) -> how many exchanges that item has, or nil
int DialogGetSoloItemNumExchanges(ScriptCall& call) {
    const DialogItem* item = SoloItemArgument(call);
    if (!item) return call.Return(Nil{});
    return call.Return(item->mExchanges.GetSize());
}

// DialogGetSoloItemNotes(resource, name) -> { {category =, text =}, ... } of the item and its exchanges
int DialogGetSoloItemNotes(ScriptCall& call) {
    DialogItem* item = SoloItemArgument(call);
    lua_State* state = call.GetState();
    call.Return();
    if (!item) return 0;
    // Copied first: each table that goes into the list may run a script's finalizer, which may unload the
    // resource or read it again.
    std::vector<std::pair<String, String>> entries;
    std::vector<NoteCollection*> collections{&item->mNotes};
    for (int i = 0; i < item->mExchanges.GetSize(); ++i) {
        if (DialogExchange* exchange = item->GetExchange(i)) collections.push_back(&exchange->mNotes);
    }
    for (NoteCollection* collection : collections) {
        std::set<int> ids;
        collection->GetNoteIDs(ids, true);
        for (const int id : ids) {
            const Note* note = collection->FindNote(id);
            if (!note) continue;
            for (const auto& entry : note->mEntries) entries.emplace_back(entry->mCategory, entry->mText);
        }
    }
    lua_newtable(state);
    int key = 0;
    for (const auto& [category, text] : entries) {
        lua_newtable(state);
        lua_pushstring(state, category.c_str());
        lua_setfield(state, -2, "category");
        lua_pushstring(state, text.c_str());
        lua_setfield(state, -2, "text");
        lua_rawseti(state, -2, ++key);
    }
    return 1;
}

// Callbacks

template <DialogUI::Event kEvent, bool kReplaces>
int SetUICallback(ScriptCall& call) {
    const String name = call.Text(1);
    call.Return();
    DialogUI* ui = DialogUI::Get();
    if (!ui) return 0;
    CallbackList& list = ui->GetCallbacks(kEvent);
    // A list replaced during its own call finishes that call with the callbacks it had.
    if constexpr (kReplaces) list.Clear();
    list.Add(std::make_unique<LUAFunction>(name));
    return 0;
}

// DialogUISetDlgTestCallback(function): keeps the name of a test function of two texts, which nothing calls
int DialogUISetDlgTestCallback(ScriptCall& call) {
    const String name = call.Text(1);
    call.Return();
    if (DialogUI* ui = DialogUI::Get()) ui->SetDlgTestCallback(name);
    return 0;
}

// DialogSetExchangeRepeatedCallback(function): the function of that name gets the id of an exchange that
// plays again
int DialogSetExchangeRepeatedCallback(ScriptCall& call) {
    const String name = call.Text(1);
    call.Return();
    Manager().SetExchangeRepeatedCallback(name);
    return 0;
}

// Choices, numbered from 1

// The instance of argument 1, when argument 2 is a valid choice number, which becomes an index from 0.
DialogInstance* ChoiceArguments(const ScriptCall& call, int& index) {
    DialogInstance* instance = Manager().FindInstance(IdArgument(call, 1));
    if (!instance) return nullptr;
    const int count = instance->GetNumChoices();
    const int number = call.IsNumber(2) ? call.Int(2) : 0;
    if (number < 1 || number > count) return nullptr;
    index = number - 1;
    return instance;
}

// DialogGetNumChoices(id) -> how many choices the instance offers; -1 without one
int DialogGetNumChoices(ScriptCall& call) {
    const DialogInstance* instance = Manager().FindInstance(IdArgument(call, 1));
    return call.Return(instance ? instance->GetNumChoices() : -1);
}

// DialogSelectChoice(id, number) -> whether the instance took the choice, numbered from 1
int DialogSelectChoice(ScriptCall& call) {
    int index = 0;
    DialogInstance* instance = ChoiceArguments(call, index);
    call.Return();
    if (instance) instance->SelectChoice(index);
    return call.Return(instance != nullptr);
}

// DialogGetChoiceDispText(id, number) -> the text that the choice shows; "" without one
int DialogGetChoiceDispText(ScriptCall& call) {
    int index = 0;
    const DialogInstance* instance = ChoiceArguments(call, index);
    return call.Return(instance ? Filtered(instance->GetChoiceDispText(index)) : String());
}

// DialogGetChoiceFirstLine(id, number) -> the first line that the choice leads to; "" without one
int DialogGetChoiceFirstLine(ScriptCall& call) {
    int index = 0;
    const DialogInstance* instance = ChoiceArguments(call, index);
    return call.Return(instance ? Filtered(instance->GetChoiceFirstLine(index)) : String());
}

// DialogGetChoiceName(id, number) -> the name of the choice; "" without one
int DialogGetChoiceName(ScriptCall& call) {
    int index = 0;
    const DialogInstance* instance = ChoiceArguments(call, index);
    return call.Return(instance ? instance->GetChoiceName(index) : String());
}

// DialogGetChoiceUserdata(id, number) -> the choice's user data, or nil
int DialogGetChoiceUserdata(ScriptCall& call) {
    int index = 0;
    const DialogInstance* instance = ChoiceArguments(call, index);
    call.Return();
    if (!instance) return call.Return(Nil{});
    const Symbol data = instance->GetChoiceUserData(index);
    PushValue(call.GetState(), RegisteredRef(data));
    return 1;
}

// DialogGetChoiceTexture(id, number) -> the choice's picture, or nil
int DialogGetChoiceTexture(ScriptCall& call) {
    int index = 0;
    const DialogInstance* instance = ChoiceArguments(call, index);
    const Handle<K3Texture> texture = instance ? instance->GetChoiceTexture(index) : Handle<K3Texture>();
    lua_State* state = call.GetState();
    call.Return();
    if (!texture.GetObject()) return call.Return(Nil{});
    return ScriptManager::PushObject(state, texture) ? 1 : call.Return(Nil{});
}

// Resources

// DialogGetText(dialog, name) -> the text of that name in the resource; "" without one
int DialogGetText(ScriptCall& call) {
    const Handle<DialogResource> handle = ResourceArgument(call, 1);
    const String name = call.Text(2);
    const DialogResource* resource = handle.GetObject();
    DialogText* text = resource ? resource->FindText(name) : nullptr;
    return call.Return(text ? Filtered(LookUpLine(text->GetLangResProxy())) : String());
}

// DialogGetAllNames(resource, kind) -> the names of the dialogs ("interactive"), solo items ("solo") and
// texts ("text"), or of all three without a kind
int DialogGetAllNames(ScriptCall& call) {
    const Handle<DialogResource> handle = ResourceArgument(call, 1);
    const String kind = call.GetArgumentCount() == 2 ? call.Text(2) : String();
    lua_State* state = call.GetState();
    call.Return();
    const DialogResource* resource = handle.GetObject();
    if (!resource) return call.Return(Nil{});
    std::vector<String> names;
    const auto wanted = [&](std::string_view name) { return kind.empty() || kind.IsEqualNoCase(name); };
    if (wanted("interactive")) {
        for (int i = 0; i < resource->GetNumDialogs(); ++i) {
            if (const DialogDialog* dialog = resource->GetDialog(i)) names.push_back(dialog->mName);
        }
    }
    if (wanted("solo")) {
        for (int i = 0; i < resource->GetNumItems(); ++i) {
            if (const DialogItem* item = resource->GetItem(i)) names.push_back(item->mName);
        }
    }
    if (wanted("text")) {
        for (int i = 0; i < resource->GetNumTexts(); ++i) {
            if (const DialogText* text = resource->GetText(i)) names.push_back(text->mName);
        }
    }
    lua_newtable(state);
    for (std::size_t i = 0; i < names.size(); ++i) {
        lua_pushstring(state, names[i].c_str());
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// DialogSetChoreAgentRemap(name, replacement, ...): replaces the remap; an odd count clears it
int DialogSetChoreAgentRemap(ScriptCall& call) {
    Map<String, String> remap;
    const int count = call.GetArgumentCount();
    if (count % 2 == 0) {
        for (int k = 1; k < count; k += 2) remap[call.Text(k)] = call.Text(k + 1);
    }
    call.Return();
    Manager().SetChoreAgentRemap(remap);
    return 0;
}

// DialogClearRuntimeState(): forgets the state of every dialog item; like the switches, its arguments come
// back
int DialogClearRuntimeState(ScriptCall& call) {
    DialogManager::ClearRuntimeState();
    call.KeepArguments();
    return call.Return();
}

// DialogSanityCheck(): checks nothing, since a dialog resource that loads is whole; what it is given is
// dropped
int DialogSanityCheck(ScriptCall& call) {
    call.Return();
    return 0;
}

// The switches leave their arguments on the stack.
template <std::uint32_t kBit>
int SetBehaviorBit(ScriptCall& call) {
    Manager().mBehaviorFlags.Set(kBit);
    call.KeepArguments();
    return call.Return();
}

// TimedTextUseCreateChores(): timed text makes its chores from now on; its arguments come back
int TimedTextUseCreateChores(ScriptCall& call) {
    Manager().mTimedTextOptions.Set(TimedTextOptions::kUseCreateChores);
    call.KeepArguments();
    return call.Return();
}

using UI = DialogUI;

ScriptFunctionEntry gFunctions[] = {
    {"DialogRun", Bind<DialogRun>},
    {"DialogRunAndWait", Bind<DialogRunAndWait>},
    {"DialogContinue", Bind<DialogContinue>},
    {"DialogContinueAndWait", Bind<DialogContinueAndWait>},
    {"DialogWait", Bind<DialogWait>},
    {"DialogStop", Bind<DialogStop>},
    {"DialogStopAll", Bind<DialogStopAll>},
    {"DialogIsRunning", Bind<DialogIsRunning>},
    {"DialogIsSoloItemRunning", Bind<DialogIsSoloItemRunning>},
    {"DialogExists", Bind<DialogExists>},
    {"DialogSetBranch", Bind<DialogSetBranch>},
    {"DialogJumpToBranch", Bind<DialogJumpToBranch>},
    {"DialogAdvanceCurrentLine", Bind<DialogAdvanceCurrentLine>},
    {"DialogGetInstanceActiveDlgName", Bind<DialogGetInstanceActiveDlgName>},
    {"DialogGetPlaybackController", Bind<DialogGetPlaybackController>},
    {"DialogGetCurPlaybackController", Bind<DialogGetCurPlaybackController>},
    {"DialogIsSoloItemCutscene", Bind<DialogIsSoloItemCutscene>},
    {"DialogGetSoloItemChore", Bind<DialogGetSoloItemChore>},
    {"DialogGetSoloItemUserdata", Bind<DialogGetSoloItemUserdata>},
    {"DialogGetSoloItemNumExchanges", Bind<DialogGetSoloItemNumExchanges>},
    {"DialogGetSoloItemNotes", Bind<DialogGetSoloItemNotes>},
    // DialogUISetNewChoiceCallback(function): the function of that name, alone, is called when choices are
    // offered
    {"DialogUISetNewChoiceCallback", Bind<SetUICallback<UI::eNewChoice, true>>},
    // DialogUISetDlgBeginCallback(function): the function of that name, alone, is called as a dialog begins
    {"DialogUISetDlgBeginCallback", Bind<SetUICallback<UI::eDialogBegin, true>>},
    // DialogUISetDlgEndCallback(function): the function of that name, alone, is called as a dialog ends
    {"DialogUISetDlgEndCallback", Bind<SetUICallback<UI::eDialogEnd, true>>},
    // DialogUISetBranchBeginCallback(function): adds the function of that name to those called as a branch
    // begins
    {"DialogUISetBranchBeginCallback", Bind<SetUICallback<UI::eBranchBegin, false>>},
    // DialogUISetBranchEndCallback(function): adds the function of that name to those called as a branch ends
    {"DialogUISetBranchEndCallback", Bind<SetUICallback<UI::eBranchEnd, false>>},
    // DialogUISetItemBeginCallback(function): adds the function of that name to those called as an item
    // begins
    {"DialogUISetItemBeginCallback", Bind<SetUICallback<UI::eItemBegin, false>>},
    // DialogUISetItemEndCallback(function): adds the function of that name to those called as an item ends
    {"DialogUISetItemEndCallback", Bind<SetUICallback<UI::eItemEnd, false>>},
    // DialogUISetExchangeBeginCallback(function): adds the function of that name to those called as an
    // exchange begins
    {"DialogUISetExchangeBeginCallback", Bind<SetUICallback<UI::eExchangeBegin, false>>},
    // DialogUISetExchangeEndCallback(function): adds the function of that name to those called as an exchange
    // ends
    {"DialogUISetExchangeEndCallback", Bind<SetUICallback<UI::eExchangeEnd, false>>},
    {"DialogUISetDlgTestCallback", Bind<DialogUISetDlgTestCallback>},
    {"DialogSetExchangeRepeatedCallback", Bind<DialogSetExchangeRepeatedCallback>},
    {"DialogGetNumChoices", Bind<DialogGetNumChoices>},
    {"DialogSelectChoice", Bind<DialogSelectChoice>},
    {"DialogGetChoiceDispText", Bind<DialogGetChoiceDispText>},
    {"DialogGetChoiceFirstLine", Bind<DialogGetChoiceFirstLine>},
    {"DialogGetChoiceName", Bind<DialogGetChoiceName>},
    {"DialogGetChoiceUserdata", Bind<DialogGetChoiceUserdata>},
    {"DialogGetChoiceTexture", Bind<DialogGetChoiceTexture>},
    {"DialogGetText", Bind<DialogGetText>},
    {"DialogGetAllNames", Bind<DialogGetAllNames>},
    {"DialogSetChoreAgentRemap", Bind<DialogSetChoreAgentRemap>},
    {"DialogClearRuntimeState", Bind<DialogClearRuntimeState>},
    {"DialogSanityCheck", Bind<DialogSanityCheck>},
    // DialogSetBCEnterItemBehavior(): sets a compatibility bit, which changes nothing here; its arguments
    // come back
    {"DialogSetBCEnterItemBehavior", Bind<SetBehaviorBit<DialogBehaviorFlags::kBCEnterItem>>},
    // DialogSetBCItemExecuteBehavior(): sets a compatibility bit, which changes nothing here; its arguments
    // come back
    {"DialogSetBCItemExecuteBehavior", Bind<SetBehaviorBit<DialogBehaviorFlags::kBCItemExecute>>},
    // DialogSetBGChoreBehaviorVersion2(): sets a compatibility bit, which changes nothing here; its arguments
    // come back
    {"DialogSetBGChoreBehaviorVersion2", Bind<SetBehaviorBit<DialogBehaviorFlags::kBGChoreVersion2>>},
    {"TimedTextUseCreateChores", Bind<TimedTextUseCreateChores>},
};

}  // namespace

ScriptFunctionGroup gLuaDialog{"LuaDialog", gFunctions};

}  // namespace kestrune
