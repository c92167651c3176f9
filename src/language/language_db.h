// The language databases of the localisation system: lines by id, each with one text per localisation, and
// the registry that names the localisation indices. A node dialog holds one for its own lines. Every live
// database is on one list, so that a line can be found by its id alone. For the main thread only.

#pragma once

#include "core/flags.h"
#include "core/integers.h"
#include "core/linked_list.h"
#include "core/uid.h"
#include "meta/containers/array.h"
#include "meta/containers/map.h"
#include "resource/handle.h"

namespace kestrune {

// The low byte holds a language number (language_names.h); bit 8 + i is set for each active localisation i.
struct LocalizeInfo {
    static constexpr std::uint32_t kLanguageMask = 0xFF;
    static constexpr int kLocalizationShift = 8;
    static constexpr int kLocalizationCount = 24;

    [[nodiscard]] int GetLanguage() const { return static_cast<int>(mFlags.Get() & kLanguageMask); }
    void SetLanguage(int language);
    [[nodiscard]] std::uint32_t GetLocalizations() const { return mFlags.Get() >> kLocalizationShift; }
    void SetLocalization(int index);

    Flags mFlags;
};

struct LocalizationRegistry {
    // Without regard to case, the exact spelling first; -1 for a name that is not registered.
    [[nodiscard]] int FindIndex(const String& name) const;

    Map<String, int> mFlagIndexMap;
    Map<int, String> mFlagIndexMapReverse;
};

struct LanguageResLocal {
    String mPrefix;
    String mText;
    LocalizeInfo mLocalInfo;
};

class LanguageRes {
public:
    static constexpr std::uint32_t kSynthesized = 0x1;
    static constexpr std::uint32_t kLipsyncIgnoreText = 0x2;
    static constexpr std::uint32_t kHideSubtitles = 0x4;
    static constexpr std::uint32_t kIsVoiced = 0x8;
    static constexpr std::uint32_t kIsSilent = 0x10;
    static constexpr std::uint32_t kNoAnim = 0x20;
    static constexpr std::uint32_t kModified = 0x20000000;

    // Both trim the text; SetText makes every line break a "\n". The entry of that localisation is added when
    // missing.
    void SetPrefix(std::string_view text, const LocalizeInfo& info);
    void SetText(std::string_view text, const LocalizeInfo& info);

    // The entry that suits the localisation best, the earlier one of equals; null when none suits at all. An
    // entry of another language, or of a localisation that is not open, does not suit.
    [[nodiscard]] LanguageResLocal* FindBestLocal(const LocalizeInfo& info);

    ULong mID;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    DCArray<LanguageResLocal> mLocalData;
    Flags mFlags;

private:
    LanguageResLocal& FindOrAddLocal(const LocalizeInfo& info);
};

class LanguageDB : public ListNode<LanguageDB>, public UID::Owner, public UID::Generator {
public:
    LanguageDB();
    LanguageDB(const LanguageDB& other);
    LanguageDB& operator=(const LanguageDB& other) = default;
    ~LanguageDB() = default;

    // From the registry and the preference "Open Localizations": a language name sets the language, any other
    // name that the registry knows its localisation. Kept as the database's own.
    LocalizeInfo GetCurrentLocalizeInfo();
    [[nodiscard]] const LocalizeInfo& GetLocalizeInfo() const { return mLocalizeInfo; }

    // A new line, under an id that no line of the database has.
    LanguageRes* CreateResource();
    [[nodiscard]] LanguageRes* FindResource(std::uint32_t id);

    // The line with the id in any live database, the first on the list; null when there is none. The database
    // that holds it is given too.
    [[nodiscard]] static LanguageRes* FindLanguageRes(std::uint32_t id, LanguageDB** database = nullptr);

    Map<ULong, LanguageRes> mLanguageResources;
    LocalizationRegistry mRegistry;

private:
    LocalizeInfo mLocalizeInfo;
};

// The bit names of a line's flags, as the description keeps them; a LanguageRes also names "No Anim".
[[nodiscard]] std::vector<MetaNamedValue> GetLineFlagNames();

KESTRUNE_REFLECT(class, LocalizeInfo);
KESTRUNE_REFLECT(class, LocalizationRegistry);
KESTRUNE_REFLECT(class, LanguageResLocal);
KESTRUNE_REFLECT(class, LanguageRes);
KESTRUNE_REFLECT(class, LanguageDB);

}  // namespace kestrune
