// Editing chains: adding nodes and folders, cutting runs out of chains and putting them elsewhere, and
// deleting nodes with every branch under them. Every operation works on identities and keeps neighbours in
// agreement.

#include <span>
#include <unordered_set>

#include "core/console.h"
#include "dlg/dlg.h"
#include "dlg/nodes/dlg_node_start.h"

namespace kestrune {

DlgFolder& Dlg::AddFolder(Symbol name) {
    auto& folder = *mFolders.emplace_back(std::make_unique<DlgFolder>());
    folder.GenerateNewID();
    folder.mName = name;
    return folder;
}

DlgNode* Dlg::CreateNode(DlgNodeFactory factory, bool newChain, DlgObjID folder, bool generateID) {
    if (!factory) return nullptr;
    if (folder.IsNull()) {
        if (const DlgFolder* defaultFolder = GetDefaultFolder()) folder = defaultFolder->GetID();
    }
    DlgNode* start = nullptr;
    if (newChain && factory != &DlgNodeStart::CreateNode) {
        start = CreateNode(&DlgNodeStart::CreateNode, true, folder, true);
        newChain = false;
    }
    DlgNode* node = mNodes.emplace_back(factory()).get();
    if (generateID) node->GenerateNewID();
    mbNodeMapsValid = false;
    if (DlgFolder* target = FindFolder(folder); newChain && target) target->AddChainHead(node->GetID());
    if (start) (void)MoveNodes(node->GetID(), node->GetID(), start->GetID(), DlgObjID::kNull);
    return node;
}

DlgNode* Dlg::IsolateNode(DlgObjID first, DlgObjID last, bool unlinkChainHeads) {
    if (!CheckNodeLinks()) return nullptr;
    if (!ChainReaches(first, last)) {
        Log("Warning, Dlg::IsolateNode was asked to operate on nodes that do not form a chain\n");
        return nullptr;
    }
    DlgNode* firstNode = FindNode(first);
    DlgNode* lastNode = FindNode(last);
    if (!firstNode || !lastNode) return nullptr;
    const std::vector<DlgChainHead*> heads = CollectChainHeadsTo(first);
    DlgChainHead* head = heads.empty() ? nullptr : heads.front();
    DlgNode* prev = FindNode(firstNode->mPrev.mDlgObjID);
    DlgNode* next = FindNode(lastNode->mNext.mDlgObjID);
    bool retargeted = false;
    if (prev) {
        prev->mNext.mDlgObjID = next ? next->GetID() : DlgObjID::kNull;
        if (next) next->mPrev.mDlgObjID = prev->GetID();
    } else if (head && next) {
        head->SetLinkID(next->GetID());
        retargeted = true;
        next->mPrev.mDlgObjID = DlgObjID::kNull;
    } else if (next) {
        next->mPrev.mDlgObjID = DlgObjID::kNull;
    }
    firstNode->mPrev.mDlgObjID = DlgObjID::kNull;
    lastNode->mNext.mDlgObjID = DlgObjID::kNull;
    if (!retargeted && unlinkChainHeads) UnlinkChainHeadsTo(first);
    mbNodeMapsValid = false;
    return firstNode;
}

bool Dlg::PrependToChain(const DlgChainHead* head, DlgObjID first, DlgObjID last) {
    if (!head) return false;
    // The isolation may remove chain heads from their folder, and this one with them.
    const DlgObjID headID = head->GetID();
    if (!IsolateNode(first, last, true)) return false;
    DlgChainHead* found = FindChainHead(headID);
    if (!found) return false;
    DlgNode* lastNode = FindNode(last);
    DlgNode* oldFirst = FindNode(found->GetLinkID());
    found->SetLinkID(first);
    if (lastNode && oldFirst) {
        lastNode->mNext.mDlgObjID = oldFirst->GetID();
        oldFirst->mPrev.mDlgObjID = last;
    }
    return true;
}

namespace {

// The run's nodes, every node that their branches reach, and the children of all of them: the places from
// which the run is reached.
std::unordered_set<DlgObjID> UnderRun(Dlg& dlg, std::span<const DlgObjID> run) {
    std::unordered_set<DlgObjID> under;
    std::vector<DlgObjID> owned;
    const auto own = [&](const DlgObjID& id) {
        owned.clear();
        if (const DlgNode* node = dlg.FindNode(id)) node->GetOwnedIDs(owned, true);
        under.insert(owned.begin(), owned.end());
    };
    for (DlgObjID id : run) {
        own(id);
        DlgNode* node = dlg.FindNode(id);
        for (const DlgChainHead* head : node ? node->CollectChainHeads() : std::vector<DlgChainHead*>())
            dlg.WalkReachableNodes(head->GetLinkID(), own);
    }
    // A child without an identity, in a damaged file, is no place.
    under.erase(DlgObjID::kNull);
    return under;
}

}  // namespace

bool Dlg::MoveNodes(DlgObjID first, DlgObjID last, DlgObjID prev, DlgObjID next) {
    DlgNode* prevNode = FindNode(prev);
    DlgNode* nextNode = FindNode(next);
    const DlgNode* firstNode = FindNode(first);
    const DlgNode* lastNode = FindNode(last);
    DlgChainHead* prevHead = FindChainHead(prev);
    if (firstNode && lastNode && lastNode->mNext.mDlgObjID == next) {
        if (firstNode->mPrev.mDlgObjID == prev) return true;
        if (firstNode->mPrev.mDlgObjID.IsNull() && prevHead && prevHead->GetLinkID() == first) return true;
    }
    // An insertion point inside the run, or anywhere in the branches under it, would close it into a loop
    // that no folder chain reaches, and which the repair of the next save would delete.
    std::vector<DlgObjID> run;
    CollectChainIDs(first, run);
    const auto runEnd = std::ranges::find(run, last);
    if (runEnd == run.end()) return false;
    run.erase(runEnd + 1, run.end());
    if (const auto under = UnderRun(*this, run); under.contains(prev) || under.contains(next)) return false;

    if (prevHead) {
        if (!next.IsNull() &&
            (prevHead->GetLinkID() != next || !nextNode || !nextNode->mPrev.mDlgObjID.IsNull()))
            return false;
        return PrependToChain(prevHead, first, last);
    }
    if (!next.IsNull()) {
        const std::vector<DlgChainHead*> heads = CollectChainHeadsTo(next);
        if (heads.size() > 1) Log("Warning, > 1 Chain Head points to element...\n");
        if (!heads.empty()) return PrependToChain(heads.front(), first, last);
    }
    if (!VerifySequential(prev, next)) return false;
    DlgNode* isolated = IsolateNode(first, last, true);
    if (!isolated) return false;
    prevNode = FindNode(prev);
    nextNode = FindNode(next);
    if (prevNode) prevNode->mNext.mDlgObjID = isolated->GetID();
    isolated->mPrev.mDlgObjID = prev;
    if (nextNode) nextNode->mPrev.mDlgObjID = last;
    if (DlgNode* lastAgain = FindNode(last)) lastAgain->mNext.mDlgObjID = next;
    return true;
}

namespace {

// The last node of the chain from the node, each node once.
DlgObjID LastOfChain(Dlg& dlg, DlgObjID first) {
    std::vector<DlgObjID> chain;
    dlg.CollectChainIDs(first, chain);
    return chain.empty() ? DlgObjID::kNull : chain.back();
}

}  // namespace

bool Dlg::MoveChainTail(DlgObjID first, DlgObjID prev, DlgObjID next) {
    return FindNode(first) && MoveNodes(first, LastOfChain(*this, first), prev, next);
}

bool Dlg::MoveNode(DlgObjID node, DlgObjID prev, DlgObjID next) {
    return MoveNodes(node, node, prev, next);
}

bool Dlg::MoveNodesToNewChain(DlgObjID first, DlgObjID last, DlgObjID folder) {
    DlgFolder* target = FindFolder(folder);
    if (!target || !IsolateNode(first, last, true)) return false;
    // The isolation may have changed the folders' arrays, but not the folders.
    FindFolder(folder)->AddChainHead(first);
    return true;
}

bool Dlg::MoveChainTailToNewChain(DlgObjID first, DlgObjID folder) {
    return FindNode(first) && MoveNodesToNewChain(first, LastOfChain(*this, first), folder);
}

bool Dlg::MoveNodeToNewChain(DlgObjID node, DlgObjID folder) {
    return MoveNodesToNewChain(node, node, folder);
}

bool Dlg::RemoveNode(DlgObjID id) {
    const auto found = std::ranges::find(mNodes, id, [](const auto& node) { return node->GetID(); });
    if (found == mNodes.end()) return false;
    mNodes.erase(found);
    // The lookups would still hold the deleted node.
    InvalidateNodeMaps();
    return true;
}

void Dlg::UnlinkChainHeadsTo(DlgObjID node) {
    if (DlgFolder* folder = FindFolderOfChainTo(node)) folder->RemoveChainTo(node);
    for (DlgChainHead* head : CollectChainHeadsTo(node)) head->ClearLinkID();
}

bool Dlg::DeleteNodes(DlgObjID first, DlgObjID last, bool unlinkChainHeads) {
    // The run, then the whole chains of its branches and theirs, from a list rather than by recursion, since
    // a damaged file may nest branches without bound. One set for all, so that a branch that links back up
    // ends there.
    struct Run {
        DlgObjID mFirst;
        // kNull for the end of the chain.
        DlgObjID mLast;
        bool mbUnlinkChainHeads;
    };
    std::vector<Run> runs{{first, last, unlinkChainHeads}};
    std::unordered_set<DlgObjID> deleting;
    std::vector<DlgObjID> doomed;
    std::vector<DlgObjID> unlinked;
    bool ok = false;
    bool outermost = true;
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        DlgNode* firstNode = nullptr;
        if (outermost) {
            firstNode = IsolateNode(run.mFirst, run.mLast, run.mbUnlinkChainHeads);
            ok = firstNode != nullptr;
            outermost = false;
        } else if (!deleting.contains(run.mFirst)) {
            // A branch goes whole, from its first node to its end. A branch into the middle of another chain
            // leaves that chain ending before it.
            firstNode = FindNode(run.mFirst);
            DlgNode* prev = firstNode ? FindNode(firstNode->mPrev.mDlgObjID) : nullptr;
            if (prev && prev->mNext.mDlgObjID == run.mFirst && !deleting.contains(prev->GetID()))
                prev->mNext.mDlgObjID = DlgObjID::kNull;
        }
        std::vector<Run> branches;
        for (DlgNode* node = firstNode; node && deleting.insert(node->GetID()).second;) {
            doomed.push_back(node->GetID());
            for (const DlgChainHead* head : node->CollectChainHeads())
                if (FindNode(head->GetLinkID()) && !deleting.contains(head->GetLinkID()))
                    branches.push_back({head->GetLinkID(), DlgObjID::kNull, true});
            node = FindNode(node->mNext.mDlgObjID);
        }
        // The first branch is deleted first.
        runs.insert(runs.end(), branches.rbegin(), branches.rend());
        if (firstNode && run.mbUnlinkChainHeads) unlinked.push_back(run.mFirst);
    }
    InvalidateNodeMaps();
    // In one pass too; of nodes that share an identity, the first goes.
    std::unordered_set<DlgObjID> removed;
    std::erase_if(mNodes, [&](const auto& node) {
        return deleting.contains(node->GetID()) && removed.insert(node->GetID()).second;
    });
    ok &= removed.size() == doomed.size();
    mbNodeMapsValid = false;
    // One pass over the heads that are left, however many chains went.
    const std::unordered_set<DlgObjID> unlinkedSet(unlinked.begin(), unlinked.end());
    for (DlgObjID id : unlinked)
        if (DlgFolder* folder = FindFolderOfChainTo(id)) folder->RemoveChainTo(id);
    for (DlgChainHead* head : CollectChainHeads())
        if (unlinkedSet.contains(head->GetLinkID())) head->ClearLinkID();
    return ok;
}

