// Authoring notes: dated, categorised comments that authors attach to dialog content. A note is a resource of
// its own ("note") or one of a collection, which keys its notes by id. Ids of entries come from the note, ids
// of notes from the collection; reading restores the ids it holds. Categories live in one table of the
// process, which every engine shutdown empties.

#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/date_stamp.h"
#include "core/math/color.h"
#include "core/uid.h"
#include "meta/declare.h"
#include "meta/operation.h"

namespace kestrune {

inline constexpr std::string_view kNoteUserName = "Note User Name";
inline constexpr std::string_view kNoteCurrentCategory = "Note Current Category";
inline constexpr std::string_view kNoteFilterByCategory = "Note Filter By Category";
inline constexpr std::string_view kNoteEditorPosition = "Note Editor Position";

class Note : public UID::Generator, public UID::Owner {
public:
    struct Entry : UID::Owner {
        String mAuthor;
        DateStamp mStamp;
        String mCategory;
        String mText;
    };

    Note() = default;
    Note(const Note& other) : UID::Generator(), UID::Owner() { *this = other; }
    // A deep copy: the entries keep their ids.
    Note& operator=(const Note& other);

    // A new entry with the next id, written now by the user of the preference "Note User Name".
    Entry& AddEntry(std::string_view category, std::string_view text);
    void ClearEntries() { mEntries.clear(); }

    std::vector<std::unique_ptr<Entry>> mEntries;
    String mName;
};

struct NoteCategory {
    // A name that is taken, in any letter case, is refused with a warning.
    static void Add(std::string_view name, const Color& color);
    [[nodiscard]] static const NoteCategory* Find(std::string_view name);
    static void ClearAll();

    String mName;
    Color mColor{0, 0, 0, 1};
};

class NoteCollection : public UID::Generator {
public:
    NoteCollection() = default;
    NoteCollection(const NoteCollection& other) : UID::Generator() { *this = other; }
    NoteCollection& operator=(const NoteCollection& other);

    void Clear() { mNotes.clear(); }
    // Answers the new note's id.
    int AddNote(Note** note = nullptr);
    bool RemoveNote(int id);
    void GetNoteIDs(std::set<int>& ids, bool clearFirst) const;
    [[nodiscard]] Note* FindNote(int id);

    std::map<int, std::unique_ptr<Note>> mNotes;
};

KESTRUNE_REFLECT(class, Note);
KESTRUNE_REFLECT(class, Note::Entry);
KESTRUNE_REFLECT(class, NoteCategory);
KESTRUNE_REFLECT(class, NoteCollection);

void RegisterNoteTypes();

// The note tool's preferences, with their defaults, as "Preferences\tool_note.prop" in the folder.
bool WriteNoteToolPreferences(std::string_view folder);

}  // namespace kestrune
