#include "dlg/dlg_chain_context.h"

#include <map>
#include <unordered_set>

#include "core/console.h"

namespace kestrune {
namespace {

std::map<int, DlgNodeChainContext*>& Registry() {
    static auto& registry = *new std::map<int, DlgNodeChainContext*>();
    return registry;
}

}  // namespace

void DlgNodeChainContext::InitializeChainContexts() {
    static DlgNodeChainContextUnspecified unspecified;
    static DlgNodeChainContextAction action;
    static DlgNodeChainContextData data;
    Registry() = {{eCCUnspecified, &unspecified}, {eCCAction, &action}, {eCCData, &data}};
}

DlgNodeChainContext* DlgNodeChainContext::GetChainContext(int typeID) {
    const auto found = Registry().find(typeID);
    return found == Registry().end() ? nullptr : found->second;
}

bool DlgNodeChainContext::GetFirstInChain(Dlg* dlg, DlgObjID node, DlgNode*& head) {
    head = nullptr;
    DlgNode* current = dlg ? dlg->FindNode(node) : nullptr;
    // Links that loop have no first node either.
    std::unordered_set<const DlgNode*> seen;
    while (current && seen.insert(current).second) {
        if (current->mPrev.mDlgObjID.IsNull()) {
            head = current;
            return true;
        }
        DlgNode* prev = dlg->FindNode(current->mPrev.mDlgObjID);
        if (!prev) break;
        current = prev;
    }
    if (current) Log("Error in DlgNodeChainContext::GetFirstInChain - bad chain\n");
    return false;
}

void DlgNodeChainContext::FillCriteria(DlgNodeCriteria& out, std::uint32_t classFlags) {
    out.ClearClassFilters();
    out.mClassFlags = classFlags;
    out.mTestType = {{DlgNodeCriteria::eRequired}};
    out.mFlagsThreshold = {{DlgNodeCriteria::eAny}};
    out.mCriteriaThreshold = {{DlgNodeCriteria::eAny}};
    out.mDefaultResult = {{DlgNodeCriteria::eDefaultToNotPass}};
}

template <std::uint32_t Category, int TypeID>
bool DlgNodeChainContextCatTyped<Category, TypeID>::IsChainValid(Dlg* dlg, DlgObjID node) const {
    DlgNode* each = nullptr;
    if (!GetFirstInChain(dlg, node, each)) return false;
    std::unordered_set<const DlgNode*> seen;
    for (; each && seen.insert(each).second; each = dlg->FindNode(each->mNext.mDlgObjID))
        if (!IsOfCategory(*each)) return false;
    return true;
}

template <std::uint32_t Category, int TypeID>
bool DlgNodeChainContextCatTyped<Category, TypeID>::IsNodeAccepted(Dlg* dlg, DlgObjID node) const {
    const DlgNode* found = dlg ? dlg->FindNode(node) : nullptr;
    return found && (IsOfCategory(*found) || found->mChainContextTypeID == eCCUnspecified);
}

template class DlgNodeChainContextCatTyped<DlgClassFlag::kAction, eCCAction>;
template class DlgNodeChainContextCatTyped<DlgClassFlag::kData, eCCData>;

DlgNodeChainContext* DlgNodeChainContextUnspecified::GetOtherChainContext(int typeID) {
    return typeID == eCCUnspecified ? nullptr : GetChainContext(typeID);
}

DlgNodeChainContext* DlgNodeChainContextUnspecified::OtherFor(Dlg* dlg, DlgObjID node) {
    const DlgNode* root = dlg ? dlg->FindRootChainNode(node) : nullptr;
    return root ? GetOtherChainContext(dlg->GetChainContextType(root->GetID())) : nullptr;
}

bool DlgNodeChainContextUnspecified::IsChainValid(Dlg* dlg, DlgObjID node) const {
    const DlgNodeChainContext* other = OtherFor(dlg, node);
    return !other || other->IsChainValid(dlg, node);
}

void DlgNodeChainContextUnspecified::GetNodeCriteria(DlgNodeCriteria& out, Dlg* dlg, DlgObjID node) const {
    const DlgNodeChainContext* other = dlg && !node.IsNull() ? OtherFor(dlg, node) : nullptr;
    if (other) return other->GetNodeCriteria(out, nullptr, DlgObjID::kNull);
    FillCriteria(out, DlgClassFlag::kAction | DlgClassFlag::kFlow | DlgClassFlag::kData);
}

void DlgNodeChainContextUnspecified::GetChainNodeCriteria(Dlg* dlg, DlgObjID node,
                                                          DlgNodeCriteria& out) const {
    if (const DlgNodeChainContext* other = OtherFor(dlg, node))
        return other->GetChainNodeCriteria(dlg, node, out);
    GetNodeCriteria(out, nullptr, DlgObjID::kNull);
}

bool DlgNodeChainContextUnspecified::IsNodeAccepted(Dlg* dlg, DlgObjID node) const {
    return dlg && dlg->FindNode(node);
}

bool DlgNodeChainContextUnspecified::CanChainAcceptNode(Dlg* dlg, DlgObjID chainNode,
                                                        DlgObjID candidate) const {
    const DlgNodeChainContext* other = OtherFor(dlg, chainNode);
    return !other || other->CanChainAcceptNode(dlg, chainNode, candidate);
}

}  // namespace kestrune
