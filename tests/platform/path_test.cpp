#include "platform/path.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <thread>

#include "platform/disk.h"
#include "support/allocation_watch.h"
#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

TEST(Path, ComponentsAreFoundInAnyCase) {
    const TempFolder folder;
    for (const char* name : {"Pack/Abc.TXT", "Pack/ABC.txt", "Pack/abc.Txt"}) folder.Write(name, "");
    const std::pair<const char*, const char*> cases[] = {
        {"pack\\abc.Txt", "Pack/abc.Txt"},
        {"PACK/abc.txt", "Pack/ABC.txt"},
        {"pack\\New\\File.txt", "Pack/New/File.txt"},
        {"pack\\\\", "Pack/"},
    };
    for (const auto& [path, hostPath] : cases)
        EXPECT_EQ(ToHostPath(folder.GetEnginePath() + path), folder.GetHostPath(hostPath));

    ASSERT_TRUE(SetWorkingFolder(folder.GetEnginePath()));
    EXPECT_EQ(GetWorkingFolder(), folder.GetEnginePath());
    EXPECT_TRUE(PathExists("pack\\ABC.TXT"));
    EXPECT_FALSE(PathExists(std::string_view("pack\0x", 6)));
    EXPECT_FALSE(PathExists(std::string_view("pack\\ABC.txt\0x", 14)));
    EXPECT_FALSE(PathExists("c:\\"));
}

TEST(Path, HostFoldersCarryNoDotIntoTheEngine) {
    EXPECT_EQ(ToEngineFolder("/home/Me/.local/../Games"), "z:\\home\\me\\games\\");
    const TempFolder folder;
    folder.Write(".Local/a\\b;%2e/save", "");
    const std::string path = ToEngineFolder(folder.GetHostPath(".Local/a\\b;%2e"));
    EXPECT_EQ(path.find_first_of(".;"), path.npos);
    EXPECT_TRUE(PathExists(path + "SAVE"));
    // A folder that is not there yet, one that a save is about to make say, has its own name on the host.
    const std::string later = ToEngineFolder(folder.GetHostPath(".later;1"));
    EXPECT_EQ(ToHostPath(later + "new%2esave"), folder.GetHostPath(".later;1/new.save"));
}

// A file about to be written, as the packer writes each of a game's files, keeps its name: a name that holds
// an escape is no other file's.
TEST(Path, AHostFileThatIsNotThereYetKeepsItsName) {
    const TempFolder folder;
    folder.Write("a.b.txt", "");
    for (const char* name : {"a%2eb.txt", "50%25.Txt", "x;1", "back\\slash", "Plain.TXT"}) {
        const std::string host = folder.GetHostPath(name);
        EXPECT_EQ(ToHostPath(ToEnginePath(host)), host) << name;
    }
}

// A folder that another program names again in another case is found under its new name.
TEST(Path, AFolderRenamedInAnotherCaseIsFoundUnderItsNewName) {
    const TempFolder folder;
    folder.Write("Saves/a.save", "");
    const std::string path = folder.GetEnginePath() + "saves\\a.save";
    EXPECT_EQ(ToHostPath(path), folder.GetHostPath("Saves/a.save"));
    std::filesystem::rename(folder.GetHostPath("Saves"), folder.GetHostPath("SAVES"));
    EXPECT_EQ(ToHostPath(path), folder.GetHostPath("SAVES/a.save"));
}

TEST(Path, ChangesAreSeenAtOnceAndAfterTheIndexHasSettled) {
    const TempFolder folder;
    const std::string path = folder.GetEnginePath() + "a.txt";
    for (int round = 0; round < 50; ++round) {
        if (round % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_FALSE(PathExists(path));
        folder.Write("A.txt", "");
        if (round % 20 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_TRUE(PathExists(path));
        folder.Remove("A.txt");
    }
}

// What the resolver knows of a tree goes with the tree: a process that makes, uses and removes a folder of a
// new name again and again, as each start of the launcher does, does not grow by it.
TEST(Path, AFolderTreeThatGoesIsForgotten) {
    const TempFolder folder;
    const auto use = [&](int start) {
        const std::string name = "Start" + std::to_string(start);
        folder.Write(name + "/Pages/Index.html", "");
        EXPECT_TRUE(PathExists(folder.GetEnginePath() + name + "\\pages\\index.html"));
        EXPECT_TRUE(RemoveFolderTree(folder.GetEnginePath() + name + "\\"));
    };
    // The first uses bring the resolver's own tables to their size.
    for (int start = 0; start < 50; ++start) use(start);
    const auto before = static_cast<long long>(AllocationWatch::GetBytesInUse());
    for (int start = 50; start < 350; ++start) use(start);
    EXPECT_LT(static_cast<long long>(AllocationWatch::GetBytesInUse()) - before, 20'000);
}

}  // namespace
}  // namespace kestrune::platform
