#include "dialog/dialog_runtime.h"

#include <algorithm>
#include <vector>

#include "acting/acting_palette_class.h"
#include "acting/actor_agent_mapper.h"
#include "anim/playback_controller.h"
#include "audio/sound.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "core/console.h"
#include "core/random.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_resource.h"
#include "language/language_database.h"
#include "language/subtitle.h"
#include "props/property_set.h"
#include "render/assets/texture.h"
#include "resource/handle_object_info.h"
#include "scene/agent.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

void Announce(DialogUI::Event event, int instanceId) {
    if (DialogUI* ui = DialogUI::Get()) ui->Announce(event, instanceId);
}

// Whether the instance still runs after foreign code.
bool StillRunning(const DialogInstance* owner, int instanceId) {
    return owner && DialogManager::Get().FindInstance(instanceId) == owner && !owner->IsFinished();
}

inline constexpr std::string_view kLineChoreName = "TimedText-generated chore";
// The priority at which dialogs play their chores.
constexpr int kDialogChorePriority = 100;

// A chore in memory in which the line's speaker says it: the agent that the speaker maps to (the speaker's
// own name when none does), and the line with one block over its length at full contribution. Its record is
// in no cache, so that every line has a chore of its own, which goes with its last holder. Empty while the
// chore layer has not started.
Handle<Chore> MakeLineChore(const Handle<LanguageResource>& handle, const LanguageResource& line) {
    const MetaClassDescription* type = FindType<Chore>();
    if (!type) return {};
    auto made = std::make_unique<Chore>();
    Chore& chore = *made;
    chore.mName = String(kLineChoreName);
    // Built from the line in the game's language already.
    chore.mbLanguageSynchronized = true;
    const String speaker = line.GetPrefix();
    String agentName = speaker.empty() ? String() : ActorAgentMapper::ActorToAgent(speaker);
    if (agentName.empty()) agentName = speaker;
    ChoreAgent* agent = chore.GetAgent(chore.AddAgent(agentName));
    const int index = chore.AddResource(handle.GetObjectName(), 0);
    agent->AddResourceIndex(index);
    if (ChoreResource* resource = chore.GetResource(index))
        (void)resource->AddBlock(0.0f, 0.0f, eTangentKnot, 0.0f, 0.0f, -1.0f, false, 1.0f);
    chore.SetLength(0.0f);
    const Handle<Chore> record(HandleObjectInfo::Create(kLineChoreName, OwnedObject(made.release(), {type})));
    chore.SetHandleInfo(record.GetRecord());
    return record;
}

}  // namespace

// Items

DialogItemInstance::DialogItemInstance(DialogItem& item, int instanceId, DialogInstance* owner)
    : mpItem(&item), mInstanceID(instanceId), mpOwner(owner) {}

DialogItemInstance::~DialogItemInstance() {
    StopPlaying();
}

PropertySet* DialogItemInstance::GetState(bool create) {
    const Handle<PropertySet> runtime = DialogManager::GetRuntimeProps();
    PropertySet* logic = runtime.GetObject();
    if (!logic || !mpItem->mpResource) return nullptr;
    const Symbol key(fmt::format("{}:{}", mpItem->mpResource->GetName(), mpItem->mUID));
    if (PropertySet* state = logic->GetKeyValuePtr<PropertySet>(key, KeyScope::eLocal)) return state;
    if (!create || mInstanceID == kNoInstance) return nullptr;
    logic->Set(key, PropertySet());
    return logic->GetKeyValuePtr<PropertySet>(key, KeyScope::eLocal);
}

bool DialogItemInstance::GetSp(int n) {
    const PropertySet* state = GetState(false);
    return state && state->Get<bool>(Symbol(fmt::format("{}{}", kSp, n)), false);
}

void DialogItemInstance::SetSp(int n, bool played) {
    if (PropertySet* state = GetState(true)) state->Set(Symbol(fmt::format("{}{}", kSp, n)), played);
}

bool DialogItemInstance::IsPlayable() {
    const PropertySet* state = GetState(false);
    if (state && !state->Get<bool>(kDlgVisible, true)) return false;
    return mpItem->TestRule() && HasExchangeLeft();
}

bool DialogItemInstance::ExchangeQualifies(int index) {
    DialogExchange* exchange = mpItem->GetExchange(index);
    return exchange && exchange->TestRule();
}

