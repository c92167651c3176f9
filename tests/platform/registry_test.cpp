#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "support/temp_folder.h"
#include "support/without_reading_everything.h"

namespace kestrune {
namespace {

using platform::RegistryRoot;
using platform::RegistryValueKind;

class Registry : public testing::Test {
protected:
    Registry() : mOld(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
        setenv("XDG_CONFIG_HOME", mConfig.GetHostPath().c_str(), 1);
    }
    ~Registry() override {
        if (mOld.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", mOld.c_str(), 1);
        }
    }

    TempFolder mConfig;
    std::string mOld;
};

TEST_F(Registry, ValuesKeepTheirKindAndTheirBytes) {
    const float half = 0.5f;
    ASSERT_TRUE(platform::WriteRegistryTypedValue(
        RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Volume",
        {RegistryValueKind::eBinary, std::string(reinterpret_cast<const char*>(&half), 4)}));
    ASSERT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Name",
                                             "Zo\xC3\xAB"));
    const std::string on("\1\0\0\0", 4);
    ASSERT_TRUE(platform::WriteRegistryTypedValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game",
                                                  "Subtitles", {RegistryValueKind::eNumber, on}));
    // A text has no kind field, so files of texts alone read as before.
    EXPECT_EQ(mConfig.ReadText("kestrune/user.reg"),
              "Software\\Kestrune Games\\Game\tVolume\t%00%00%00?\t3\n"
              "Software\\Kestrune Games\\Game\tName\tZo%C3%AB\n"
              "Software\\Kestrune Games\\Game\tSubtitles\t%01%00%00%00\t4\n");

    const auto volume =
        platform::ReadRegistryTypedValue(RegistryRoot::eUser, "software\\kestrune games\\game\\", "VOLUME");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mKind, RegistryValueKind::eBinary);
    EXPECT_EQ(volume->mData, std::string("\0\0\0\x3F", 4));
    const auto name =
        platform::ReadRegistryTypedValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->mKind, RegistryValueKind::eText);
    EXPECT_EQ(name->mData, "Zo\xC3\xAB");
    const auto subtitles =
        platform::ReadRegistryTypedValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Subtitles");
    ASSERT_TRUE(subtitles);
    EXPECT_EQ(subtitles->mKind, RegistryValueKind::eNumber);
    EXPECT_EQ(subtitles->mData, on);

    // A value of a kind that nobody here writes is read as such, and keeps its kind when the file is written.
    // Escapes written by hand may use small letters, and a "%" that begins none stands for itself. A line cut
    // short holds no value.
    mConfig.Write("kestrune/user.reg",
                  "K\tN\tvalue\t11\nK\tPath\t%25A%25\t2\nK\tOld\tplain\nK\tHand\t%c3%ab%4z\nK\tCut\n");
    EXPECT_EQ(platform::ReadRegistryValue(RegistryRoot::eUser, "K", "Hand"), "\xC3\xAB%4z");
    EXPECT_FALSE(platform::ReadRegistryValue(RegistryRoot::eUser, "K", "Cut"));
    EXPECT_EQ(platform::ReadRegistryTypedValue(RegistryRoot::eUser, "K", "N")->mKind,
              RegistryValueKind::eOther);
    EXPECT_EQ(platform::ReadRegistryTypedValue(RegistryRoot::eUser, "K", "Path")->mKind,
              RegistryValueKind::eOther);
    EXPECT_EQ(platform::ReadRegistryValue(RegistryRoot::eUser, "K", "Old"), "plain");
    ASSERT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "K", "New", "x"));
    ASSERT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "K", "N", "text"));
    EXPECT_EQ(mConfig.ReadText("kestrune/user.reg"),
              "K\tN\ttext\nK\tPath\t%25A%25\t2\nK\tOld\tplain\nK\tHand\t%C3%AB%254z\nK\tNew\tx\n");
}

// A key is there once a value is written under it, and so is each key that holds it, whatever their case.
TEST_F(Registry, AKeyIsThereWithItsValuesAndTheKeysAboveIt) {
    ASSERT_TRUE(
        platform::WriteRegistryValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "A", "1"));
    const std::pair<const char*, bool> cases[] = {
        {"Software\\Kestrune Games\\Game", true},
        {"software\\kestrune games\\GAME\\", true},
        {"Software\\Kestrune Games", true},
        {"Software\\Kestrune Games\\Gam", false},
        {"Software\\Kestrune", false},
        {"Software\\Kestrune Games\\Game\\Sub", false},
    };
    for (const auto& [key, exists] : cases)
        EXPECT_EQ(platform::RegistryKeyExists(RegistryRoot::eUser, key), exists) << key;
}

TEST_F(Registry, AFileThatCannotBeReadIsNeverReplaced) {
    ASSERT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Language", "german"));
    const std::string file = mConfig.GetHostPath("kestrune/user.reg");
    ASSERT_EQ(chmod(file.c_str(), S_IWUSR), 0);
    {
        const WithoutReadingEverything lowered;
        EXPECT_FALSE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Windowed", "1"));
        EXPECT_FALSE(platform::ReadRegistryValue(RegistryRoot::eUser, "Game", "Language"));
    }
    EXPECT_EQ(mConfig.ReadText("kestrune/user.reg"), "Game\tLanguage\tgerman\n");

    // Far too large to be one of ours, and to be held in memory.
    const std::uintmax_t huge = std::uintmax_t{1} << 40;
    std::filesystem::resize_file(file, huge);
    EXPECT_FALSE(platform::ReadRegistryValue(RegistryRoot::eUser, "Game", "Language"));
    EXPECT_FALSE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Windowed", "1"));
    EXPECT_EQ(std::filesystem::file_size(file), huge);
}

// A value that would make the file larger than its reader takes is refused, and the file keeps its values.
TEST_F(Registry, AValueThatWouldMakeTheFileTooLargeIsRefused) {
    ASSERT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Language", "german"));
    // Each of these bytes takes three in the file.
    const std::string blob(std::size_t{24} << 20, '\1');
    EXPECT_FALSE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Blob", blob));
    EXPECT_EQ(platform::ReadRegistryValue(RegistryRoot::eUser, "Game", "Language"), "german");
    EXPECT_TRUE(platform::WriteRegistryValue(RegistryRoot::eUser, "Game", "Windowed", "1"));
}

// Two engines, of two games say, that change the file at once each keep every value that they write.
TEST_F(Registry, EnginesThatWriteAtOnceKeepEachOthersValues) {
    constexpr int kWrites = 60;
    pid_t engines[2];
    for (int engine = 0; engine < 2; ++engine) {
        engines[engine] = fork();
        ASSERT_GE(engines[engine], 0);
        if (engines[engine] > 0) continue;
        bool written = true;
        for (int i = 0; i < kWrites; ++i) {
            written &= platform::WriteRegistryValue(RegistryRoot::eUser, "Game " + std::to_string(engine),
                                                    "Value " + std::to_string(i), std::to_string(i));
        }
        _exit(written ? 0 : 1);
    }
    for (const pid_t engine : engines) {
        int status = 0;
        ASSERT_EQ(waitpid(engine, &status, 0), engine);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int kept = 0;
    for (int engine = 0; engine < 2; ++engine) {
        for (int i = 0; i < kWrites; ++i) {
            kept += platform::ReadRegistryValue(RegistryRoot::eUser, "Game " + std::to_string(engine),
                                                "Value " + std::to_string(i)) == std::to_string(i);
        }
    }
    EXPECT_EQ(kept, 2 * kWrites);
}

}  // namespace
}  // namespace kestrune
