#include "platform/user_folders.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "platform/path.h"
#include "support/temp_folder.h"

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

// ".." after a symbolic link leads out of the link's target, as the system takes it, and the folder that the
// engine made is the one it uses.
TEST(UserFolders, TheFolderIsWhereTheSystemFindsIt) {
    namespace fs = std::filesystem;
    const TempFolder home;
    home.MakeFolder("deep/inner");
    fs::create_directory_symlink(home.GetHostPath("deep/inner"), home.GetHostPath("link"));
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = old ? old : "";
    setenv("XDG_DOCUMENTS_DIR", home.GetHostPath("link/../Docs").c_str(), 1);
    const std::string folder = ToHostPath(GetDocumentsFolder());
    if (old) {
        setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    EXPECT_EQ(folder, (fs::canonical(home.GetHostPath("deep")) / "Docs/").native());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(home.Has("Docs"));
}

}  // namespace
}  // namespace kestrune::platform
