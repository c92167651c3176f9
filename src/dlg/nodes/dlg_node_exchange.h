// An Exchange node holds what is said at its point of the graph: entries naming lines of its own line
// collection or notes of its own note collection, and a chore. A run passes over it; nothing here plays it.

#pragma once

#include "chore/chore.h"
#include "dlg/dlg_line.h"
#include "dlg/dlg_node.h"
#include "logic/note.h"

namespace kestrune {

class DlgNodeExchange final : public DlgNodeKind<DlgNodeExchange> {
public:
    static constexpr int kTypeID = 4;
    static constexpr std::uint32_t kClassFlags = 0x29;
    static constexpr std::string_view kName = "Exchange";

    [[nodiscard]] std::unique_ptr<DlgNodeInstance> CreateInstance(const DlgContext& parent) const override;

    enum EntryType : int { eLine = 1, eNote = 2 };
    struct Entry {
        friend bool operator==(const Entry&, const Entry&) = default;

        int mID = 0;
        EntryType mType = eLine;
    };

    // Each is made on first use, which sets its bit of mFlags.
    NoteCollection& GetNotes();
    DlgLineCollection& GetLines();
    [[nodiscard]] bool HasNotes() const { return mpNotes != nullptr; }
    [[nodiscard]] bool HasLines() const { return mpLines != nullptr; }
    // Each appends the entry of what it made.
    Note* AddNewNote();
    DlgLine& AddNewLine();
    // The first entry of that type and id, with its note or line.
    void RemoveEntry(EntryType type, int id);
    void RemoveNotes();
    void RemoveLines();
    // Entries whose note or line is missing go; entries of unknown types stay.
    void PurgeDanglingEntries();
    int GetEntryIDs(EntryType type, std::vector<int>& ids) const;

    // The chore, the entries, the lines and the notes.
    void CopyFrom(const DlgNode& other) override;

    Handle<Chore> mhChore;
    DCArray<Entry> mEntries;

private:
    friend MetaResult SerializeExchange(DlgNodeExchange& node, MetaStream& stream);

    std::unique_ptr<NoteCollection> mpNotes;
    std::unique_ptr<DlgLineCollection> mpLines;
};

KESTRUNE_REFLECT(struct, DlgNodeExchange::Entry);
KESTRUNE_REFLECT(class, DlgNodeExchange);

}  // namespace kestrune
