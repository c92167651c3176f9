#include "dlg/run/dlg_node_instance_choices.h"

#include <algorithm>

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
        ClearChoiceList(*this, kDlgActiveInstanceChoicesSymbol, node->GetID());
        ClearChoiceList(*this, kDlgPendingInstanceChoicesSymbol, node->GetID());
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
        criteria.mClassFlags.Set(0x1);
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
        GetChoiceList(*this, kDlgActiveInstanceChoicesSymbol, node->GetID()).push_back(std::move(instance));
    }
    if (inputCount > 0) DlgChoiceInputCallbacks().Call(RefTo(miUniqueID));
}

DlgChoiceLists::List& DlgNodeInstanceChoices::GetChoiceList(const DlgContext& context, Symbol key,
                                                            DlgObjID node) {
    return context.GetChoiceLists().mLists[key][node];
}

void DlgNodeInstanceChoices::ClearChoiceList(const DlgContext& context, Symbol key, DlgObjID node) {
    auto& lists = context.GetChoiceLists().mLists;
    const auto found = lists.find(key);
    if (found == lists.end()) return;
    // Moved out first: a condition that goes may not find its list half torn down.
    const auto list = found->second.find(node);
    if (list == found->second.end()) return;
    const DlgChoiceLists::List gone = std::move(list->second);
    found->second.erase(list);
}

void DlgNodeInstanceChoices::ClearAllChoices(const DlgContext& context, Symbol key) {
    auto& lists = context.GetChoiceLists().mLists;
    const auto found = lists.find(key);
    if (found == lists.end()) return;
    const DlgChoiceLists::ByNode gone = std::move(found->second);
    lists.erase(found);
}

void DlgNodeInstanceChoices::ClearChoices(const DlgContext& context) {
    ClearAllChoices(context, kDlgActiveInstanceChoicesSymbol);
    ClearAllChoices(context, kDlgPendingInstanceChoicesSymbol);
}

std::vector<DlgChoiceInstance*> DlgNodeInstanceChoices::CollectChoiceInstances(const DlgContext& context) {
    std::vector<DlgChoiceInstance*> all;
    auto& lists = context.GetChoiceLists().mLists;
    const auto active = lists.find(kDlgActiveInstanceChoicesSymbol);
    if (active == lists.end()) return all;
    for (const auto& [node, list] : active->second)
        for (const auto& choice : list) all.push_back(choice.get());
    return all;
}

void DlgNodeInstanceChoices::UpdateChoices(DlgInstance& instance) {
    auto& lists = instance.GetChoiceLists().mLists;
    // Held aside while the conditions run, since a rule's script may stop the run or offer anew.
    DlgChoiceLists::ByNode offered = std::move(lists[kDlgActiveInstanceChoicesSymbol]);
    lists[kDlgActiveInstanceChoicesSymbol].clear();
    std::vector<DlgObjID> taken;
    for (const auto& [nodeID, list] : offered) {
        for (const auto& choice : list) {
            if (!choice->EvaluateAll(&instance)) continue;
            if (const DlgChoice* held = choice->GetChoice()) {
                DlgContextRequest& request = instance.GetRequests().Add(DlgContextRequest::eRequestJump,
                                                                        DlgContextRequest::kJumpPriority);
                request.mJumpTo = held->GetLinkID();
                std::vector<DlgObjID> pending;
                if (const DlgNodeChoices* node = choice->GetChoicesNode()) {
                    for (const DlgChild* child : {static_cast<const DlgChild*>(node->GetFirstPreChoice()),
                                                  static_cast<const DlgChild*>(node->GetFirstPostChoice())})
                        if (child && !child->GetLinkID().IsNull()) pending.push_back(child->GetLinkID());
                }
                if (!pending.empty()) request.mPendingAfterJump = std::move(pending);
            }
            if (taken.empty() || taken.back() != nodeID) taken.push_back(nodeID);
        }
    }
    // The lists that no choice was taken from go back, unless their node offered anew meanwhile.
    auto& active = lists[kDlgActiveInstanceChoicesSymbol];
    for (auto& [nodeID, list] : offered)
        if (std::ranges::find(taken, nodeID) == taken.end()) active.try_emplace(nodeID, std::move(list));
    for (const DlgObjID& nodeID : taken) ClearChoiceList(instance, kDlgPendingInstanceChoicesSymbol, nodeID);
}

}  // namespace kestrune
