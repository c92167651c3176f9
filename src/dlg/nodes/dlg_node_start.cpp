#include "dlg/nodes/dlg_node_start.h"

#include "dlg/dlg_text_target.h"
#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeStart>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgNode>();
    type.On(Meta::SendToTextTarget, [](DlgNodeStart& node, DlgTextTarget& target) {
        SendHeading(target, "Start:", node.GetID(), node.mName);
    });
}

}  // namespace kestrune
