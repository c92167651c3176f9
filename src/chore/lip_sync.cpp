#include "chore/lip_sync.h"

#include <algorithm>

#include "anim/animated_value_types.h"
#include "chore/chore_inst.h"
#include "core/frame_clock.h"
#include "meta/describe.h"
#include "scene/agent.h"
#include "scene/agent_modules.h"
#include "scene/animation_manager.h"

namespace kestrune {

Animation* GetPhonemeAnimation(const PhonemeTable& table, const String& phoneme, Agent& agent,
                               PlaybackController& controller) {
    const AnimOrChore* shown = table.Find(phoneme);
    if (!shown) return nullptr;
    // The loads may run the loading call, whose script may remove the agent.
    const WeakPtr<Agent> held(&agent);
    if (Animation* animation = shown->GetAnimation().GetObject()) return animation;
    Chore* chore = shown->GetChore().GetObject();
    if (!chore || !held.Get()) return nullptr;
    ChoreInst* instance = controller.AddObject(std::make_unique<ChoreInst>());
    instance->SetChore(shown->GetChore());
    instance->SetController(controller);
    const int index = chore->FindAgentIndex(agent.mName);
    ChoreAgentInst* inst = index >= 0 && instance->AddAgentInst(chore->ShareAgent(index), agent)
                               ? instance->FindAgentInst(&agent)
                               : nullptr;
    // An instance that shows nothing would hold the controller for ever.
    if (!inst) controller.RemoveObject<ChoreInst>();
    return inst;
}

// Only what shows in an editor; nothing stores a lip sync.
void Describe(TypeBuilder<LipSync>& type) {
    type.Member("mAgent", &LipSync::mpAgent)
        .Member("mCurrentTable", &LipSync::mpCurrentTable)
        .Member("mCurrentPhoneme", &LipSync::mCurrentPhoneme)
        .Member("mTransitionTime", &LipSync::mTransitionTime);
}

void LipSync::InstallModule() {
    AgentModules::SetSetup(AgentModules::kLipsync, SetupAgent);
}

void LipSync::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<LipSync>())->SetAgent(&agent);
}

LipSync::~LipSync() {
    mpCurrentTable = nullptr;
    mpCurrentEntry = mpEnteringEntry = mpLeavingEntry = nullptr;
    while (!mTables.empty()) {
        std::unique_ptr<TableEntry> entry = std::move(mTables.begin()->second);
        mTables.erase(mTables.begin());
        DeleteTableEntry(std::move(entry));
    }
    mKeys.Detach();
    PlaybackController::DeleteUnreferenced();
}

void LipSync::SetAgent(Agent* agent) {
    mKeys.Detach();
    mpAgent = WeakPtr<Agent>(agent);
    PropertySet* props = agent ? agent->GetProps() : nullptr;
    if (!props) return;
    mKeys.Attach(*props).Bind(kPhonemeKey, &LipSync::OnPhonemeKey).Bind(kPhonemeTableKey, &LipSync::SetTable);
    mKeys.CallAll();
}

void LipSync::OnPhonemeKey(const PhonemeKey& key) {
    mTransitionTime = key.mTransitionTime;
    SetPhoneme(key.mPhoneme);
}

void LipSync::StartFade(PhonemeEntry& entry, float target) {
    entry.mStartContribution = ContributionOf(entry);
    entry.mTargetContribution = target;
    entry.mElapsed = 0.0f;
    if (std::find(mFadingEntries.begin(), mFadingEntries.end(), &entry) == mFadingEntries.end())
        mFadingEntries.push_back(&entry);
}

void LipSync::Drop(PhonemeEntry& entry) {
    entry.mpController->mContribution = 0.0f;
    entry.mStartContribution = entry.mTargetContribution = 0.0f;
}

