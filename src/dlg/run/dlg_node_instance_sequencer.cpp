#include "dlg/run/dlg_node_instance_sequencer.h"

#include <algorithm>

#include "core/console.h"
#include "core/random.h"
#include "meta/describe.h"

namespace kestrune {

using Sequencer = DlgNodeSequencer;
using ElemData = DlgNodeInstanceSequencer::ElemInstanceData;

std::unique_ptr<DlgNodeInstance> Sequencer::CreateInstance(const DlgContext& parent) const {
    auto instance = std::make_unique<DlgNodeInstanceSequencer>(parent, *this);
    instance->Init();
    return instance;
}

void Describe(TypeBuilder<ElemData>& type) {
    type.Member("mElemID", &ElemData::mElemID)
        .Member("mbDiedOff", &ElemData::mbDiedOff)
        .Member("miCurNumUsesRemaining", &ElemData::miCurNumUsesRemaining);
}

void DlgNodeInstanceSequencer::Init() {
    mState = eStateStart;
    mCurElemIndex = 0;
    mbDiedOff = false;
    mCompleteCycles = 0;
    mElemUsesInCycle = 0;
    mFinalShuffleElemID = DlgObjID::kNull;
    InitStateKeys();
    if (HasSavedState()) {
        RestoreState();
    } else {
        RebuildElemInstances();
    }
    // Onto an element that can play, without using it.
    (void)GetNextElement(eModeDryRun);
    SaveState();
}

DlgNodeInstance::State DlgNodeInstanceSequencer::Update() {
    HandleStopRequest();
    if (mState == eStateStopped) return mState;
    return UpdateOrganizer();
}

void DlgNodeInstanceSequencer::InitStateKeys() {
    DlgNode* node = GetNode();
    if (!node) return;
    node->RegisterStateKey(eKeyCompleteCycles, kCompleteCycles);
    node->RegisterStateKey(eKeyCurElemIndex, kCurElemIndex);
    node->RegisterStateKey(eKeyDiedOff, kDiedOff);
    node->RegisterStateKey(eKeyFinalShuffle, kFinalShuffle);
    node->RegisterStateKey(eKeyElemData, kElemData);
    node->RegisterStateKey(eKeyElemUsesInCycle, kElemUsesInCycle);
}

bool DlgNodeInstanceSequencer::HasSavedState() const {
    const DlgNode* node = GetNode();
    const PropertySet* props = GetInstanceProps();
    return node && props && props->ExistKey(node->GetStateKey(eKeyCompleteCycles));
}

void DlgNodeInstanceSequencer::SaveState() {
    const DlgNode* node = GetNode();
    PropertySet* props = GetInstanceProps();
    if (!node || !props) return;
    props->Set(node->GetStateKey(eKeyCompleteCycles), mCompleteCycles);
    props->Set(node->GetStateKey(eKeyCurElemIndex), mCurElemIndex);
    props->Set(node->GetStateKey(eKeyDiedOff), mbDiedOff);
    props->Set(node->GetStateKey(eKeyFinalShuffle), mFinalShuffleElemID);
    props->Set(node->GetStateKey(eKeyElemUsesInCycle), mElemUsesInCycle);
    DCArray<ElemData> data;
    for (const ElemData& each : mElemInstances) data.Append(each);
    props->Set(node->GetStateKey(eKeyElemData), data);
}

void DlgNodeInstanceSequencer::RestoreState() {
    const DlgNode* node = GetNode();
    const PropertySet* props = GetInstanceProps();
    if (!node || !props) return;
    mCompleteCycles =
        props->GetKeyValue<int>(node->GetStateKey(eKeyCompleteCycles)).value_or(mCompleteCycles);
    mCurElemIndex = props->GetKeyValue<int>(node->GetStateKey(eKeyCurElemIndex)).value_or(mCurElemIndex);
    mbDiedOff = props->GetKeyValue<bool>(node->GetStateKey(eKeyDiedOff)).value_or(mbDiedOff);
    mFinalShuffleElemID =
        props->GetKeyValue<DlgObjID>(node->GetStateKey(eKeyFinalShuffle)).value_or(mFinalShuffleElemID);
    mElemUsesInCycle =
        props->GetKeyValue<int>(node->GetStateKey(eKeyElemUsesInCycle)).value_or(mElemUsesInCycle);
    mElemInstances.clear();
    if (const auto* data = props->GetKeyValuePtr<DCArray<ElemData>>(node->GetStateKey(eKeyElemData))) {
        mElemInstances.assign(data->begin(), data->end());
        // Elements added, removed or replaced since: a new order, keeping die-off.
        if (!ElemInstancesMatchNode()) RebuildElemInstances();
    }
}

Sequencer::Element* DlgNodeInstanceSequencer::GetElement(const ElemData& instance) const {
    const Sequencer* node = GetSequencerNode();
    return node ? dynamic_cast<Sequencer::Element*>(node->mElements.FindChild(instance.mElemID)) : nullptr;
}

bool DlgNodeInstanceSequencer::IsUsable(const ElemData& instance) const {
    return !instance.mbDiedOff && GetElement(instance) &&
           (instance.miCurNumUsesRemaining > 0 || instance.miCurNumUsesRemaining == -1);
}

bool DlgNodeInstanceSequencer::Use(ElemData& instance, bool& usableAfter) const {
    usableAfter = false;
    const Sequencer::Element* element = GetElement(instance);
    if (instance.mbDiedOff || !element) return false;
    const int uses = instance.miCurNumUsesRemaining;
    if (uses < 1) {
        usableAfter = uses == -1;
        return usableAfter;
    }
    instance.miCurNumUsesRemaining = uses - 1;
    usableAfter = uses >= 2;
    if (instance.miCurNumUsesRemaining == 0 && element->mbDieOff) instance.mbDiedOff = true;
    return true;
}

ElemData* DlgNodeInstanceSequencer::GetCurrentElemInstance() {
    if (mbDiedOff || mCurElemIndex < 0 || mCurElemIndex >= static_cast<int>(mElemInstances.size()))
        return nullptr;
    return &mElemInstances[mCurElemIndex];
}

bool DlgNodeInstanceSequencer::IsCurrentElemUsable() {
    const ElemData* current = GetCurrentElemInstance();
    return current && IsUsable(*current);
}

void DlgNodeInstanceSequencer::UseCurrentElem() {
    bool usableAfter = false;
    if (ElemData* current = GetCurrentElemInstance(); current && Use(*current, usableAfter))
        ++mElemUsesInCycle;
}

bool DlgNodeInstanceSequencer::ElemInstancesMatchNode() const {
    const Sequencer* node = GetSequencerNode();
    if (!node) return true;
    if (static_cast<int>(mElemInstances.size()) != node->mElements.GetCount()) return false;
    return std::ranges::all_of(mElemInstances,
                               [&](const ElemData& each) { return node->mElements.FindChild(each.mElemID); });
}

void DlgNodeInstanceSequencer::BuildElemInstances() {
    const Sequencer* node = GetSequencerNode();
    if (!node) return;
    std::vector<ElemData> first;
    std::vector<ElemData> middle;
    std::vector<ElemData> last;
    for (int i = 0; i < node->mElements.GetCount(); ++i) {
        const Sequencer::Element& element = node->mElements.GetTypedChild(i);
        ElemData instance{element.GetID(), false, 0};
        // Any other value leaves the element without uses.
        if (element.mRepeat == Sequencer::eIndefinitely) {
            instance.miCurNumUsesRemaining = -1;
        } else if (element.mRepeat >= Sequencer::eOne && element.mRepeat <= Sequencer::eSix) {
            instance.miCurNumUsesRemaining = element.mRepeat - 1;
        }
        auto& list = element.mPlayPosition == Sequencer::eFirst  ? first
                     : element.mPlayPosition == Sequencer::eLast ? last
                                                                 : middle;
        list.push_back(instance);
    }
    mElemInstances = std::move(first);
    if (node->mPlaybackMode == Sequencer::eSequential) {
        mElemInstances.insert(mElemInstances.end(), middle.begin(), middle.end());
    } else if (node->mPlaybackMode == Sequencer::eShuffle && !middle.empty()) {
        // The last cycle's final element does not start this one, unless every element is that one.
        bool avoidRepeat = middle.size() >= 2 && !mFinalShuffleElemID.IsNull() &&
                           std::ranges::any_of(middle, [&](const ElemData& each) {
                               return each.mElemID != mFinalShuffleElemID;
                           });
        while (!middle.empty()) {
            const int count = static_cast<int>(middle.size());
            const double fraction = Random::Next() / static_cast<double>(Random::kMax);
            const int pick = std::min(static_cast<int>(static_cast<float>(count * fraction)), count - 1);
            if (avoidRepeat && middle[pick].mElemID == mFinalShuffleElemID) continue;
            avoidRepeat = false;
            mElemInstances.push_back(middle[pick]);
            middle.erase(middle.begin() + pick);
        }
        mFinalShuffleElemID = mElemInstances.back().mElemID;
    }
    mElemInstances.insert(mElemInstances.end(), last.begin(), last.end());
    mCurElemIndex = 0;
}

void DlgNodeInstanceSequencer::RebuildElemInstances() {
    const std::vector<ElemData> snapshot = std::exchange(mElemInstances, {});
    BuildElemInstances();
    for (const ElemData& old : snapshot) {
        const auto same = std::ranges::find(mElemInstances, old.mElemID, &ElemData::mElemID);
        if (same != mElemInstances.end()) same->mbDiedOff = old.mbDiedOff;
    }
    mElemUsesInCycle = 0;
    SaveState();
}

bool DlgNodeInstanceSequencer::AdvanceCurrentElem() {
    const Sequencer* node = GetSequencerNode();
    if (!node) return false;
    if (!GetCurrentElemInstance()) {
        Log("Warning, DlgNodeInstanceSequencer::AdvanceCurrentElem called when the current element instance "
            "is "
            "invalid.  Resetting...\n");
        RebuildElemInstances();
        const ElemData* current = GetCurrentElemInstance();
        if (!current) return false;
        if (IsUsable(*current)) return true;
    }
    ++mCurElemIndex;
    for (int rebuilds = 0; rebuilds < 2;) {
        if (mCurElemIndex < static_cast<int>(mElemInstances.size())) {
            if (IsUsable(mElemInstances[mCurElemIndex])) return true;
            ++mCurElemIndex;
            continue;
        }
        // The end of the cycle.
        if (mElemUsesInCycle > 0) ++mCompleteCycles;
        if (node->mLifetimeMode == Sequencer::eDieOff) {
            mbDiedOff = true;
            mCurElemIndex = 0;
            return false;
        }
        RebuildElemInstances();
        ++rebuilds;
    }
    return false;
}

DlgObjID DlgNodeInstanceSequencer::GetNextElement(int mode) {
    if (mbDiedOff) return DlgObjID::kNull;
    DlgObjID result = DlgObjID::kNull;
    bool usable = IsCurrentElemUsable();
    if (!usable) {
        usable = AdvanceCurrentElem();
        SaveState();
    }
    if (usable)
        if (const ElemData* current = GetCurrentElemInstance())
            if (const Sequencer::Element* element = GetElement(*current)) result = element->GetLinkID();
    if (mode == eModeRun) {
        if (usable) {
            UseCurrentElem();
            if (!IsCurrentElemUsable()) (void)AdvanceCurrentElem();
        }
        SaveState();
    }
    return result;
}

}  // namespace kestrune
