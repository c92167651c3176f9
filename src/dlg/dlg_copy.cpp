// Copying between dialogs. A whole-dialog copy keeps every identity; a chain, child or folder copy gives the
// copies new identities, rewrites the links between them, and points a copied jump at the copy of its target.

#include "dlg/dlg.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "meta/describe.h"

namespace kestrune {
namespace {

const DlgNodeClassInfo* KindOf(const DlgNode& node) {
    return node.GetClassInfo();
}

// Jumps among the copies that name a copied node are pointed at its copy.
void RetargetCopiedJumps(Dlg& dlg, const std::unordered_map<DlgObjID, DlgObjID>& copies) {
    for (const auto& [source, copy] : copies) {
        auto* jump = dynamic_cast<DlgNodeJump*>(dlg.FindNode(copy));
        if (!jump) continue;
        const auto target = copies.find(jump->mJumpToLink.mDlgObjID);
        if (target != copies.end() && !target->second.IsNull()) jump->mJumpToLink.mDlgObjID = target->second;
    }
}

}  // namespace

void Dlg::CopyFrom(const Dlg& source) {
    if (&source == this) return;
    Clear();
    for (const auto& folder : source.mFolders) {
        if (FindFolder(folder->GetID())) continue;
        AddFolder(Symbol("temp")).CopyFrom(*folder);
    }
    mDefFolderID = source.mDefFolderID;
    for (const auto& node : source.mNodes) {
        const DlgNodeClassInfo* kind = KindOf(*node);
        if (!kind) continue;
        DlgNode* copy = CreateNode(kind->mpCreateNode, false, DlgObjID::kNull, true);
        copy->CopyFrom(*node);
    }
    InvalidateNodeMaps();
}

DlgNode* Dlg::CopyChain(const Handle<Dlg>& source, DlgObjID node, const std::set<DlgObjID>& filter,
                        bool copyEverything) {
    Dlg* dlg = source.GetObject();
    if (!dlg || dlg == this) return nullptr;
    std::unordered_map<DlgObjID, DlgObjID> copies;
    DlgNode* copy = CopyChainOf(*dlg, node, filter, copyEverything, copies);
    RetargetCopiedJumps(*this, copies);
    return copy;
}

DlgNode* Dlg::CopyChainOf(const Dlg& source, DlgObjID node, const std::set<DlgObjID>& filter,
                          bool copyEverything, std::unordered_map<DlgObjID, DlgObjID>& copies) {
    auto& dlg = const_cast<Dlg&>(source);
    // A chain is walked along mNext; the branches of each copy are copied before the chain goes on. The walk
    // keeps its own stack of chains, since a damaged file may nest branches without bound. A node met again
    // ends its chain.
    struct Chain {
        DlgObjID mNext;
        // Where the copy of the chain is linked from; null for the outermost chain.
        DlgChild* mpFrom = nullptr;
        DlgNode* mpHead = nullptr;
        DlgNode* mpPrevious = nullptr;
        // The copy whose branches are being copied, with its source's identity.
        DlgNode* mpCurrent = nullptr;
        DlgObjID mCurrentSource = DlgObjID::kNull;
        std::vector<DlgChild*> mBranches;
        std::size_t mNextBranch = 0;
    };
    std::vector<Chain> chains(1);
    chains.back().mNext = node;
    DlgNode* result = nullptr;
    while (!chains.empty()) {
        Chain& chain = chains.back();
        if (chain.mpCurrent && chain.mNextBranch < chain.mBranches.size()) {
            DlgChild* branch = chain.mBranches[chain.mNextBranch++];
            Chain inner;
            inner.mNext = branch->GetLinkID();
            inner.mpFrom = branch;
            chains.push_back(std::move(inner));
            continue;
        }
        if (DlgNode* copy = std::exchange(chain.mpCurrent, nullptr)) {
            (void)Meta::Generate(DynamicRefTo(*copy));
            InvalidateNodeMaps();
            copies[chain.mCurrentSource] = copy->GetID();
            copy->mPrev.mDlgObjID = chain.mpPrevious ? chain.mpPrevious->GetID() : DlgObjID::kNull;
            copy->mNext.mDlgObjID = DlgObjID::kNull;
            if (chain.mpPrevious) chain.mpPrevious->mNext.mDlgObjID = copy->GetID();
            if (!chain.mpHead) chain.mpHead = copy;
            chain.mpPrevious = copy;
        }
        const DlgObjID id = chain.mNext;
        const DlgNode* src =
            id.IsNull() || (!copyEverything && !filter.contains(id)) ? nullptr : dlg.FindNode(id);
        const DlgNodeClassInfo* kind = src && !copies.contains(id) ? KindOf(*src) : nullptr;
        if (!kind) {
            // The end of this chain.
            DlgNode* head = chain.mpHead;
            DlgChild* from = chain.mpFrom;
            chains.pop_back();
            if (from) {
                from->SetLinkID(head ? head->GetID() : DlgObjID::kNull);
            } else {
                result = head;
            }
            continue;
        }
        copies[id] = DlgObjID::kNull;
        DlgNode* copy = CreateNode(kind->mpCreateNode, false, DlgObjID::kNull, false);
        copy->CopyFrom(*src);
        chain.mNext = src->mNext.mDlgObjID;
        if (!copyEverything) {
            for (const auto& [name, set] : copy->GetChildSets()) {
                std::set<DlgObjID> ids;
                set->CollectChildIDs(ids);
                for (DlgObjID child : ids)
                    if (!filter.contains(child)) (void)set->RemoveChild(child);
            }
        }
        chain.mpCurrent = copy;
        chain.mCurrentSource = id;
        chain.mBranches.clear();
        chain.mNextBranch = 0;
        for (const auto& [name, set] : copy->GetChildSets())
            for (const auto& child : set->GetChildren()) chain.mBranches.push_back(child.get());
    }
    return result;
}

DlgChild* Dlg::CopyChild(const Handle<Dlg>& source, DlgObjID sourceNode, DlgObjID targetNode, DlgObjID child,
                         const std::set<DlgObjID>& filter) {
    Dlg* dlg = source.GetObject();
    const DlgNode* src = dlg && dlg != this ? dlg->FindNode(sourceNode) : nullptr;
    if (!src) return nullptr;
    Symbol setName;
    const DlgChildSet* sourceSet = src->FindChildInSets(child, setName);
    const DlgNode* target = FindNode(targetNode);
    DlgChildSet* targetSet = target && sourceSet ? target->FindChildSet(setName) : nullptr;
    const DlgChild* sourceChild = targetSet ? sourceSet->FindChild(child) : nullptr;
    if (!sourceChild) return nullptr;
    DlgChild& copy = targetSet->AddNewChild(true);
    copy.CopyFrom(*sourceChild);
    std::unordered_map<DlgObjID, DlgObjID> copies;
    const DlgNode* first = CopyChainOf(*dlg, copy.GetLinkID(), filter, false, copies);
    RetargetCopiedJumps(*this, copies);
    copy.SetLinkID(first ? first->GetID() : DlgObjID::kNull);
    (void)Meta::Generate(DynamicRefTo(copy));
    return &copy;
}

bool Dlg::CopyFolder(const Handle<Dlg>& source, DlgObjID folder) {
    Dlg* dlg = source.GetObject();
    const DlgFolder* sourceFolder = dlg && dlg != this ? dlg->FindFolder(folder) : nullptr;
    if (!sourceFolder) return false;
    const DlgObjID target = AddFolder(sourceFolder->mName).GetID();
    bool ok = true;
    std::unordered_map<DlgObjID, DlgObjID> copies;
    for (const DlgChainHead& head : sourceFolder->mNodeChains) {
        const DlgNode* first = CopyChainOf(*dlg, head.GetLinkID(), {}, true, copies);
        ok &= first && MoveChainTailToNewChain(first->GetID(), target);
    }
    RetargetCopiedJumps(*this, copies);
    return ok;
}

}  // namespace kestrune
