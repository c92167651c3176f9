#include "dlg/run/dlg_context_visitor.h"

#include "dlg/run/dlg_node_instance_choices.h"
#include "dlg/run/dlg_node_instance_sequencer.h"
#include "props/property_set.h"

namespace kestrune {

void DlgContextVisitor::VisitChoices(DlgNodeInstanceChoices& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitChooser(DlgNodeInstanceChooser& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitChore(DlgNodeInstanceChore& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitExchange(DlgNodeInstanceExchange& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitExit(DlgNodeInstanceExit& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitJump(DlgNodeInstanceJump& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitLogic(DlgNodeInstanceLogic& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitScript(DlgNodeInstanceScript& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitSequencer(DlgNodeInstanceSequencer& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitStart(DlgNodeInstanceStart& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitWait(DlgNodeInstanceWait& instance) {
    VisitNodeInstance(instance);
}
void DlgContextVisitor::VisitText(DlgNodeInstanceText& instance) {
    VisitNodeInstance(instance);
}

void DlgVisitorNodeFinderCrit::VisitNodeInstance(DlgNodeInstance& instance) {
    ++mVisitCount;
    const DlgNode* node = instance.GetNode();
    if (!node || !mCriteria.Test(node)) return;
    mFoundID = node->GetID();
    instance.RequestStop();
}

const DlgVisitorNodeFinderCritFactory& DlgVisitorNodeFinderCritFactory::Get() {
    static const DlgVisitorNodeFinderCritFactory factory;
    return factory;
}

std::shared_ptr<DlgContextVisitor> DlgVisitorNodeFinderCritFactory::Create() const {
    return std::make_shared<DlgVisitorNodeFinderCrit>();
}

const DlgVisitorPropCollectorFactory& DlgVisitorPropCollectorFactory::Get() {
    static const DlgVisitorPropCollectorFactory factory;
    return factory;
}

std::shared_ptr<DlgContextVisitor> DlgVisitorPropCollectorFactory::Create() const {
    return std::make_shared<DlgVisitorPropCollector>();
}

void DlgVisitorPropCollector::VisitNodeInstance(DlgNodeInstance& instance) {
    ++mVisitCount;
    DlgNode* node = instance.GetNode();
    if (!node || !node->HasProps(mPropsKind)) return;
    const bool filtered = !mKeyFilter.GetKeys(KeyScope::eInherited).empty();
    mCollectedProps.ImportKeyValues(*node->GetProps(mPropsKind), KeyScope::eLocal, true,
                                    filtered ? mKeyFilter.GetHandle() : Handle<PropertySet>());
}

}  // namespace kestrune
