#include "dlg/nodes/dlg_node_choices.h"

#include "dlg/dlg_text_target.h"
#include "logic/runtime_game_logic.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"

namespace kestrune {

DlgChoice::DlgChoice() {
    mPropsPres.AddParent(Handle<PropertySet>(kChoicePresentationFile));
}

DlgChoice::~DlgChoice() = default;

Rule* DlgChoice::GetRule() {
    if (!mpRule) {
        mpRule = std::make_unique<Rule>();
        mpRule->SetLogicProps(RuntimeGameLogic::GetProps());
    }
    mFlags.Set(kHasRule);
    return mpRule.get();
}

void DlgChoice::RemoveRule() {
    mpRule.reset();
    mFlags.Clear(kHasRule);
}

void DlgChoice::CopyFrom(const DlgChild& other) {
    DlgChild::CopyFrom(other);
    const auto& choice = static_cast<const DlgChoice&>(other);
    DlgConditionSet::CopyFrom(&choice);
    RemoveRule();
    if (choice.HasRule() && choice.mpRule) *GetRule() = *choice.mpRule;
    mPropsPres.Clear();
    mPropsPres.ImportKeyValues(choice.mPropsPres, KeyScope::eLocal, true);
    mFlags = choice.mFlags;
}

MetaResult SerializeChoice(DlgChoice& choice, MetaStream& stream) {
    if (stream.IsWriting() && choice.HasRule() && (!choice.mpRule || choice.mpRule->IsEmpty()))
        choice.RemoveRule();
    // The stored parents are read into the list; the default one must not be there twice.
    if (stream.IsReading()) choice.mPropsPres.ClearParents();
    const bool ok = Succeeded(Meta::Serialize.Default(choice, stream));
    if (!ok || stream.HasFailed()) return MetaResult::eFailed;
    if (choice.HasRule()) return Meta::Serialize(*choice.GetRule(), stream);
    return MetaResult::eDone;
}

DlgNodeChoices::DlgNodeChoices() {
    AddChildSet(kChoicesSymbol, mChoices);
    AddChildSet(kPreChoicesSymbol, mPreChoice);
    AddChildSet(kPostChoicesSymbol, mPostChoice);
}

void DlgNodeChoices::InitNew() {
    mPostChoice.AddNewChild(true);
    DlgNode::InitNew();
}

int DlgNodeChoices::CollectChildSets(std::vector<DlgChildSet*>& sets) {
    sets.insert(sets.end(), {&mPreChoice, &mChoices, &mPostChoice});
    return static_cast<int>(sets.size());
}

DlgChoicesChild* DlgNodeChoices::GetFirstPreChoice() const {
    return mPreChoice.GetCount() > 0 ? &mPreChoice.GetTypedChild(0) : nullptr;
}

DlgChoicesChild* DlgNodeChoices::GetFirstPostChoice() const {
    return mPostChoice.GetCount() > 0 ? &mPostChoice.GetTypedChild(0) : nullptr;
}

bool DlgNodeChoices::EnsurePreChoice() {
    if (mPreChoice.GetCount() > 0) return false;
    mPreChoice.AddNewChild(true);
    return true;
}

bool DlgNodeChoices::EnsurePostChoice() {
    if (mPostChoice.GetCount() > 0) return false;
    mPostChoice.AddNewChild(true);
    return true;
}

void Describe(TypeBuilder<DlgChoice>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgChild>()
        .Member("mPropsPres", &DlgChoice::mPropsPres)
        .Base<DlgConditionSet>()
        .Member("mFlags", &DlgChoice::mFlags, MemberFlag::kEditorHidden);
    type.On(Meta::Serialize, SerializeChoice);
}

void Describe(TypeBuilder<DlgChoicesChild>& type) {
    type.AddFlags(ClassFlag::kEditorHidden).Base<DlgChild>(MemberFlag::kEditorHidden);
}

void Describe(TypeBuilder<DlgChildSetChoice>& type) {
    type.Base<DlgChildSet>();
}

void Describe(TypeBuilder<DlgChildSetChoicesChild>& type) {
    type.Base<DlgChildSet>();
}

void Describe(TypeBuilder<DlgNodeChoices>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mChoices", &DlgNodeChoices::mChoices, MemberFlag::kEditorHidden)
        .Member("mPreChoice", &DlgNodeChoices::mPreChoice, MemberFlag::kEditorHidden)
        .Member("mPostChoice", &DlgNodeChoices::mPostChoice, MemberFlag::kEditorHidden);
    type.On(Meta::SendToTextTarget,
            [](DlgNodeChoices& node, DlgTextTarget& target) {
                SendHeading(target, "Choices:", node.GetID(), node.mName);
            })
        .On(Meta::SendToTextTargetAlt1, [](DlgNodeChoices&, DlgTextTarget& target) { SendEnd(target); });
}

}  // namespace kestrune
