#include "dlg/nodes/dlg_node_jump.h"

#include "meta/describe.h"

namespace kestrune {

void DlgNodeJump::CopyFrom(const DlgNode& other) {
    DlgNode::CopyFrom(other);
    const auto& jump = static_cast<const DlgNodeJump&>(other);
    mJumpToLink = jump.mJumpToLink;
    mJumpToName = jump.mJumpToName;
}

void Describe(TypeBuilder<DlgNodeJump>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mJumpToLink", &DlgNodeJump::mJumpToLink, MemberFlag::kEditorHidden)
        .Member("mJumpToName", &DlgNodeJump::mJumpToName);
}

}  // namespace kestrune
