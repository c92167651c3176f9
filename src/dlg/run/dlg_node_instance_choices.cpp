#include "dlg/run/dlg_node_instance_choices.h"

#include "meta/describe.h"

namespace kestrune {

std::unique_ptr<DlgNodeInstance> DlgNodeChoices::CreateInstance(const DlgContext& parent) const {
    auto instance = std::make_unique<DlgNodeInstanceChoices>(parent, *this);
    instance->Init();
    return instance;
}

CallbackList& DlgChoiceInputCallbacks() {
    static auto& callbacks = *new CallbackList();
    return callbacks;
}

DlgNodeChoices* DlgChoiceInstance::GetChoicesNode() const {
    Dlg* dlg = mhDlg.GetObject();
    return dlg ? dynamic_cast<DlgNodeChoices*>(dlg->FindNode(mNodeID)) : nullptr;
}

DlgChoice* DlgChoiceInstance::GetChoice() const {
    const DlgNodeChoices* node = GetChoicesNode();
    return node ? dynamic_cast<DlgChoice*>(node->mChoices.FindChild(mChoiceID)) : nullptr;
}

void DlgChoiceInstance::SetProperties(const PropertySet* source) {
    mProps.Clear();
    if (source) mProps.ImportKeyValues(*source, KeyScope::eInherited, true);
}

DlgNodeInstance::State DlgNodeInstanceChoices::Update() {
    HandleStopRequest();
    if (mState == eStateStopped || CompletesDryRun() || mState != eStateStart) return mState;
    // A second visit replaces what the first offered.
    if (const DlgNode* node = GetNode()) {
        ClearNodeChoices(*this, node->GetID(), kDlgActiveInstanceChoicesSymbol);
        ClearNodeChoices(*this, node->GetID(), kDlgPendingInstanceChoicesSymbol);
    }
    PresentChoices(GatherChoices());
    return mState = eStateDone;
}

std::vector<DlgObjID> DlgNodeInstanceChoices::GatherChoices() {
    std::vector<DlgObjID> ids;
    auto* node = GetNodeAs<DlgNodeChoices>();
    if (!node) return ids;
    for (int i = 0; i < node->mChoices.GetCount(); ++i) {
        DlgChoice& choice = node->mChoices.GetTypedChild(i);
        if (choice.HasRule() && !choice.GetRule()->EvaluateConditions()) continue;
        ids.push_back(choice.GetID());
    }
    return ids;
}

void DlgNodeInstanceChoices::PresentChoices(const std::vector<DlgObjID>& ids) {
    int inputCount = 0;
    for (const DlgObjID& id : ids) {
        // Looked up afresh each time: the dry run may run rules that edit the dialog.
        const auto* node = GetNodeAs<DlgNodeChoices>();
        const auto* choice = node ? dynamic_cast<const DlgChoice*>(node->mChoices.FindChild(id)) : nullptr;
        if (!choice) continue;
        // Worth offering only when its chain reaches a node that holds the run.
        DlgNodeCriteria criteria;
        criteria.mClassFlags.Set(DlgClassFlag::kAction);
        if (!mExecutor.FindNodeByDryRun(*this, criteria, choice->GetLinkID())) continue;
        node = GetNodeAs<DlgNodeChoices>();
        choice = node ? dynamic_cast<const DlgChoice*>(node->mChoices.FindChild(id)) : nullptr;
        if (!choice) continue;
        auto instance = std::make_unique<DlgChoiceInstance>(*choice);
        instance->mhDlg = mhDlg;
        instance->mNodeID = node->GetID();
        instance->mChoiceID = choice->GetID();
        instance->SetProperties(&choice->mPropsPres);
        int inputID = -1;
        if (instance->GetInputInstanceID(inputID)) ++inputCount;
        AddChoiceInstance(std::move(instance), kDlgActiveInstanceChoicesSymbol);
    }
    if (inputCount > 0) DlgChoiceInputCallbacks().Call(RefTo(miUniqueID));
}

void DlgNodeInstanceChoices::AddChoiceInstance(std::unique_ptr<DlgChoiceInstance> choice, Symbol key) {
    const DlgNode* node = GetNode();
    DlgChoiceList* list = node ? GetChoiceList(GetChoiceListSet(*this, key), node->GetID()) : nullptr;
    if (list) list->Append(choice.release());
}

PropertySet* DlgNodeInstanceChoices::GetChoiceListSet(const DlgContext& context, Symbol key) {
    PropertySet& shared = context.GetSharedProps();
    if (!shared.ExistKey(key)) shared.Set(key, PropertySet());
    return shared.GetKeyValuePtr<PropertySet>(key);
}

DlgChoiceList* DlgNodeInstanceChoices::GetChoiceList(PropertySet* set, DlgObjID node) {
    if (!set) return nullptr;
    if (!set->ExistKey(node.mID)) set->Set(node.mID, DlgChoiceList());
    return set->GetKeyValuePtr<DlgChoiceList>(node.mID);
}

bool DlgNodeInstanceChoices::HasChoiceList(const PropertySet* set, DlgObjID node) {
    return set && set->ExistKey(node.mID);
}

void DlgNodeInstanceChoices::ClearChoiceList(PropertySet* set, DlgObjID node) {
    if (!HasChoiceList(set, node)) return;
    // Taken out and the key gone before the choices are: a condition that goes finds no list half torn down.
    std::vector<std::unique_ptr<DlgChoiceInstance>> gone;
    if (DlgChoiceList* list = set->GetKeyValuePtr<DlgChoiceList>(node.mID)) {
        for (Ptr<DlgChoiceInstance>& choice : *list) {
            gone.emplace_back(choice.Get());
            choice = nullptr;
        }
        list->ClearElements();
    }
    set->EraseKey(node.mID);
}

void DlgNodeInstanceChoices::ClearNodeChoices(const DlgContext& context, DlgObjID node, Symbol key) {
    ClearChoiceList(GetChoiceListSet(context, key), node);
}

void DlgNodeInstanceChoices::ClearAllChoicesIn(PropertySet& shared, Symbol key) {
    PropertySet* set = shared.GetKeyValuePtr<PropertySet>(key);
    if (set) {
        for (const Symbol node : set->GetKeys(KeyScope::eInherited)) ClearChoiceList(set, DlgObjID(node));
    }
    shared.EraseKey(key);
}

void DlgNodeInstanceChoices::ClearAllChoices(const DlgContext& context, Symbol key) {
    ClearAllChoicesIn(context.GetSharedProps(), key);
}

void DlgNodeInstanceChoices::ClearChoices(const DlgContext& context) {
    ClearAllChoices(context, kDlgActiveInstanceChoicesSymbol);
    ClearAllChoices(context, kDlgPendingInstanceChoicesSymbol);
}

void DlgNodeInstanceChoices::DeleteChoiceLists(PropertySet& shared) {
    ClearAllChoicesIn(shared, kDlgActiveInstanceChoicesSymbol);
    ClearAllChoicesIn(shared, kDlgPendingInstanceChoicesSymbol);
}

std::vector<DlgChoiceInstance*> DlgNodeInstanceChoices::CollectChoiceInstances(const DlgContext& context) {
    std::vector<DlgChoiceInstance*> all;
    const auto* active =
        context.GetSharedProps().GetKeyValuePtr<PropertySet>(kDlgActiveInstanceChoicesSymbol);
    if (!active) return all;
    for (const Symbol node : active->GetKeys(KeyScope::eInherited)) {
        if (const auto* list = active->GetKeyValuePtr<DlgChoiceList>(node))
            for (const Ptr<DlgChoiceInstance>& choice : *list) all.push_back(choice);
    }
    return all;
}

void DlgNodeInstanceChoices::UpdateChoices(DlgInstance& instance) {
    PropertySet* active = GetChoiceListSet(instance, kDlgActiveInstanceChoicesSymbol);
    if (!active || !GetChoiceListSet(instance, kDlgPendingInstanceChoicesSymbol)) return;
    // Held aside while the conditions run, since a rule's script may stop the run or offer anew.
    struct Offered {
        DlgObjID mNode;
        std::vector<std::unique_ptr<DlgChoiceInstance>> mChoices;
        bool mbTaken = false;
    };
    std::vector<Offered> offered;
    for (const Symbol node : active->GetKeys(KeyScope::eInherited)) {
        DlgChoiceList* list = active->GetKeyValuePtr<DlgChoiceList>(node);
        if (!list) continue;
        Offered& each = offered.emplace_back(Offered{DlgObjID(node), {}});
        for (Ptr<DlgChoiceInstance>& choice : *list) {
            each.mChoices.emplace_back(choice.Get());
            choice = nullptr;
        }
        list->ClearElements();
    }
    for (Offered& each : offered) {
        for (const auto& choice : each.mChoices) {
            if (!choice->EvaluateAll(&instance)) continue;
            each.mbTaken = true;
            const DlgChoice* held = choice->GetChoice();
            if (!held) continue;
            PropertySet& args = instance.GetRequests()
                                    .Add(DlgContextRequest::eRequestJump, DlgContextRequest::kJumpPriority)
                                    .mArgs;
            args.Set(kJumpToNodeIdSymbol, held->GetLinkID());
            DCArray<DlgObjID> pending;
            if (const DlgNodeChoices* node = choice->GetChoicesNode()) {
                for (const DlgChild* child : {static_cast<const DlgChild*>(node->GetFirstPreChoice()),
                                              static_cast<const DlgChild*>(node->GetFirstPostChoice())})
                    if (child && !child->GetLinkID().IsNull()) pending.Append(child->GetLinkID());
            }
            if (!pending.IsEmpty()) args.Set(kPendingNodesPostJumpSymbol, pending);
        }
    }
    // The sets are looked up again: the conditions may have stopped the run, which removes them.
    for (Offered& each : offered) {
        if (each.mbTaken) {
            ClearNodeChoices(instance, each.mNode, kDlgActiveInstanceChoicesSymbol);
            ClearNodeChoices(instance, each.mNode, kDlgPendingInstanceChoicesSymbol);
            continue;
        }
        // The others go back, unless their node offered anew meanwhile.
        DlgChoiceList* list =
            GetChoiceList(GetChoiceListSet(instance, kDlgActiveInstanceChoicesSymbol), each.mNode);
        if (!list || !list->IsEmpty()) continue;
        for (auto& choice : each.mChoices) list->Append(choice.release());
    }
}

}  // namespace kestrune
