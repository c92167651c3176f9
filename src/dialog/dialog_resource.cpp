#include "dialog/dialog_resource.h"

#include "core/console.h"
#include "dialog/dialog_manager.h"
#include "dialog/dialog_runtime.h"
#include "logic/runtime_game_logic.h"
#include "meta/describe.h"
#include "meta/meta_stream.h"
#include "meta/typed/containers.h"
#include "meta/typed/enumerations.h"
#include "meta/typed/pointers.h"
#include "props/property_set.h"
#include "render/text/text_render_object.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/scene.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

// What each kind is called in the lines of the removal of unreferenced elements, and its default set.
struct KindNames {
    std::string_view mRemoved;
    std::string_view mDefaults;
};
template <class T>
constexpr KindNames kKind{};
template <>
constexpr KindNames kKind<DialogDialog>{"Removing unreferenced dialog ", "Default_Dialog_Dialog.prop"};
template <>
constexpr KindNames kKind<DialogBranch>{"Removing unreferenced dialog branch ", "Default_Dialog_Branch.prop"};
template <>
constexpr KindNames kKind<DialogItem>{"Removing unreferenced dialog item ", "Default_Dialog_Item.prop"};
template <>
constexpr KindNames kKind<DialogExchange>{"Removing unreferenced dialog exchange from resource ",
                                          "Default_Dialog_Exchange.prop"};
template <>
constexpr KindNames kKind<DialogLine>{"Removing unreferenced dialog line ", "Default_Dialog_Line.prop"};
template <>
constexpr KindNames kKind<DialogText>{"Removing unreferenced text ", {}};

template <class T>
T* FirstNamed(const DialogResource& resource, const DArray<int>& ids, std::string_view name) {
    for (const int id : ids) {
        T* element = resource.Get<T>(id);
        if (element && element->mName.IsEqualNoCase(name)) return element;
    }
    return nullptr;
}

template <class T>
T* AtIndex(const DialogResource& resource, const DArray<int>& ids, int index) {
    return ids.IsValidIndex(index) ? resource.Get<T>(ids[index]) : nullptr;
}

// Keeps the elements of the map whose ids are in `reached`.
template <class T>
void KeepReached(DialogResource& resource, const std::set<int>& reached) {
    DialogResource::ElementMap<T>& map = resource.MapOf<T>();
    for (auto at = map.begin(); at != map.end();) {
        if (reached.contains(at->first)) {
            ++at;
            continue;
        }
        Log(Channel::kDialogSystem, "{}{} from resource {}\n", kKind<T>.mRemoved, at->first,
            resource.GetName());
        at = map.erase(at);
    }
}

template <class T, class Each>
std::set<int> Reached(const DialogResource& resource, Each each) {
    std::set<int> reached;
    for (const auto& [id, element] : const_cast<DialogResource&>(resource).MapOf<T>())
        each(*element, reached);
    return reached;
}

void Insert(std::set<int>& set, const DArray<int>& ids) {
    set.insert(ids.begin(), ids.end());
}

// The ids, then the objects, of one map.
template <class T>
bool SerializeElements(DialogResource& resource, MetaStream& stream, int count) {
    DialogResource::ElementMap<T>& map = resource.MapOf<T>();
    std::vector<int> ids;
    if (stream.IsWriting()) {
        for (const auto& [id, element] : map) ids.push_back(id);
    } else {
        map.clear();
        ids.resize(static_cast<std::size_t>(count));
    }
    for (int& id : ids) stream.SerializeRaw(id);
    bool ok = !stream.HasFailed();
    for (const int id : ids) {
        if (stream.HasFailed()) return false;
        if (stream.IsWriting()) {
            ok &= Succeeded(Meta::Serialize(*map.at(id), stream));
            continue;
        }
        auto element = std::make_unique<T>();
        element->mpResource = &resource;
        ok &= Succeeded(Meta::Serialize(*element, stream));
        // The key of the map is the element's id, whatever the element says.
        element->mUID = id;
        map[id] = std::move(element);
    }
    return ok && !stream.HasFailed();
}

