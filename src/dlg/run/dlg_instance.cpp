#include "dlg/run/dlg_instance.h"

#include <algorithm>
#include <optional>

namespace kestrune {

DlgInstance::DlgInstance(const DlgContext& context, DlgObjID startNode)
    : DlgContext(context), mhLockedDlg(mhDlg) {
    mbVisitorsApplied = false;
    Dlg* dlg = GetDlg();
    mStartNode = dlg ? dlg->FindNode(startNode) : nullptr;
}

DlgInstance::DlgInstance(const DlgContext& context, Symbol startNodeName)
    : DlgContext(context), mhLockedDlg(mhDlg) {
    mbVisitorsApplied = false;
    Dlg* dlg = GetDlg();
    mStartNode = dlg ? dlg->FindNodeByName(startNodeName) : nullptr;
}

void DlgInstance::Enter(DlgNode* node) {
    mpCurrentNodeInstance.reset();
    if (!node) return;
    if (mbUpdating) {
        if (!mEnteredThisUpdate.insert(node->GetID()).second) {
            // Back at a node within one update: the chain loops through nodes that complete at once.
            mPendingNodes.clear();
            return;
        }
    }
    mpCurrentNodeInstance = node->CreateInstance(*this);
}

void DlgInstance::Start() {
    DlgNode* start = mStartNode.Get();
    mStartNode = nullptr;
    if (start) Enter(start);
    if (!mpCurrentNodeInstance) AdvanceToPendingNode();
}

DlgInstance::Result DlgInstance::Update() {
    mbUpdating = true;
    mEnteredThisUpdate.clear();
    if (const DlgNodeInstance* current = mpCurrentNodeInstance.get())
        if (const DlgNode* node = current->GetNode()) mEnteredThisUpdate.insert(node->GetID());
    ApplyVisitorsOnce();
    Result result = eFinished;
    while (mpCurrentNodeInstance) {
        // Visitors see a node instance before it does its work, and may ask it to stop.
        mpCurrentNodeInstance->ApplyVisitorsOnce();
        if (!mpCurrentNodeInstance) break;
        const DlgNodeInstance::State state = mpCurrentNodeInstance->Update();
        if (state == DlgNodeInstance::eStateRunning) {
            result = eRunning;
            break;
        }
        if (state == DlgNodeInstance::eStateDone) {
            AdvanceToNextNode();
        } else if (state == DlgNodeInstance::eStateStopped) {
            mpCurrentNodeInstance.reset();
        }
    }
    mbUpdating = false;
    return result;
}

void DlgInstance::AdvanceToNextNode() {
    const DlgNode* node = mpCurrentNodeInstance ? mpCurrentNodeInstance->GetNode() : nullptr;
    Dlg* dlg = GetDlg();
    DlgNode* next = node && dlg ? dlg->FindNode(node->mNext.mDlgObjID) : nullptr;
    Enter(next);
    if (!mpCurrentNodeInstance) AdvanceToPendingNode();
}

void DlgInstance::AdvanceToPendingNode() {
    mpCurrentNodeInstance.reset();
    if (mPendingNodes.empty()) return;
    const DlgObjID id = mPendingNodes.front();
    mPendingNodes.pop_front();
    Dlg* dlg = GetDlg();
    Enter(dlg ? dlg->FindNode(id) : nullptr);
}

void DlgInstance::ProcessRequests() {
    const DlgContextRequest* request = GetRequests().Front();
    if (!request) return;
    if (request->mKind == DlgContextRequest::eRequestExit) {
        mpCurrentNodeInstance.reset();
    } else if (request->mKind == DlgContextRequest::eRequestJump) {
        // Taken out of the arguments first, which go with the list.
        const DlgObjID target = request->mArgs.Get<DlgObjID>(kJumpToNodeIdSymbol, DlgObjID::kNull);
        const auto* given = request->mArgs.GetKeyValuePtr<DCArray<DlgObjID>>(kPendingNodesPostJumpSymbol);
        const std::optional<DCArray<DlgObjID>> pending =
            given ? std::optional<DCArray<DlgObjID>>(*given) : std::nullopt;
        GetRequests().Clear();
        return JumpTo(target, pending ? &*pending : nullptr);
    } else {
        return;
    }
    GetRequests().Clear();
}

void DlgInstance::JumpTo(DlgObjID target, const DCArray<DlgObjID>* pendingAfter) {
    mpCurrentNodeInstance.reset();
    mEnteredThisUpdate.clear();
    Dlg* dlg = GetDlg();
    Enter(dlg ? dlg->FindNode(target) : nullptr);
    mPendingNodes.clear();
    if (pendingAfter) mPendingNodes.assign(pendingAfter->begin(), pendingAfter->end());
}

}  // namespace kestrune
