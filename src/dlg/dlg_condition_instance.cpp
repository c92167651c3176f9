#include "dlg/dlg_condition_instance.h"

#include <map>

#include "core/console.h"
#include "core/timer.h"

namespace kestrune {
namespace {

struct InputRegistry {
    UID::Generator mIDs;
    std::map<int, bool> mStates;
};

// One per process, made on first use.
InputRegistry& Inputs() {
    static auto& registry = *new InputRegistry();
    return registry;
}

}  // namespace

std::unique_ptr<DlgConditionInstance> DlgConditionRule::CreateInstance() const {
    return std::make_unique<DlgConditionInstanceRule>(*this);
}

std::unique_ptr<DlgConditionInstance> DlgConditionTime::CreateInstance() const {
    return std::make_unique<DlgConditionInstanceTime>(*this);
}

std::unique_ptr<DlgConditionInstance> DlgConditionInput::CreateInstance() const {
    return std::make_unique<DlgConditionInstanceInput>(*this);
}

bool DlgConditionInstanceRule::Evaluate(DlgContext*) {
    DlgConditionRule* condition = Resolve<DlgConditionRule>();
    return condition && condition->mRule.EvaluateConditions();
}

DlgConditionInstanceTime::DlgConditionInstanceTime(const DlgCondition& condition)
    : DlgConditionInstance(condition), mStartTicks(Timer::GetTicks()) {
    mbActive = false;
}

void DlgConditionInstanceTime::SetActive(bool active) {
    mbActive = active;
    if (active) mStartTicks = Timer::GetTicks();
}

bool DlgConditionInstanceTime::Evaluate(DlgContext*) {
    if (!mbActive) return false;
    const DlgConditionTime* condition = Resolve<DlgConditionTime>();
    if (!condition || !(condition->mSeconds >= 0.0f)) return false;
    const double elapsed = static_cast<double>(Timer::GetTicks() - mStartTicks) * Timer::GetSecondsPerTick();
    return condition->mSeconds <= elapsed;
}

DlgConditionInstanceInput::DlgConditionInstanceInput(const DlgCondition& condition)
    : DlgConditionInstance(condition), UID::Owner(Inputs().mIDs) {
    Inputs().mStates[miUniqueID] = false;
}

DlgConditionInstanceInput::~DlgConditionInstanceInput() {
    (void)RemoveState();
}

bool DlgConditionInstanceInput::Evaluate(DlgContext*) {
    // A condition that is gone never holds, whatever the input.
    if (!mbActive || !Resolve<DlgConditionInput>()) return false;
    const auto found = Inputs().mStates.find(miUniqueID);
    return found != Inputs().mStates.end() && found->second;
}

bool DlgConditionInstanceInput::RemoveState() {
    return Inputs().mStates.erase(miUniqueID) != 0;
}

void SetInputState(int id, bool given) {
    if (const auto found = Inputs().mStates.find(id); found != Inputs().mStates.end()) found->second = given;
}

std::vector<int> CollectInputIDs(bool given) {
    std::vector<int> ids;
    for (const auto& [id, state] : Inputs().mStates)
        if (state == given) ids.push_back(id);
    return ids;
}

DlgConditionSetInstance::DlgConditionSetInstance(const DlgConditionSet* set) {
    if (!set) return;
    for (const auto& condition : set->GetConditions()) {
        std::unique_ptr<DlgConditionInstance> instance = condition->CreateInstance();
        instance->SetActive(true);
        mConditionInstances.push_back(std::move(instance));
    }
}

bool DlgConditionSetInstance::EvaluateAll(DlgContext* context) const {
    for (const auto& instance : mConditionInstances)
        if (!instance->Evaluate(context)) return false;
    return true;
}

bool DlgConditionSetInstance::GetInputInstanceID(int& id) const {
    id = -1;
    for (const auto& instance : mConditionInstances) {
        const auto* input = dynamic_cast<const DlgConditionInstanceInput*>(instance.get());
        if (!input) continue;
        if (id != -1) Log("Warning, DlgConditionSetInstance has > 1 input instances...\n");
        id = input->miUniqueID;
    }
    return id != -1;
}

}  // namespace kestrune
