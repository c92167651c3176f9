#include "dlg/nodes/dlg_node_exit.h"

#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeExit>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgNode>();
}

}  // namespace kestrune
