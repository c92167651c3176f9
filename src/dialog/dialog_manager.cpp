#include "dialog/dialog_manager.h"

#include <limits>
#include <utility>

#include "acting/style.h"
#include "anim/playback_controller.h"
#include "core/console.h"
#include "dialog/dialog_resource.h"
#include "dialog/dialog_runtime.h"
#include "props/property_set.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

std::unique_ptr<DialogUI>& UIInstance() {
    static std::unique_ptr<DialogUI> ui;
    return ui;
}

void Announce(DialogUI::Event event, int instanceId) {
    if (DialogUI* ui = DialogUI::Get()) ui->Announce(event, instanceId);
}

}  // namespace

// The manager

DialogManager& DialogManager::Get() {
    static DialogManager manager;
    return manager;
}

void DialogManager::Initialize() {
    Get().mpConflictOptions = std::make_unique<PropertySet>();
    DialogUI::Create();
    (void)GetRuntimeProps();
    Style::SetOwnerKeySource([] { return Get().GetCurrentInstanceID(); });
}

void DialogManager::Update() {
    DialogManager& manager = Get();
    if (manager.mbUpdating) return;
    const BusyScope busy;
    manager.mbUpdating = true;
    manager.StartPending();
    manager.UpdateRunning();
    manager.RemoveFinished();
    manager.mbUpdating = false;
}

DialogManager::BusyScope::~BusyScope() {
    DialogManager& manager = Get();
    if (--manager.mBusy > 0) return;
    // Deleting may run foreign code too, which may remove more.
    while (!manager.mRemoved.empty()) {
        std::vector<std::unique_ptr<DialogInstance>> removed = std::move(manager.mRemoved);
        manager.mRemoved.clear();
    }
}

void DialogManager::Shutdown() {
    Style::SetOwnerKeySource(nullptr);
    RemoveAllInstances();
    DialogManager& manager = Get();
    manager.mNextID = 1;
    manager.mChoreAgentRemap.clear();
    manager.mExchangeRepeatedCallback.clear();
    // The next run starts with timed text of its own, as the first did.
    manager.mTimedTextOptions = Flags();
    manager.mpConflictOptions.reset();
    DialogUI::Destroy();
}

void DialogManager::RemoveAllInstances() {
    DialogManager& manager = Get();
    std::vector<std::unique_ptr<DialogInstance>> removed;
    for (auto& [id, instance] : manager.mRunning) removed.push_back(std::move(instance));
    if (manager.mPendingStart) removed.push_back(std::move(manager.mPendingStart->mpInstance));
    for (auto& [id, pending] : manager.mPendingSoloItems) removed.push_back(std::move(pending.mpInstance));
    manager.mRunning.clear();
    manager.mPendingStart.reset();
    manager.mPendingSoloItems.clear();
    manager.mActiveID = -1;
    // The threads that wait for them wake, as for every end; what they start then is the next room's.
    for (const auto& instance : removed) {
        if (instance) instance->End();
    }
    if (manager.mBusy == 0) return;
    for (auto& instance : removed) manager.mRemoved.push_back(std::move(instance));
}

void DialogManager::ForgetResource(const DialogResource& resource) {
    DialogManager& manager = Get();
    // The end callbacks may start or remove conversations, so those that end are known before any does.
    std::vector<int> ending;
    for (const auto& [id, instance] : manager.mRunning) {
        if (instance->LetGoOf(resource)) ending.push_back(id);
    }
    if (manager.mPendingStart && manager.mPendingStart->mpInstance)
        (void)manager.mPendingStart->mpInstance->LetGoOf(resource);
    for (const int id : ending) {
        const auto running = manager.mRunning.find(id);
        if (running != manager.mRunning.end()) running->second->End();
    }
}

// The ids wrap round to 1 after the largest, past those still in use.
int DialogManager::TakeID() {
    const auto advance = [this] { mNextID = mNextID == std::numeric_limits<int>::max() ? 1 : mNextID + 1; };
    while (mRunning.contains(mNextID) || (mPendingStart && mPendingStart->mID == mNextID) ||
           mPendingSoloItems.contains(mNextID))
        advance();
    const int id = mNextID;
    advance();
    return id;
}

