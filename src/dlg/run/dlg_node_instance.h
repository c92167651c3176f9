// One visit of a node by a running dialog. The dialog instance updates its current node instance each frame;
// the answer says whether the node waits, is done, or has stopped the run. A node instance reaches its node
// only weakly, so a node deleted under it is simply gone.

#pragma once

#include "anim/playback_controller.h"
#include "dlg/dlg_condition_instance.h"
#include "dlg/run/dlg_context.h"

namespace kestrune {

class DlgNodeInstance : public DlgContext, public WeakPointerID<DlgNodeInstance, kDlgWeakSlots> {
public:
    enum State { eStateStart = 1, eStateRunning = 2, eStateDone = 3, eStateStopped = 4 };

    DlgNodeInstance(const DlgContext& parent, const DlgNode& node) : DlgContext(parent), mNode(&node) {
        mbVisitorsApplied = false;
    }

    virtual void Init() {}
    [[nodiscard]] virtual State Update() = 0;
    virtual void Stop() {}
    // The kinds that keep lasting state in the run's lasting property set.
    virtual void InitStateKeys() {}
    [[nodiscard]] virtual bool HasSavedState() const { return false; }
    virtual void SaveState() {}
    virtual void RestoreState() {}

    [[nodiscard]] DlgNode* GetNode() const { return mNode.Get(); }
    template <class Kind>
    [[nodiscard]] Kind* GetNodeAs() const {
        return dynamic_cast<Kind*>(GetNode());
    }
    [[nodiscard]] State GetState() const { return mState; }
    void RequestStop() { mbStopRequested = true; }

protected:
    // Stops once, on the update after the request.
    void HandleStopRequest();
    // The dry-run answer of the kinds that complete at once.
    bool CompletesDryRun() {
        if (mMode != eModeDryRun) return false;
        mState = eStateDone;
        return true;
    }

    State mState = eStateStart;

private:
    WeakPtr<DlgNode, kDlgWeakSlots> mNode;
    bool mbStopRequested = false;
};

// The kinds whose visit only passes on, in every mode.
class DlgNodeInstancePassing : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    [[nodiscard]] State Update() final { return mState = eStateDone; }
};

class DlgNodeInstanceStart final : public DlgNodeInstancePassing {
public:
    using DlgNodeInstancePassing::DlgNodeInstancePassing;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitStart(*this); }
};

class DlgNodeInstanceText final : public DlgNodeInstancePassing {
public:
    using DlgNodeInstancePassing::DlgNodeInstancePassing;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitText(*this); }
};

// An exchange's lines and chore are its data; a run passes over it.
class DlgNodeInstanceExchange final : public DlgNodeInstancePassing {
public:
    using DlgNodeInstancePassing::DlgNodeInstancePassing;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitExchange(*this); }
};

class DlgNodeInstanceExit final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitExit(*this); }
    [[nodiscard]] State Update() override;
};

class DlgNodeInstanceJump final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitJump(*this); }
    [[nodiscard]] State Update() override;
};

class DlgNodeInstanceScript final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitScript(*this); }
    [[nodiscard]] State Update() override;
};

class DlgNodeInstanceLogic final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitLogic(*this); }
    [[nodiscard]] State Update() override;
};

// Holds the run while its chore plays. A chore still playing when the instance goes plays on to its end, and
// one that loops, which has none, ends with it.
class DlgNodeInstanceChore final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceChore() override;
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitChore(*this); }
    [[nodiscard]] State Update() override;
    // Stops and completes the chore unless it has completed.
    void Stop() override;

private:
    Ptr<PlaybackController> mpController;
};

class DlgNodeInstanceWait final : public DlgNodeInstance, public DlgConditionSetInstance {
public:
    DlgNodeInstanceWait(const DlgContext& parent, const DlgNode& node);
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitWait(*this); }
    [[nodiscard]] State Update() override;
};

}  // namespace kestrune
