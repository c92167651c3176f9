#include "platform/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

// The launcher's pages lie in a folder of the shared temporary folder: nobody else may read or change them,
// and a folder of that name that someone made first is never used.
TEST(Disk, APrivateFolderIsItsOwnersAloneAndIsAlwaysNew) {
    const TempFolder folder;
    const std::string path = folder.GetEnginePath() + "pages\\";
    ASSERT_TRUE(MakePrivateFolder(path));
    struct stat status {};
    ASSERT_EQ(stat(folder.GetHostPath("pages").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_FALSE(MakePrivateFolder(path));
}

// A TMPDIR that is no absolute path is none: the engine's paths start at the root.
TEST(Disk, TheTemporaryFolderIsAnAbsoluteOne) {
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    const std::pair<const char*, const char*> cases[] = {{"/var/Spool", "z:\\var\\spool\\"},
                                                         {"relative", "z:\\tmp\\"},
                                                         {"", "z:\\tmp\\"},
                                                         {nullptr, "z:\\tmp\\"}};
    for (const auto& [variable, folder] : cases) {
        if (variable) {
            setenv("TMPDIR", variable, 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(GetTemporaryFolder(), folder) << (variable ? variable : "(unset)");
    }
    if (old) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace kestrune::platform