int DialogManager::RunDialog(const Handle<DialogResource>& resource, std::string_view name,
                             std::string_view branch) {
    DialogResource* dialogs = resource.GetObject();
    if (!dialogs) {
        Log(Channel::kDialogSystem, "Invalid handle to DialogResource\n");
        return -1;
    }
    const bool isDialog = dialogs->FindDialog(name) != nullptr;
    const bool isItem = dialogs->FindItem(name) != nullptr;
    if (isDialog == isItem) {
        Log(Channel::kDialogSystem,
            "Error: Dialog resource \"{}\" has {} dialog{} solo item with name \"{}\"\n",
            resource.GetObjectName(), isDialog ? "both a" : "neither a", isDialog ? " and" : " nor", name);
        return -1;
    }
    const int id = TakeID();
    Pending pending{id, std::make_unique<DialogInstance>(id, resource), String(name), String(branch)};
    if (isItem) {
        mPendingSoloItems[id] = std::move(pending);
        return id;
    }
    if (FindInstance(mActiveID)) StopInstance(mActiveID);
    ReplacePendingStart(std::move(pending));
    return id;
}

bool DialogManager::ContinueDialog(int id, std::string_view dialogName, std::string_view branch) {
    const auto running = mRunning.find(id);
    if (running == mRunning.end()) return false;
    if (id == mActiveID && running->second->GetActiveDialogName().IsEqualNoCase(dialogName)) {
        Log(Channel::kDialogSystem, "trying to run dialog twice\n");
        return true;
    }
    ReplacePendingStart(Pending{id, nullptr, String(dialogName), String(branch)});
    return true;
}

void DialogManager::Cancel(Pending& pending) {
    std::unique_ptr<DialogInstance> instance = std::move(pending.mpInstance);
    // The waiting threads wake; nobody else hears of a conversation that never began.
    if (instance) instance->End();
}

void DialogManager::ReplacePendingStart(Pending pending) {
    std::optional<Pending> replaced = std::exchange(mPendingStart, std::move(pending));
    if (replaced) Cancel(*replaced);
}

bool DialogManager::StopInstance(int id) {
    if (const auto running = mRunning.find(id); running != mRunning.end()) {
        running->second->End();
        return true;
    }
    if (mPendingStart && mPendingStart->mID == id) {
        std::optional<Pending> cancelled = std::move(mPendingStart);
        mPendingStart.reset();
        Cancel(*cancelled);
        return true;
    }
    if (const auto solo = mPendingSoloItems.find(id); solo != mPendingSoloItems.end()) {
        Pending cancelled = std::move(solo->second);
        mPendingSoloItems.erase(solo);
        Cancel(cancelled);
        return true;
    }
    return false;
}

void DialogManager::StopAll() {
    std::vector<int> ids;
    for (const auto& [id, instance] : mRunning) ids.push_back(id);
    for (const int id : ids) {
        if (const auto running = mRunning.find(id); running != mRunning.end()) running->second->End();
    }
    if (mPendingStart) {
        std::optional<Pending> cancelled = std::move(mPendingStart);
        mPendingStart.reset();
        Cancel(*cancelled);
    }
    std::map<int, Pending> solos = std::move(mPendingSoloItems);
    mPendingSoloItems.clear();
    for (auto& [id, pending] : solos) Cancel(pending);
}

DialogInstance* DialogManager::FindInstance(int id) const {
    if (const auto running = mRunning.find(id); running != mRunning.end()) return running->second.get();
    if (mPendingStart && mPendingStart->mID == id && mPendingStart->mpInstance)
        return mPendingStart->mpInstance.get();
    if (const auto solo = mPendingSoloItems.find(id); solo != mPendingSoloItems.end())
        return solo->second.mpInstance.get();
    return nullptr;
}

DialogInstance* DialogManager::GetActiveInstance() const {
    if (mActiveID <= 0) return nullptr;
    const auto running = mRunning.find(mActiveID);
    return running != mRunning.end() ? running->second.get() : nullptr;
}

int DialogManager::GetCurrentInstanceID() const {
    if (mCurrentID > 0) return mCurrentID;
    return mRunning.size() == 1 ? mRunning.begin()->first : -1;
}

bool DialogManager::IsAnyRunning() const {
    return !mRunning.empty() || mPendingStart || !mPendingSoloItems.empty();
}

DialogItem* DialogManager::GetPendingSoloItem(int id) const {
    const auto solo = mPendingSoloItems.find(id);
    if (solo == mPendingSoloItems.end() || !solo->second.mpInstance) return nullptr;
    DialogResource* resource = solo->second.mpInstance->GetResource();
    return resource ? resource->FindItem(solo->second.mName, true) : nullptr;
}

void DialogManager::AdvanceLine(int id) {
    const auto running = mRunning.find(id);
    if (running == mRunning.end()) return;
    if (DialogItemInstance* item = running->second->GetCurrentItemInstance()) item->RequestAdvanceLine();
}

void DialogManager::AdvanceAllLines() {
    for (const auto& [id, instance] : mRunning) {
        if (DialogItemInstance* item = instance->GetCurrentItemInstance()) item->RequestAdvanceLine();
    }
}