template <class... T>
bool SerializeAllElements(DialogResource& resource, MetaStream& stream) {
    int counts[] = {static_cast<int>(resource.MapOf<T>().size())...};
    // Each element takes at least its id and its name's length.
    for (int& count : counts) {
        stream.SerializeRaw(count);
        if (stream.HasFailed() || !stream.CheckCount(count, 8)) return false;
    }
    int index = 0;
    return (SerializeElements<T>(resource, stream, counts[index++]) && ...);
}

MetaResult SerializeResource(DialogResource& resource, MetaStream& stream) {
    if (stream.IsWriting()) resource.RemoveUnreferenced();
    resource.SetName(stream.GetFileName().FileName());
    if (stream.IsWriting()) {
        // A line keeps no logic of its own on disk.
        for (auto& [id, line] : resource.mResLines) {
            if (line->mFlags.Has(DialogBase::kUsesRule)) line->mRule.ClearLogic();
        }
    }
    bool ok = Succeeded(Meta::Serialize.Default(resource, stream)) && !stream.HasFailed();
    ok = ok &&
         SerializeAllElements<DialogDialog, DialogBranch, DialogItem, DialogExchange, DialogLine, DialogText>(
             resource, stream);
    // A resource that did not read whole is not tidied or set up: it does not load.
    if (!ok) return MetaResult::eFailed;
    if (stream.IsReading()) {
        resource.RemoveUnreferenced();
        resource.SetupAll();
    }
    return MetaResult::eDone;
}

}  // namespace

// Elements

DialogBase::DialogBase() {
    mRule.mFlags.Set(kDialogRule);
}

void DialogBase::Setup() {
    if (!mFlags.Has(kUsesRule) || mRule.IsEmpty()) return;
    const String resource = mpResource ? mpResource->GetName() : String();
    mRule.mName = String(resource).append(":").append(mName);
    // The reader bound the rule to the state set of the name it had then, which every unnamed rule of the
    // resource shares; each element keeps its own.
    mRule.BindState(resource);
}

// The rule holds the loading call back while it reads and changes its sets, whose script could otherwise read
// again the dialogs that hold this element, which the test and its callers walk.
bool DialogBase::TestRule() {
    return mRule.mConditions.IsEmpty() || mRule.EvaluateConditions();
}

void DialogBase::PerformRuleActions() {
    if (!mRule.IsEmpty()) mRule.PerformActions();
}

DialogExchange* DialogItem::GetExchange(int index) const {
    return mpResource ? AtIndex<DialogExchange>(*mpResource, mExchanges, index) : nullptr;
}

bool DialogItem::IsPlayable() {
    return DialogItemInstance(*this, DialogItemInstance::kNoInstance).IsPlayable();
}

// The resource

DialogResource::~DialogResource() {
    DialogManager::ForgetResource(*this);
}

DialogDialog* DialogResource::FindDialog(std::string_view name) const {
    return FirstNamed<DialogDialog>(*this, mDialogs, name);
}

DialogItem* DialogResource::FindItem(std::string_view name, bool playableOnly) const {
    for (const int id : mSoloItems) {
        DialogItem* item = Get<DialogItem>(id);
        if (item && item->mName.IsEqualNoCase(name) && (!playableOnly || item->IsPlayable())) return item;
    }
    return nullptr;
}

DialogText* DialogResource::FindText(std::string_view name) const {
    return FirstNamed<DialogText>(*this, mTexts, name);
}

DialogBranch* DialogResource::FindBranch(const DialogDialog& dialog, std::string_view name) const {
    return FirstNamed<DialogBranch>(*this, dialog.mBranches, name);
}

DialogDialog* DialogResource::GetDialog(int index) const {
    return AtIndex<DialogDialog>(*this, mDialogs, index);
}

DialogItem* DialogResource::GetItem(int index) const {
    return AtIndex<DialogItem>(*this, mSoloItems, index);
}

DialogText* DialogResource::GetText(int index) const {
    return AtIndex<DialogText>(*this, mTexts, index);
}