void LipSync::SetPhoneme(const String& phoneme) {
    if (phoneme == mCurrentPhoneme) return;
    mCurrentPhoneme = phoneme;
    if (PhonemeEntry* entering = std::exchange(mpEnteringEntry, nullptr)) {
        // Frozen where it is; it leaves the fading list at the next step, having reached its target.
        entering->mpController->SetPriority(kPriority);
        entering->mStartContribution = entering->mTargetContribution = ContributionOf(*entering);
        entering->mElapsed = 0.0f;
    }
    if (PhonemeEntry* leaving = std::exchange(mpLeavingEntry, nullptr)) Drop(*leaving);
    mpLeavingEntry = std::exchange(mpCurrentEntry, nullptr);

    PhonemeEntry* next = nullptr;
    if (mpCurrentTable) {
        const auto found = mpCurrentTable->mPhonemes.find(phoneme);
        if (found != mpCurrentTable->mPhonemes.end()) next = found->second.get();
    }
    if (next) {
        PhonemeEntry& entry = *next;
        mpCurrentEntry = mpEnteringEntry = &entry;
        StartFade(entry, 1.0f);
        entry.mpController->SetPriority(kEnteringPriority);
        return;
    }
    // A phoneme that the table lacks, such as "Neutral", fades the previous one out.
    if (PhonemeEntry* leaving = std::exchange(mpLeavingEntry, nullptr)) StartFade(*leaving, 0.0f);
}

void LipSync::PeriodicCall() {
    if (!RebuildChangedTables()) return;
    const float dt = GetFrameClock().GetFrameTime();
    const std::vector<PhonemeEntry*> fading = mFadingEntries;
    for (PhonemeEntry* entry : fading) {
        if (std::find(mFadingEntries.begin(), mFadingEntries.end(), entry) == mFadingEntries.end()) continue;
        const float start = entry->mStartContribution;
        const float target = entry->mTargetContribution;
        if (ContributionOf(*entry) != target) {
            // A transition of no time takes its target at once.
            float value = target;
            if (mTransitionTime > 0.0f) value = start + entry->mElapsed / mTransitionTime * (target - start);
            entry->mElapsed += dt;
            if ((start < target && value > target) || (start > target && value < target)) value = target;
            entry->mpController->mContribution = value;
        }
        if (ContributionOf(*entry) != target) continue;
        if (entry == mpEnteringEntry) {
            if (PhonemeEntry* leaving = std::exchange(mpLeavingEntry, nullptr)) Drop(*leaving);
            entry->mpController->SetPriority(kPriority);
            mpEnteringEntry = nullptr;
        }
        std::erase(mFadingEntries, entry);
    }
    for (auto it = mTables.begin(); it != mTables.end();) {
        const TableEntry& table = *it->second;
        const bool showing =
            std::any_of(table.mPhonemes.begin(), table.mPhonemes.end(),
                        [](const auto& phoneme) { return ContributionOf(*phoneme.second) != 0.0f; });
        if (&table == mpCurrentTable || showing) {
            ++it;
            continue;
        }
        std::unique_ptr<TableEntry> entry = std::move(it->second);
        it = mTables.erase(it);
        DeleteTableEntry(std::move(entry));
    }
}

// The loads may run the loading call, whose script may remove the agent, and this lip sync with it.
void LipSync::SetTable(const Handle<PhonemeTable>& table) {
    if (mpCurrentTable && mpCurrentTable->mhTable.GetObjectName() == table.GetObjectName()) return;
    mpCurrentTable = nullptr;
    const WeakPtr<LipSync> self(this);
    const bool loaded = table.GetObject() != nullptr;
    if (!self.Get()) return;
    if (loaded) {
        const String& name = table.GetObjectName();
        if (const auto found = mTables.find(name); found != mTables.end()) {
            mpCurrentTable = found->second.get();
        } else if (std::unique_ptr<TableEntry> made = CreateTableEntry(table)) {
            mpCurrentTable = made.get();
            mTables[name] = std::move(made);
            ApplyTableEntry(*mpCurrentTable);
        } else if (!self.Get()) {
            return;
        }
    }
    const String phoneme = std::exchange(mCurrentPhoneme, String());
    SetPhoneme(phoneme);
}

