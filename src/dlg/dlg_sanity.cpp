// The repair that every save runs: links whose two ends disagree are cut, nodes without an identity get one,
// nodes that no folder chain reaches are deleted, folder chains that start nowhere go, and a dialog without
// lines gets placeholder lines. What is sound is never touched.

#include <array>
#include <unordered_set>

#include "core/console.h"
#include "dlg/dlg.h"

namespace kestrune {
namespace {

constexpr std::array<std::string_view, 5> kPlaceholderSpeakers{"Speaker A", "Speaker B", "Speaker C",
                                                               "Speaker D", "Speaker E"};

// Lines 0 to 10 are the first speaker's, then ten lines each.
std::string_view PlaceholderSpeaker(int line) {
    return kPlaceholderSpeakers[line <= 10 ? 0 : std::min<std::size_t>((line - 1) / 10, 4)];
}

}  // namespace

bool Dlg::SanityCheck() {
    bool ok = CheckNodeLinks();
    mReachableIDs.clear();
    for (const auto& folder : mFolders)
        for (const DlgChainHead& head : folder->mNodeChains)
            WalkReachableNodes(head.GetLinkID(), [&](DlgObjID id) { mReachableIDs.insert(id); });

    std::unordered_set<DlgObjID> unreachable;
    for (const auto& node : mNodes) {
        if (mReachableIDs.contains(node->GetID())) continue;
        ok = false;
        Log("Dlg \"{}\" has unreferenced node with id {}.  Deleting...\n", mName,
            node->GetID().mID.AsString());
        unreachable.insert(node->GetID());
    }
    // Only the unreachable nodes themselves, all in one pass: their branches are unreachable too, or lead
    // into reachable chains that stay. The links agree by now, and all that a reachable node links to is
    // reachable, so the one link to cut is that of a reachable node back to an unreachable one before it.
    if (!unreachable.empty()) {
        for (const auto& node : mNodes)
            if (!unreachable.contains(node->GetID()) && unreachable.contains(node->mPrev.mDlgObjID))
                node->mPrev.mDlgObjID = DlgObjID::kNull;
        std::erase_if(mNodes, [&](const auto& node) { return unreachable.contains(node->GetID()); });
        InvalidateNodeMaps();
    }
    RemoveDanglingFolderChains(true);
    return ok;
}

bool Dlg::CheckNodeLinks() {
    bool failed = false;
    const std::size_t count = mNodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        DlgNode* node = mNodes[i].get();
        if (!node) {
            Log("Warning, Dlg \"{}\" holds an empty node entry\n", mName);
            failed = true;
            continue;
        }
        const DlgNode* next = FindNode(node->mNext.mDlgObjID);
        const DlgNode* prev = FindNode(node->mPrev.mDlgObjID);
        if (node->GetID().IsNull()) {
            node->GenerateNewID();
            failed = true;
        }
        // Only this node's side of a link that the other end does not return is cut; the other end is
        // examined on its own turn, so that its sound link to its real neighbour stays.
        if (!node->mNext.mDlgObjID.IsNull() && !(next && next->mPrev.mDlgObjID == node->GetID())) {
            node->mNext.mDlgObjID = DlgObjID::kNull;
            failed = true;
        }
        if (!node->mPrev.mDlgObjID.IsNull() && !(prev && prev->mNext.mDlgObjID == node->GetID())) {
            node->mPrev.mDlgObjID = DlgObjID::kNull;
            failed = true;
        }
    }
    if (failed) {
        Log("Warning, Dlg \"{}\" has internal errors that it attempted to fix\n", mName);
        InvalidateNodeMaps();
    }
    return !failed;
}

void Dlg::RemoveDanglingFolderChains(bool report) {
    for (const auto& folder : mFolders) {
        std::vector<DlgObjID> dangling;
        for (const DlgChainHead& head : folder->mNodeChains)
            if (!FindNode(head.GetLinkID())) dangling.push_back(head.GetLinkID());
        for (DlgObjID target : dangling) {
            folder->RemoveChainTo(target);
            if (report)
                Log("Dlg \"{}\" has an reference to non-existent node with id {}.  Deleting...\n", mName,
                    target.mID.AsString());
        }
    }
}

void Dlg::FillPlaceholderLines() {
    const LocalizeInfo info = mLangDB.GetCurrentLocalizeInfo();
    for (int i = 0; i < kPlaceholderLineCount; ++i) {
        LanguageRes* line = mLangDB.CreateResource();
        if (!line) return;
        line->SetPrefix(PlaceholderSpeaker(i), info);
        line->SetText(fmt::format("This is some text said by a character {}", i), info);
    }
}

}  // namespace kestrune
