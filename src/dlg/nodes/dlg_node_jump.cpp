#include "dlg/nodes/dlg_node_jump.h"

#include "meta/describe.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeJump>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mJumpToLink", &DlgNodeJump::mJumpToLink, MemberFlag::kEditorHidden)
        .Member("mJumpToName", &DlgNodeJump::mJumpToName);
}

}  // namespace kestrune
