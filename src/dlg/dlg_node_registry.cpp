// The node registry: one row per kind, in type-id order. A kind states its row once, in its own class.

#include "dlg/nodes/dlg_node_choices.h"
#include "dlg/nodes/dlg_node_chooser.h"
#include "dlg/nodes/dlg_node_chore.h"
#include "dlg/nodes/dlg_node_exchange.h"
#include "dlg/nodes/dlg_node_exit.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_logic.h"
#include "dlg/nodes/dlg_node_script.h"
#include "dlg/nodes/dlg_node_sequencer.h"
#include "dlg/nodes/dlg_node_start.h"
#include "dlg/nodes/dlg_node_text.h"
#include "dlg/nodes/dlg_node_wait.h"

namespace kestrune {
namespace {

std::vector<std::unique_ptr<DlgNodeClassInfo>>& Registry() {
    static auto& registry = *new std::vector<std::unique_ptr<DlgNodeClassInfo>>();
    return registry;
}

template <class Kind>
void RegisterKind() {
    auto info = std::make_unique<DlgNodeClassInfo>();
    info->mName = Symbol(Kind::kName);
    info->mTypeID = Kind::kTypeID;
    info->mClassFlags = Kind::kClassFlags;
    info->mpCreateNode = &Kind::CreateNode;
    info->mpPrototype = std::make_unique<Kind>();
    Registry().push_back(std::move(info));
}

template <class... Kinds>
void RegisterKinds() {
    (RegisterKind<Kinds>(), ...);
}

}  // namespace

std::span<const std::unique_ptr<DlgNodeClassInfo>> DlgNodeClassInfo::GetRegistry() {
    return Registry();
}

const DlgNodeClassInfo* DlgNodeClassInfo::FindByTypeID(int typeID) {
    for (const auto& info : Registry())
        if (info->mTypeID == typeID) return info.get();
    return nullptr;
}

void DlgNodeClassInfo::RegisterAll() {
    ClearRegistry();
    RegisterKinds<DlgNodeChoices, DlgNodeChooser, DlgNodeChore, DlgNodeExchange, DlgNodeExit, DlgNodeJump,
                  DlgNodeLogic, DlgNodeScript, DlgNodeSequencer, DlgNodeStart, DlgNodeText, DlgNodeWait>();
}

void DlgNodeClassInfo::ClearRegistry() {
    Registry().clear();
}

}  // namespace kestrune
