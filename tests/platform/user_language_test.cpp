#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/user_language.h"

namespace kestrune::platform {
namespace {

// The language is the first of the locale's variables that is set and not empty, as the C library takes its
// messages, whatever the others say; a locale of no known language, "C" among them, names none.
TEST(UserLanguage, IsTheFirstLocaleVariableThatIsSet) {
    struct Case {
        const char* mAll;
        const char* mMessages;
        const char* mLang;
        std::optional<std::string> mName;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "German"}, {"", nullptr, "de_DE.UTF-8", "German"},
        {"fr_FR", "it_IT", "de_DE", "French"},       {nullptr, "nb_NO", "de_DE", "Norwegian"},
        {"C", nullptr, "de_DE", std::nullopt},       {nullptr, nullptr, "xx_YY", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> kept[3];
    for (int i = 0; i < 3; ++i)
        if (const char* value = std::getenv(kVariables[i])) kept[i] = value;
    const auto set = [&](int i, const char* value) {
        value ? setenv(kVariables[i], value, 1) : unsetenv(kVariables[i]);
    };
    for (const Case& test : cases) {
        set(0, test.mAll);
        set(1, test.mMessages);
        set(2, test.mLang);
        EXPECT_EQ(GetUserLanguageName(), test.mName)
            << (test.mAll ? test.mAll : "-") << " " << (test.mMessages ? test.mMessages : "-") << " "
            << (test.mLang ? test.mLang : "-");
    }
    for (int i = 0; i < 3; ++i) set(i, kept[i] ? kept[i]->c_str() : nullptr);
}

}  // namespace
}  // namespace kestrune::platform
