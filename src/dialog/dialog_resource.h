// A dialog resource (".dlg"): dialogs of branches of items, solo items that stand alone, and texts. Every
// element lives in one map of its kind under an id that the resource hands out, and refers to the others by
// those ids, so that a file can hold them in any order; an id that names nothing is passed over. The layout
// of the elements is this engine's own (docs/dialog_files.md). For the main thread only.
//
//     DialogResource resource;
//     DialogDialog& dialog = resource.AddDialog("greeting");
//     DialogBranch& branch = resource.AddBranch(dialog, "start");

#pragma once

#include <map>
#include <memory>

#include "core/flags.h"
#include "core/symbol.h"
#include "language/language_resource_proxy.h"
#include "logic/note.h"
#include "logic/rule.h"
#include "meta/containers/array.h"
#include "meta/enum.h"
#include "resource/handle.h"

namespace kestrune {

class DialogResource;

// The text of the game's line that the proxy names, looked up afresh. Only the proxy's id is read: the lines
// may load for the look-up, and the loading call's script may read again the dialogs that hold the proxy.
[[nodiscard]] String LookUpLine(const LanguageResourceProxy& proxy);

// What every element has: its id, its name, its rule and a word of flags.
class DialogBase {
public:
    // The element's rule takes the name "<resource>:<element>" once it has conditions or actions.
    static constexpr std::uint32_t kUsesRule = 0x1;
    // Added to the flags of an element's rule.
    static constexpr std::uint32_t kDialogRule = 0x4;

    DialogBase();
    virtual ~DialogBase() = default;

    // What follows reading: the rule's name, and whatever the kind adds.
    virtual void Setup();
    // True without conditions.
    [[nodiscard]] bool TestRule();
    // The rule's actions, if it has any.
    void PerformRuleActions();

    int mUID = 0;
    String mName;
    Flags mFlags;
    Rule mRule;
    DialogResource* mpResource = nullptr;
};

class DialogText : public DialogBase {
public:
    [[nodiscard]] LanguageResourceProxy& GetLangResProxy() { return mLangResProxy; }

    LanguageResourceProxy mLangResProxy;
};

class DialogLine : public DialogBase {
public:
    LanguageResourceProxy mLangResProxy;
};

// One turn of a conversation: a chore, or else its lines one after another.
class DialogExchange : public DialogBase {
public:
    Handle<Chore> mhChore;
    DArray<int> mLines;
    NoteCollection mNotes;
};

class DialogItem : public DialogBase {
public:
    enum PlaybackMode : int {
        eSequentialLooping = 0,
        eSequentialRepeatFinal = 1,
        eSequentialDieOff = 2,
        eShuffleRepeatAll = 3,
        eShuffleRepeatFinal = 4,
        eShuffleDieOff = 5,
        eFirstThenShuffleRepeatRemaining = 6,
    };
    struct EnumPlaybackMode : Enum<PlaybackMode> {};

    // What the conversation does once the item has played.
    enum Following : int { eStay = 0, eGoToBranch = 1, eEndDialog = 2 };

    // Null for an index out of range, or an id that names no exchange.
    [[nodiscard]] DialogExchange* GetExchange(int index) const;
    // Whether a fresh look at the item, with its saved state, finds something to play.
    [[nodiscard]] bool IsPlayable();

    LanguageResourceProxy mDisplayText;
    Symbol mUserData;
    Handle<K3Texture> mhTexture;
    bool mbCutscene = false;
    EnumPlaybackMode mPlaybackMode{eSequentialDieOff};
    DArray<int> mExchanges;
    NoteCollection mNotes;
    int mFollowing = eStay;
    // The branch id, for eGoToBranch.
    int mNextBranch = 0;
};

class DialogBranch : public DialogBase {
public:
    DArray<int> mItems;
};

class DialogDialog : public DialogBase {
public:
    DArray<int> mBranches;
    int mStartBranch = 0;
};

class DialogResource {
public:
    template <class T>
    using ElementMap = std::map<int, std::unique_ptr<T>>;

    DialogResource() = default;
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;
    // A resource may go while it plays, when a script reads it again: the conversations that play it end.
    ~DialogResource();