bool DialogItemInstance::HasExchangeLeft() {
    const int count = mpItem->mExchanges.GetSize();
    const PropertySet* state = GetState(false);
    const int next = state ? state->Get<int>(kDlgCurrentExchangeIndex, 0) : 0;
    for (int i = 0; i < count; ++i) {
        if (!ExchangeQualifies(i)) continue;
        switch (mpItem->mPlaybackMode.mVal) {
        case DialogItem::eSequentialDieOff:
            if (i >= next) return true;
            break;
        case DialogItem::eShuffleDieOff:
            if (!GetSp(i)) return true;
            break;
        default:
            return true;
        }
    }
    return false;
}

int DialogItemInstance::ChooseExchange(bool take) {
    const int count = mpItem->mExchanges.GetSize();
    PropertySet* state = take ? GetState(true) : GetState(false);
    const int next = state ? std::max(state->Get<int>(kDlgCurrentExchangeIndex, 0), 0) : 0;
    std::vector<int> candidates;
    for (int i = 0; i < count; ++i) {
        if (ExchangeQualifies(i)) candidates.push_back(i);
    }
    if (candidates.empty()) return -1;

    const auto firstFrom = [&](int from) {
        const auto found =
            std::find_if(candidates.begin(), candidates.end(), [&](int i) { return i >= from; });
        return found != candidates.end() ? *found : -1;
    };
    const auto store = [&](int index) {
        if (take && state) state->Set(kDlgCurrentExchangeIndex, index);
    };
    // A shuffle draws from the exchanges not played in this round; a round that is over starts again, or
    // repeats the last one, or ends the item.
    const auto shuffle = [&](std::vector<int> pool, DialogItem::PlaybackMode whenDone) {
        std::vector<int> fresh;
        std::copy_if(pool.begin(), pool.end(), std::back_inserter(fresh), [&](int i) { return !GetSp(i); });
        if (fresh.empty()) {
            if (whenDone == DialogItem::eShuffleDieOff) return -1;
            if (whenDone == DialogItem::eShuffleRepeatFinal) return std::clamp(next, 0, count - 1);
            if (take) {
                for (const int i : pool) SetSp(i, false);
            }
            fresh = pool;
        }
        if (!take) return fresh.front();
        const int chosen = fresh[static_cast<std::size_t>(Random::Next()) % fresh.size()];
        SetSp(chosen, true);
        store(chosen);
        return chosen;
    };

    switch (mpItem->mPlaybackMode.mVal) {
    case DialogItem::eSequentialLooping: {
        const int index = firstFrom(next) >= 0 ? firstFrom(next) : candidates.front();
        store((index + 1) % count);
        return index;
    }
    case DialogItem::eSequentialRepeatFinal: {
        const int index = firstFrom(next) >= 0 ? firstFrom(next) : candidates.back();
        store(index + 1);
        return index;
    }
    case DialogItem::eSequentialDieOff: {
        const int index = firstFrom(next);
        if (index >= 0) store(index + 1);
        return index;
    }
    case DialogItem::eShuffleRepeatAll:
    case DialogItem::eShuffleRepeatFinal:
    case DialogItem::eShuffleDieOff:
        return shuffle(candidates, mpItem->mPlaybackMode.mVal);
    case DialogItem::eFirstThenShuffleRepeatRemaining:
        if (candidates.front() == 0 && !GetSp(0)) {
            if (take) SetSp(0, true);
            store(0);
            return 0;
        }
        if (candidates.size() > 1 && candidates.front() == 0) candidates.erase(candidates.begin());
        return shuffle(candidates, DialogItem::eShuffleRepeatAll);
    }
    return -1;
}

String DialogItemInstance::GetNextFirstLine() {
    const int index = ChooseExchange(false);
    DialogExchange* exchange = index >= 0 ? mpItem->GetExchange(index) : nullptr;
    if (!exchange || exchange->mLines.IsEmpty() || !mpItem->mpResource) return {};
    DialogLine* line = mpItem->mpResource->Get<DialogLine>(exchange->mLines[0]);
    return line ? LookUpLine(line->mLangResProxy) : String();
}

PlaybackController* DialogItemInstance::GetController() const {
    return mpController.Get();
}

bool DialogItemInstance::Announce(CallbackList& list) {
    list.Call(ObjectRef{&mInstanceID, FindType<int>()});
    return StillRunning(mpOwner, mInstanceID);
}

