// The executor runs a set of dialog instances: it starts them, updates them in a sweep, removes those that
// finished and stops them on request. The dialog manager is the one executor of the engine: a periodic
// object that carries out each run's requests and then sweeps, once a frame, and the source of the ids of
// dialog contexts. No script starts a node dialog; game code does, through StartInstance.

#pragma once

#include <memory>
#include <vector>

#include "dlg/run/dlg_instance.h"
#include "engine/periodic.h"
#include "meta/callback.h"

namespace kestrune {

class DlgExecutor {
public:
    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    virtual ~DlgExecutor();

    // The instance's id, which is its context's; -1 when the dialog has no such node.
    int StartInstance(const DlgContext& context, DlgObjID startNode, bool updateNow);
    int StartInstanceByName(const DlgContext& context, Symbol nodeName, bool updateNow);
    // Runs a dry-run copy of the context from the node and answers the node that it ended at, the last one
    // met that passes the criteria; null for none. The finished run stays until the next sweep.
    DlgNode* FindNodeByDryRun(const DlgContext& context, const DlgNodeCriteria& criteria, DlgObjID startNode);
    // The first instance with the id.
    void StopInstance(int id);
    // At once, or at the end of the next sweep.
    void RequestStop(int id, bool immediately);
    void StopAllInstances();
    // Updates every instance, then removes the very ones that finished, then those asked to stop.
    void UpdateInstances();
    [[nodiscard]] DlgInstance* GetInstance(int id) const;
    [[nodiscard]] const std::vector<std::shared_ptr<DlgInstance>>& GetInstances() const { return mInstances; }

protected:
    virtual void OnInstanceStarted(DlgInstance&) {}
    virtual void OnInstanceStopping(DlgInstance&) {}

private:
    void Remove(const std::shared_ptr<DlgInstance>& instance);

    // In the order of their start.
    std::vector<std::shared_ptr<DlgInstance>> mInstances;
    std::vector<int> mPendingStops;
};

class DlgManager final : public DlgExecutor, public UID::Generator, public Periodic {
public:
    // From the node-dialog start-up to its shutdown; null outside.
    // At the head of the periodic objects.
    DlgManager() : Periodic(Order::eFirst) {}

    [[nodiscard]] static DlgManager* Get();
    static void Create();
    static void Destroy();

    void PeriodicCall() override;
    // Empties "all_dlg_state.prop", the lasting state of every dialog.
    static void ClearAllDialogState();

    // Called with the instance's id.
    CallbackList mInstanceStartedCallbacks;
    CallbackList mInstanceStoppedCallbacks;

private:
    void OnInstanceStarted(DlgInstance& instance) override;
    void OnInstanceStopping(DlgInstance& instance) override;
};

}  // namespace kestrune