template <class T>
T& DialogResource::AddElement(int& nextId, std::string_view name) {
    auto element = std::make_unique<T>();
    element->mUID = nextId++;
    element->mName = String(name);
    element->mpResource = this;
    T& added = *element;
    MapOf<T>()[added.mUID] = std::move(element);
    return added;
}

DialogDialog& DialogResource::AddDialog(std::string_view name) {
    DialogDialog& dialog = AddElement<DialogDialog>(miNextDialogID, name);
    mDialogs.Append(dialog.mUID);
    return dialog;
}

DialogBranch& DialogResource::AddBranch(DialogDialog& dialog, std::string_view name) {
    DialogBranch& branch = AddElement<DialogBranch>(miNextBranchID, name);
    if (dialog.mBranches.IsEmpty()) dialog.mStartBranch = branch.mUID;
    dialog.mBranches.Append(branch.mUID);
    return branch;
}

DialogItem& DialogResource::AddItem(DialogBranch& branch, std::string_view name) {
    DialogItem& item = AddElement<DialogItem>(miNextItemID, name);
    branch.mItems.Append(item.mUID);
    return item;
}

DialogItem& DialogResource::AddSoloItem(std::string_view name) {
    DialogItem& item = AddElement<DialogItem>(miNextItemID, name);
    mSoloItems.Append(item.mUID);
    return item;
}

DialogExchange& DialogResource::AddExchange(DialogItem& item, std::string_view name) {
    DialogExchange& exchange = AddElement<DialogExchange>(miNextExchangeID, name);
    item.mExchanges.Append(exchange.mUID);
    return exchange;
}

DialogLine& DialogResource::AddLine(DialogExchange& exchange, int languageId) {
    DialogLine& line = AddElement<DialogLine>(miNextLineID, fmt::format("line {}", miNextLineID));
    line.mLangResProxy.mLangID = languageId;
    exchange.mLines.Append(line.mUID);
    return line;
}

DialogText& DialogResource::AddText(std::string_view name, int languageId) {
    DialogText& text = AddElement<DialogText>(miNextTextID, name);
    text.mLangResProxy.mLangID = languageId;
    mTexts.Append(text.mUID);
    return text;
}

void DialogResource::RemoveUnreferenced() {
    // Each kind is reached from the kinds above it, once those have been tidied.
    std::set<int> dialogs(mDialogs.begin(), mDialogs.end());
    KeepReached<DialogDialog>(*this, dialogs);
    KeepReached<DialogBranch>(*this, Reached<DialogDialog>(*this, [](const DialogDialog& d, auto& set) {
        Insert(set, d.mBranches);
    }));
    std::set<int> items =
        Reached<DialogBranch>(*this, [](const DialogBranch& b, auto& set) { Insert(set, b.mItems); });
    Insert(items, mSoloItems);
    KeepReached<DialogItem>(*this, items);
    KeepReached<DialogExchange>(
        *this, Reached<DialogItem>(*this, [](const DialogItem& i, auto& set) { Insert(set, i.mExchanges); }));
    KeepReached<DialogLine>(*this, Reached<DialogExchange>(*this, [](const DialogExchange& e, auto& set) {
        Insert(set, e.mLines);
    }));
    KeepReached<DialogText>(*this, std::set<int>(mTexts.begin(), mTexts.end()));
}

void DialogResource::SetupAll() {
    for (const int id : mDialogs) {
        if (DialogDialog* dialog = Get<DialogDialog>(id)) dialog->Setup();
    }
    for (const int id : mSoloItems) {
        if (DialogItem* item = Get<DialogItem>(id)) item->Setup();
    }
    const auto setupUsed = [](auto& map) {
        for (auto& [id, element] : map) {
            if (element->mFlags.Has(DialogBase::kUsesRule)) element->Setup();
        }
    };
    setupUsed(mResItems);
    setupUsed(mResExchanges);
    setupUsed(mResLines);
    setupUsed(mResTexts);
}

// Default sets

