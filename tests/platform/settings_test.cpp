#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrune::platform {
namespace {

TEST(Settings, CipherKeyIsHexadecimalOrRefused) {
    EXPECT_EQ(GetCipherKeySetting()->size(), 55u);

    setenv("KESTRUNE_CIPHER_KEY", "01aBff", 1);
    EXPECT_EQ(GetCipherKeySetting(), (std::vector<std::uint8_t>{0x01, 0xAB, 0xFF}));
    // As long as the cipher takes.
    setenv("KESTRUNE_CIPHER_KEY", std::string(144, '1').c_str(), 1);
    EXPECT_EQ(GetCipherKeySetting(), std::vector<std::uint8_t>(72, 0x11));

    for (const std::string& malformed :
         std::vector<std::string>{"", "abc", "zz", "0x12", "1200", "-1", std::string(146, '1')}) {
        setenv("KESTRUNE_CIPHER_KEY", malformed.c_str(), 1);
        EXPECT_FALSE(GetCipherKeySetting()) << malformed;
    }
    unsetenv("KESTRUNE_CIPHER_KEY");
}

TEST(Settings, FrameStepIsAPositiveNumber) {
    EXPECT_FALSE(GetFrameMillisecondsSetting());
    for (const auto& [text, step] : {std::pair{"16", 16}, {"0", 0}, {"-5", 0}, {"16ms", 0}}) {
        setenv("KESTRUNE_FRAME_MS", text, 1);
        EXPECT_EQ(GetFrameMillisecondsSetting().value_or(0), step) << text;
    }
    unsetenv("KESTRUNE_FRAME_MS");
}

}  // namespace
}  // namespace kestrune::platform
