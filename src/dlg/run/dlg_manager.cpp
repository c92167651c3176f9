#include "dlg/run/dlg_manager.h"

#include <algorithm>

#include "dlg/run/dlg_node_instance_choices.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

std::unique_ptr<DlgManager>& TheManager() {
    static auto& manager = *new std::unique_ptr<DlgManager>();
    return manager;
}

}  // namespace

DlgExecutor::~DlgExecutor() {
    // The manager's own hooks are gone by now; an executor of a node instance has none.
    mInstances.clear();
}

int DlgExecutor::StartInstance(const DlgContext& context, DlgObjID startNode, bool updateNow) {
    Dlg* dlg = context.GetDlg();
    if (!dlg || !dlg->FindNode(startNode)) return UID::InvalidID;
    auto instance = std::make_shared<DlgInstance>(context, startNode);
    instance->Start();
    mInstances.push_back(instance);
    OnInstanceStarted(*instance);
    if (updateNow) (void)instance->Update();
    return instance->miUniqueID;
}

int DlgExecutor::StartInstanceByName(const DlgContext& context, Symbol nodeName, bool updateNow) {
    Dlg* dlg = context.GetDlg();
    const DlgNode* node = dlg ? dlg->FindNodeByName(nodeName) : nullptr;
    return node ? StartInstance(context, node->GetID(), updateNow) : UID::InvalidID;
}

DlgNode* DlgExecutor::FindNodeByDryRun(const DlgContext& context, const DlgNodeCriteria& criteria,
                                       DlgObjID startNode) {
    Dlg* dlg = context.GetDlg();
    if (!dlg) return nullptr;
    DlgContext dryRun(context);
    dryRun.mMode = DlgContext::eModeDryRun;
    const std::shared_ptr<DlgVisitorNodeFinderCrit> finder = dryRun.AddNodeFinder();
    finder->mCriteria = criteria;
    if (StartInstance(dryRun, startNode, true) == UID::InvalidID) return nullptr;
    // The run may have unloaded the dialog.
    dlg = context.GetDlg();
    const DlgObjID found = finder->GetFoundID();
    return dlg && !found.IsNull() ? dlg->FindNode(found) : nullptr;
}

void DlgExecutor::Remove(const std::shared_ptr<DlgInstance>& instance) {
    // Held here, since the hook may start or stop other instances.
    const std::shared_ptr<DlgInstance> held = instance;
    OnInstanceStopping(*held);
    std::erase(mInstances, held);
}

void DlgExecutor::StopInstance(int id) {
    const auto found = std::ranges::find(mInstances, id, [](const auto& each) { return each->miUniqueID; });
    if (found != mInstances.end()) Remove(*found);
}

void DlgExecutor::RequestStop(int id, bool immediately) {
    if (immediately) return StopInstance(id);
    mPendingStops.push_back(id);
}

void DlgExecutor::StopAllInstances() {
    const std::vector<std::shared_ptr<DlgInstance>> all = mInstances;
    for (const auto& instance : all) Remove(instance);
}

void DlgExecutor::UpdateInstances() {
    // Instances that start or stop during an update are met in the next sweep.
    const std::vector<std::shared_ptr<DlgInstance>> all = mInstances;
    std::vector<std::shared_ptr<DlgInstance>> finished;
    for (const auto& instance : all)
        if (instance->Update() == DlgInstance::eFinished) finished.push_back(instance);
    for (const auto& instance : finished)
        if (std::ranges::find(mInstances, instance) != mInstances.end()) Remove(instance);
    const std::vector<int> stops = std::exchange(mPendingStops, {});
    for (const int id : stops) StopInstance(id);
}

DlgInstance* DlgExecutor::GetInstance(int id) const {
    const auto found = std::ranges::find(mInstances, id, [](const auto& each) { return each->miUniqueID; });
    return found == mInstances.end() ? nullptr : found->get();
}

DlgManager* DlgManager::Get() {
    return TheManager().get();
}

void DlgManager::Create() {
    if (!TheManager()) TheManager() = std::make_unique<DlgManager>();
}

void DlgManager::Destroy() {
    if (!TheManager()) return;
    TheManager()->StopAllInstances();
    TheManager().reset();
}

// The choices of every run first, then the requests of every run, then the sweep. Each step walks a copy of
// the runs that the step before left, since a run may start or stop others.
void DlgManager::PeriodicCall() {
    for (const std::shared_ptr<DlgInstance>& instance : std::vector(GetInstances()))
        DlgNodeInstanceChoices::UpdateChoices(*instance);
    for (const std::shared_ptr<DlgInstance>& instance : std::vector(GetInstances()))
        instance->ProcessRequests();
    UpdateInstances();
}

void DlgManager::OnInstanceStarted(DlgInstance& instance) {
    mInstanceStartedCallbacks.Call(RefTo(instance.miUniqueID));
}

void DlgManager::ClearAllDialogState() {
    if (PropertySet* state = GetOrCreatePropertySet(DlgContext::kAllDlgStateProp).GetObject()) state->Clear();
}

void DlgManager::OnInstanceStopping(DlgInstance& instance) {
    // A dry run shares the lists of the run that it searches for.
    if (instance.mMode == DlgContext::eModeRun) DlgNodeInstanceChoices::ClearChoices(instance);
    mInstanceStoppedCallbacks.Call(RefTo(instance.miUniqueID));
}

}  // namespace kestrune
