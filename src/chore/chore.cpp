#include "chore/chore.h"
#include "meta/describe.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "chore/chore_inst.h"
#include "chore/chore_operations.h"
#include "chore/chore_resource.h"
#include "core/console.h"
#include "language/language_database.h"
#include "meta/operations.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

// Of chores inside the chores being visited. No game's chores nest nearly as deep, and a chain that a script
// or a file makes deeper than the stack stops there.
constexpr int kMaxNestedChores = 100;

// A walk of one kind over nested chores. One that starts inside another of its kind takes part in it.
struct Walk {
    std::uint64_t mCurrent = 0;
    int mDepth = 0;
};

Walk gLoadingWalk;
Walk gAudioWalk;
std::uint64_t gLastWalk = 0;

// Marks a chore as visited for as long as it lives; a chore that is being visited already is skipped, and so
// is one nested deeper than kMaxNestedChores, and one that the walk has reached along another way.
class Visit {
public:
    explicit Visit(bool& flag) : mpFlag(&flag) { Enter(!flag); }
    Visit(bool& flag, std::uint64_t& lastWalk, Walk& walk) : mpFlag(&flag), mpWalk(&walk) {
        if (walk.mDepth++ == 0) walk.mCurrent = ++gLastWalk;
        Enter(!flag && lastWalk != walk.mCurrent);
        if (mbEntered) lastWalk = walk.mCurrent;
    }
    ~Visit() {
        if (mpWalk) --mpWalk->mDepth;
        if (!mbEntered) return;
        if (mpFlag) *mpFlag = false;
        --sNesting;
    }
    Visit(const Visit&) = delete;
    [[nodiscard]] bool Entered() const { return mbEntered; }
    // The chore has gone during the visit, and its flag with it.
    void Forget() { mpFlag = nullptr; }

private:
    void Enter(bool free) {
        if (free && sNesting >= kMaxNestedChores) {
            Log("Chores are nested more than {} deep, the rest is left out.\n", sNesting);
            free = false;
        }
        mbEntered = free;
        if (!mbEntered) return;
        *mpFlag = true;
        ++sNesting;
    }

    static inline int sNesting = 0;
    bool* mpFlag;
    Walk* mpWalk = nullptr;
    bool mbEntered = false;
};

bool IsChoreFileName(const String& name) {
    const MetaClassDescription* chores = FindType<Chore>();
    return chores && name.Extension().IsEqualNoCase(chores->GetExtension());
}

}  // namespace

Chore::~Chore() {
    // Whatever lives on in an instance no longer has a chore.
    for (auto it = mResources.rbegin(); it != mResources.rend(); ++it) Release(*it);
    for (auto it = mAgents.rbegin(); it != mAgents.rend(); ++it) Release(*it);
}

void Chore::Release(const std::shared_ptr<ChoreResource>& resource) {
    if (resource) resource->SetChore(nullptr);
}

void Chore::Release(const std::shared_ptr<ChoreAgent>& agent) {
    if (agent) agent->SetChore(nullptr);
}

// Lookups

int Chore::FindAgentIndex(const String& name) const {
    for (int i = 0; i < GetNumAgents(); ++i) {
        if (mAgents[i]->mAgentName.IsEqualNoCase(name)) return i;
    }
    return -1;
}

ChoreAgent* Chore::GetAgent(int index) const {
    return index >= 0 && index < GetNumAgents() ? mAgents[index].get() : nullptr;
}

ChoreResource* Chore::GetResource(int index) const {
    return index >= 0 && index < GetNumResources() ? mResources[index].get() : nullptr;
}

std::shared_ptr<ChoreResource> Chore::ShareResource(int index) const {
    return index >= 0 && index < GetNumResources() ? mResources[index] : nullptr;
}

std::shared_ptr<ChoreAgent> Chore::ShareAgent(int index) const {
    return index >= 0 && index < GetNumAgents() ? mAgents[index] : nullptr;
}

int Chore::GetResourceIndex(const ChoreResource* resource) const {
    for (int i = 0; i < GetNumResources(); ++i) {
        if (mResources[i].get() == resource) return i;
    }
    return -1;
}

