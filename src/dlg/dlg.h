// A node dialog (".dlog"): its nodes, the folders whose chain heads start the top-level chains, and its own
// language database. Objects refer to one another only by identity, resolved through the dialog.
//
// The graph can be anything a file says: links that dangle, disagree or loop. Every walk visits a node once,
// so such a dialog loads, is edited and saves without a hang; saving repairs it.

#pragma once

#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dlg/dlg_node.h"
#include "language/language_db.h"
#include "meta/containers/array.h"

namespace kestrune {

class DlgFolder : public DlgObjIDOwner {
public:
    // Its identity, its name and copies of its chain heads.
    void CopyFrom(const DlgFolder& other);

    // A new chain head with a new identity, that starts the node's chain.
    void AddChainHead(DlgObjID node);
    [[nodiscard]] bool HasChainTo(DlgObjID node) const;
    // The first chain head that starts the node's chain.
    void RemoveChainTo(DlgObjID node);
    // The index is -1 when no head has the identity.
    [[nodiscard]] DlgChainHead* FindChainHead(DlgObjID id, int* index = nullptr);
    void SortChainsByIDs(std::span<const DlgObjID> order);

    Symbol mName;
    DCArray<DlgChainHead> mNodeChains;
};

class Dlg : public DlgObjIDOwner {
public:
    static constexpr Symbol kDefaultFolderName{"Default"};
    static constexpr int kPlaceholderLineCount = 50;

    // A new dialog for editing gets an identity and a default folder; one to be read gets neither.
    explicit Dlg(bool createDefaultFolder = false);
    Dlg(const Dlg&) = delete;
    Dlg& operator=(const Dlg&) = delete;
    ~Dlg() override;

    // Deletes the nodes and folders; the name, version, default folder, lines and identity stay.
    void Clear();

    // Nodes and folders
    [[nodiscard]] std::span<const std::unique_ptr<DlgNode>> GetNodes() const { return mNodes; }
    [[nodiscard]] std::span<const std::unique_ptr<DlgFolder>> GetFolders() const { return mFolders; }
    // Null for kNull. Of nodes that share an identity or a name, the later one.
    [[nodiscard]] DlgNode* FindNode(DlgObjID id);
    [[nodiscard]] DlgNode* FindNodeByName(Symbol name);
    void InvalidateNodeMaps();
    [[nodiscard]] DlgFolder* GetFolderAt(int index) const { return mFolders[index].get(); }
    [[nodiscard]] DlgFolder* FindFolder(DlgObjID id) const;
    [[nodiscard]] DlgFolder* GetDefaultFolder() const { return FindFolder(mDefFolderID); }
    [[nodiscard]] DlgFolder* FindFolderOfChainTo(DlgObjID node) const;
    [[nodiscard]] DlgFolder* FindFolderOfChainHead(DlgObjID head) const;

    // Chain heads: those of the folders and those of the children of nodes, in the order of the nodes, then
    // of the folders.
    [[nodiscard]] std::vector<DlgChainHead*> CollectChainHeads();
    [[nodiscard]] DlgChainHead* FindChainHead(DlgObjID id);
    // Those that start the node's chain.
    [[nodiscard]] std::vector<DlgChainHead*> CollectChainHeadsTo(DlgObjID node);
    // For a node, the head of its chain; for a chain head, itself.
    [[nodiscard]] DlgChainHead* FindChainHeadOf(DlgObjID id);
    // The node that has a child of that identity; kNull for none.
    [[nodiscard]] DlgObjID FindChildOwner(DlgObjID child) const;
    void CollectNodeChildIDs(DlgObjID node, std::set<DlgObjID>& ids);
    [[nodiscard]] const MetaClassDescription* GetMetaClassDescriptionOf(DlgObjID id);

    // Navigation
    [[nodiscard]] DlgObjID GetNextID(DlgObjID id);
    [[nodiscard]] DlgObjID GetPrevID(DlgObjID id);
    // A chain head's identity, then its chain's nodes; or a node and the rest of its chain.
    void CollectChainIDs(DlgObjID id, std::vector<DlgObjID>& ids);
    // The wanted node when it comes before the stop node, walking from the start.
    [[nodiscard]] DlgNode* FindInChain(DlgObjID wanted, DlgObjID start, DlgObjID stop);
    [[nodiscard]] DlgNode* FindInChainOfHead(DlgObjID wanted, const DlgChainHead* head, DlgObjID stop);
    // Whether the chain from the first node meets the last, the first itself included.
    [[nodiscard]] bool ChainReaches(DlgObjID first, DlgObjID last);
    // Whether the second directly follows the first; kNull stands for the start or end of a chain.
    [[nodiscard]] bool VerifySequential(DlgObjID first, DlgObjID second);