std::unique_ptr<LipSync::TableEntry> LipSync::CreateTableEntry(const Handle<PhonemeTable>& handle) {
    const PhonemeTable* loaded = handle.GetObject();
    Agent* agent = mpAgent.Get();
    if (!loaded || !agent) return nullptr;
    // A phoneme's length and what shows it load, and a load may run the loading call, whose script may
    // remove the agent, and this lip sync with it.
    const WeakPtr<LipSync> self(this);
    const auto gone = [&] { return !self.Get() || !mpAgent.Get(); };
    // Taken out first: a phoneme's load may run the loading call, whose script may read the table again.
    const PhonemeTable table = *loaded;
    auto entry = std::make_unique<TableEntry>();
    entry->mhTable = handle;
    PlaybackController& master = *(entry->mpMasterController = new PlaybackController);
    master.SetName(handle.GetObjectName());
    master.SetLength(1.0f);
    master.mContribution = 1.0f;
    master.mFlags.Set(PlaybackController::kLooping);
    master.SetPriority(kPriority);
    for (const String& name : table.GetPhonemeNames()) {
        const Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetName(table.GetResourceName(name));
        controller->SetParent(&master);
        controller->mFlags.Set(PlaybackController::kLooping);
        controller->mContribution = 0.0f;
        // A pose has no length; as one, its controller would end on its first frame, and the instance of a
        // chore with it.
        controller->SetLength(std::max(table.GetLength(name), PlaybackController::kMinLength));
        controller->SetPriority(master.mPriority);
        Animation* animation = gone() ? nullptr : GetPhonemeAnimation(table, name, *agent, *controller);
        if (gone()) {
            controller->Complete();
            EndTableEntry(*entry);
            return nullptr;
        }
        if (!animation) continue;
        // Held loaded while the table is in use, as a played animation is: the mixers below cannot take it
        // back once the cache has let it go.
        if (HandleObjectInfo* record = animation->GetHandleObjectInfo()) controller->AddResource(*record);
        auto phoneme = std::make_unique<PhonemeEntry>();
        phoneme->mpController = controller;
        phoneme->mShown.Take(table.Find(name)->GetAnimation());
        controller->Play();
        for (const auto& value : animation->mValues) {
            if (AnimationValueInterfaceBase* mixer = FindOrAddMixer(entry->mAnimation, *value))
                mixer->AddValue(*controller, value.get(), 1.0f, nullptr);
        }
        entry->mPhonemes[name] = std::move(phoneme);
    }
    return entry;
}

void LipSync::ApplyTableEntry(TableEntry& entry) {
    Agent* agent = mpAgent.Get();
    if (!agent || !agent->GetNode()) return;
    AnimationManager& manager = agent->GetNode()->GetOrCreateObject<AnimationManager>();
    manager.SetAgent(agent);
    manager.ApplyAnimation(*entry.mpMasterController, entry.mAnimation,
                           AnimationManager::kApplySkeleton | AnimationManager::kApplyMesh);
    entry.mpMasterController->Play();
}

void LipSync::EndTableEntry(TableEntry& entry) {
    if (const Ptr<PlaybackController> master = entry.mpMasterController) {
        master->CallEndCallbacks();
        master->Complete();
    }
    for (auto& [name, phoneme] : entry.mPhonemes) {
        PlaybackController& controller = *phoneme->mpController;
        if (!controller.mFlags.Has(PlaybackController::kExternallyTimed)) {
            controller.CallEndCallbacks();
            controller.Complete();
        }
    }
}

void LipSync::DeleteTableEntry(std::unique_ptr<TableEntry> entry) {
    EndTableEntry(*entry);
    for (auto& [name, phoneme] : entry->mPhonemes) {
        std::erase(mFadingEntries, phoneme.get());
        for (PhonemeEntry** held : {&mpCurrentEntry, &mpEnteringEntry, &mpLeavingEntry}) {
            if (*held == phoneme.get()) *held = nullptr;
        }
    }
    entry->mPhonemes.clear();
    entry->mpMasterController = nullptr;
}

bool LipSync::RebuildChangedTables() {
    const WeakPtr<LipSync> self(this);
    for (auto it = mTables.begin(); it != mTables.end();) {
        const auto& phonemes = it->second->mPhonemes;
        if (std::none_of(phonemes.begin(), phonemes.end(),
                         [](const auto& phoneme) { return phoneme.second->mShown.HasChanged(); })) {
            ++it;
            continue;
        }
        const Handle<PhonemeTable> table = it->second->mhTable;
        const bool current = it->second.get() == mpCurrentTable;
        if (current) mpCurrentTable = nullptr;
        std::unique_ptr<TableEntry> entry = std::move(it->second);
        it = mTables.erase(it);
        DeleteTableEntry(std::move(entry));
        // The current phoneme enters the new entry as after a change of table.
        if (current) SetTable(table);
        if (!self.Get()) return false;
    }
    return true;
}

float LipSync::GetContribution(const String& phoneme) const {
    if (!mpCurrentTable) return 0.0f;
    const auto found = mpCurrentTable->mPhonemes.find(phoneme);
    return found != mpCurrentTable->mPhonemes.end() ? found->second->mpController->mContribution : 0.0f;
}

}  // namespace kestrune