bool Chore::FindResourcesByName(const String& name, DArray<int>& out) const {
    out.ClearElements();
    for (int i = 0; i < GetNumResources(); ++i) {
        if (mResources[i]->mResName.IsEqualNoCase(name)) out.Append(i);
    }
    return !out.IsEmpty();
}

int Chore::FindAgentIndexForResource(int resourceIndex) const {
    for (int i = 0; i < GetNumAgents(); ++i) {
        if (mAgents[i]->HasResourceIndex(resourceIndex)) return i;
    }
    return -1;
}

void Chore::GetAgentsForResource(const ChoreResource& resource, std::vector<ChoreAgent*>& out) const {
    const int index = GetResourceIndex(&resource);
    for (const auto& agent : mAgents) {
        if (agent->HasResourceIndex(index)) out.push_back(agent.get());
    }
}

void Chore::GetAgentNames(std::vector<String>& out) const {
    for (const auto& agent : mAgents) out.push_back(agent->mAgentName);
}

bool Chore::FindResourcesAtTime(float time, DArray<int>& out, const MetaClassDescription* type) const {
    out.ClearElements();
    for (int i = 0; i < GetNumResources(); ++i) {
        const ChoreResource& resource = *mResources[i];
        if (type && type != resource.mhObject.GetClassDescription()) continue;
        const bool inside = std::any_of(
            resource.mBlocks.begin(), resource.mBlocks.end(),
            [&](const auto& block) { return block.mStartTime <= time && time <= block.mEndTime; });
        if (inside) out.Append(i);
    }
    return !out.IsEmpty();
}

// Building and editing

int Chore::AddAgent(const String& name) {
    if (const int existing = FindAgentIndex(name); existing >= 0) return existing;
    auto agent = std::make_shared<ChoreAgent>();
    agent->SetChore(this);
    // A new agent owns no resources, so it is only named: a rename would take the resources named after its
    // empty name, and " blocking", for its own.
    agent->mAgentName = name;
    mAgents.push_back(std::move(agent));
    mNumAgents = GetNumAgents();
    return mNumAgents - 1;
}

int Chore::AddResource(const String& name, int flags) {
    DArray<int> found;
    FindResourcesByName(name, found);
    int index = found.IsEmpty() ? -1 : found[0];
    if (index < 0 || !(flags & kReuseResource)) {
        auto resource = std::make_shared<ChoreResource>();
        resource->SetChore(this);
        mResources.push_back(resource);
        mNumResources = GetNumResources();
        index = mNumResources - 1;
        resource->SetResourceName(name);
        Log(kChoreInformation, "New Resource {}, id = {}\n", name, index);
    }
    if ((flags & (kAddChoreAgents | kAttachToChoreAgents)) && IsChoreFileName(name)) {
        const Handle<Chore> hChore(name);
        if (const Chore* named = hChore.GetObject()) {
            std::vector<String> names;
            named->GetAgentNames(names);
            for (const String& agentName : names) {
                if ((flags & kAddChoreAgents) && FindAgentIndex(agentName) < 0) AddAgent(agentName);
                if (flags & kAttachToChoreAgents) {
                    if (ChoreAgent* agent = GetAgent(FindAgentIndex(agentName)))
                        agent->AddResourceIndex(index);
                }
            }
        }
    }
    return index;
}

void Chore::RemoveResource(int index) {
    if (index < 0 || index >= GetNumResources()) return;
    const std::shared_ptr<ChoreResource> removed = mResources[index];
    mResources.erase(mResources.begin() + index);
    for (const auto& agent : mAgents) agent->OnResourceRemoved(index);
    Release(removed);
    mNumResources = GetNumResources();
}

void Chore::RemoveAgent(int index) {
    if (index < 0 || index >= GetNumAgents()) return;
    const std::shared_ptr<ChoreAgent> removed = mAgents[index];
    mAgents.erase(mAgents.begin() + index);
    mNumAgents = GetNumAgents();
    RemoveUnreferencedResources();
    Release(removed);
}

void Chore::RemoveUnreferencedResources() {
    for (int i = 0; i < GetNumResources();) {
        if (FindAgentIndexForResource(i) < 0) {
            RemoveResource(i);
        } else {
            ++i;
        }
    }
}

void Chore::RemoveResourcesWithoutBlocks() {
    for (int i = 0; i < GetNumResources();) {
        if (mResources[i]->mBlocks.IsEmpty()) {
            RemoveResource(i);
        } else {
            ++i;
        }
    }
}

