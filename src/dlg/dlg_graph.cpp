// Questions about the graph of a dialog: chain heads, neighbours, chains and the nodes reachable from one.
// Links can loop, so every walk remembers what it has visited.

#include <unordered_set>

#include "core/console.h"
#include "dlg/dlg.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

// Walks a chain along mNext, each node once; stops when the visit answers false.
template <class Visit>
void WalkChain(Dlg& dlg, DlgNode* node, Visit&& visit) {
    std::unordered_set<const DlgNode*> seen;
    while (node && seen.insert(node).second && visit(*node)) node = dlg.FindNode(node->mNext.mDlgObjID);
}

}  // namespace

// Straight from the nodes and folders, without a walk over every member of the dialog and its lines.
std::vector<DlgChainHead*> Dlg::CollectChainHeads() {
    std::vector<DlgChainHead*> heads;
    for (const auto& node : mNodes) {
        const std::vector<DlgChainHead*> ofNode = node->CollectChainHeads();
        heads.insert(heads.end(), ofNode.begin(), ofNode.end());
    }
    for (const auto& folder : mFolders)
        for (DlgChainHead& head : folder->mNodeChains) heads.push_back(&head);
    return heads;
}

DlgChainHead* Dlg::FindChainHead(DlgObjID id) {
    for (DlgChainHead* head : CollectChainHeads())
        if (head->GetID() == id) return head;
    return nullptr;
}

std::vector<DlgChainHead*> Dlg::CollectChainHeadsTo(DlgObjID node) {
    std::vector<DlgChainHead*> heads = CollectChainHeads();
    std::erase_if(heads, [&](const DlgChainHead* head) { return head->GetLinkID() != node; });
    return heads;
}

DlgChainHead* Dlg::FindChainHeadOf(DlgObjID id) {
    DlgNode* first = FindNode(id);
    if (!first) return FindChainHead(id);
    std::unordered_set<const DlgNode*> seen{first};
    while (DlgNode* prev = FindNode(first->mPrev.mDlgObjID)) {
        if (!seen.insert(prev).second) break;
        first = prev;
    }
    const std::vector<DlgChainHead*> heads = CollectChainHeadsTo(first->GetID());
    return heads.empty() ? nullptr : heads.front();
}

DlgObjID Dlg::FindChildOwner(DlgObjID child) const {
    for (const auto& node : mNodes) {
        std::vector<DlgObjID> owned;
        node->GetOwnedIDs(owned, false);
        if (std::ranges::find(owned, child) != owned.end()) return node->GetID();
    }
    return DlgObjID::kNull;
}

void Dlg::CollectNodeChildIDs(DlgObjID node, std::set<DlgObjID>& ids) {
    ids.clear();
    if (const DlgNode* found = FindNode(node)) {
        std::vector<DlgObjID> owned;
        found->GetOwnedIDs(owned, false);
        ids.insert(owned.begin(), owned.end());
    }
}

const MetaClassDescription* Dlg::GetMetaClassDescriptionOf(DlgObjID id) {
    if (id == GetID()) return &TypeOf<Dlg>();
    if (DlgNode* node = FindNode(id)) return DynamicRefTo(*node).mpType;
    if (FindFolder(id)) return &TypeOf<DlgFolder>();
    if (DlgChainHead* head = FindChainHead(id)) return DynamicRefTo(*head).mpType;
    return nullptr;
}

DlgObjID Dlg::GetNextID(DlgObjID id) {
    if (const DlgNode* node = FindNode(id)) return node->mNext.mDlgObjID;
    if (const DlgChainHead* head = FindChainHead(id)) return head->GetLinkID();
    return DlgObjID::kNull;
}

DlgObjID Dlg::GetPrevID(DlgObjID id) {
    const DlgNode* node = FindNode(id);
    if (!node) return DlgObjID::kNull;
    if (!node->mPrev.mDlgObjID.IsNull()) return node->mPrev.mDlgObjID;
    const std::vector<DlgChainHead*> heads = CollectChainHeadsTo(id);
    return heads.empty() ? DlgObjID::kNull : heads.front()->GetID();
}

void Dlg::CollectChainIDs(DlgObjID id, std::vector<DlgObjID>& ids) {
    DlgNode* node = FindNode(id);
    if (!node) {
        const DlgChainHead* head = FindChainHead(id);
        if (!head) return;
        ids.push_back(head->GetID());
        node = FindNode(head->GetLinkID());
    }
    WalkChain(*this, node, [&](const DlgNode& each) {
        ids.push_back(each.GetID());
        return true;
    });
}

DlgNode* Dlg::FindInChain(DlgObjID wanted, DlgObjID start, DlgObjID stop) {
    DlgNode* node = FindNode(start);
    if (!node) {
        const DlgChainHead* head = FindChainHead(start);
        node = head ? FindNode(head->GetLinkID()) : nullptr;
    }
    DlgNode* found = nullptr;
    WalkChain(*this, node, [&](DlgNode& each) {
        if (each.GetID() == stop) return false;
        if (each.GetID() == wanted) found = &each;
        return found == nullptr;
    });
    return found;
}

DlgNode* Dlg::FindInChainOfHead(DlgObjID wanted, const DlgChainHead* head, DlgObjID stop) {
    return head ? FindInChain(wanted, head->GetLinkID(), stop) : nullptr;
}

bool Dlg::ChainReaches(DlgObjID first, DlgObjID last) {
    bool reached = false;
    WalkChain(*this, FindNode(first), [&](const DlgNode& each) {
        reached = each.GetID() == last;
        return !reached;
    });
    return reached;
}

