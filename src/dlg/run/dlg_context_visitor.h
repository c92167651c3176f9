// A visitor looks at every context of a run once, just before it does its work: the dialog instance and each
// node instance. A context hands itself to the operation of its own kind; by default the kind operations
// pass the node instance on to VisitNodeInstance.

#pragma once

#include "dlg/dlg_node.h"

namespace kestrune {

class DlgInstance;
class DlgNodeInstance;
class DlgNodeInstanceChoices;
class DlgNodeInstanceChooser;
class DlgNodeInstanceChore;
class DlgNodeInstanceExit;
class DlgNodeInstanceJump;
class DlgNodeInstanceLogic;
class DlgNodeInstanceScript;
class DlgNodeInstanceSequencer;
class DlgNodeInstanceWait;

class DlgContextVisitor {
public:
    DlgContextVisitor() = default;
    DlgContextVisitor(const DlgContextVisitor&) = delete;
    DlgContextVisitor& operator=(const DlgContextVisitor&) = delete;
    virtual ~DlgContextVisitor() = default;

    virtual void VisitInstance(DlgInstance&) {}
    virtual void VisitChoices(DlgNodeInstanceChoices& instance);
    virtual void VisitChooser(DlgNodeInstanceChooser& instance);
    virtual void VisitChore(DlgNodeInstanceChore& instance);
    virtual void VisitExit(DlgNodeInstanceExit& instance);
    virtual void VisitJump(DlgNodeInstanceJump& instance);
    virtual void VisitLogic(DlgNodeInstanceLogic& instance);
    virtual void VisitScript(DlgNodeInstanceScript& instance);
    virtual void VisitSequencer(DlgNodeInstanceSequencer& instance);
    virtual void VisitWait(DlgNodeInstanceWait& instance);
    // The Start, Text and Exchange visits, which only pass on, come here directly.
    virtual void VisitNodeInstance(DlgNodeInstance&) {}

    int mVisitCount = 0;
};

// Records the last visited node that meets the criteria and asks its instance to stop; a dry run with this
// visitor ends at the first such node whose kind honours stop requests.
class DlgVisitorNodeFinderCrit final : public DlgContextVisitor {
public:
    void VisitInstance(DlgInstance&) override { ++mVisitCount; }
    void VisitNodeInstance(DlgNodeInstance& instance) override;
    [[nodiscard]] DlgObjID GetFoundID() const { return mFoundID; }

    DlgNodeCriteria mCriteria;

private:
    DlgObjID mFoundID = DlgObjID::kNull;
};

}  // namespace kestrune
