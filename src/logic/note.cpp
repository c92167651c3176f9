#include "logic/note.h"

#include "core/console.h"
#include "core/range.h"
#include "engine/engine_state.h"
#include "files/file_system.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/typed/containers.h"
#include "meta/typed/pointers.h"
#include "props/property_set.h"

namespace kestrune {
namespace {

std::map<String, NoteCategory>& GetCategories() {
    static std::map<String, NoteCategory> categories;
    return categories;
}

// A count of entries or notes, stored raw.
bool SerializeCount(MetaStream& stream, int& count) {
    stream.SerializeRaw(count);
    return !stream.HasFailed() && stream.CheckCount(count);
}

MetaResult SerializeNote(Note& note, MetaStream& stream) {
    bool ok = Meta::Serialize.Default(note, stream) != MetaResult::eFailed;
    int count = static_cast<int>(note.mEntries.size());
    if (!SerializeCount(stream, count)) return MetaResult::eFailed;
    // Reading restores the generator as it was stored; writing leaves it one further.
    const int stored = note.GetNextID();
    if (stream.IsReading()) note.mEntries.clear();
    for (int i = 0; i < count && !stream.HasFailed(); ++i) {
        if (stream.IsReading()) {
            auto entry = std::make_unique<Note::Entry>();
            entry->miUniqueID = note.GetNextID();
            note.mEntries.push_back(std::move(entry));
        }
        ok &= Meta::Serialize(*note.mEntries[i], stream) != MetaResult::eFailed;
    }
    if (!stream.IsReading()) return ToMetaResult(ok && !stream.HasFailed());

    note.miNextUniqueID = stored;
    String base = stream.GetFileName().FileName();
    const String extension = base.Extension();
    base.RemoveExtension();
    if (!base.IsEqualNoCase(note.mName) && extension.IsEqualNoCase("note")) {
        Log("Warning, serialized note \"{}\" has incorrect internal name.  Updating... \n",
            stream.GetFileName());
        note.mName = base;
    }
    return ToMetaResult(ok && !stream.HasFailed());
}

MetaResult SerializeCollection(NoteCollection& collection, MetaStream& stream) {
    bool ok = Meta::Serialize.Default(collection, stream) != MetaResult::eFailed;
    int count = static_cast<int>(collection.mNotes.size());
    if (!SerializeCount(stream, count)) return MetaResult::eFailed;
    if (stream.IsWriting()) {
        for (auto& [id, note] : collection.mNotes)
            ok &= Meta::Serialize(*note, stream) != MetaResult::eFailed;
        return ToMetaResult(ok && !stream.HasFailed());
    }
    collection.mNotes.clear();
    for (int i = 0; i < count && !stream.HasFailed(); ++i) {
        auto note = std::make_unique<Note>();
        ok &= Meta::Serialize(*note, stream) != MetaResult::eFailed;
        const int id = note->miUniqueID;
        collection.mNotes[id] = std::move(note);
    }
    return ToMetaResult(ok && !stream.HasFailed());
}

}  // namespace

void Describe(TypeBuilder<Note::Entry>& type) {
    type.Base<UID::Owner>("Baseclass_UID::Owner")
        .Member("mAuthor", &Note::Entry::mAuthor)
        .Member("mStamp", &Note::Entry::mStamp)
        .Member("mCategory", &Note::Entry::mCategory)
        .Member("mText", &Note::Entry::mText);
}

void Describe(TypeBuilder<Note>& type) {
    type.Resource("note", "Note file")
        .Base<UID::Generator>("Baseclass_UID::Generator")
        .Base<UID::Owner>("Baseclass_UID::Owner")
        .Member("mName", &Note::mName);
    type.On(Meta::Serialize, SerializeNote).On(Meta::AddToPanel, Meta::DoNothing);
}

void Describe(TypeBuilder<NoteCategory>& type) {
    type.Member("mName", &NoteCategory::mName).Member("mColor", &NoteCategory::mColor);
}

void Describe(TypeBuilder<NoteCollection>& type) {
    type.Base<UID::Generator>("Baseclass_UID::Generator");
    type.On(Meta::Serialize, SerializeCollection);
}

void RegisterNoteTypes() {
    RegisterTypes<Note, Note::Entry, NoteCategory, NoteCollection, Ptr<Note>, Ptr<Note::Entry>,
                  DCArray<Ptr<Note::Entry>>, Map<int, Ptr<Note>>>();
}

Note& Note::operator=(const Note& other) {
    if (this == &other) return *this;
    mEntries.clear();
    mName = other.mName;
    for (const std::unique_ptr<Entry>& entry : other.mEntries)
        mEntries.push_back(std::make_unique<Entry>(*entry));
    miUniqueID = other.miUniqueID;
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

Note::Entry& Note::AddEntry(std::string_view category, std::string_view text) {
    auto entry = std::make_unique<Entry>();
    entry->miUniqueID = GetNextID();
    if (const PropertySet* preferences = GameEngine::GetPreferenceSet())
        entry->mAuthor = preferences->Get<String>(Symbol(kNoteUserName));
    entry->mCategory = String(category);
    entry->mText = String(text);
    mEntries.push_back(std::move(entry));
    return *mEntries.back();
}

void NoteCategory::Add(std::string_view name, const Color& color) {
    if (Find(name)) {
        Log(Channel::kNone.AtLevel(1), "Warning, Note Category with name \"{}\" already exists\n", name);
        return;
    }
    GetCategories()[String(name)] = NoteCategory{String(name), color};
}

const NoteCategory* NoteCategory::Find(std::string_view name) {
    for (const auto& [key, category] : GetCategories())
        if (category.mName.IsEqualNoCase(name)) return &category;
    return nullptr;
}

void NoteCategory::ClearAll() {
    GetCategories().clear();
}

NoteCollection& NoteCollection::operator=(const NoteCollection& other) {
    if (this == &other) return *this;
    mNotes.clear();
    for (const auto& [id, note] : other.mNotes) {
        auto copy = std::make_unique<Note>(*note);
        const int key = copy->miUniqueID;
        mNotes[key] = std::move(copy);
    }
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

int NoteCollection::AddNote(Note** note) {
    auto fresh = std::make_unique<Note>();
    fresh->miUniqueID = GetNextID();
    const int id = fresh->miUniqueID;
    if (note) *note = fresh.get();
    mNotes[id] = std::move(fresh);
    return id;
}

bool NoteCollection::RemoveNote(int id) {
    return mNotes.erase(id) > 0;
}

void NoteCollection::GetNoteIDs(std::set<int>& ids, bool clearFirst) const {
    if (clearFirst) ids.clear();
    for (const auto& [id, note] : mNotes) ids.insert(id);
}

Note* NoteCollection::FindNote(int id) {
    const auto found = mNotes.find(id);
    return found != mNotes.end() ? found->second.get() : nullptr;
}

bool WriteNoteToolPreferences(std::string_view folder) {
    PropertySet preferences;
    preferences.Set(Symbol(kNoteUserName), String());
    preferences.Set(Symbol(kNoteCurrentCategory), String());
    preferences.Set(Symbol(kNoteFilterByCategory), false);
    preferences.Set(Symbol(kNoteEditorPosition), Rect{.left = 100, .right = 600, .top = 100, .bottom = 450});
    // The folder of the preferences becomes a directory of the file system, which writes land in.
    FileSysBase* files = FileSysBase::Get();
    if (!files || !files->CreateDirectoryTree(String(folder).append("Preferences\\"))) return false;
    const String path = String(folder).append("Preferences\\tool_note.prop");
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eWrite)) return false;
    if (Meta::Serialize(ObjectRef{&preferences, FindType<PropertySet>()}, stream) != MetaResult::eDone) {
        stream.Discard();
        return false;
    }
    return stream.Close();
}

}  // namespace kestrune