void Chore::RemoveAutoActResources(const String& agentName) {
    const ChoreAgent* named = agentName.empty() ? nullptr : GetAgent(FindAgentIndex(agentName));
    for (int i = 0; i < GetNumResources();) {
        bool remove = false;
        if (mResources[i]->mAAStatus == ChoreResource::eAAGenerated) {
            if (!named) {
                remove = true;
            } else {
                bool byName = false;
                bool byOther = false;
                for (const auto& agent : mAgents) {
                    if (!agent->HasResourceIndex(i)) continue;
                    (agent->mAgentName.IsEqualNoCase(agentName) ? byName : byOther) = true;
                }
                remove = byName && !byOther;
            }
        }
        if (remove) {
            RemoveResource(i);
        } else {
            ++i;
        }
    }
}

void Chore::Clear() {
    while (!mResources.empty()) RemoveResource(0);
    while (!mAgents.empty()) RemoveAgent(0);
    mEditorProps.RemoveKey(kChoreAutoDirectionKey);
}

bool Chore::RenameResource(const String& oldName, const String& newName) {
    bool renamed = false;
    for (const auto& resource : mResources) {
        if (resource->mResName != oldName) continue;
        resource->SetResourceName(newName);
        renamed = true;
    }
    return renamed;
}

void Chore::SetLength(float length) {
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    mLength = 0.0f;
    for (const auto& resource : mResources) {
        if (!resource->mBlocks.IsEmpty()) mLength = std::max(mLength, resource->mBlocks.end()[-1].mEndTime);
        for (const auto& value : resource->mControlAnimation.mValues)
            mLength = std::max(mLength, value->GetMaxTime());
    }
}

void Chore::LoadDependantResources() {
    Visit visit(mbVisiting, mLastWalk, gLoadingWalk);
    if (!visit.Entered()) return;
    const HandleLock<Chore> held{Handle<Chore>(mpHandleInfo)};
    // A load may run the loading call, whose script may read this chore again and so delete it; the walk then
    // ends, and touches nothing of the chore.
    TakenObject<Chore> self;
    (void)self.Take(held);
    // The list is copied: loading may run scripts that edit the chore.
    const std::vector<std::shared_ptr<ChoreResource>> resources = mResources;
    for (const auto& resource : resources) resource->LoadDependantResources();
    if (self.HasChanged()) return visit.Forget();
    // The first resource of each name, as an agent finds its own, looked up once for every agent rather than
    // searched for by each. The resources are held: what the agents load may edit the chore.
    const std::vector<std::shared_ptr<ChoreResource>> named = mResources;
    std::unordered_map<String, const ChoreResource*, NoCaseHash, NoCaseEqual> first;
    for (const auto& resource : named) first.try_emplace(resource->mResName, resource.get());
    const auto agents = mAgents;
    for (const auto& agent : agents) {
        const auto own = first.find(agent->mAgentName);
        agent->LoadDependantResources(own == first.end() ? nullptr : own->second);
    }
    if (self.HasChanged()) visit.Forget();
}

// On every resource

void Chore::ShiftStarts(float delta, bool selectedOnly) {
    for (const auto& resource : mResources) resource->ShiftStarts(delta, selectedOnly);
}

void Chore::ShiftEnds(float delta, bool selectedOnly) {
    for (const auto& resource : mResources) resource->ShiftEnds(delta, selectedOnly);
}

void Chore::MoveStartsWithKeys(float delta, bool selectedOnly) {
    for (const auto& resource : mResources) resource->MoveStartsWithKeys(delta, selectedOnly);
}

void Chore::MoveEndsWithKeys(float delta, bool selectedOnly) {
    for (const auto& resource : mResources) resource->MoveEndsWithKeys(delta, selectedOnly);
}

void Chore::SplitSelectedBlocks(float time) {
    for (const auto& resource : mResources) resource->SplitSelectedBlocks(time);
}

void Chore::MoveSelectedBlocks(float delta, const void* valueDelta, const MetaClassDescription* valueType) {
    for (const auto& resource : mResources) resource->MoveSelectedBlocks(delta, valueDelta, valueType);
}

