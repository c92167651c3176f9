#include <gmock/gmock.h>

#include <cstdlib>

#include "platform/registry.h"
#include "support/temp_folder.h"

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
    ASSERT_TRUE(
        platform::WriteRegistryValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Name", "abc"));
    // A text has no kind field, so files of texts alone read as before.
    EXPECT_EQ(mConfig.ReadText("kestrune/user.reg"),
              "Software\\Kestrune Games\\Game\tVolume\t%00%00%00?\t3\n"
              "Software\\Kestrune Games\\Game\tName\tabc\n");

    const auto volume =
        platform::ReadRegistryTypedValue(RegistryRoot::eUser, "software\\kestrune games\\game\\", "VOLUME");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mKind, RegistryValueKind::eBinary);
    EXPECT_EQ(volume->mData, std::string("\0\0\0\x3F", 4));
    const auto name =
        platform::ReadRegistryTypedValue(RegistryRoot::eUser, "Software\\Kestrune Games\\Game", "Name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->mKind, RegistryValueKind::eText);

    // A value of a kind that nobody here writes is read as such.
    mConfig.Write("kestrune/user.reg", "K\tN\tvalue\t11\nK\tOld\tplain\n");
    EXPECT_EQ(platform::ReadRegistryTypedValue(RegistryRoot::eUser, "K", "N")->mKind,
              RegistryValueKind::eOther);
    EXPECT_EQ(platform::ReadRegistryValue(RegistryRoot::eUser, "K", "Old"), "plain");
}

}  // namespace
}  // namespace kestrune
