#include "dlg/nodes/dlg_node_chore.h"

#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

void Describe(TypeBuilder<DlgNodeChore>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mChore", &DlgNodeChore::mChore)
        .Member("mPriority", &DlgNodeChore::mPriority)
        .Member("mLooping", &DlgNodeChore::mLooping);
}

}  // namespace kestrune
