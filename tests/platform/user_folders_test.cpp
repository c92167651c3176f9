#include "platform/user_folders.h"

#include <gmock/gmock.h>

namespace kestrune::platform {
namespace {

// Without HOME the folder lies in the account's home, never in the shared /tmp where another user could have
// made it, or a link in it, first. A HOME that is no absolute path is none: the engine's paths start at the
// root, so its folder would have lain below the root, not below the folder that the game was started in.
TEST(UserFolders, WithoutHomeTheAccountsHomeIsTaken) {
    struct Case {
        const char* variable;
        const char* home;
        const char* accountHome;
        const char* chosen;
    };
    const Case cases[] = {
        {"/xdg/docs", "/home/ann", "/home/acct", "/xdg/docs"},
        {"relative/docs", "/home/ann", "/home/acct", "/home/ann/Documents"},
        {nullptr, "/home/ann", "/home/acct", "/home/ann/Documents"},
        {nullptr, nullptr, "/home/acct", "/home/acct/Documents"},
        {nullptr, "", "/home/acct", "/home/acct/Documents"},
        {nullptr, "relative/home", "/home/acct", "/home/acct/Documents"},
        {"", nullptr, "/home/acct", "/home/acct/Documents"},
        {nullptr, nullptr, "", "/tmp/Documents"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ChooseUserFolder(test.variable, test.home, test.accountHome, "Documents"), test.chosen)
            << (test.variable ? test.variable : "(unset)") << ", " << (test.home ? test.home : "(unset)");
    }
}

}  // namespace
}  // namespace kestrune::platform
