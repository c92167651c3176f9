// The state that one run of a node dialog shares among its parts: the dialog, the property set of its lasting
// state, a property set and a request list of the run, and the mode. Every node instance of a run is a copy
// of its context, and the copies share the run's property set and requests.

#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/uid.h"
#include "dlg/dlg.h"
#include "dlg/run/dlg_context_visitor.h"
#include "props/property_set.h"

namespace kestrune {

struct DlgChoiceLists;

// A jump or an exit that a node asks the run for; the run carries out the most urgent one once a frame.
struct DlgContextRequest {
    enum Kind { eRequestJump = 1, eRequestExit = 2 };
    static constexpr int kExitPriority = 1000;
    static constexpr int kJumpPriority = 500;

    Kind mKind;
    int mPriority;
    DlgObjID mJumpTo;
    // When set, the nodes to run after the jump's chain.
    std::optional<std::vector<DlgObjID>> mPendingAfterJump;
};

class DlgContextRequestList {
public:
    // In descending priority; equals keep their order.
    DlgContextRequest& Add(DlgContextRequest::Kind kind, int priority);
    [[nodiscard]] const DlgContextRequest* Front() const {
        return mRequests.empty() ? nullptr : &mRequests.front();
    }
    void Clear() { mRequests.clear(); }

private:
    std::vector<DlgContextRequest> mRequests;
};

class DlgContext : public UID::Owner {
public:
    enum Mode { eModeRun = 1, eModeDryRun = 2 };
    static constexpr std::string_view kAllDlgStateProp = "all_dlg_state.prop";

    // Takes its id from the generator, by default the dialog manager's; the lasting state goes by default to
    // "all_dlg_state.prop", which the context holds a handle to.
    DlgContext(const Handle<Dlg>& dlg, Mode mode, UID::Generator* generator = nullptr,
               Handle<PropertySet> instanceProps = {});
    DlgContext(const DlgContext&) = default;
    DlgContext& operator=(const DlgContext&) = default;
    virtual ~DlgContext() = default;

    [[nodiscard]] PropertySet* GetInstanceProps() const { return mhInstanceProps.GetObject(); }
    [[nodiscard]] PropertySet& GetSharedProps() const { return *mpSharedProps; }
    [[nodiscard]] DlgContextRequestList& GetRequests() const { return *mpRequests; }
    [[nodiscard]] Dlg* GetDlg() const { return mhDlg.GetObject(); }
    // The Chooser and Sequencer nodes whose chains the run is inside of, outermost first.
    [[nodiscard]] std::vector<DlgObjID>& GetOrganizers() const { return *mpOrganizers; }
    // The choices on offer in the run, shared like its property set.
    [[nodiscard]] DlgChoiceLists& GetChoiceLists() const { return *mpChoiceLists; }

    // A visitor goes with every copy of the context made from now on.
    void AddVisitor(std::shared_ptr<DlgContextVisitor> visitor) { mVisitors.push_back(std::move(visitor)); }
    std::shared_ptr<DlgVisitorNodeFinderCrit> AddNodeFinder();
    // On the first call only, hands the context to each of its visitors.
    void ApplyVisitorsOnce();
    virtual void AcceptVisitor(DlgContextVisitor&) {}

    Mode mMode;
    Handle<Dlg> mhDlg;

private:
    Handle<PropertySet> mhInstanceProps;
    std::shared_ptr<PropertySet> mpSharedProps;
    std::shared_ptr<DlgContextRequestList> mpRequests;
    std::shared_ptr<std::vector<DlgObjID>> mpOrganizers;
    std::shared_ptr<DlgChoiceLists> mpChoiceLists;
    // In the order of their adding.
    std::vector<std::shared_ptr<DlgContextVisitor>> mVisitors;

protected:
    // A copy of a context has not been visited yet.
    bool mbVisitorsApplied = false;
};

}  // namespace kestrune