template <class T>
Handle<PropertySet> GetDialogDefaultProps() {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    return cache ? Handle<PropertySet>(cache->FindObjectInfo(kKind<T>.mDefaults)) : Handle<PropertySet>();
}

template <class T>
Handle<PropertySet> CreateDialogDefaultProps() {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache) return {};
    if (Handle<PropertySet> existing = GetDialogDefaultProps<T>(); existing.GetObject()) return existing;
    return cache->CacheObject(kKind<T>.mDefaults, std::make_unique<PropertySet>());
}

#define KESTRUNE_DEFAULT_PROPS(T)                            \
    template Handle<PropertySet> GetDialogDefaultProps<T>(); \
    template Handle<PropertySet> CreateDialogDefaultProps<T>();
KESTRUNE_DEFAULT_PROPS(DialogDialog)
KESTRUNE_DEFAULT_PROPS(DialogBranch)
KESTRUNE_DEFAULT_PROPS(DialogItem)
KESTRUNE_DEFAULT_PROPS(DialogExchange)
KESTRUNE_DEFAULT_PROPS(DialogLine)
#undef KESTRUNE_DEFAULT_PROPS

void InitializeDialogSystem() {
    CreateDialogDefaultProps<DialogDialog>();
    CreateDialogDefaultProps<DialogBranch>();
    if (PropertySet* item = CreateDialogDefaultProps<DialogItem>().GetObject()) {
        item->Set(kDlgVisible, true);
        item->Set(kDlgCurrentExchangeIndex, 0);
        item->Set(kDlgVisited, false);
        item->Set(kDlgUsedExchangeIDs, DCArray<int>());
    }
    CreateDialogDefaultProps<DialogExchange>();
    CreateDialogDefaultProps<DialogLine>();
}

// Descriptions

// Only as a part of a dialog's element: its description makes none of its own.
void Describe(TypeBuilder<DialogBase>& type) {
    type.Refuse(LifeCycle::kNew | LifeCycle::kConstruct | LifeCycle::kCopy);
    type.Member("mUID", &DialogBase::mUID)
        .Member("mName", &DialogBase::mName)
        .Member("mFlags", &DialogBase::mFlags)
        .Member("mRule", &DialogBase::mRule);
}

void Describe(TypeBuilder<DialogText>& type) {
    type.Base<DialogBase>().Member("mLangResProxy", &DialogText::mLangResProxy);
}

void Describe(TypeBuilder<DialogLine>& type) {
    type.Base<DialogBase>().Member("mLangResProxy", &DialogLine::mLangResProxy);
}

void Describe(TypeBuilder<DialogExchange>& type) {
    type.Base<DialogBase>()
        .Member("mhChore", &DialogExchange::mhChore)
        .Member("mLines", &DialogExchange::mLines)
        .Member("mNotes", &DialogExchange::mNotes);
}

void Describe(TypeBuilder<DialogItem::EnumPlaybackMode>& type) {
    DescribeEnum(type,
                 {{"sequential_looping", DialogItem::eSequentialLooping},
                  {"sequential_repeat_final", DialogItem::eSequentialRepeatFinal},
                  {"sequential_die_off", DialogItem::eSequentialDieOff},
                  {"shuffle_repeat_all", DialogItem::eShuffleRepeatAll},
                  {"shuffle_repeat_final", DialogItem::eShuffleRepeatFinal},
                  {"shuffle_die_off", DialogItem::eShuffleDieOff},
                  {"first_then_shuffle_repeat_remaining", DialogItem::eFirstThenShuffleRepeatRemaining}});
}

void Describe(TypeBuilder<DialogItem>& type) {
    type.Base<DialogBase>()
        .Member("mDisplayText", &DialogItem::mDisplayText)
        .Member("mUserData", &DialogItem::mUserData)
        .Member("mhTexture", &DialogItem::mhTexture)
        .Member("mbCutscene", &DialogItem::mbCutscene)
        .Member("mPlaybackMode", &DialogItem::mPlaybackMode)
        .Member("mExchanges", &DialogItem::mExchanges)
        .Member("mNotes", &DialogItem::mNotes)
        .Member("mFollowing", &DialogItem::mFollowing)
        .Values({{"stay", DialogItem::eStay},
                 {"go_to_branch", DialogItem::eGoToBranch},
                 {"end_dialog", DialogItem::eEndDialog}})
        .Member("mNextBranch", &DialogItem::mNextBranch);
}

