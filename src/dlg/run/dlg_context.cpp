#include "dlg/run/dlg_context.h"

#include <algorithm>

#include "core/console.h"
#include "dlg/run/dlg_manager.h"
#include "dlg/run/dlg_node_instance_choices.h"

namespace kestrune {

DlgContextRequest& DlgContextRequestList::Add(DlgContextRequest::Kind kind, int priority) {
    const auto at = std::ranges::find_if(
        mRequests, [&](const DlgContextRequest& request) { return request.mPriority < priority; });
    return *mRequests.emplace(at, kind, priority);
}

bool DlgContextRequestList::PopFront() {
    if (mRequests.empty()) return false;
    mRequests.pop_front();
    return true;
}

DlgContext::DlgContext(const Handle<Dlg>& dlg, Mode mode, UID::Generator* generator,
                       Handle<PropertySet> instanceProps)
    : mMode(mode),
      mhDlg(dlg),
      mhInstanceProps(instanceProps.IsSet() ? std::move(instanceProps)
                                            : GetOrCreatePropertySet(kAllDlgStateProp)),
      // The offered choices that the run still holds when it goes are deleted with its property set.
      mpSharedProps(new PropertySet,
                    [](PropertySet* props) {
                        DlgNodeInstanceChoices::DeleteChoiceLists(*props);
                        delete props;
                    }),
      mpRequests(std::make_shared<DlgContextRequestList>()) {
    UID::Generator* ids = generator ? generator : DlgManager::Get();
    miUniqueID = ids ? ids->GetNextID() : UID::InvalidID;
    const PropertySet* props = mhInstanceProps.GetObject();
    if (!props || !props->mPropertyFlags.Has(PropertySet::kRuntime))
        Log("Warning, DlgContext created with instance properties not flagged as runtime props.  Dialog "
            "using "
            "this context will not affect save games.\n");
}

std::shared_ptr<DlgContextVisitor> DlgContext::AddVisitor(const DlgContextVisitorFactory& factory) {
    std::shared_ptr<DlgContextVisitor> visitor = factory.Create();
    if (visitor) mVisitors.push_back(visitor);
    return visitor;
}

std::shared_ptr<DlgVisitorNodeFinderCrit> DlgContext::AddNodeFinder(const DlgContextVisitorFactory& factory) {
    return std::dynamic_pointer_cast<DlgVisitorNodeFinderCrit>(AddVisitor(factory));
}

void DlgContext::ApplyVisitors(DlgContext& target) const {
    // A visitor may add visitors; those see the next context.
    const std::vector<std::shared_ptr<DlgContextVisitor>> visitors = mVisitors;
    for (const auto& visitor : visitors) target.AcceptVisitor(*visitor);
}

void DlgContext::ApplyVisitorsOnce() {
    if (mbVisitorsApplied) return;
    mbVisitorsApplied = true;
    ApplyVisitors(*this);
}

}  // namespace kestrune
