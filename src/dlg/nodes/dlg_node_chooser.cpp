#include "dlg/nodes/dlg_node_chooser.h"

#include "dlg/dlg_text_target.h"
#include "meta/describe.h"

namespace kestrune {

void DlgChooserOption::CopyFrom(const DlgChild& other) {
    DlgChild::CopyFrom(other);
    DlgConditionSet::CopyFrom(&static_cast<const DlgChooserOption&>(other));
}

int DlgNodeChooser::CollectChildSets(std::vector<DlgChildSet*>& sets) {
    sets.push_back(&mOptions);
    return static_cast<int>(sets.size());
}

void Describe(TypeBuilder<DlgChooserOption>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgChild>().Base<DlgConditionSet>();
}

void Describe(TypeBuilder<DlgChildSetChooserOption>& type) {
    type.Base<DlgChildSet>();
}

void Describe(TypeBuilder<DlgNodeChooser>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mOptions", &DlgNodeChooser::mOptions, MemberFlag::kEditorHidden);
    type.On(Meta::SendToTextTarget,
            [](DlgNodeChooser& node, DlgTextTarget& target) {
                SendHeading(target, "Chooser: ", node.GetID(), node.mName);
            })
        .On(Meta::SendToTextTargetAlt1, [](DlgNodeChooser&, DlgTextTarget& target) { SendEnd(target); });
}

}  // namespace kestrune