float Chore::ClampStartMove(float delta, bool selectedOnly) const {
    for (const auto& resource : mResources) delta = resource->ClampStartMove(delta, selectedOnly);
    return delta;
}

float Chore::ClampEndMove(float delta, bool selectedOnly) const {
    for (const auto& resource : mResources) delta = resource->ClampEndMove(delta, selectedOnly);
    return delta;
}

float Chore::ClampStartMoveLockAudio(float delta, bool selectedOnly) const {
    for (const auto& resource : mResources) delta = resource->ClampStartMoveLockAudio(delta, selectedOnly);
    return delta;
}

float Chore::ClampEndMoveLockAudio(float delta, bool selectedOnly) const {
    for (const auto& resource : mResources) delta = resource->ClampEndMoveLockAudio(delta, selectedOnly);
    return delta;
}

void Chore::DeselectAll() {
    for (const auto& resource : mResources) resource->DeselectAll();
}

void Chore::SelectFromTime(float time) {
    DeselectAll();
    for (const auto& resource : mResources) resource->SelectFromTime(time);
}

void Chore::InsertTime(float delta) {
    for (const auto& resource : mResources) resource->ShiftTime(delta);
    DCArray<float> guides = GetGuides();
    for (float& guide : guides) guide += delta;
    StoreGuides(guides);
    mLength += delta;
}

void Chore::ClampSelectedKeyMove(float& delta, void* valueDelta, const MetaClassDescription* valueType) {
    for (const auto& resource : mResources) resource->ClampSelectedKeyMove(delta, valueDelta, valueType);
}

// Editor settings

bool Chore::GetRespectBlocks() {
    if (!mEditorProps.ExistKey(kRespectBlocksKey)) mEditorProps.Set(kRespectBlocksKey, true);
    const bool* on = mEditorProps.GetKeyValuePtr<bool>(kRespectBlocksKey, KeyScope::eLocal);
    return !on || *on;
}

void Chore::SetRespectBlocks(bool on) {
    mEditorProps.Set(kRespectBlocksKey, on);
}

int Chore::GetSelectionMode() const {
    return mEditorProps.Get<int>(kSelectionModeKey, 1);
}

void Chore::SetSelectionMode(int mode) {
    mEditorProps.Set(kSelectionModeKey, mode);
}

bool Chore::GetGuidesEnabled() const {
    return mEditorProps.Get<bool>(kGuidesEnabledKey, false);
}

void Chore::SetGuidesEnabled(bool on) {
    mEditorProps.Set(kGuidesEnabledKey, on);
}

bool Chore::GetSnapToGuides() const {
    return mEditorProps.Get<bool>(kSnapToGuidesKey, false);
}

void Chore::SetSnapToGuides(bool on) {
    mEditorProps.Set(kSnapToGuidesKey, on);
}

bool Chore::GetSnapGuidesToKeys() const {
    return mEditorProps.Get<bool>(kSnapGuidesToKeysKey, false);
}

void Chore::SetSnapGuidesToKeys(bool on) {
    mEditorProps.Set(kSnapGuidesToKeysKey, on);
}

bool Chore::GetMoveKeysPastKeys() const {
    return mEditorProps.Get<bool>(kMoveKeysPastKeysKey, false);
}

void Chore::SetMoveKeysPastKeys(bool on) {
    mEditorProps.Set(kMoveKeysPastKeysKey, on);
}

DCArray<float> Chore::GetGuides() const {
    return mEditorProps.Get<DCArray<float>>(kGuidesKey);
}

void Chore::StoreGuides(const DCArray<float>& guides) {
    mEditorProps.Set(kGuidesKey, guides);
}

void Chore::AddGuide(float time) {
    DCArray<float> guides = GetGuides();
    guides.Append(time);
    StoreGuides(guides);
}

void Chore::RemoveGuide(int index) {
    DCArray<float> guides = GetGuides();
    guides.RemoveElement(index);
    StoreGuides(guides);
}

float Chore::GetGuide(int index) const {
    const DCArray<float> guides = GetGuides();
    return guides.IsValidIndex(index) ? guides[index] : 0.0f;
}

void Chore::SetGuide(int index, float time) {
    DCArray<float> guides = GetGuides();
    if (!guides.IsValidIndex(index)) return;
    guides[index] = time;
    StoreGuides(guides);
}

