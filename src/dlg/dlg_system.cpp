#include "dlg/dlg_system.h"

#include "dlg/dlg.h"
#include "dlg/dlg_chain_context.h"
#include "dlg/dlg_clipboard.h"
#include "dlg/dlg_line.h"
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
#include "dlg/run/dlg_manager.h"
#include "dlg/run/dlg_node_instance_choices.h"
#include "dlg/run/dlg_node_instance_organizer.h"
#include "dlg/run/dlg_node_instance_sequencer.h"
#include "meta/describe.h"
#include "resource/handle_types.h"

namespace kestrune {

void RegisterDlgTypes() {
    RegisterTypes<DlgObjID, DlgObjIDOwner, DlgNodeLink, DlgChainHead, DlgChild, DlgChildSet,
                  DCArray<DlgObjID>>();
    RegisterTypes<DlgCondition, DlgConditionRule, DlgConditionTime, DlgConditionInput, DlgConditionSet>();
    RegisterTypes<DlgNode, DlgNodeCriteria, LanguageResProxy, DlgLine, DlgLineCollection>();
    RegisterTypes<DlgChoice, DlgChoicesChild, DlgChildSetChoice, DlgChildSetChoicesChild, DlgNodeChoices,
                  DlgChooserOption, DlgChildSetChooserOption, DlgNodeChooser, DlgNodeChore, DlgNodeExchange,
                  DlgNodeExit, DlgNodeJump, DlgNodeLogic, DlgNodeScript, DlgNodeSequencer::Element,
                  DlgNodeSequencer::DlgChildSetElement, DlgNodeSequencer, DlgNodeStart, DlgNodeText,
                  DlgNodeWait>();
    RegisterTypes<DlgFolder, Dlg, Handle<Dlg>>();
    // A save game may hold the state of sequencers.
    RegisterTypes<DlgNodeInstanceSequencer::ElemInstanceData,
                  DCArray<DlgNodeInstanceSequencer::ElemInstanceData>>();
    // The choices on offer are filed in a run's property set.
    RegisterTypes<Ptr<DlgChoiceInstance>, DCArray<Ptr<DlgChoiceInstance>>>();
    RegisterTypes<DlgClipboard::ObjGroup, DCArray<DlgClipboard::ObjGroup>>();
    RegisterTypes<Ptr<DlgChainHead>, Ptr<DlgChild>, Ptr<DlgChildSet>, Ptr<DlgCondition>, Ptr<DlgFolder>,
                  Ptr<DlgNode>, Ptr<DlgNodeClassInfo>, Ptr<DlgNodeChainContext>, Ptr<DlgInstance>,
                  Ptr<DlgContextVisitor>, Ptr<DlgChooserOptionInstance>>();
}

void DlgSystemInitialize() {
    DlgNodeClassInfo::RegisterAll();
    DlgNodeChainContext::InitializeChainContexts();
    DlgManager::Create();
}

void DlgSystemShutdown() {
    DlgManager::Destroy();
    DlgChoiceInputCallbacks().Clear();
    DlgNodeClassInfo::ClearRegistry();
    DlgClipboard::Get().Shutdown();
}

}  // namespace kestrune
