// The Chooser and Sequencer visits run one of their children's chains as a sub-dialog in an executor of their
// own, and are done when it has ended, whatever other runs of the same context do. A run that reaches an
// organizer node again inside that node's own sub-dialog ends, so that nesting cannot go on without end.

#pragma once

#include <map>

#include "dlg/run/dlg_manager.h"

namespace kestrune {

class DlgNodeInstanceOrganizer : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceOrganizer() override;

protected:
    // The first node of the chain to run; kNull for none.
    [[nodiscard]] virtual DlgObjID GetNextElement(int mode) = 0;
    State UpdateOrganizer();

private:
    DlgExecutor mExecutor;
};

// An option's conditions, which count from the visit's start.
class DlgChooserOptionInstance final : public DlgConditionSetInstance {
public:
    using DlgConditionSetInstance::DlgConditionSetInstance;
};

// Runs the chain of the first option whose conditions hold, chosen once per visit.
class DlgNodeInstanceChooser final : public DlgNodeInstanceOrganizer {
public:
    using DlgNodeInstanceOrganizer::DlgNodeInstanceOrganizer;

    // Builds the option instances, whose time conditions count from here.
    void Init() override { BuildOptionInstances(); }
    // One for each option of the node, under the option's identity.
    void BuildOptionInstances();
    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitChooser(*this); }
    [[nodiscard]] State Update() override;

    // True for an option that is gone or has no instance.
    [[nodiscard]] bool EvaluateOption(DlgObjID option);
    [[nodiscard]] DlgObjID ChooseOption();

private:
    [[nodiscard]] DlgObjID GetNextElement(int) override { return ChooseOption(); }

    std::map<DlgObjID, std::unique_ptr<DlgChooserOptionInstance>> mOptionInstances;
};

KESTRUNE_TYPE_NAME(class, DlgChooserOptionInstance);

}  // namespace kestrune