void Chore::ClearGuides() {
    StoreGuides({});
}

void Chore::RemoveNegativeGuides() {
    DCArray<float> guides = GetGuides();
    guides.RemoveIf([](float guide) { return guide < 0.0f; });
    StoreGuides(guides);
}

PropertySet* Chore::GetAutoDirectionProps() {
    if (!mEditorProps.ExistKey(kChoreAutoDirectionKey))
        mEditorProps.Set(kChoreAutoDirectionKey, PropertySet());
    return mEditorProps.GetKeyValuePtr<PropertySet>(kChoreAutoDirectionKey);
}

Map<String, StyleGuideRef>* Chore::GetStyleGuideRefs() {
    if (!mEditorProps.ExistKey(kChoreStyleguideRefsKey))
        mEditorProps.Set(kChoreStyleguideRefsKey, Map<String, StyleGuideRef>());
    auto* refs = mEditorProps.GetKeyValuePtr<Map<String, StyleGuideRef>>(kChoreStyleguideRefsKey);
    // Each reference follows the style-guide override map.
    if (refs) {
        for (auto& [name, ref] : *refs) ref.Refresh();
    }
    return refs;
}

bool Chore::HasStyleGuideRefs() {
    const Map<String, StyleGuideRef>* refs = GetStyleGuideRefs();
    return refs && !refs->empty();
}

void Chore::GetAgentsWithStyleGuideRefs(std::vector<ChoreAgent*>& out) {
    const Map<String, StyleGuideRef>* refs = GetStyleGuideRefs();
    if (!refs) return;
    for (const auto& [name, ref] : *refs) {
        if (ChoreAgent* agent = GetAgent(FindAgentIndex(name))) out.push_back(agent);
    }
}

// Spoken lines

bool Chore::HasNoAudio() const {
    // A chore that the walk has reached already had no audio, or the walk would have ended there.
    const Visit visit(mbVisiting, mLastWalk, gAudioWalk);
    if (!visit.Entered()) return true;
    return std::all_of(mResources.begin(), mResources.end(),
                       [](const auto& resource) { return resource->HasNoAudio(); });
}

void Chore::FindNextLanguageBlock(ChoreResource*& out, float& time) const {
    out = nullptr;
    float nearest = 99999.0f;
    float found = time;
    for (const auto& resource : mResources) {
        if (!resource->mhObject.As<LanguageResource>()) continue;
        for (const auto& block : resource->mBlocks) {
            const float distance = block.mStartTime - time;
            if (distance < 0.0f || distance > nearest) continue;
            nearest = distance;
            found = block.mStartTime;
            out = resource.get();
        }
    }
    if (out) time = found;
}

