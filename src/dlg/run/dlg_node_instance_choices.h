// A Choices visit does not wait: it files the choices worth offering with the run and is done. Once a frame
// the dialog manager evaluates the filed choices' conditions; the first choice that holds moves the run into
// its chain, and every choice of its node is withdrawn at once.

#pragma once

#include <map>

#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/run/dlg_manager.h"

namespace kestrune {

// A choice on offer. Its conditions count from its offering.
class DlgChoiceInstance final : public DlgConditionSetInstance {
public:
    explicit DlgChoiceInstance(const DlgChoice& choice) : DlgConditionSetInstance(&choice) {}

    // Null once the dialog, the node or the choice is gone.
    [[nodiscard]] DlgNodeChoices* GetChoicesNode() const;
    [[nodiscard]] DlgChoice* GetChoice() const;
    // The source's key values and those of its ancestors, and its ancestors as parents.
    void SetProperties(const PropertySet* source);

    DlgObjID mNodeID = DlgObjID::kNull;
    DlgObjID mChoiceID = DlgObjID::kNull;
    PropertySet mProps;
    Handle<Dlg> mhDlg;
};

inline constexpr Symbol kDlgActiveInstanceChoicesSymbol{"dlg active instance choices"};
inline constexpr Symbol kDlgPendingInstanceChoicesSymbol{"dlg pending instance choices"};

// The choices of a run under their two names, each a list per Choices node in the order of the nodes'
// identities. Removing a list removes it at once.
struct DlgChoiceLists {
    using List = std::vector<std::unique_ptr<DlgChoiceInstance>>;
    using ByNode = std::map<DlgObjID, List>;

    std::map<Symbol, ByNode> mLists;
};

// Whoever presents choices that wait for input adds to this list; it is called with the run's id.
[[nodiscard]] CallbackList& DlgChoiceInputCallbacks();

class DlgNodeInstanceChoices final : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;

    void AcceptVisitor(DlgContextVisitor& visitor) override { visitor.VisitChoices(*this); }
    [[nodiscard]] State Update() override;

    // The choices whose rule holds, in order.
    [[nodiscard]] std::vector<DlgObjID> GatherChoices();
    // Offers those whose chain reaches a node that waits.
    void PresentChoices(const std::vector<DlgObjID>& ids);

    // The list of the node under the name, made when missing.
    static DlgChoiceLists::List& GetChoiceList(const DlgContext& context, Symbol key, DlgObjID node);
    static void ClearChoiceList(const DlgContext& context, Symbol key, DlgObjID node);
    static void ClearAllChoices(const DlgContext& context, Symbol key);
    // Every active choice, nodes in order of identity, each node's choices in offering order.
    static std::vector<DlgChoiceInstance*> CollectChoiceInstances(const DlgContext& context);
    // The frame's selection: each held choice asks for a jump, and the nodes of held choices are withdrawn.
    static void UpdateChoices(DlgInstance& instance);
    // Both names, when the run stops.
    static void ClearChoices(const DlgContext& context);

private:
    DlgExecutor mExecutor;
};

}  // namespace kestrune
