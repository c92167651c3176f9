// A running node dialog: a context, the node instance being run, and the nodes to run when its chain ends.
// Each update runs node instances until one waits. A run that comes back to a node within one update ends,
// so that nodes which complete at once cannot loop; a loop through a jump takes a frame a turn.

#pragma once

#include <deque>
#include <unordered_set>

#include "dlg/run/dlg_node_instance.h"

namespace kestrune {

class DlgInstance : public DlgContext {
public:
    enum Result { eFinished = 1, eRunning = 2 };

    DlgInstance(const DlgContext& context, DlgObjID startNode);
    // Starts at the node of that name.
    DlgInstance(const DlgContext& context, Symbol startNodeName);

    void Start();
    Result Update();
    // The most urgent request of the run: an exit ends it, a jump moves it.
    void ProcessRequests();
    // The pending nodes become those given, or none.
    void JumpTo(DlgObjID target, const DCArray<DlgObjID>* pendingAfter);
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitInstance(*this); }
    // Drops the current node instance, which ends the run.
    void ReleaseCurrentNodeInstance() { mpCurrentNodeInstance.reset(); }

    [[nodiscard]] DlgNodeInstance* GetCurrentNodeInstance() const { return mpCurrentNodeInstance.get(); }
    [[nodiscard]] bool IsRunning() const { return mpCurrentNodeInstance != nullptr; }

private:
    void Enter(DlgNode* node);
    void AdvanceToNextNode();
    void AdvanceToPendingNode();

    // Held loaded while the run lasts: its node instances reach their nodes weakly, and a dialog that the
    // cache unloaded and loaded again would leave them with nothing to run.
    HandleLock<Dlg> mhLockedDlg;
    std::unique_ptr<DlgNodeInstance> mpCurrentNodeInstance;
    WeakPtr<DlgNode, kDlgWeakSlots> mStartNode;
    std::deque<DlgObjID> mPendingNodes;
    // The nodes entered during the update that is under way; a set, since a chain of instant nodes may be
    // long.
    std::unordered_set<DlgObjID> mEnteredThisUpdate;
    bool mbUpdating = false;
};

KESTRUNE_TYPE_NAME(class, DlgInstance);

}  // namespace kestrune
