#include "language/language_database.h"

#include <unordered_set>

#include "anim/animation.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "engine/preferences.h"
#include "language/language_db.h"
#include "language/language_resource_proxy.h"
#include "language/subtitle.h"
#include "meta/describe.h"
#include "meta/object_gone.h"
#include "meta/typed/pointers.h"
#include "props/property_set.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/scene.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

LanguageResource::SilentLengthReader gSilentLengthReader = nullptr;

Handle<LanguageDatabase>& GameDatabase() {
    static Handle<LanguageDatabase> handle;
    return handle;
}

// The leading decimal number of a name such as "0042.langres", as the C library reads one; 0 without one.
int LeadingNumber(std::string_view text) {
    return String(text).ToInt();
}

MetaResult SerializeLine(LanguageResource& line, MetaStream& stream) {
    const MetaResult result = Meta::Serialize.Default(line, stream);
    line.SetId(line.mId);
    return stream.HasFailed() ? MetaResult::eFailed : result;
}

MetaResult SerializeDatabase(LanguageDatabase& database, MetaStream& stream) {
    const MetaResult result = Meta::Serialize.Default(database, stream);
    database.SetName(stream.GetFileName());
    return stream.HasFailed() ? MetaResult::eFailed : result;
}

void LoadLine(ObjectRef, Meta::LoadInfo& info) {
    info.mbLoaded = false;
    const Handle<LanguageDatabase> hDatabase = LanguageDatabase::GetGameDatabase();
    LanguageDatabase* database = hDatabase.GetObject();
    if (!database) return;
    const int id = LeadingNumber(info.mName);
    if (LanguageResource* line = database->GetResource(id)) {
        info.mBorrowedObject = RefTo(*line);
        info.mbLoaded = true;
    } else {
        Log("Warning, attempting to load non-existent language resource with id: {}\n", id);
    }
}

}  // namespace

LanguageResource::~LanguageResource() {
    Meta::ReportObjectGone(this);
}

void LanguageResource::SetId(int id) {
    mId = id;
    mName = String(fmt::format("{}.langres", id));
    mLength = -1.0f;
    mState.Set(kIdSet);
}

void LanguageResource::SetText(std::string_view text) {
    mText = String(text);
    mText.ReplaceAll("\r\n", "\n").ReplaceAll("\r", "\n").Trim();
    mState.Set(kModified);
}

void LanguageResource::SetAnimation(const Handle<Animation>& animation) {
    mhAnimation = animation;
    mState.Set(kModified);
}

void LanguageResource::SetVoiceData(const Handle<SoundData>& voice) {
    mhVoiceData = voice;
    mLength = -1.0f;
    mState.Set(kModified);
}

void LanguageResource::SetShared(bool shared) {
    mShared = shared;
    mState.Set(kModified);
}

void LanguageResource::SetSilentLengthReader(SilentLengthReader reader) {
    gSilentLengthReader = reader;
}

float LanguageResource::GetLength() {
    if (mLength >= 0.0f) return mLength;
    if (const float silent = gSilentLengthReader ? gSilentLengthReader(mText, mPrefix) : 0.0f; silent > 0.0f)
        return mLength = silent;
    float length = 0.0f;
    const ObjectRef voice = mhVoiceData.GetObjectRef();
    if (!voice.mpObject || !Succeeded(Meta::GetLength(voice, length)) || length <= 0.0f) {
        String spoken = mText;
        spoken.StripBracketedText();
        length = std::max(GameEngine::GetTimedTextSecondsPerLetter() * static_cast<float>(spoken.size()),
                          GameEngine::GetTimedTextMinSeconds());
    }
    return mLength = length;
}

LanguageDatabase::LanguageDatabase(const LanguageDatabase& other)
    : mLanguageResources(other.mLanguageResources), mName(other.mName) {}

LanguageDatabase& LanguageDatabase::operator=(const LanguageDatabase& other) {
    if (this == &other) return *this;
    ReleaseLineRecords();
    mLanguageResources = other.mLanguageResources;
    mName = other.mName;
    return *this;
}

LanguageDatabase::~LanguageDatabase() {
    ReleaseLineRecords();
}