void DialogItemInstance::Start() {
    if (mStage != Stage::eIdle) return;
    mStage = Stage::ePlaying;
    DialogUI* ui = DialogUI::Get();
    if (ui && !Announce(ui->GetCallbacks(DialogUI::eItemBegin))) return;
    const int index = ChooseExchange(true);
    DialogExchange* exchange = index >= 0 ? mpItem->GetExchange(index) : nullptr;
    if (!exchange) {
        mStage = Stage::eDone;
        return;
    }
    mExchangeIndex = index;
    PlayExchange(*exchange);
}

void DialogItemInstance::PlayExchange(DialogExchange& exchange) {
    mpExchange = &exchange;
    if (PropertySet* state = GetState(true)) {
        state->Set(kDlgVisited, true);
        DCArray<int> used = state->Get<DCArray<int>>(kDlgUsedExchangeIDs);
        const String& repeated = DialogManager::Get().GetExchangeRepeatedCallback();
        if (std::find(used.begin(), used.end(), exchange.mUID) == used.end()) {
            used.Append(exchange.mUID);
            state->Set(kDlgUsedExchangeIDs, used);
        } else if (!repeated.empty()) {
            (void)ScriptManager::ExecuteCommand(fmt::format("{}({})", repeated, exchange.mUID));
            if (!StillRunning(mpOwner, mInstanceID)) return;
        }
    }
    DialogUI* ui = DialogUI::Get();
    if (ui && !Announce(ui->GetCallbacks(DialogUI::eExchangeBegin))) return;

    if (Chore* chore = exchange.mhChore.GetObject()) {
        mpController = new PlaybackController;
        AttachDialogInstance(*mpController, mInstanceID);
        chore->CreateInstance(kDialogChorePriority, &DialogManager::Get().GetChoreAgentRemap(),
                              *mpController);
        mpController->Play();
        // The exchange ends when its chore completes, which a loop or a pause at the end would put off for
        // ever.
        mpController->mFlags.Clear(PlaybackController::kLooping | PlaybackController::kEndPause);
        return;
    }
    PlayLine(0);
}

// Each line plays as timed text: a controller as long as the line, its subtitle and its voice. A line that
// names nothing is passed over. Once scripts ask for it, the controller plays a chore made for the line
// instead, which shows and voices the line on its speaker's agent; a line whose speaker is not in the world
// shows and voices as before.
void DialogItemInstance::PlayLine(int index) {
    StopPlaying();
    // Taken out first: a line's load may run the loading call, whose script may read the dialogs again, which
    // ends the conversation.
    std::vector<Handle<LanguageResource>> lines;
    const DialogResource* resource = mpItem->mpResource;
    for (int i = index; mpExchange && resource && i < mpExchange->mLines.GetSize(); ++i) {
        const DialogLine* line = resource->Get<DialogLine>(mpExchange->mLines[i]);
        lines.push_back(line ? line->mLangResProxy.GetHandle() : Handle<LanguageResource>());
    }
    Handle<LanguageResource> handle;
    LanguageResource* spoken = nullptr;
    for (mLineIndex = index; mLineIndex - index < std::ssize(lines); ++mLineIndex) {
        handle = lines[std::size_t(mLineIndex - index)];
        spoken = handle.GetObject();
        if (!StillRunning(mpOwner, mInstanceID)) return;
        if (spoken) break;
    }
    if (!spoken) return FinishExchange();

    mpController = new PlaybackController;
    mpController->SetName(String("TimedText"));
    AttachDialogInstance(*mpController, mInstanceID);
    mpController->SetLength(spoken->GetLength());
    if (!DialogManager::Get().mTimedTextOptions.Has(TimedTextOptions::kUseCreateChores) ||
        !PlayLineChore(handle, *spoken, *mpController)) {
        Subtitle::Create(handle, *mpController, mInstanceID);
        // Its create callbacks may have read the lines again, and with them this one.
        if (const LanguageResource* voiced = handle.GetObject()) (void)PlayLineVoice(*voiced, *mpController);
    }
    mpController->Play();
    mpController->mFlags.Clear(PlaybackController::kLooping);
    if (DialogUI* ui = DialogUI::Get()) ui->AddItem(mInstanceID, *mpController);
}

bool DialogItemInstance::PlayLineChore(const Handle<LanguageResource>& handle, const LanguageResource& line,
                                       PlaybackController& controller) {
    mhLineChore = MakeLineChore(handle, line);
    Chore* chore = mhLineChore.GetObject();
    if (!chore) return false;
    controller.mFlags.Set(PlaybackController::kSkipSparseValues | PlaybackController::kTimedText);
    const ChoreInst* instance = chore->CreateInstance(kDialogChorePriority, nullptr, controller);
    return !instance->GetAgentInsts().empty();
}