    // Lookups by name ignore case and answer the first in the resource's list of the kind (for a branch, the
    // dialog's); null when none.
    [[nodiscard]] DialogDialog* FindDialog(std::string_view name) const;
    [[nodiscard]] DialogItem* FindItem(std::string_view name, bool playableOnly = false) const;
    [[nodiscard]] DialogText* FindText(std::string_view name) const;
    [[nodiscard]] DialogBranch* FindBranch(const DialogDialog& dialog, std::string_view name) const;
    // By index in the lists of the resource; null out of range.
    [[nodiscard]] DialogDialog* GetDialog(int index) const;
    [[nodiscard]] DialogItem* GetItem(int index) const;
    [[nodiscard]] DialogText* GetText(int index) const;
    [[nodiscard]] int GetNumDialogs() const { return mDialogs.GetSize(); }
    [[nodiscard]] int GetNumItems() const { return mSoloItems.GetSize(); }
    [[nodiscard]] int GetNumTexts() const { return mTexts.GetSize(); }

    // By id; null when the id names nothing of the kind.
    template <class T>
    [[nodiscard]] T* Get(int id) const {
        const ElementMap<T>& map = const_cast<DialogResource*>(this)->MapOf<T>();
        const auto found = map.find(id);
        return found != map.end() ? found->second.get() : nullptr;
    }

    // Building, for tools and tests: each new element takes the next id of its kind and joins its owner.
    DialogDialog& AddDialog(std::string_view name);
    DialogBranch& AddBranch(DialogDialog& dialog, std::string_view name);
    DialogItem& AddItem(DialogBranch& branch, std::string_view name);
    DialogItem& AddSoloItem(std::string_view name);
    DialogExchange& AddExchange(DialogItem& item, std::string_view name);
    DialogLine& AddLine(DialogExchange& exchange, int languageId);
    DialogText& AddText(std::string_view name, int languageId);

    // Drops each element that nothing reaches from the lists of the resource, with a line for each.
    void RemoveUnreferenced();
    // The set-up of every dialog and solo item, and of the elements whose rules are in use.
    void SetupAll();

    [[nodiscard]] const String& GetName() const { return mName; }
    void SetName(std::string_view name) { mName = String(name); }

    // The maps in their stored order, for code that treats them all alike.
    template <class T>
    ElementMap<T>& MapOf() {
        if constexpr (std::is_same_v<T, DialogDialog>) return mResDialogs;
        if constexpr (std::is_same_v<T, DialogBranch>) return mResBranches;
        if constexpr (std::is_same_v<T, DialogItem>) return mResItems;
        if constexpr (std::is_same_v<T, DialogExchange>) return mResExchanges;
        if constexpr (std::is_same_v<T, DialogLine>) return mResLines;
        if constexpr (std::is_same_v<T, DialogText>) return mResTexts;
    }

    int miNextDialogID = 1;
    int miNextBranchID = 1;
    int miNextItemID = 1;
    int miNextExchangeID = 1;
    int miNextLineID = 1;
    int miNextTextID = 1;
    int miNextChoreID = 1;
    DArray<int> mDialogs;
    DArray<int> mSoloItems;
    DArray<int> mTexts;
    int mProjectID = 0;
    String mResourcePath;

    ElementMap<DialogDialog> mResDialogs;
    ElementMap<DialogBranch> mResBranches;
    ElementMap<DialogItem> mResItems;
    ElementMap<DialogExchange> mResExchanges;
    ElementMap<DialogLine> mResLines;
    ElementMap<DialogText> mResTexts;

private:
    template <class T>
    T& AddElement(int& nextId, std::string_view name);

    String mName;
};

// The default property set of each element kind, "Default_Dialog_<Kind>.prop", is in memory only: its handle
// is empty until the dialog system creates it.
template <class T>
[[nodiscard]] Handle<PropertySet> GetDialogDefaultProps();
template <class T>
Handle<PropertySet> CreateDialogDefaultProps();

// The global dialog objects: the default sets, the item's with its four state keys.
void InitializeDialogSystem();

KESTRUNE_REFLECT(class, DialogBase);
KESTRUNE_REFLECT(class, DialogText);
KESTRUNE_REFLECT(class, DialogLine);
KESTRUNE_REFLECT(class, DialogExchange);
KESTRUNE_REFLECT(struct, DialogItem::EnumPlaybackMode);
KESTRUNE_REFLECT(class, DialogItem);
KESTRUNE_REFLECT(class, DialogBranch);
KESTRUNE_REFLECT(class, DialogDialog);
KESTRUNE_REFLECT(class, DialogResource);

}  // namespace kestrune
