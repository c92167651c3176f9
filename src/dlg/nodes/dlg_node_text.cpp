#include "dlg/nodes/dlg_node_text.h"

#include "dlg/dlg_text_target.h"
#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeText>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgNode>();
    type.On(Meta::SendToTextTarget, [](DlgNodeText& node, DlgTextTarget& target) {
        SendHeading(target, "Text: ", node.GetID(), node.mName, false);
    });
}

}  // namespace kestrune