bool Dlg::DeleteChainFrom(DlgObjID first, bool unlinkChainHeads) {
    return FindNode(first) && DeleteNodes(first, LastOfChain(*this, first), unlinkChainHeads);
}

bool Dlg::DeleteFolder(DlgObjID folder) {
    if (folder == mDefFolderID) return false;
    const auto found = std::ranges::find(mFolders, folder, [](const auto& each) { return each->GetID(); });
    if (found == mFolders.end()) return false;
    std::vector<DlgObjID> targets;
    for (const DlgChainHead& head : (*found)->mNodeChains) targets.push_back(head.GetLinkID());
    for (DlgObjID target : targets) (void)DeleteChainFrom(target, true);
    std::erase_if(mFolders, [&](const auto& each) { return each->GetID() == folder; });
    return true;
}

bool Dlg::DeleteObject(DlgObjID id, DlgObjID owner, bool unlinkChainHeads) {
    if (FindFolder(id)) return DeleteFolder(id);
    if (FindNode(id)) return DeleteNodes(id, id, unlinkChainHeads);
    const DlgNode* ownerNode = FindNode(owner);
    if (!ownerNode) return false;
    Symbol setName;
    DlgChildSet* set = ownerNode->FindChildInSets(id, setName);
    if (!set) return false;
    const DlgObjID target = set->FindChild(id)->GetLinkID();
    if (!set->RemoveChild(id)) return false;
    return target.IsNull() || DeleteChainFrom(target, unlinkChainHeads);
}

}  // namespace kestrune
