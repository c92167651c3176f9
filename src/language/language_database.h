// The game's language database: every spoken and displayed line by its id, with its speaker, its voice and
// its animation. A line is a resource of its own name, "<id>.langres", but it is never read from a file of
// its own: loading it finds it in the game database, whose object it is. When that database goes, or another
// takes its place, the records of its lines let go and look the line up again on their next use. For the main
// thread.

#pragma once

#include "core/flags.h"
#include "meta/containers/map.h"
#include "resource/handle.h"

namespace kestrune {

// Its flags have the bits of LanguageRes, but for kNoAnim.
class LanguageResource {
public:
    // Of the state word.
    static constexpr std::uint32_t kIdSet = 0x1;
    static constexpr std::uint32_t kModified = 0x2;

    // A script may hold the table of a line, which its database owns, so the line tells the host as it goes.
    ~LanguageResource();

    // Gives the line its resource name, "<id>.langres", and forgets its length.
    void SetId(int id);
    [[nodiscard]] const String& GetName() const { return mName; }
    [[nodiscard]] Flags GetState() const { return mState; }

    [[nodiscard]] String GetText() const { return mText; }
    [[nodiscard]] String GetPrefix() const { return mPrefix; }
    [[nodiscard]] Handle<SoundData> GetVoiceHandle() const { return mhVoiceData; }

    // Each marks the line modified. The text is trimmed, with every line break a "\n".
    void SetText(std::string_view text);
    void SetAnimation(const Handle<Animation>& animation);
    void SetVoiceData(const Handle<SoundData>& voice);
    void SetShared(bool shared);

    // In seconds: a silent-line acting command of the text gives the length; otherwise a voiced line lasts as
    // its voice does, and any other as timed text does, by its letters and at least the minimum. Remembered
    // until the voice or the id is set again.
    [[nodiscard]] float GetLength();

    // Acting commands are read above this layer, which installs the reader: the length that a silent-line
    // command of the text gives, or 0.
    using SilentLengthReader = float (*)(const String& text, const String& actor);
    static void SetSilentLengthReader(SilentLengthReader reader);

    int mId = 0;
    String mPrefix;
    String mText;
    Handle<Animation> mhAnimation;
    Handle<SoundData> mhVoiceData;
    bool mShared = false;
    bool mAllowSharing = false;
    bool mbNoAnim = false;
    Flags mFlags;

private:
    String mName;
    float mLength = -1.0f;
    Flags mState;
};

class LanguageDatabase {
public:
    LanguageDatabase() = default;
    LanguageDatabase(const LanguageDatabase& other);
    LanguageDatabase& operator=(const LanguageDatabase& other);
    ~LanguageDatabase();

    // The game's database when the preferences name none; the language that the game was made in.
    static constexpr std::string_view kDefaultGameDatabase = "english.langdb";

    // The preference "Game Language Database", which is set to the default when it is missing.
    [[nodiscard]] static String GetGameDatabaseName();
    [[nodiscard]] static Handle<LanguageDatabase> GetGameDatabase();
    // Lets go of the lines of the database that was the game's before.
    static void SetGameDatabase(std::string_view name);
    static void Shutdown();

    // The database's own line, or null.
    [[nodiscard]] LanguageResource* GetResource(int id);
    // The first line, by ascending id, whose animation or voice has exactly that name, or whose id is the
    // text's leading number when that is not 0.
    [[nodiscard]] LanguageResource* FindResourceByFile(std::string_view name);

    [[nodiscard]] const String& GetName() const { return mName; }
    void SetName(std::string_view name) { mName = String(name); }

    // The records of the cache that hold lines of this database let go of them.
    void ReleaseLineRecords() const;

    Map<int, LanguageResource> mLanguageResources;

private:
    String mName;
};

KESTRUNE_REFLECT(class, LanguageResource);
KESTRUNE_REFLECT(class, LanguageDatabase);

// The language types. After RegisterResourceTypes.
void RegisterLanguageTypes();

}  // namespace kestrune
