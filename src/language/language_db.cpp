#include "language/language_db.h"

#include <bit>

#include "engine/engine_state.h"
#include "engine/preference_keys.h"
#include "language/language_names.h"
#include "meta/describe.h"
#include "props/property_set.h"
#include "resource/handle_types.h"

namespace kestrune {
namespace {

LinkedList<LanguageDB>& GetLiveDatabases() {
    static LinkedList<LanguageDB> databases;
    return databases;
}

String Normalized(std::string_view text, bool lineBreaks) {
    String result(text);
    if (lineBreaks) result.ReplaceAll("\r\n", "\n").ReplaceAll("\r", "\n");
    return std::move(result.Trim());
}

// See FindBestLocal: 0 does not suit; otherwise one, more for the same language, and more for each
// localisation that both share.
int MatchScore(const LocalizeInfo& entry, const LocalizeInfo& wanted) {
    const int language = entry.GetLanguage();
    if (language != 0 && wanted.GetLanguage() != 0 && language != wanted.GetLanguage()) return 0;
    if ((entry.GetLocalizations() & ~wanted.GetLocalizations()) != 0) return 0;
    const int shared = std::popcount(entry.GetLocalizations() & wanted.GetLocalizations());
    return 1 + (language != 0 && language == wanted.GetLanguage() ? 32 : 0) + shared;
}

std::vector<MetaNamedValue> LineFlagNames(bool withNoAnim) {
    // The description keeps the name added last first.
    std::vector<MetaNamedValue> names = {{"Is Silent", LanguageRes::kIsSilent},
                                         {"Is Voiced", LanguageRes::kIsVoiced},
                                         {"Hide Subtitles", LanguageRes::kHideSubtitles},
                                         {"Lipsync ignore text", LanguageRes::kLipsyncIgnoreText},
                                         {"Synthesized", LanguageRes::kSynthesized}};
    if (withNoAnim) names.insert(names.begin(), {"No Anim", LanguageRes::kNoAnim});
    return names;
}

}  // namespace

void LocalizeInfo::SetLanguage(int language) {
    mFlags = (mFlags.Get() & ~kLanguageMask) | (static_cast<std::uint32_t>(language) & kLanguageMask);
}

void LocalizeInfo::SetLocalization(int index) {
    if (index >= 0 && index < kLocalizationCount) mFlags.Set(1u << (index + kLocalizationShift));
}

int LocalizationRegistry::FindIndex(const String& name) const {
    if (const int* index = mFlagIndexMap.Find(name)) return *index;
    // The names that are looked up are lower case, and the registry keeps them as they were written.
    for (const auto& [registered, index] : mFlagIndexMap) {
        if (registered.IsEqualNoCase(name)) return index;
    }
    return -1;
}

void LanguageRes::SetPrefix(std::string_view text, const LocalizeInfo& info) {
    FindOrAddLocal(info).mPrefix = Normalized(text, false);
    mFlags.Set(kModified);
}

void LanguageRes::SetText(std::string_view text, const LocalizeInfo& info) {
    FindOrAddLocal(info).mText = Normalized(text, true);
    mFlags.Set(kModified);
}

LanguageResLocal& LanguageRes::FindOrAddLocal(const LocalizeInfo& info) {
    for (LanguageResLocal& local : mLocalData) {
        if (local.mLocalInfo.mFlags == info.mFlags) return local;
    }
    return mLocalData.Append(LanguageResLocal{.mLocalInfo = info});
}

LanguageResLocal* LanguageRes::FindBestLocal(const LocalizeInfo& info) {
    LanguageResLocal* best = nullptr;
    int bestScore = 0;
    for (LanguageResLocal& local : mLocalData) {
        const int score = MatchScore(local.mLocalInfo, info);
        if (score > bestScore) {
            best = &local;
            bestScore = score;
        }
    }
    return best;
}

LanguageDB::LanguageDB() {
    GetLiveDatabases().PushBack(this);
}

LanguageDB::LanguageDB(const LanguageDB& other)
    : ListNode(other),
      UID::Owner(other),
      UID::Generator(other),
      mLanguageResources(other.mLanguageResources),
      mRegistry(other.mRegistry),
      mLocalizeInfo(other.mLocalizeInfo) {
    GetLiveDatabases().PushBack(this);
}

LocalizeInfo LanguageDB::GetCurrentLocalizeInfo() {
    LocalizeInfo info;
    if (const PropertySet* preferences = GameEngine::GetPreferenceSet()) {
        for (String name : preferences->Get<Set<String>>(kOpenLocalizations)) {
            name.ToLower();
            if (const int language = GetLanguageIndex(name)) {
                info.SetLanguage(language);
            } else {
                info.SetLocalization(mRegistry.FindIndex(name));
            }
        }
    }
    mLocalizeInfo = info;
    return info;
}

LanguageRes* LanguageDB::CreateResource() {
    // The generator is stored with the database, but lines may have been added under ids of their own.
    int id = GetNextID();
    for (int tries = 0; id <= 0 || mLanguageResources.Find(ULong(static_cast<std::uint32_t>(id))); ++tries) {
        if (tries > mLanguageResources.GetSize() + 1) return nullptr;
        id = GetNextID();
    }
    LanguageRes& line = mLanguageResources[ULong(static_cast<std::uint32_t>(id))];
    line.mID = static_cast<std::uint32_t>(id);
    return &line;
}

LanguageRes* LanguageDB::FindResource(std::uint32_t id) {
    return mLanguageResources.Find(ULong(id));
}

LanguageRes* LanguageDB::FindLanguageRes(std::uint32_t id, LanguageDB** database) {
    for (LanguageDB& candidate : GetLiveDatabases()) {
        if (LanguageRes* line = candidate.FindResource(id)) {
            if (database) *database = &candidate;
            return line;
        }
    }
    if (database) *database = nullptr;
    return nullptr;
}

void Describe(TypeBuilder<LocalizeInfo>& type) {
    type.Member("mFlags", &LocalizeInfo::mFlags);
}

void Describe(TypeBuilder<LocalizationRegistry>& type) {
    type.Member("mFlagIndexMap", &LocalizationRegistry::mFlagIndexMap)
        .Member("mFlagIndexMapReverse", &LocalizationRegistry::mFlagIndexMapReverse);
}

void Describe(TypeBuilder<LanguageResLocal>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Member("mPrefix", &LanguageResLocal::mPrefix)
        .Member("mText", &LanguageResLocal::mText)
        .Member("mLocalInfo", &LanguageResLocal::mLocalInfo, MemberFlag::kEditorHidden);
}

void Describe(TypeBuilder<LanguageRes>& type) {
    type.AddFlags(ClassFlag::kEditorHidden)
        .Member("mID", &LanguageRes::mID)
        .Member("mhAnimation", &LanguageRes::mhAnimation)
        .Member("mhVoiceData", &LanguageRes::mhVoiceData)
        .Member("mLocalData", &LanguageRes::mLocalData, MemberFlag::kEditorHidden)
        .Member("mFlags", &LanguageRes::mFlags)
        .Bits(LineFlagNames(true));
    type.On(Meta::OpenEditor, Meta::DoNothing);
}

void Describe(TypeBuilder<LanguageDB>& type) {
    type.Resource("landb", "Language Database")
        .Base<UID::Owner>(MemberFlag::kBaseClass)
        .Base<UID::Generator>(MemberFlag::kBaseClass)
        .Member("mLanguageResources", &LanguageDB::mLanguageResources)
        .Member("mRegistry", &LanguageDB::mRegistry);
}

std::vector<MetaNamedValue> GetLineFlagNames() {
    return LineFlagNames(false);
}

}  // namespace kestrune