Handle<PropertySet> DialogManager::GetRuntimeProps() {
    return GetOrCreatePropertySet(kRuntimeDialogLogicProp);
}

void DialogManager::ClearRuntimeState() {
    if (PropertySet* set = GetRuntimeProps().GetObject()) set->Clear();
}

// The step

void DialogManager::StartPending() {
    if (mPendingStart) {
        Pending pending = std::move(*mPendingStart);
        mPendingStart.reset();
        const bool continues = !pending.mpInstance;
        DialogInstance* instance = nullptr;
        if (continues) {
            const auto running = mRunning.find(pending.mID);
            instance = running != mRunning.end() ? running->second.get() : nullptr;
        } else {
            instance = (mRunning[pending.mID] = std::move(pending.mpInstance)).get();
        }
        if (instance && !instance->IsFinished()) {
            if (instance->RunDialog(pending.mName, pending.mBranch)) {
                mActiveID = pending.mID;
                Announce(DialogUI::eDialogBegin, pending.mID);
            } else if (!continues) {
                // A new instance that has nothing to run ends; one that continues goes on as it was.
                instance->End();
            }
        }
    }
    // Each stays pending until its turn: the callbacks of one may stop another, or leave the room. Those that
    // the callbacks run start at the next step.
    std::vector<int> solos;
    for (const auto& [id, pending] : mPendingSoloItems) solos.push_back(id);
    for (const int id : solos) {
        const auto solo = mPendingSoloItems.find(id);
        if (solo == mPendingSoloItems.end()) continue;
        Pending pending = std::move(solo->second);
        mPendingSoloItems.erase(solo);
        DialogInstance& instance = *(mRunning[id] = std::move(pending.mpInstance));
        if (!instance.RunSoloItem(pending.mName)) {
            instance.End();
            continue;
        }
        if (instance.GetSoloItemInstance()->GetItem()->mbCutscene) Announce(DialogUI::eDialogBegin, id);
    }
}

void DialogManager::UpdateRunning() {
    std::vector<int> ids;
    for (const auto& [id, instance] : mRunning) ids.push_back(id);
    for (const int id : ids) {
        const auto running = mRunning.find(id);
        if (running == mRunning.end()) continue;
        mCurrentID = id;
        running->second->Update();
        mCurrentID = -1;
    }
}

void DialogManager::RemoveFinished() {
    std::vector<int> ids;
    for (const auto& [id, instance] : mRunning) {
        if (instance->IsFinished()) ids.push_back(id);
    }
    for (const int id : ids) {
        const auto running = mRunning.find(id);
        if (running == mRunning.end() || !running->second->IsFinished()) continue;
        std::unique_ptr<DialogInstance> instance = std::move(running->second);
        mRunning.erase(running);
        if (mActiveID == id) mActiveID = -1;
        Announce(DialogUI::eDialogEnd, id);
    }
}

// The dialog UI

DialogUI* DialogUI::Get() {
    return UIInstance().get();
}

void DialogUI::Create() {
    if (!UIInstance()) UIInstance() = std::make_unique<DialogUI>();
}

void DialogUI::Destroy() {
    UIInstance().reset();
}

void DialogUI::Announce(Event event, int instanceId) {
    mCallbacks[event].Call(ObjectRef{&instanceId, FindType<int>()});
}

void DialogUI::SetDlgTestCallback(std::string_view name) {
    ScriptManager::ReleaseFunctionRef(mTestCallback);
    mTestCallback = name.empty() || !ScriptManager::IsRunning() ? 0 : ScriptManager::GetFunctionRef(name);
}

void DialogUI::ForgetScriptCallbacks() {
    mTestCallback = 0;
    for (CallbackList& list : mCallbacks) list.Clear();
}

bool DialogUI::CallDlgTest(std::string_view first, std::string_view second) {
    if (mTestCallback <= 0) return false;
    ScriptManager::CallFunctionRefWithStrings(mTestCallback, first, second);
    return true;
}

void DialogUI::AddItem(int instanceId, PlaybackController& controller) {
    mItems[instanceId] = &controller;
}

void DialogUI::RemoveItem(int instanceId) {
    mItems.erase(instanceId);
}

PlaybackController* DialogUI::FindItem(int instanceId) const {
    const auto found = mItems.find(instanceId);
    return found != mItems.end() ? found->second.Get() : nullptr;
}

void DialogUI::ClearItems() {
    mItems.clear();
}

void DialogUI::PeriodicCall() {
    std::erase_if(mItems, [](const auto& item) {
        return !item.second || item.second->mFlags.Has(PlaybackController::kCompleted);
    });
}

}  // namespace kestrune
