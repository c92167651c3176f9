// A Choices visit does not wait: it files the choices worth offering with the run and is done. Once a frame
// the dialog manager evaluates the filed choices' conditions; the first choice that holds moves the run into
// its chain, and every choice of its node is withdrawn at once.

#pragma once

#include <memory>

#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/run/dlg_manager.h"
#include "meta/containers/array.h"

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

KESTRUNE_TYPE_NAME(class, DlgChoiceInstance);

// The choices that one Choices node offers, in offering order. The list owns them: clearing it deletes them.
using DlgChoiceList = DCArray<Ptr<DlgChoiceInstance>>;

// The run's property set holds a set under each of these names, and that set a list under the identity of
// each Choices node that offers choices. Nothing files choices under the pending name; it is cleared with the
// other.
inline constexpr Symbol kDlgActiveInstanceChoicesSymbol{"dlg active instance choices"};
inline constexpr Symbol kDlgPendingInstanceChoicesSymbol{"dlg pending instance choices"};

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
    // Files the choice in the node's list under the name; it is deleted when the node is gone.
    void AddChoiceInstance(std::unique_ptr<DlgChoiceInstance> choice, Symbol key);

    // The set under the name in the run's property set, made when missing; null when it holds another type.
    static PropertySet* GetChoiceListSet(const DlgContext& context, Symbol key);
    // The node's list in the set, made when missing; null for a null set.
    static DlgChoiceList* GetChoiceList(PropertySet* set, DlgObjID node);
    [[nodiscard]] static bool HasChoiceList(const PropertySet* set, DlgObjID node);
    // Deletes the node's choices and removes its list at once.
    static void ClearChoiceList(PropertySet* set, DlgObjID node);
    static void ClearNodeChoices(const DlgContext& context, DlgObjID node, Symbol key);
    // Every list under the name, and then the name itself.
    static void ClearAllChoices(const DlgContext& context, Symbol key);
    // Every active choice, lists in the order of their keys, each in offering order.
    static std::vector<DlgChoiceInstance*> CollectChoiceInstances(const DlgContext& context);
    // The frame's selection: each held choice asks for a jump, and the nodes of held choices are withdrawn.
    static void UpdateChoices(DlgInstance& instance);
    // Both names, when the run stops.
    static void ClearChoices(const DlgContext& context);
    // What a run's property set still holds when it goes.
    static void DeleteChoiceLists(PropertySet& shared);

private:
    static void ClearAllChoicesIn(PropertySet& shared, Symbol key);

    DlgExecutor mExecutor;
};

}  // namespace kestrune