void DialogItemInstance::Update() {
    if (mStage != Stage::ePlaying || !mpExchange) return;
    PlaybackController* controller = mpController.Get();
    if (controller && mbAdvanceLine) {
        mbAdvanceLine = false;
        controller->CallEndCallbacks();
        controller->Complete();
    }
    if (controller && !controller->mFlags.Has(PlaybackController::kCompleted)) return;
    if (mpExchange->mhChore.GetObject() || !controller) return FinishExchange();
    PlayLine(mLineIndex + 1);
}

void DialogItemInstance::FinishExchange() {
    StopPlaying();
    DialogExchange* exchange = std::exchange(mpExchange, nullptr);
    mStage = Stage::eDone;
    if (!exchange) return;
    exchange->PerformRuleActions();
    DialogUI* ui = DialogUI::Get();
    if (ui && !Announce(ui->GetCallbacks(DialogUI::eExchangeEnd))) return;
    mpItem->PerformRuleActions();
    if (ui) (void)Announce(ui->GetCallbacks(DialogUI::eItemEnd));
}

void DialogItemInstance::StopPlaying() {
    mhLineChore.Clear();
    const Ptr<PlaybackController> controller = std::exchange(mpController, nullptr);
    if (!controller) return;
    if (DialogUI* ui = DialogUI::Get()) ui->RemoveItem(mInstanceID);
    if (controller->mFlags.Has(PlaybackController::kCompleted)) return;
    controller->Stop();
    controller->Complete();
}

// Branches

DialogBranchInstance::DialogBranchInstance(DialogInstance& owner, DialogBranch& branch)
    : mOwner(owner), mBranch(branch) {}

DialogBranchInstance::~DialogBranchInstance() = default;

void DialogBranchInstance::Begin() {
    if (mbBegun) return;
    mbBegun = true;
    ::kestrune::Announce(DialogUI::eBranchBegin, mOwner.GetID());
    if (StillRunning(&mOwner, mOwner.GetID())) RefreshChoices();
}

bool DialogBranchInstance::RefreshChoices() {
    mChoices.clear();
    DialogResource* resource = mBranch.mpResource;
    for (const int id : mBranch.mItems) {
        DialogItem* item = resource ? resource->Get<DialogItem>(id) : nullptr;
        if (item && DialogItemInstance(*item, mOwner.GetID(), &mOwner).IsPlayable()) mChoices.push_back(item);
    }
    if (mChoices.empty()) {
        mbEnd = true;
        return false;
    }
    ::kestrune::Announce(DialogUI::eNewChoice, mOwner.GetID());
    return true;
}

DialogItem* DialogBranchInstance::GetChoice(int index) const {
    return !mpItem && index >= 0 && index < std::ssize(mChoices) ? mChoices[static_cast<std::size_t>(index)]
                                                                 : nullptr;
}

void DialogBranchInstance::SelectChoice(int index) {
    DialogItem* item = GetChoice(index);
    if (!item) return;
    mChoices.clear();
    mpItem = std::make_unique<DialogItemInstance>(*item, mOwner.GetID(), &mOwner);
    DialogItemInstance& started = *mpItem;
    started.Start();
}

DialogBranchInstance::Outcome DialogBranchInstance::Update() {
    Begin();
    if (mpItem) {
        mpItem->Update();
        if (!mpItem || !mpItem->IsDone()) return Outcome::eRunning;
        DialogItem& item = *mpItem->GetItem();
        mOwner.Retire(std::move(mpItem));
        if (!StillRunning(&mOwner, mOwner.GetID())) return Outcome::eRunning;
        if (!mJumpTarget.empty()) return Outcome::eJump;
        if (item.mFollowing == DialogItem::eEndDialog) return Outcome::eEnd;
        if (item.mFollowing == DialogItem::eGoToBranch) {
            mJumpBranchID = item.mNextBranch;
            return Outcome::eJump;
        }
        if (!RefreshChoices()) return Outcome::eEnd;
        return Outcome::eRunning;
    }
    if (!mJumpTarget.empty()) return Outcome::eJump;
    return mbEnd ? Outcome::eEnd : Outcome::eRunning;
}

// Dialogs

DialogDialogInstance::DialogDialogInstance(DialogInstance& owner, DialogDialog& dialog)
    : mOwner(owner), mDialog(dialog) {}