    // Walks. Each node reachable from the start, through mNext and the links of children, is visited once:
    // the node, then its children's chains last to first, then its successor.
    void WalkReachableNodes(DlgObjID start, const std::function<void(const DlgObjID&)>& visit);
    // The first node of the folder chain from which the object is reachable.
    [[nodiscard]] DlgNode* FindRootChainNode(DlgObjID id);
    [[nodiscard]] int GetChainContextType(DlgObjID start);
    [[nodiscard]] int GetChainContextTypeOfChainHead(DlgObjID head);

    // A meta operation over an object and everything under it: a folder's chains, a head's chain, a node's
    // children's chains and the nodes after it. The pre step runs on the way down, the post step after.
    using VisitStep = std::function<void(ObjectRef)>;
    void Visit(DlgFolder* folder, DlgChainHead* head, DlgNode* node, const VisitStep& pre,
               const VisitStep& post);
    void VisitFrom(DlgObjID id, const VisitStep& pre, const VisitStep& post);

    // Checks and repairs, which every save runs
    bool SanityCheck();
    bool CheckNodeLinks();
    void RemoveDanglingFolderChains(bool report);

    // Editing
    DlgFolder& AddFolder(Symbol name);
    // With a new chain, a Start node comes first unless the node is one; the folder kNull is the default one.
    DlgNode* CreateNode(DlgNodeFactory factory, bool newChain, DlgObjID folder, bool generateID);
    // Cuts the run from first to last out of its chain. Null when the links were unsound or there is no run.
    DlgNode* IsolateNode(DlgObjID first, DlgObjID last, bool unlinkChainHeads);
    // False when nothing moved.
    bool PrependToChain(const DlgChainHead* head, DlgObjID first, DlgObjID last);
    // Places the run between prev (a node, or a chain head for the start of its chain) and next (or kNull).
    bool MoveNodes(DlgObjID first, DlgObjID last, DlgObjID prev, DlgObjID next);
    bool MoveChainTail(DlgObjID first, DlgObjID prev, DlgObjID next);
    bool MoveNode(DlgObjID node, DlgObjID prev, DlgObjID next);
    bool MoveNodesToNewChain(DlgObjID first, DlgObjID last, DlgObjID folder);
    bool MoveChainTailToNewChain(DlgObjID first, DlgObjID folder);
    bool MoveNodeToNewChain(DlgObjID node, DlgObjID folder);
    bool RemoveNode(DlgObjID id);
    void UnlinkChainHeadsTo(DlgObjID node);
    // Deletes the run and every branch under it.
    bool DeleteNodes(DlgObjID first, DlgObjID last, bool unlinkChainHeads);
    bool DeleteNode(DlgObjID node, bool unlinkChainHeads) {
        return DeleteNodes(node, node, unlinkChainHeads);
    }
    bool DeleteChainFrom(DlgObjID first, bool unlinkChainHeads);
    // Never the default folder.
    bool DeleteFolder(DlgObjID folder);
    bool DeleteObject(DlgObjID id, DlgObjID owner, bool unlinkChainHeads);

    // Copying from another dialog
    // The same graph with the same identities.
    void CopyFrom(const Dlg& source);
    // The node, the rest of its chain and its branches, under new identities; outside the filter nothing is
    // copied unless everything is.
    DlgNode* CopyChain(const Handle<Dlg>& source, DlgObjID node, const std::set<DlgObjID>& filter,
                       bool copyEverything);
    DlgChild* CopyChild(const Handle<Dlg>& source, DlgObjID sourceNode, DlgObjID targetNode, DlgObjID child,
                        const std::set<DlgObjID>& filter);
    bool CopyFolder(const Handle<Dlg>& source, DlgObjID folder);

    String mName;
    int mVersion = 1;
    DlgObjID mDefFolderID;
    LanguageDB mLangDB;

private:
    friend MetaResult SerializeDlg(Dlg& dlg, MetaStream& stream);

    void RebuildNodeMaps();
    void FillPlaceholderLines();
    DlgNode* CopyChainOf(const Dlg& source, DlgObjID node, const std::set<DlgObjID>& filter,
                         bool copyEverything, std::unordered_map<DlgObjID, DlgObjID>& copies);

    std::vector<std::unique_ptr<DlgNode>> mNodes;
    std::vector<std::unique_ptr<DlgFolder>> mFolders;
    std::unordered_map<Symbol, DlgNode*> mNodesByName;
    std::unordered_map<DlgObjID, DlgNode*> mNodesByID;
    bool mbNodeMapsValid = false;
    std::set<DlgObjID> mReachableIDs;
};

// The default keys of the choice presentation module's file, which the packer writes with the agent modules'.
void FillChoicePresentationDefaults(PropertySet& module);

KESTRUNE_REFLECT(class, DlgFolder);
KESTRUNE_REFLECT(class, Dlg);

}  // namespace kestrune
