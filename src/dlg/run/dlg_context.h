// The state that one run of a node dialog shares among its parts: the dialog, the property set of its lasting
// state, a property set and a request list of the run, and the mode. Every node instance of a run is a copy
// of its context, and the copies share the run's property set and requests.

#pragma once

#include <list>
#include <memory>
#include <vector>

#include "core/uid.h"
#include "dlg/dlg.h"
#include "dlg/run/dlg_context_visitor.h"
#include "logic/runtime_game_logic.h"
#include "props/property_set.h"

namespace kestrune {

// The arguments of a jump: its target, a DlgObjID, and the nodes to run after the target's chain, a
// DCArray<DlgObjID>.
inline constexpr Symbol kJumpToNodeIdSymbol{"jump to node id"};
inline constexpr Symbol kPendingNodesPostJumpSymbol{"pending nodes post jump"};

// A jump or an exit that a node asks the run for; the run carries out the most urgent one once a frame.
struct DlgContextRequest {
    enum Kind { eRequestJump = 1, eRequestExit = 2 };
    static constexpr int kExitPriority = 1000;
    static constexpr int kJumpPriority = 500;

    DlgContextRequest(Kind kind, int priority) : mKind(kind), mPriority(priority) {}

    Kind mKind;
    int mPriority;
    PropertySet mArgs;
};

class DlgContextRequestList {
public:
    // In descending priority; equals keep their order. The caller fills the request's arguments.
    DlgContextRequest& Add(DlgContextRequest::Kind kind, int priority);
    [[nodiscard]] const DlgContextRequest* Front() const {
        return mRequests.empty() ? nullptr : &mRequests.front();
    }
    // False when there is none.
    bool PopFront();
    void Clear() { mRequests.clear(); }

private:
    // A list, since property sets do not move.
    std::list<DlgContextRequest> mRequests;
};

class DlgContext : public UID::Owner {
public:
    enum Mode { eModeRun = 1, eModeDryRun = 2 };
    static constexpr std::string_view kAllDlgStateProp = RuntimeGameLogic::kDialogStateSetName;

    // Takes its id from the generator, by default the dialog manager's; the lasting state goes by default to
    // "all_dlg_state.prop", which the context holds a handle to.
    DlgContext(const Handle<Dlg>& dlg, Mode mode, UID::Generator* generator = nullptr,
               Handle<PropertySet> instanceProps = {});
    DlgContext(const DlgContext&) = default;
    DlgContext& operator=(const DlgContext&) = default;
    virtual ~DlgContext() = default;

    [[nodiscard]] PropertySet* GetInstanceProps() const { return mhInstanceProps.GetObject(); }
    // The run's own property set, where its offered choices are filed; they go with the run's last context.
    [[nodiscard]] PropertySet& GetSharedProps() const { return *mpSharedProps; }
    [[nodiscard]] DlgContextRequestList& GetRequests() const { return *mpRequests; }
    [[nodiscard]] Dlg* GetDlg() const { return mhDlg.GetObject(); }
    // The Chooser and Sequencer nodes whose sub-dialogs this context lies inside of, outermost first. Each
    // copy has its own, so that other runs of one context never see them.
    [[nodiscard]] const std::vector<DlgObjID>& GetOrganizers() const { return mOrganizers; }

    // The new visitor goes with every copy of the context made from now on.
    std::shared_ptr<DlgContextVisitor> AddVisitor(const DlgContextVisitorFactory& factory);
    // Null when the factory makes no node finder; the visitor is added all the same.
    std::shared_ptr<DlgVisitorNodeFinderCrit> AddNodeFinder(
        const DlgContextVisitorFactory& factory = DlgVisitorNodeFinderCritFactory::Get());
    // Hands the target to each visitor of this context, in the order of their adding.
    void ApplyVisitors(DlgContext& target) const;
    // On the first call only, hands the context to each of its visitors.
    void ApplyVisitorsOnce();
    virtual void AcceptVisitor(DlgContextVisitor&) {}

    Mode mMode;
    Handle<Dlg> mhDlg;

private:
    Handle<PropertySet> mhInstanceProps;
    std::shared_ptr<PropertySet> mpSharedProps;
    std::shared_ptr<DlgContextRequestList> mpRequests;
    // In the order of their adding.
    std::vector<std::shared_ptr<DlgContextVisitor>> mVisitors;

protected:
    std::vector<DlgObjID> mOrganizers;
    // A copy of a context has not been visited yet.
    bool mbVisitorsApplied = false;
};

}  // namespace kestrune