bool Dlg::VerifySequential(DlgObjID first, DlgObjID second) {
    const DlgNode* a = FindNode(first);
    const DlgNode* b = FindNode(second);
    if ((!a && !first.IsNull()) || (!b && !second.IsNull())) {
        Log("Warning in Dlg::VerifySequential: bad node id(s) encountered\n");
        return false;
    }
    if (first.IsNull() && second.IsNull()) return false;
    if (a) {
        if (b) return a->mNext.mDlgObjID == second && b->mPrev.mDlgObjID == first;
        return a->mNext.mDlgObjID.IsNull();
    }
    return b->mPrev.mDlgObjID.IsNull();
}

void Dlg::WalkReachableNodes(DlgObjID start, const std::function<void(const DlgObjID&)>& visit) {
    // The visit may change the dialog, so identities wait on the stack, since it may delete a node that
    // waits there, and the node's links are read from what it says after its visit.
    std::vector<DlgObjID> stack;
    std::unordered_set<DlgObjID> visited;
    if (FindNode(start)) stack.push_back(start);
    std::vector<DlgObjID> linked;
    while (!stack.empty()) {
        const DlgObjID id = stack.back();
        stack.pop_back();
        if (!FindNode(id) || !visited.insert(id).second) continue;
        visit(id);
        const DlgNode* node = FindNode(id);
        if (!node) continue;
        linked.clear();
        node->GetLinkedIDs(linked);
        for (DlgObjID next : linked)
            if (FindNode(next) && !visited.contains(next)) stack.push_back(next);
    }
}

DlgNode* Dlg::FindRootChainNode(DlgObjID id) {
    for (std::size_t f = 0; f < mFolders.size(); ++f) {
        for (int h = 0; h < mFolders[f]->mNodeChains.GetSize(); ++h) {
            const DlgObjID first = mFolders[f]->mNodeChains[h].GetLinkID();
            bool found = false;
            WalkReachableNodes(first, [&](DlgObjID visited) {
                const DlgNode* node = FindNode(visited);
                if (!node) return;
                std::vector<DlgObjID> owned;
                node->GetOwnedIDs(owned, true);
                found |= std::ranges::find(owned, id) != owned.end();
            });
            if (found) return FindNode(first);
        }
    }
    return nullptr;
}

int Dlg::GetChainContextType(DlgObjID start) {
    int result = eCCUnspecified;
    WalkReachableNodes(start, [&](DlgObjID visited) {
        const DlgNode* node = FindNode(visited);
        if (!node) return;
        const Flags flags = node->GetClassFlags();
        if (flags.Has(DlgClassFlag::kAction)) {
            result = eCCAction;
        } else if (flags.Has(DlgClassFlag::kData)) {
            result = eCCData;
        }
    });
    return result;
}

int Dlg::GetChainContextTypeOfChainHead(DlgObjID head) {
    const DlgChainHead* found = FindChainHead(head);
    return found ? GetChainContextType(found->GetLinkID()) : eCCUnspecified;
}

void Dlg::Visit(DlgFolder* folder, DlgChainHead* head, DlgNode* node, const VisitStep& pre,
                const VisitStep& post) {
    const auto step = [](const VisitStep& operation, ObjectRef object) {
        if (operation) operation(object);
    };
    // Shared by the branches, so that a link back up the graph ends the walk. The walk keeps its own stack,
    // since a damaged file may nest branches without bound: a chain to walk, or a node whose branches are
    // done.
    std::unordered_set<const DlgNode*> seen;
    struct Task {
        DlgChainHead* mpChain;
        DlgNode* mpNode;
        bool mbBranchesDone;
    };
    std::vector<Task> tasks;
    const auto enter = [&](DlgNode* each) {
        if (!each || !seen.insert(each).second) return;
        step(pre, DynamicRefTo(*each));
        tasks.push_back({nullptr, each, true});
        std::vector<DlgChildSet*> sets;
        each->CollectChildSets(sets);
        std::vector<DlgChild*> children;
        for (DlgChildSet* set : sets)
            for (const auto& child : set->GetChildren()) children.push_back(child.get());
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            tasks.push_back({*child, nullptr, false});
    };
    const auto walk = [&](DlgChainHead* chain, DlgNode* each) {
        tasks.push_back({chain, each, false});
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            if (task.mbBranchesDone) {
                step(post, DynamicRefTo(*task.mpNode));
                enter(FindNode(task.mpNode->mNext.mDlgObjID));
                continue;
            }
            DlgNode* first = task.mpNode;
            if (task.mpChain) {
                step(pre, DynamicRefTo(*task.mpChain));
                step(post, DynamicRefTo(*task.mpChain));
                first = FindNode(task.mpChain->GetLinkID());
            }
            enter(first);
        }
    };
    if (folder) {
        step(pre, RefTo(*folder));
        for (DlgChainHead& chain : folder->mNodeChains) walk(&chain, nullptr);
        step(post, RefTo(*folder));
        walk(nullptr, node);
    } else {
        walk(head, node);
    }
}

void Dlg::VisitFrom(DlgObjID id, const VisitStep& pre, const VisitStep& post) {
    if (DlgFolder* folder = FindFolder(id)) return Visit(folder, nullptr, nullptr, pre, post);
    if (DlgNode* node = FindNode(id)) return Visit(nullptr, nullptr, node, pre, post);
    if (DlgChainHead* head = FindChainHead(id)) Visit(nullptr, head, nullptr, pre, post);
}

}  // namespace kestrune