bool DialogDialogInstance::SetBranch(std::string_view branchName) {
    DialogResource* resource = mDialog.mpResource;
    if (!resource) return false;
    DialogBranch* branch = branchName.empty() ? resource->Get<DialogBranch>(mDialog.mStartBranch)
                                              : resource->FindBranch(mDialog, branchName);
    if (!branch) {
        Log(Channel::kDialogSystem, "Dialog \"{}\" has no branch \"{}\"\n", mDialog.mName, branchName);
        return false;
    }
    return EnterBranch(branch);
}

bool DialogDialogInstance::EnterBranch(DialogBranch* branch) {
    if (mpBranch) mOwner.Retire(std::move(mpBranch));
    if (!branch) return false;
    mpBranch = std::make_unique<DialogBranchInstance>(mOwner, *branch);
    return true;
}

bool DialogDialogInstance::Update() {
    if (!mpBranch) return false;
    DialogBranchInstance* branch = mpBranch.get();
    const DialogBranchInstance::Outcome outcome = branch->Update();
    if (!StillRunning(&mOwner, mOwner.GetID()) || branch != mpBranch.get()) return true;
    if (outcome == DialogBranchInstance::Outcome::eRunning) return true;

    ::kestrune::Announce(DialogUI::eBranchEnd, mOwner.GetID());
    if (!StillRunning(&mOwner, mOwner.GetID()) || branch != mpBranch.get()) return true;
    if (outcome == DialogBranchInstance::Outcome::eEnd) return false;
    DialogResource* resource = mDialog.mpResource;
    DialogBranch* next = !branch->mJumpTarget.empty() ? resource->FindBranch(mDialog, branch->mJumpTarget)
                                                      : resource->Get<DialogBranch>(branch->mJumpBranchID);
    if (!next) {
        Log(Channel::kDialogSystem, "Dialog \"{}\" cannot jump to branch \"{}\"\n", mDialog.mName,
            branch->mJumpTarget.empty() ? String(fmt::format("{}", branch->mJumpBranchID))
                                        : branch->mJumpTarget);
        return false;
    }
    EnterBranch(next);
    if (StillRunning(&mOwner, mOwner.GetID())) mpBranch->Begin();
    return true;
}

// Instances

DialogInstance::DialogInstance(int id, const Handle<DialogResource>& resource)
    : mID(id), mhResource(resource) {}

DialogInstance::~DialogInstance() {
    // The stages let go of their lines while the resource is still held.
    mpSoloItem.reset();
    mDialogs.clear();
    mRetiredItems.clear();
    mRetiredBranches.clear();
    mRetiredDialogs.clear();
    // The idles that the conversation started end with it.
    ActingPaletteClass::StopIdlesForOwner(mID);
}

DialogResource* DialogInstance::GetResource() const {
    return mhResource.GetObject();
}

bool DialogInstance::RunDialog(std::string_view name, std::string_view branchName) {
    if (mpSoloItem) {
        Log(Channel::kDialogSystem,
            "Error, attempted to run a dialog on a dialog instance already running a solo item\n");
        return false;
    }
    const String key = String(name).LowerCopy();
    const bool ranBefore = mDialogs.contains(key);
    DialogDialogInstance* dialog = FindOrMakeDialogInstance(name);
    if (!dialog) {
        Log(Channel::kDialogSystem, "Dialog resource \"{}\" has no dialog \"{}\"\n",
            mhResource.GetObjectName(), name);
        return false;
    }
    // A dialog that ran before goes on where it was.
    if (!ranBefore || !dialog->GetBranchInstance()) {
        if (!dialog->SetBranch(branchName)) return false;
    }
    mActiveDialogName = dialog->GetDialog().mName;
    return true;
}

bool DialogInstance::RunSoloItem(std::string_view name) {
    DialogResource* resource = GetResource();
    DialogItem* item = resource ? resource->FindItem(name) : nullptr;
    if (!item) {
        Log(Channel::kDialogSystem, "Dialog resource \"{}\" has no solo item \"{}\"\n",
            mhResource.GetObjectName(), name);
        return false;
    }
    mpSoloItem = std::make_unique<DialogItemInstance>(*item, mID, this);
    mpPlayed = resource;
    return true;
}

DialogDialogInstance* DialogInstance::FindOrMakeDialogInstance(std::string_view name) {
    const String key = String(name).LowerCopy();
    if (const auto found = mDialogs.find(key); found != mDialogs.end()) return found->second.get();
    DialogResource* resource = GetResource();
    DialogDialog* dialog = resource ? resource->FindDialog(name) : nullptr;
    if (!dialog) return nullptr;
    mpPlayed = resource;
    return (mDialogs[key] = std::make_unique<DialogDialogInstance>(*this, *dialog)).get();
}

