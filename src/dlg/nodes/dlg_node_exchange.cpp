#include "dlg/nodes/dlg_node_exchange.h"

#include "dlg/dlg_text_target.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/typed/containers.h"
#include "resource/handle_types.h"

namespace kestrune {

NoteCollection& DlgNodeExchange::GetNotes() {
    if (!mpNotes) mpNotes = std::make_unique<NoteCollection>();
    mFlags.Set(kHasNotes);
    return *mpNotes;
}

DlgLineCollection& DlgNodeExchange::GetLines() {
    if (!mpLines) mpLines = std::make_unique<DlgLineCollection>();
    mFlags.Set(kHasLines);
    return *mpLines;
}

Note* DlgNodeExchange::AddNewNote() {
    Note* note = nullptr;
    const int id = GetNotes().AddNote(&note);
    if (note) mEntries.Append(Entry{id, eNote});
    return note;
}

DlgLine& DlgNodeExchange::AddNewLine() {
    DlgLine& line = GetLines().AddLine();
    mEntries.Append(Entry{line.miUniqueID, eLine});
    return line;
}

void DlgNodeExchange::RemoveEntry(EntryType type, int id) {
    const auto found = std::ranges::find_if(
        mEntries, [&](const Entry& entry) { return entry.mType == type && entry.mID == id; });
    if (found == mEntries.end()) return;
    if (type == eNote) (void)GetNotes().RemoveNote(id);
    if (type == eLine) (void)GetLines().RemoveLine(id);
    mEntries.RemoveElement(static_cast<int>(found - mEntries.begin()));
}

void DlgNodeExchange::RemoveNotes() {
    mpNotes.reset();
    PurgeDanglingEntries();
    mFlags.Clear(kHasNotes);
}

void DlgNodeExchange::RemoveLines() {
    mpLines.reset();
    PurgeDanglingEntries();
    mFlags.Clear(kHasLines);
}

void DlgNodeExchange::PurgeDanglingEntries() {
    mEntries.RemoveIf([&](const Entry& entry) {
        if (entry.mType == eNote) return !mpNotes || !mpNotes->FindNote(entry.mID);
        if (entry.mType == eLine) return !mpLines || !mpLines->GetLine(entry.mID);
        return false;
    });
}

int DlgNodeExchange::GetEntryIDs(EntryType type, std::vector<int>& ids) const {
    const std::size_t before = ids.size();
    for (const Entry& entry : mEntries)
        if (entry.mType == type) ids.push_back(entry.mID);
    return static_cast<int>(ids.size() - before);
}

void DlgNodeExchange::CopyFrom(const DlgNode& other) {
    DlgNode::CopyFrom(other);
    const auto& exchange = static_cast<const DlgNodeExchange&>(other);
    mhChore = exchange.mhChore;
    mEntries = exchange.mEntries;
    mpNotes = exchange.mpNotes ? std::make_unique<NoteCollection>(*exchange.mpNotes) : nullptr;
    mpLines = exchange.mpLines ? std::make_unique<DlgLineCollection>(*exchange.mpLines) : nullptr;
    mFlags.Set(kHasNotes, mpNotes != nullptr);
    mFlags.Set(kHasLines, mpLines != nullptr);
    PostCopyFrom(other);
}

MetaResult SerializeExchange(DlgNodeExchange& node, MetaStream& stream) {
    if (stream.IsWriting()) {
        if (!node.mpNotes || node.mpNotes->mNotes.empty()) node.RemoveNotes();
        if (!node.mpLines || node.mpLines->mLines.empty()) node.RemoveLines();
    }
    bool ok = Succeeded(Meta::Serialize.Default(node, stream)) && !stream.HasFailed();
    if (ok && node.mFlags.Has(DlgNode::kHasNotes)) ok = Succeeded(Meta::Serialize(node.GetNotes(), stream));
    if (ok && node.mFlags.Has(DlgNode::kHasLines)) ok = Succeeded(Meta::Serialize(node.GetLines(), stream));
    return ToMetaResult(ok && !stream.HasFailed());
}

void Describe(TypeBuilder<DlgNodeExchange::Entry>& type) {
    type.Member("mID", &DlgNodeExchange::Entry::mID)
        .Member("mType", &DlgNodeExchange::Entry::mType)
        .Values({{"eLine", DlgNodeExchange::eLine}, {"eNote", DlgNodeExchange::eNote}});
}

void Describe(TypeBuilder<DlgNodeExchange>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Base<DlgNode>()
        .Member("mhChore", &DlgNodeExchange::mhChore)
        .Member("mEntries", &DlgNodeExchange::mEntries, MemberFlag::kEditorHidden);
    type.On(Meta::Serialize, SerializeExchange)
        .On(Meta::PrepareToArchive, [](DlgNodeExchange&) {})
        .On(Meta::SendToTextTarget, [](DlgNodeExchange& node, DlgTextTarget& target) {
            SendHeading(target, "Exchange:", node.GetID(), node.mName);
        });
}

}  // namespace kestrune
