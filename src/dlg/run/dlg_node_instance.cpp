#include "dlg/run/dlg_node_instance.h"

#include <utility>

#include "dlg/nodes/dlg_node_chore.h"
#include "dlg/nodes/dlg_node_exchange.h"
#include "dlg/nodes/dlg_node_exit.h"
#include "dlg/nodes/dlg_node_jump.h"
#include "dlg/nodes/dlg_node_logic.h"
#include "dlg/nodes/dlg_node_script.h"
#include "dlg/nodes/dlg_node_start.h"
#include "dlg/nodes/dlg_node_text.h"
#include "dlg/nodes/dlg_node_wait.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

template <class Instance>
std::unique_ptr<DlgNodeInstance> Make(const DlgContext& parent, const DlgNode& node) {
    auto instance = std::make_unique<Instance>(parent, node);
    instance->Init();
    return instance;
}

}  // namespace

std::unique_ptr<DlgNodeInstance> DlgNodeStart::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceStart>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeText::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceText>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeExchange::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceExchange>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeChore::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceChore>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeExit::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceExit>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeJump::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceJump>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeScript::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceScript>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeLogic::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceLogic>(parent, *this);
}

std::unique_ptr<DlgNodeInstance> DlgNodeWait::CreateInstance(const DlgContext& parent) const {
    return Make<DlgNodeInstanceWait>(parent, *this);
}

void DlgNodeInstance::HandleStopRequest() {
    if (!mbStopRequested || mState == eStateStopped) return;
    Stop();
    mState = eStateStopped;
}

DlgNodeInstance::State DlgNodeInstanceExit::Update() {
    if (CompletesDryRun()) return mState;
    if (mState == eStateStart) {
        GetRequests().Add(DlgContextRequest::eRequestExit, DlgContextRequest::kExitPriority);
        mState = eStateRunning;
    }
    return mState;
}

DlgNodeInstance::State DlgNodeInstanceJump::Update() {
    if (CompletesDryRun() || mState != eStateStart) return mState;
    if (const auto* jump = GetNodeAs<DlgNodeJump>()) {
        DlgObjID target = jump->mJumpToLink.mDlgObjID;
        if (target.IsNull() && !jump->mJumpToName.IsEmpty()) {
            if (Dlg* dlg = GetDlg();
                const DlgNode* named = dlg ? dlg->FindNodeByName(jump->mJumpToName) : nullptr)
                target = named->GetID();
        }
        if (!target.IsNull())
            GetRequests()
                .Add(DlgContextRequest::eRequestJump, DlgContextRequest::kJumpPriority)
                .mArgs.Set(kJumpToNodeIdSymbol, target);
    }
    // Without a target the jump holds the run.
    return mState = eStateRunning;
}

DlgNodeInstance::State DlgNodeInstanceScript::Update() {
    HandleStopRequest();
    if (mState == eStateStopped || CompletesDryRun() || mState != eStateStart) return mState;
    mState = eStateDone;
    // The script may unload the dialog: the text is copied first, and the node is not touched afterwards.
    const auto* script = GetNodeAs<DlgNodeScript>();
    const String text = script ? script->mScriptText : String();
    if (!text.empty()) (void)ScriptManager::ExecuteCommand(text);
    return mState;
}

DlgNodeInstance::State DlgNodeInstanceLogic::Update() {
    HandleStopRequest();
    if (mState == eStateStopped || CompletesDryRun() || mState != eStateStart) return mState;
    mState = eStateDone;
    // The conditions, then the actions when they hold; never the else-actions.
    if (auto* logic = GetNodeAs<DlgNodeLogic>(); logic && logic->mRule.EvaluateConditions())
        logic->mRule.PerformActions();
    return mState;
}

DlgNodeInstance::State DlgNodeInstanceChore::Update() {
    HandleStopRequest();
    if (mState == eStateStopped || CompletesDryRun()) return mState;
    if (mState == eStateStart) {
        mState = eStateDone;
        const auto* node = GetNodeAs<DlgNodeChore>();
        if (!node) return mState;
        // Taken out first: the chore's load may run the loading call, whose script may read the dialog again.
        const Handle<Chore> hChore = node->mChore;
        const int priority = node->mPriority;
        const bool looping = node->mLooping;
        Chore* chore = hChore.GetObject();
        if (!chore) return mState;
        const float fade = chore->mbChoreBackgroundFade ? Chore::kDefaultBlendTime : 0.0f;
        mpController = new PlaybackController;
        (void)chore->CreateInstance(priority, nullptr, *mpController);
        mpController->mFlags.Set(PlaybackController::kLooping, looping);
        // The run goes on when the chore completes, which a pause at its end would put off for ever.
        mpController->mFlags.Clear(PlaybackController::kEndPause);
        if (fade > 0.0f) {
            mpController->FadeIn(fade);
        } else {
            mpController->Play();
        }
        mState = eStateRunning;
    }
    if (mState == eStateRunning && mpController && mpController->mFlags.Has(PlaybackController::kCompleted)) {
        Stop();
        mState = eStateDone;
    }
    return mState;
}

// Nothing can play the chore again once the node lets go of it: it completes, so that it and what it shows, a
// line's subtitle among them, go rather than stay stopped for ever.
void DlgNodeInstanceChore::Stop() {
    const Ptr<PlaybackController> controller = std::exchange(mpController, nullptr);
    if (!controller || controller->mFlags.Has(PlaybackController::kCompleted)) return;
    controller->Stop();
    controller->Complete();
}

// Its own instance holds the chore's controller until the chore completes, so that a loop left playing would
// play for ever, out of everyone's reach.
DlgNodeInstanceChore::~DlgNodeInstanceChore() {
    if (mpController && mpController->mFlags.Has(PlaybackController::kLooping)) Stop();
}

DlgNodeInstanceWait::DlgNodeInstanceWait(const DlgContext& parent, const DlgNode& node)
    : DlgNodeInstance(parent, node), DlgConditionSetInstance(dynamic_cast<const DlgNodeWait*>(&node)) {}

DlgNodeInstance::State DlgNodeInstanceWait::Update() {
    HandleStopRequest();
    if (mState == eStateStopped || CompletesDryRun()) return mState;
    if (mState == eStateStart) mState = eStateRunning;
    if (mState == eStateRunning && EvaluateAll(this)) mState = eStateDone;
    return mState;
}

}  // namespace kestrune