void DialogInstance::Update() {
    mRetiredItems.clear();
    mRetiredBranches.clear();
    mRetiredDialogs.clear();
    if (mbFinished) return;
    if (mpSoloItem) {
        mpSoloItem->Start();
        if (StillRunning(this, mID)) mpSoloItem->Update();
        if (StillRunning(this, mID) && mpSoloItem->IsDone()) End();
        return;
    }
    DialogDialogInstance* dialog = GetActiveDialogInstance();
    if (!dialog || !dialog->Update()) {
        if (StillRunning(this, mID)) End();
    }
}

void DialogInstance::End() {
    if (mbFinished) return;
    mbFinished = true;
    mActiveDialogName.clear();
    // A callback may remove every conversation, this one too, which then goes once all have heard of the end.
    const DialogManager::BusyScope busy;
    mEndCallbacks.Call(ObjectRef{&mID, FindType<int>()});
}

DialogDialogInstance* DialogInstance::GetActiveDialogInstance() const {
    if (mActiveDialogName.empty()) return nullptr;
    const auto found = mDialogs.find(mActiveDialogName.LowerCopy());
    return found != mDialogs.end() ? found->second.get() : nullptr;
}

DialogBranchInstance* DialogInstance::GetBranchInstance() const {
    const DialogDialogInstance* dialog = GetActiveDialogInstance();
    return dialog ? dialog->GetBranchInstance() : nullptr;
}

DialogItemInstance* DialogInstance::GetCurrentItemInstance() const {
    if (mpSoloItem) return mpSoloItem.get();
    const DialogBranchInstance* branch = GetBranchInstance();
    return branch ? branch->GetItemInstance() : nullptr;
}

int DialogInstance::GetNumChoices() const {
    const DialogBranchInstance* branch = GetBranchInstance();
    return branch ? branch->GetNumChoices() : 0;
}

void DialogInstance::SelectChoice(int index) {
    const DialogManager::BusyScope busy;
    if (DialogBranchInstance* branch = GetBranchInstance()) branch->SelectChoice(index);
}

String DialogInstance::GetChoiceDispText(int index) const {
    const DialogBranchInstance* branch = GetBranchInstance();
    DialogItem* item = branch ? branch->GetChoice(index) : nullptr;
    return item ? LookUpLine(item->mDisplayText) : String();
}

String DialogInstance::GetChoiceFirstLine(int index) const {
    const DialogBranchInstance* branch = GetBranchInstance();
    DialogItem* item = branch ? branch->GetChoice(index) : nullptr;
    return item ? DialogItemInstance(*item, DialogItemInstance::kNoInstance).GetNextFirstLine() : String();
}

String DialogInstance::GetChoiceName(int index) const {
    const DialogBranchInstance* branch = GetBranchInstance();
    const DialogItem* item = branch ? branch->GetChoice(index) : nullptr;
    return item ? item->mName : String();
}

Handle<K3Texture> DialogInstance::GetChoiceTexture(int index) const {
    const DialogBranchInstance* branch = GetBranchInstance();
    const DialogItem* item = branch ? branch->GetChoice(index) : nullptr;
    return item ? item->mhTexture : Handle<K3Texture>();
}

Symbol DialogInstance::GetChoiceUserData(int index) const {
    const DialogBranchInstance* branch = GetBranchInstance();
    const DialogItem* item = branch ? branch->GetChoice(index) : nullptr;
    return item ? item->mUserData : Symbol();
}

void DialogInstance::SetBranch(std::string_view dialogName, std::string_view branchName) {
    if (mpSoloItem) return;
    if (DialogDialogInstance* dialog = FindOrMakeDialogInstance(dialogName))
        (void)dialog->SetBranch(branchName);
}

void DialogInstance::Retire(std::unique_ptr<DialogBranchInstance> branch) {
    mRetiredBranches.push_back(std::move(branch));
}

void DialogInstance::Retire(std::unique_ptr<DialogItemInstance> item) {
    mRetiredItems.push_back(std::move(item));
}

bool DialogInstance::LetGoOf(const DialogResource& resource) {
    if (mpPlayed != &resource) return false;
    mpPlayed = nullptr;
    if (mpSoloItem) Retire(std::move(mpSoloItem));
    for (auto& [name, dialog] : mDialogs) mRetiredDialogs.push_back(std::move(dialog));
    mDialogs.clear();
    mActiveDialogName.clear();
    return true;
}

}  // namespace kestrune