namespace {

// A block within this of its line's length is in step with it; a lengthened chore gains this much more.
constexpr float kLanguageSyncTolerance = 0.01f;
constexpr float kLanguageSyncMargin = 0.03f;

// One block of a line, or of a chore that speaks, as it was when the synchronisation began.
struct LanguageBlock {
    std::shared_ptr<ChoreResource> mpResource;
    int mBlockIndex;
    float mLength;  // Of the object in the game's language.
    float mScale;
};

using Resources = std::vector<std::shared_ptr<ChoreResource>>;

// The blocks of the enabled lines that have a voice, and of the nested chores that speak (synchronised
// first), ordered by start; a second block that starts at the same time is not taken, nor one that starts at
// no number, which would stand for every other start in the order. Each resource takes the length of its
// object in the game's language.
std::map<float, LanguageBlock> CollectLanguageBlocks(const Resources& resources,
                                                     std::string_view databaseName) {
    std::map<float, LanguageBlock> blocks;
    for (const auto& resource : resources) {
        if (!resource->mbEnabled || !resource->mhObject.IsSet()) continue;
        bool take = false;
        if (Chore* nested = resource->mhObject.As<Chore>()) {
            if (!nested->HasNoAudio()) {
                nested->SynchronizeLanguageResources(databaseName);
                take = true;
            }
        } else if (LanguageResource* line = resource->mhObject.As<LanguageResource>()) {
            take = line->GetVoiceHandle().GetObject() != nullptr;
        }
        if (!take) continue;
        float length = 0.0f;
        const ObjectRef object = resource->mhObject.GetObjectRef();
        Meta::GetLength(object.mpType->GetDynamicDescription(object.mpObject), length);
        if (!(resource->mResLength > 0.0f) || !(length > 0.0f)) continue;
        for (int i = 0; i < resource->mBlocks.GetSize(); ++i) {
            const auto& block = resource->mBlocks[i];
            if (std::isnan(block.mStartTime)) continue;
            blocks.try_emplace(block.mStartTime,
                               LanguageBlock{resource, i, length,
                                             (block.mEndTime - block.mStartTime) / resource->mResLength});
        }
        resource->mResLength = length;
    }
    return blocks;
}

// Retimes every resource so that the block takes the length of its line, once; answers what that added.
float FitLanguageBlock(const LanguageBlock& record, const Resources& resources) {
    ChoreResource& resource = *record.mpResource;
    float added = 0.0f;
    for (bool adjusted = false;;) {
        Log(kChoreInformation, "Examining block:\n");
        Log(kChoreInformation, "  Resource: {}\n", resource.mResName);
        if (!resource.mBlocks.IsValidIndex(record.mBlockIndex)) break;
        const auto block = resource.mBlocks[record.mBlockIndex];
        const float blockLength = block.mEndTime - block.mStartTime;
        const float lineLength = record.mScale * record.mLength;
        if (std::max(blockLength, lineLength) - std::min(blockLength, lineLength) < kLanguageSyncTolerance) {
            resource.mSyncTime = block.mEndTime;
            break;
        }
        if (adjusted) {
            Log(kChoreNotable, "Failed to synchonize language resource, giving up!\n");
            resource.mSyncTime = block.mEndTime;
            break;
        }
        Log(kChoreInformation, "  The size of this block does not match the size of the resource.\n");
        Log(kChoreInformation, "  block time = {}, res time = {}.\n", blockLength, lineLength);
        added += lineLength - blockLength;
        adjusted = true;
        for (const auto& other : resources) {
            const float from = std::max(other->mSyncTime, block.mStartTime);
            const float to = std::max(other->mSyncTime, block.mEndTime);
            if (to > from) other->RetimeRange(from, to, lineLength);
        }
    }
    return added;
}

}  // namespace

// A resource whose length is not above 0 has nothing to scale by and is left out.
bool Chore::SynchronizeLanguageResources() {
    return SynchronizeLanguageResources(LanguageDatabase::GetGameDatabaseName());
}

bool Chore::SynchronizeLanguageResources(std::string_view databaseName) {
    if (databaseName == LanguageDatabase::kDefaultGameDatabase) return false;
    if (mbLanguageSynchronized) return false;
    mbLanguageSynchronized = true;
    Visit visit(mbVisiting);
    if (!visit.Entered()) return false;
    // A voice may load, and the load may run the loading call, whose script may read this chore again and so
    // delete it; the chore that was read is synchronised when it is next asked, and this one is left.
    const HandleLock<Chore> held{Handle<Chore>(mpHandleInfo)};
    TakenObject<Chore> self;
    (void)self.Take(held);

    const Resources resources = mResources;
    for (const auto& resource : resources) resource->mSyncTime = 0.0f;
    const std::map<float, LanguageBlock> blocks = CollectLanguageBlocks(resources, databaseName);
    if (self.HasChanged()) {
        visit.Forget();
        return false;
    }
    if (blocks.empty()) return false;
    float total = 0.0f;
    for (const auto& [start, record] : blocks) total += FitLanguageBlock(record, mResources);
    if (total > 0.0f) {
        total += kLanguageSyncMargin;
        SetLength(mLength + total);
        Log(kChoreInformation, "Synchronized \"{}\", delta {}.\n", mName, total);
    }
    return true;
}

// Playing

ChoreInst* Chore::CreateInstance(int priority, const Map<String, String>* agentNameMap,
                                 PlaybackController& controller) {
    ChoreInst* instance = controller.AddObject(std::make_unique<ChoreInst>());
    instance->SetChore(Handle<Chore>(mpHandleInfo));
    // The loads may run the loading call, whose script may read this chore again: the instance then plays
    // the chore that was read, and this one is gone.
    TakenObject<Chore> self;
    (void)self.Take(Handle<Chore>(mpHandleInfo));
    LoadDependantResources();
    instance->SetController(controller);
    instance->Build(agentNameMap);
    controller.SetPriority(priority);
    const Chore* played = self.HasChanged() ? instance->GetChore() : this;
    if (!played) return instance;
    controller.SetLength(played->mLength);
    controller.SetName(played->mName);
    controller.mFlags.Set(PlaybackController::kEndPause, played->mbEndPause);
    return instance;
}

