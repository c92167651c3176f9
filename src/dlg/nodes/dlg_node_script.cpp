#include "dlg/nodes/dlg_node_script.h"

#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeScript>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mScriptText", &DlgNodeScript::mScriptText, MemberFlag::kEditorHidden);
    type.On(Meta::AddToPanel, [](DlgNodeScript&) {});
}

}  // namespace kestrune
