#include "dlg/nodes/dlg_node_wait.h"

#include "meta/describe.h"

namespace kestrune {

void DlgNodeWait::CopyFrom(const DlgNode& other) {
    DlgNode::CopyFrom(other);
    DlgConditionSet::CopyFrom(&static_cast<const DlgNodeWait&>(other));
}

void Describe(TypeBuilder<DlgNodeWait>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgNode>().Base<DlgConditionSet>();
}

}  // namespace kestrune