std::unique_ptr<ChoreAgentInst> Chore::CreateAgentInst(const std::shared_ptr<ChoreAgent>& choreAgent,
                                                       Agent& agent, PlaybackController* controller) {
    // The chore may be read again while its voices load, and this one is then gone: the agent has no
    // instance, and the play's build goes on with the chore that was read. The voices' and the resources'
    // loads may also run a loading call whose script removes the agent, which then has no instance either.
    TakenObject<Chore> self;
    (void)self.Take(Handle<Chore>(mpHandleInfo));
    const WeakPtr<Agent> held(&agent);
    SynchronizeLanguageResources();
    if (self.HasChanged() || !held.Get()) return nullptr;
    auto instance = std::make_unique<ChoreAgentInst>();
    instance->mLength = mLength;
    instance->SetAgents(choreAgent, agent);
    AddAgentResourcesToInstance(*instance, *choreAgent, controller);
    if (!held.Get()) return nullptr;
    return instance;
}

void Chore::AddAgentResourcesToInstance(ChoreAgentInst& agentInst, const ChoreAgent& choreAgent,
                                        PlaybackController* parent) {
    Visit visit(mbVisiting);
    if (!visit.Entered()) return;
    // A resource's object may load as it adds itself, and the load may run the loading call, whose script may
    // read this chore again and so delete it; the walk then ends, and touches nothing of the chore.
    const HandleLock<Chore> held{Handle<Chore>(mpHandleInfo)};
    TakenObject<Chore> self;
    (void)self.Take(held);
    // A copy: the objects that add themselves may run scripts that edit the chore.
    const DCArray<int> indices = choreAgent.mResources;
    for (const int index : indices) {
        const std::shared_ptr<ChoreResource> resource = ShareResource(index);
        if (!resource || !resource->mbEnabled) continue;
        const Ptr<PlaybackController> controller(new PlaybackController);
        controller->mFlags.Set(PlaybackController::kExternallyTimed);
        controller->SetParent(parent);
        if (resource->mFlags.Has(ChoreResource::kPlayAsMusic))
            controller->mFlags.Set(PlaybackController::kMusic);
        controller->SetLength(resource->mResLength);
        controller->SetPriority(resource->mPriority);
        controller->mFlags.Set(PlaybackController::kSkipSparseValues, resource->mbNoPose);
        if (AnimationValueInterfaceBase* time = resource->FindControlValue(kTimeName)) {
            agentInst.AddControlRecord(ChoreAgentInst::eTimeControl, *controller, *time);
        } else if (parent) {
            controller->mFlags.Set(PlaybackController::kFollowsParentTime);
        }
        if (AnimationValueInterfaceBase* weight = resource->FindControlValue(kContributionName))
            agentInst.AddControlRecord(ChoreAgentInst::eContributionControl, *controller, *weight);

        agentInst.SetCurrent(resource, controller);
        const ObjectRef object = resource->mhObject.GetObjectRef();
        if (object.mpObject && !resource->mbEmbedded)
            controller->AddResource(*resource->mhObject.GetRecord());
        if (object.mpObject && !resource->mbIsAgentResource)
            Meta::AddToChoreAgentInst(object.mpType->GetDynamicDescription(object.mpObject), agentInst);
        Meta::AddToChoreAgentInst(DynamicRefTo(resource->mControlAnimation), agentInst);
        agentInst.SetCurrent(nullptr, nullptr);

        if (parent) {
            parent->mCompletionCallbacks.Add(
                MakeCallback(controller.Get(), &PlaybackController::OnParentComplete));
            parent->mPlayingStateCallbacks.Add(
                MakeCallback(controller.Get(), &PlaybackController::OnParentPlayingChanged));
        }
        if (self.HasChanged()) return visit.Forget();
    }
}

}  // namespace kestrune
