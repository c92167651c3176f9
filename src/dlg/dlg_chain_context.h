// A chain context says which kinds of node a chain may hold: any (unspecified), action nodes or data nodes. A
// node is of a category by its class flags, or, when it takes its category from its chain, by its own chain
// context type. The unspecified context hands a question on to the context that the chain's nodes require.

#pragma once

#include "dlg/dlg.h"

namespace kestrune {

class DlgNodeChainContext {
public:
    virtual ~DlgNodeChainContext() = default;

    // Filled by the node-dialog start-up; null for an unknown type.
    static void InitializeChainContexts();
    [[nodiscard]] static DlgNodeChainContext* GetChainContext(int typeID);
    // The first node of the chain along mPrev; false, with a console line, when a link names no node.
    static bool GetFirstInChain(Dlg* dlg, DlgObjID node, DlgNode*& head);

    [[nodiscard]] virtual int GetTypeID() const = 0;
    // The chain that holds the node holds only acceptable nodes.
    [[nodiscard]] virtual bool IsChainValid(Dlg* dlg, DlgObjID node) const = 0;
    virtual void GetNodeCriteria(DlgNodeCriteria& out, Dlg* dlg, DlgObjID node) const = 0;
    // For nodes that join the chain that holds the node.
    virtual void GetChainNodeCriteria(Dlg* dlg, DlgObjID node, DlgNodeCriteria& out) const = 0;
    [[nodiscard]] virtual bool IsNodeAccepted(Dlg* dlg, DlgObjID node) const = 0;
    [[nodiscard]] virtual bool CanChainAcceptNode(Dlg* dlg, DlgObjID chainNode, DlgObjID candidate) const = 0;
    // The second names of the two operations above, which every context answers alike.
    void GetChainNodeCriteriaAlt1(Dlg* dlg, DlgObjID node, DlgNodeCriteria& out) const {
        GetChainNodeCriteria(dlg, node, out);
    }
    [[nodiscard]] bool CanChainAcceptNodeAlt1(Dlg* dlg, DlgObjID chainNode, DlgObjID candidate) const {
        return CanChainAcceptNode(dlg, chainNode, candidate);
    }

protected:
    static void FillCriteria(DlgNodeCriteria& out, std::uint32_t classFlags);
};

class DlgNodeChainContextUnspecified final : public DlgNodeChainContext {
public:
    [[nodiscard]] int GetTypeID() const override { return eCCUnspecified; }
    [[nodiscard]] bool IsChainValid(Dlg* dlg, DlgObjID node) const override;
    void GetNodeCriteria(DlgNodeCriteria& out, Dlg* dlg, DlgObjID node) const override;
    void GetChainNodeCriteria(Dlg* dlg, DlgObjID node, DlgNodeCriteria& out) const override;
    [[nodiscard]] bool IsNodeAccepted(Dlg* dlg, DlgObjID node) const override;
    [[nodiscard]] bool CanChainAcceptNode(Dlg* dlg, DlgObjID chainNode, DlgObjID candidate) const override;

    // Null for its own type.
    [[nodiscard]] static DlgNodeChainContext* GetOtherChainContext(int typeID);

private:
    // The context that the chain of the node requires, null when it is this one.
    [[nodiscard]] static DlgNodeChainContext* OtherFor(Dlg* dlg, DlgObjID node);
};

// The chains of nodes of the category bit.
template <std::uint32_t Category, int TypeID>
class DlgNodeChainContextCatTyped : public DlgNodeChainContext {
public:
    [[nodiscard]] int GetTypeID() const override { return TypeID; }
    [[nodiscard]] bool IsChainValid(Dlg* dlg, DlgObjID node) const override;
    void GetNodeCriteria(DlgNodeCriteria& out, Dlg*, DlgObjID) const override {
        FillCriteria(out, DlgClassFlag::kFlow | Category);
    }
    void GetChainNodeCriteria(Dlg*, DlgObjID, DlgNodeCriteria& out) const override {
        GetNodeCriteria(out, nullptr, DlgObjID::kNull);
    }
    [[nodiscard]] bool IsNodeAccepted(Dlg* dlg, DlgObjID node) const override;
    [[nodiscard]] bool CanChainAcceptNode(Dlg* dlg, DlgObjID, DlgObjID candidate) const override {
        return IsNodeAccepted(dlg, candidate);
    }

    [[nodiscard]] static bool IsOfCategory(const DlgNode& node) {
        const Flags flags = node.GetClassFlags();
        return (flags.Has(DlgClassFlag::kFlow) && node.mChainContextTypeID == TypeID) || flags.Has(Category);
    }
};

class DlgNodeChainContextAction final : public DlgNodeChainContextCatTyped<DlgClassFlag::kAction, eCCAction> {
};
class DlgNodeChainContextData final : public DlgNodeChainContextCatTyped<DlgClassFlag::kData, eCCData> {};

KESTRUNE_TYPE_NAME(class, DlgNodeChainContext);

}  // namespace kestrune