String LanguageDatabase::GetGameDatabaseName() {
    PropertySet* preferences = GameEngine::GetPreferenceSet();
    if (!preferences) return String(kDefaultGameDatabase);
    if (!preferences->ExistKey(kGameLanguageDatabase))
        preferences->Set(kGameLanguageDatabase, String(kDefaultGameDatabase));
    // A key of another type, as a script may make one, names no database and stands for none.
    return preferences->Get<String>(kGameLanguageDatabase, String(kDefaultGameDatabase));
}

Handle<LanguageDatabase> LanguageDatabase::GetGameDatabase() {
    return GameDatabase();
}

void LanguageDatabase::SetGameDatabase(std::string_view name) {
    Handle<LanguageDatabase>& current = GameDatabase();
    if (const HandleObjectInfo* record = current.GetRecord()) {
        if (const auto* old = static_cast<const LanguageDatabase*>(record->PeekObject()))
            old->ReleaseLineRecords();
    }
    current = Handle<LanguageDatabase>(name);
}

void LanguageDatabase::Shutdown() {
    SetGameDatabase({});
    GameDatabase().Clear();
}

LanguageResource* LanguageDatabase::GetResource(int id) {
    return mLanguageResources.Find(id);
}

LanguageResource* LanguageDatabase::FindResourceByFile(std::string_view name) {
    const int id = LeadingNumber(name);
    for (auto& [key, line] : mLanguageResources) {
        if (line.mhAnimation.GetObjectName() == name || line.mhVoiceData.GetObjectName() == name)
            return &line;
        if (id != 0 && line.mId == id) return &line;
    }
    return nullptr;
}

// By address: a file may keep a line under a key other than its id, and the key is what loading finds.
void LanguageDatabase::ReleaseLineRecords() const {
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (!cache || mLanguageResources.empty()) return;
    std::unordered_set<const LanguageResource*> own;
    for (const auto& [id, line] : mLanguageResources) own.insert(&line);
    for (const HandleBase& entry : cache->GetEntries()) {
        HandleObjectInfo* record = entry.GetRecord();
        const auto* line = static_cast<const LanguageResource*>(record->PeekObject());
        if (!line || record->OwnsObject() || record->GetClassDescription() != FindType<LanguageResource>())
            continue;
        if (!own.contains(line)) continue;
        record->ForgetObject();
        record->MarkLoadNotAttempted();
    }
}

void Describe(TypeBuilder<LanguageResource>& type) {
    type.Resource("langres", "Language Resource")
        .Member("mId", &LanguageResource::mId)
        .Member("mPrefix", &LanguageResource::mPrefix)
        .Member("mText", &LanguageResource::mText)
        .Member("mhAnimation", &LanguageResource::mhAnimation)
        .Member("mhVoiceData", &LanguageResource::mhVoiceData)
        .Member("mShared", &LanguageResource::mShared)
        .Member("mAllowSharing", &LanguageResource::mAllowSharing)
        .Member("mbNoAnim", &LanguageResource::mbNoAnim)
        .MemberWithoutStorage<Ptr<Animation>>("mpLipsyncAnimation")
        .Member("mFlags", &LanguageResource::mFlags)
        .Bits(GetLineFlagNames());
    // A line is made only by its database.
    type.Refuse(LifeCycle::kNew);
    type.On(Meta::ScriptLock, Meta::DoNothing)
        .On(Meta::ScriptUnlock, Meta::DoNothing)
        .On(Meta::GetLength, [](LanguageResource& line, float& length) { length = line.GetLength(); })
        .On(Meta::Load, LoadLine)
        .On(Meta::Serialize, SerializeLine);
}

void Describe(TypeBuilder<LanguageDatabase>& type) {
    type.Resource("langdb", "Language Database")
        .Member("mLanguageResources", &LanguageDatabase::mLanguageResources);
    type.On(Meta::Serialize, SerializeDatabase);
}

void RegisterLanguageTypes() {
    RegisterTypes<LanguageDatabase, LanguageResource, LanguageDB, Subtitle, LanguageResourceProxy,
                  Ptr<LanguageResource>, DialogInstanceId>();
    Scene::SetOpenedHook(Subtitle::ResetSequences);
    GameEngine::SetGameDatabaseSetter(&LanguageDatabase::SetGameDatabase);
    ScriptManager::GetShutdownHooks().mDeleteSubtitleCallbacks = &Subtitle::ClearCallbacks;
}

}  // namespace kestrune
