#include "dlg/nodes/dlg_node_logic.h"

#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeLogic>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgNode>().Member("mRule", &DlgNodeLogic::mRule);
}

}  // namespace kestrune