void Describe(TypeBuilder<DialogBranch>& type) {
    type.Base<DialogBase>().Member("mItems", &DialogBranch::mItems);
}

void Describe(TypeBuilder<DialogDialog>& type) {
    type.Base<DialogBase>()
        .Member("mBranches", &DialogDialog::mBranches)
        .Member("mStartBranch", &DialogDialog::mStartBranch);
}

void Describe(TypeBuilder<DialogResource>& type) {
    using R = DialogResource;
    constexpr std::uint32_t kOwn = MemberFlag::kNotSerialized;
    type.Resource("dlg", "Dialog File")
        .Member("miNextDialogID", &R::miNextDialogID)
        .Member("miNextBranchID", &R::miNextBranchID)
        .Member("miNextItemID", &R::miNextItemID)
        .Member("miNextExchangeID", &R::miNextExchangeID)
        .Member("miNextLineID", &R::miNextLineID)
        .Member("miNextTextID", &R::miNextTextID)
        .Member("miNextChoreID", &R::miNextChoreID)
        .Member("mDialogs", &R::mDialogs)
        .Member("mSoloItems", &R::mSoloItems)
        .Member("mTexts", &R::mTexts)
        .Member("mProjectID", &R::mProjectID)
        .Member("mResourcePath", &R::mResourcePath)
        .MemberWithoutStorage<Map<int, Ptr<DialogDialog>>>("mResDialogs", kOwn)
        .MemberWithoutStorage<Map<int, Ptr<DialogBranch>>>("mResBranches", kOwn)
        .MemberWithoutStorage<Map<int, Ptr<DialogItem>>>("mResItems", kOwn)
        .MemberWithoutStorage<Map<int, Ptr<DialogExchange>>>("mResExchanges", kOwn)
        .MemberWithoutStorage<Map<int, Ptr<DialogLine>>>("mResLines", kOwn)
        .MemberWithoutStorage<Map<int, Ptr<DialogText>>>("mResTexts", kOwn);
    type.On(Meta::OpenEditor, [](DialogResource&) { return true; })
        .On(Meta::Serialize, SerializeResource)
        .On(Meta::SetObjectName, [](DialogResource& resource, const String& name) {
            resource.SetName(name);
            return true;
        });
}

String LookUpLine(const LanguageResourceProxy& proxy) {
    return LanguageResourceProxy(proxy.mLangID).GetText(true);
}

void RegisterDialogTypes() {
    RegisterTypes<DialogItem::EnumPlaybackMode, DialogText, DialogLine, DialogExchange, DialogItem,
                  DialogBranch, DialogDialog, DialogResource, DialogItemInstance, DialogManager::Pending,
                  Ptr<DialogBranchInstance>>();
    RenderObject_Text::SetDialogTextHook([](const Handle<DialogResource>& file, const String& name) {
        const HandleLock<DialogResource> held(file);
        DialogResource* resource = held.GetObject();
        DialogText* text = resource ? resource->FindText(name) : nullptr;
        if (!text) return std::optional<String>();
        String spoken = LookUpLine(text->GetLangResProxy());
        spoken.StripBracketedText();
        return std::optional<String>(std::move(spoken));
    });
    Scene::AddRemoveAllHook([] {
        if (DialogUI* ui = DialogUI::Get()) ui->ClearItems();
        DialogManager::RemoveAllInstances();
    });
    ScriptManager::GetShutdownHooks().mForgetDialogCallbacks = [] {
        if (DialogUI* ui = DialogUI::Get()) ui->ForgetScriptCallbacks();
    };
}

}  // namespace kestrune
