#include "dlg/run/dlg_context.h"

#include <algorithm>

#include "core/console.h"
#include "dlg/run/dlg_manager.h"
#include "dlg/run/dlg_node_instance_choices.h"

namespace kestrune {

DlgContextRequest& DlgContextRequestList::Add(DlgContextRequest::Kind kind, int priority) {
    const auto at = std::ranges::find_if(
        mRequests, [&](const DlgContextRequest& request) { return request.mPriority < priority; });
    return *mRequests.insert(at, DlgContextRequest{kind, priority, DlgObjID::kNull, std::nullopt});
}

DlgContext::DlgContext(const Handle<Dlg>& dlg, Mode mode, UID::Generator* generator,
                       Handle<PropertySet> instanceProps)
    : mMode(mode),
      mhDlg(dlg),
      mhInstanceProps(instanceProps.IsSet() ? std::move(instanceProps)
                                            : GetOrCreatePropertySet(kAllDlgStateProp)),
      mpSharedProps(std::make_shared<PropertySet>()),
      mpRequests(std::make_shared<DlgContextRequestList>()),
      mpOrganizers(std::make_shared<std::vector<DlgObjID>>()),
      mpChoiceLists(std::make_shared<DlgChoiceLists>()) {
    UID::Generator* ids = generator ? generator : DlgManager::Get();
    miUniqueID = ids ? ids->GetNextID() : UID::InvalidID;
    const PropertySet* props = mhInstanceProps.GetObject();
    if (!props || !props->mPropertyFlags.Has(PropertySet::kRuntime))
        Log("Warning, DlgContext created with instance properties not flagged as runtime props.  Dialog "
            "using "
            "this context will not affect save games.\n");
}

std::shared_ptr<DlgVisitorNodeFinderCrit> DlgContext::AddNodeFinder() {
    auto finder = std::make_shared<DlgVisitorNodeFinderCrit>();
    AddVisitor(finder);
    return finder;
}

void DlgContext::ApplyVisitorsOnce() {
    if (mbVisitorsApplied) return;
    mbVisitorsApplied = true;
    // A visitor may add visitors; those see the next context.
    const std::vector<std::shared_ptr<DlgContextVisitor>> visitors = mVisitors;
    for (const auto& visitor : visitors) AcceptVisitor(*visitor);
}

}  // namespace kestrune
