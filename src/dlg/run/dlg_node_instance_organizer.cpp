#include "dlg/run/dlg_node_instance_organizer.h"

#include <algorithm>

#include "core/console.h"
#include "dlg/nodes/dlg_node_chooser.h"

namespace kestrune {
namespace {

// Each sub-dialog runs inside the one above it, on the stack and with a copy of every context above it, so
// that a file could nest them past the end of the stack. No dialog nests them anywhere near this deep.
constexpr std::size_t kMaxNesting = 256;

}  // namespace

std::unique_ptr<DlgNodeInstance> DlgNodeChooser::CreateInstance(const DlgContext& parent) const {
    auto instance = std::make_unique<DlgNodeInstanceChooser>(parent, *this);
    instance->Init();
    return instance;
}

DlgNodeInstanceOrganizer::~DlgNodeInstanceOrganizer() {
    mExecutor.StopAllInstances();
}

DlgNodeInstance::State DlgNodeInstanceOrganizer::UpdateOrganizer() {
    bool startedNow = false;
    if (mState == eStateStart) {
        const DlgNode* node = GetNode();
        if (node && std::ranges::find(mOrganizers, node->GetID()) != mOrganizers.end()) {
            // Inside its own sub-dialog, which would start itself again without end: the run ends here.
            return mState = eStateStopped;
        }
        if (mOrganizers.size() >= kMaxNesting) {
            Log("\"{}\": Choosers and Sequencers are nested too deeply; the run ends here.\n",
                mhDlg.GetObjectName());
            return mState = eStateStopped;
        }
        const DlgObjID first = GetNextElement(mMode);
        if (first.IsNull() || !node) {
            mState = eStateDone;
        } else {
            // The sub-dialog, a copy of this context, knows that it lies inside this node.
            mOrganizers.push_back(node->GetID());
            (void)mExecutor.StartInstance(*this, first, true);
            startedNow = true;
            mState = eStateRunning;
        }
    }
    if (mState == eStateRunning) {
        if (mExecutor.GetInstances().empty()) {
            mState = eStateDone;
        } else if (!startedNow) {
            mExecutor.UpdateInstances();
        }
    }
    return mState;
}

void DlgNodeInstanceChooser::BuildOptionInstances() {
    mOptionInstances.clear();
    const auto* chooser = GetNodeAs<DlgNodeChooser>();
    if (!chooser) return;
    for (int i = 0; i < chooser->mOptions.GetCount(); ++i) {
        const DlgChooserOption& option = chooser->mOptions.GetTypedChild(i);
        mOptionInstances[option.GetID()] = std::make_unique<DlgChooserOptionInstance>(&option);
    }
}

DlgNodeInstance::State DlgNodeInstanceChooser::Update() {
    HandleStopRequest();
    if (mState == eStateStopped) return mState;
    return UpdateOrganizer();
}

bool DlgNodeInstanceChooser::EvaluateOption(DlgObjID option) {
    const auto* chooser = GetNodeAs<DlgNodeChooser>();
    const auto found = mOptionInstances.find(option);
    if (!chooser || !chooser->mOptions.FindChild(option) || found == mOptionInstances.end()) return true;
    return found->second->EvaluateAll(this);
}

DlgObjID DlgNodeInstanceChooser::ChooseOption() {
    const auto* chooser = GetNodeAs<DlgNodeChooser>();
    if (!chooser) return DlgObjID::kNull;
    for (int i = 0; i < chooser->mOptions.GetCount(); ++i) {
        const DlgChild& option = chooser->mOptions.GetChild(i);
        if (EvaluateOption(option.GetID())) return option.GetLinkID();
    }
    return DlgObjID::kNull;
}

}  // namespace kestrune
