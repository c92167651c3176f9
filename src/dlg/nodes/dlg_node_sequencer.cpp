#include "dlg/nodes/dlg_node_sequencer.h"

#include "dlg/dlg_text_target.h"
#include "meta/describe.h"

namespace kestrune {

using Sequencer = DlgNodeSequencer;

void Sequencer::Element::CopyFrom(const DlgChild& other) {
    DlgChild::CopyFrom(other);
    const auto& element = static_cast<const Element&>(other);
    mRepeat = element.mRepeat;
    mPlayPosition = element.mPlayPosition;
    mbDieOff = element.mbDieOff;
}

int Sequencer::CollectChildSets(std::vector<DlgChildSet*>& sets) {
    sets.push_back(&mElements);
    return static_cast<int>(sets.size());
}

void Describe(TypeBuilder<Sequencer::Element>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgChild>()
        .Member("mRepeat", &Sequencer::Element::mRepeat)
        .Values({{"eMaxPlusOne", Sequencer::eMaxPlusOne},
                 {"eIndefinitely", Sequencer::eIndefinitely},
                 {"eSix", Sequencer::eSix},
                 {"eFive", Sequencer::eFive},
                 {"eFour", Sequencer::eFour},
                 {"eThree", Sequencer::eThree},
                 {"eTwo", Sequencer::eTwo},
                 {"eOne", Sequencer::eOne}})
        .Member("mPlayPosition", &Sequencer::Element::mPlayPosition)
        .Values({{"eLast", Sequencer::eLast},
                 {"eFirst", Sequencer::eFirst},
                 {"eUnspecified", Sequencer::eUnspecified}})
        .Member("mbDieOff", &Sequencer::Element::mbDieOff);
}

void Describe(TypeBuilder<Sequencer::DlgChildSetElement>& type) {
    type.Base<DlgChildSet>();
}

void Describe(TypeBuilder<Sequencer>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mElements", &Sequencer::mElements, MemberFlag::kEditorHidden)
        .Member("mPlaybackMode", &Sequencer::mPlaybackMode)
        .Values({{"eShuffle", Sequencer::eShuffle}, {"eSequential", Sequencer::eSequential}})
        .Member("mLifetimeMode", &Sequencer::mLifetimeMode)
        .Values({{"eDieOff", Sequencer::eDieOff}, {"eLooping", Sequencer::eLooping}})
        .Member("mElemUseCriteria", &Sequencer::mElemUseCriteria, MemberFlag::kEditorHidden);
    type.On(Meta::SendToTextTarget,
            [](Sequencer& node, DlgTextTarget& target) {
                SendHeading(target, "Sequencer: ", node.GetID(), node.mName);
            })
        .On(Meta::SendToTextTargetAlt1, [](Sequencer&, DlgTextTarget& target) { SendEnd(target); });
}

}  // namespace kestrune
