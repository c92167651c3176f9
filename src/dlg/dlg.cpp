// The dialog resource, its folders, its lookups and its stored form: the members, the folders, then the
// nodes, each in the element form.

#include "dlg/dlg.h"

#include <algorithm>

#include "core/console.h"
#include "dlg/dlg_element.h"
#include "dlg/dlg_text_target.h"
#include "dlg/nodes/dlg_node_choices.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "props/property_set.h"
#include "render/assets/texture.h"
#include "resource/handle_types.h"

namespace kestrune {
namespace {

// A folder's identity part, its name and its count of chains.
constexpr std::size_t kMinFolderSize = 36;
// A node's class symbol and its identity part.
constexpr std::size_t kMinNodeSize = 32;

}  // namespace

void DlgFolder::CopyFrom(const DlgFolder& other) {
    mDlgObjID = other.mDlgObjID;
    mName = other.mName;
    mNodeChains = other.mNodeChains;
}

void DlgFolder::AddChainHead(DlgObjID node) {
    DlgChainHead head(true);
    head.SetLinkID(node);
    mNodeChains.Append(head);
}

bool DlgFolder::HasChainTo(DlgObjID node) const {
    return std::ranges::any_of(mNodeChains,
                               [&](const DlgChainHead& head) { return head.GetLinkID() == node; });
}

void DlgFolder::RemoveChainTo(DlgObjID node) {
    const auto found =
        std::ranges::find_if(mNodeChains, [&](const DlgChainHead& head) { return head.GetLinkID() == node; });
    if (found != mNodeChains.end()) mNodeChains.RemoveElement(static_cast<int>(found - mNodeChains.begin()));
}

DlgChainHead* DlgFolder::FindChainHead(DlgObjID id, int* index) {
    const auto found =
        std::ranges::find_if(mNodeChains, [&](const DlgChainHead& head) { return head.GetID() == id; });
    const bool exists = found != mNodeChains.end();
    if (index) *index = exists ? static_cast<int>(found - mNodeChains.begin()) : -1;
    return exists ? &*found : nullptr;
}

void DlgFolder::SortChainsByIDs(std::span<const DlgObjID> order) {
    int position = 0;
    for (DlgObjID id : order) {
        int index = -1;
        // As with children: a head named twice stays where the first mention put it.
        if (!FindChainHead(id, &index) || index < position) continue;
        if (index != position) std::swap(mNodeChains[index], mNodeChains[position]);
        ++position;
    }
}

Dlg::Dlg(bool createDefaultFolder) {
    if (!createDefaultFolder) return;
    GenerateNewID();
    mDefFolderID = AddFolder(kDefaultFolderName).GetID();
}

Dlg::~Dlg() {
    Clear();
}

void Dlg::Clear() {
    InvalidateNodeMaps();
    mNodes.clear();
    mFolders.clear();
}

void Dlg::InvalidateNodeMaps() {
    mbNodeMapsValid = false;
    mNodesByName.clear();
    mNodesByID.clear();
}

void Dlg::RebuildNodeMaps() {
    InvalidateNodeMaps();
    for (const auto& node : mNodes) {
        mNodesByName[node->mName] = node.get();
        if (!node->GetID().IsNull()) mNodesByID[node->GetID()] = node.get();
    }
    mbNodeMapsValid = true;
}

DlgNode* Dlg::FindNode(DlgObjID id) {
    if (id.IsNull()) return nullptr;
    if (!mbNodeMapsValid) RebuildNodeMaps();
    const auto found = mNodesByID.find(id);
    return found == mNodesByID.end() ? nullptr : found->second;
}

DlgNode* Dlg::FindNodeByName(Symbol name) {
    RebuildNodeMaps();
    const auto found = mNodesByName.find(name);
    return found == mNodesByName.end() ? nullptr : found->second;
}

DlgFolder* Dlg::FindFolder(DlgObjID id) const {
    const auto found = std::ranges::find(mFolders, id, [](const auto& folder) { return folder->GetID(); });
    return found == mFolders.end() ? nullptr : found->get();
}

DlgFolder* Dlg::FindFolderOfChainTo(DlgObjID node) const {
    const auto found =
        std::ranges::find_if(mFolders, [&](const auto& folder) { return folder->HasChainTo(node); });
    return found == mFolders.end() ? nullptr : found->get();
}

DlgFolder* Dlg::FindFolderOfChainHead(DlgObjID head) const {
    const auto found = std::ranges::find_if(
        mFolders, [&](const auto& folder) { return folder->FindChainHead(head) != nullptr; });
    return found == mFolders.end() ? nullptr : found->get();
}

MetaResult SerializeDlg(Dlg& dlg, MetaStream& stream) {
    if (stream.IsWriting()) {
        if (!dlg.SanityCheck()) Log("Warning, dialog \"{}\" didn't pass sanity check test\n", dlg.mName);
        if (dlg.mLangDB.mLanguageResources.empty()) dlg.FillPlaceholderLines();
    } else {
        dlg.Clear();
    }
    if (!Succeeded(Meta::Serialize.Default(dlg, stream)) || stream.HasFailed()) return MetaResult::eFailed;

    int folderCount = static_cast<int>(dlg.mFolders.size());
    if (!stream.SerializeCount(folderCount, kMinFolderSize)) return MetaResult::eFailed;
    for (int i = 0; i < folderCount; ++i) {
        if (stream.IsReading()) dlg.mFolders.push_back(std::make_unique<DlgFolder>());
        if (!Succeeded(Meta::Serialize(*dlg.mFolders[i], stream)) || stream.HasFailed())
            return MetaResult::eFailed;
    }

    int nodeCount = static_cast<int>(dlg.mNodes.size());
    if (!stream.SerializeCount(nodeCount, kMinNodeSize)) return MetaResult::eFailed;
    for (int i = 0; i < nodeCount; ++i) {
        if (stream.IsWriting()) {
            if (!WriteDlgElement(*dlg.mNodes[i], stream)) return MetaResult::eFailed;
            continue;
        }
        std::unique_ptr<DlgNode> node = ReadDlgElement<DlgNode>(stream);
        if (!node) return MetaResult::eFailed;
        dlg.mNodes.push_back(std::move(node));
        dlg.mbNodeMapsValid = false;
    }

    if (stream.IsReading()) {
        const String name = stream.GetFileName().FileName();
        if (!IsEqualNoCase(name, dlg.mName)) {
            Log("Internal dialog name does not match filename... updating to : {}\n", name);
            dlg.mName = name;
        }
    }
    return MetaResult::eDone;
}

MetaResult CollectTypedInDlg(Dlg& dlg, Meta::CollectTypedInfo& info) {
    (void)Meta::CollectTyped.Default(dlg, info);
    for (const auto& node : dlg.GetNodes()) (void)Meta::CollectTyped(DynamicRefTo(*node), info);
    for (const auto& folder : dlg.GetFolders()) (void)Meta::CollectTyped(*folder, info);
    return MetaResult::eDone;
}

void FillChoicePresentationDefaults(PropertySet& module) {
    module.Set(kChoiceTextKey, String());
    module.Set(kChoiceTextureKey, Handle<K3Texture>());
}

void Describe(TypeBuilder<DlgFolder>& type) {
    type.Base<DlgObjIDOwner>()
        .Member("mName", &DlgFolder::mName)
        .Member("mNodeChains", &DlgFolder::mNodeChains, MemberFlag::kEditorHidden);
    type.On(Meta::SendToTextTarget, [](DlgFolder& folder, DlgTextTarget& target) {
        SendHeading(target, "Folder:", folder.GetID(), folder.mName);
    });
}

void Describe(TypeBuilder<Dlg>& type) {
    type.Resource("dlog", "Dialog File")
        .Base<DlgObjIDOwner>()
        .Member("mName", &Dlg::mName)
        .Member("mVersion", &Dlg::mVersion)
        .Member("mDefFolderID", &Dlg::mDefFolderID)
        .Member("mLangDB", &Dlg::mLangDB);
    type.On(Meta::Serialize, SerializeDlg)
        .On(Meta::AddToPanel, [](Dlg&) {})
        .On(Meta::CollectTyped, CollectTypedInDlg);
}

}  // namespace kestrune
