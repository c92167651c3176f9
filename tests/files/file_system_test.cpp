#include "files/file_system.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "core/thread.h"
#include "platform/disk.h"
#include "support/game_folder.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::Pair;

class FileSystem : public testing::Test {
protected:
    std::string Read(std::string_view name) {
        const std::optional<Bytes> content = mFiles.ReadFile(name);
        return content ? std::string(AsText(*content)) : "(none)";
    }

    GameFolder mGame;
    FileSysBase& mFiles = GetFileSystem();
    DirectoryWin32& mRoot = mGame.GetDirectory();
};

TEST_F(FileSystem, TheFirstHolderInSearchOrderWins) {
    const std::string copies[] = {"x.txt", "a/X.txt", "a/Deep/x.TXT", "B/x.txt"};
    for (const std::string& copy : copies) mGame.Write(copy, copy);
    mGame.Write(".hidden/x.txt", "hidden");
    std::filesystem::create_directory_symlink("..", mGame.GetHostPath("a/Cycle"));
    std::filesystem::create_directory_symlink(".", mGame.GetHostPath("a/Deep/Self"));
    mRoot.ScanSubdirectories();
    // Links back to a folder on the way are no folders of their own.
    EXPECT_FALSE(mFiles.FindDirectory(mGame.PathOf("a\\cycle\\")));
    EXPECT_FALSE(mFiles.FindDirectory(mGame.PathOf("a\\deep\\self\\")));

    const TempFolder patch;
    patch.Write("X.txt", "patch");
    DirectoryWin32 patchDirectory(patch.GetEnginePath(), false);
    mFiles.AddDirectory(patchDirectory);
    EXPECT_EQ(Read("x.txt"), "patch");
    mFiles.RemoveDirectoryA(patchDirectory);

    for (const std::string& copy : copies) {
        EXPECT_EQ(Read("some\\where/X.TXT"), copy);
        const String holder = mGame.PathOf(String(copy).ToLower().ReplaceForwardSlashes().Directory());
        EXPECT_EQ(mFiles.GetCurrentDirectoryName(), holder);
        EXPECT_EQ(platform::GetWorkingFolder(), holder);
        EXPECT_TRUE(mFiles.DeleteFile("x.txt"));
    }
    EXPECT_EQ(Read("x.txt"), "(none)");
}

TEST_F(FileSystem, WritesLandOnlyInRegisteredDirectories) {
    ASSERT_TRUE(mRoot.CreateSubdirectory("Saves"));
    EXPECT_EQ(mRoot.CreateSubdirectory("SAVES"), mFiles.FindDirectory(mGame.PathOf("saves\\")));
    const std::pair<String, const char*> cases[] = {{mGame.PathOf("SAVES\\One.save"), "Saves/One.save"},
                                                    {"c:\\elsewhere\\two", "two"},
                                                    {mGame.PathOf("saves\\../../three"), "Saves/three"}};
    for (const auto& [name, hostName] : cases) {
        EXPECT_TRUE(mFiles.WriteFile(name, AsBytes("data")));
        EXPECT_EQ(mGame.ReadText(hostName), "data");
    }
    EXPECT_TRUE(mFiles.CopyFile("one.save", "copy.save"));
    EXPECT_EQ(mGame.ReadText("Saves/copy.save"), "data");
    EXPECT_FALSE(mFiles.OpenFile("two", kFileModeRead, FileSysBase::kLookupArchiveOnly));
    EXPECT_FALSE(mFiles.Fopen("two", "w"));
    EXPECT_FALSE(mFiles.Fopen("two", "a"));
    // The modes of the zip reader's and the sounds' opens.
    const FilePtr read = mFiles.Fopen("two", "rb");
    ASSERT_TRUE(read);
    EXPECT_EQ(AsText(*read->ReadExactly(4)), "data");
    const FilePtr written = mFiles.Fopen("four", "wb");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Write(AsBytes("more")), 4);
    EXPECT_TRUE(written->Close());
    EXPECT_EQ(mGame.ReadText("four"), "more");
}

// A name with a "." or ".." component, spelled plainly or with escaped dots, is held by no folder, and
// copies and new folders of such names are refused.
TEST_F(FileSystem, NamesThatLeaveTheirFolderReachNothingOutsideIt) {
    const TempFolder outside;
    outside.Write("kept.txt", "kept");
    mGame.Write("mine.txt", "mine");
    mGame.MakeFolder("sub");
    String leaf(outside.GetEnginePath());
    leaf.pop_back();
    leaf = leaf.FileName();
    for (const std::string& up :
         {"..\\" + leaf, "../" + leaf, "sub\\..\\..\\" + leaf, "%2e%2e\\" + leaf, ".\\..\\" + leaf}) {
        const std::string kept = up + "\\kept.txt";
        EXPECT_FALSE(mFiles.DeleteFile(kept)) << up;
        EXPECT_FALSE(mFiles.SetFileWriteable(kept, false)) << up;
        EXPECT_FALSE(mFiles.CopyFile(kept, "stolen.txt")) << up;
        EXPECT_FALSE(mFiles.CopyFile("mine.txt", up + "\\copy.txt")) << up;
        EXPECT_FALSE(mFiles.CreateDirectoryTree(mGame.PathOf(up + "\\made\\"))) << up;
    }
    EXPECT_EQ(outside.ReadText("kept.txt"), "kept");
    EXPECT_TRUE(platform::IsWritable(outside.GetEnginePath() + "kept.txt"));
    EXPECT_FALSE(outside.Has("copy.txt") || outside.Has("made") || mGame.Has("stolen.txt"));
    // A "." component names the folder itself, which is no file and no new folder.
    EXPECT_FALSE(mRoot.HasFile("sub\\."));
    EXPECT_FALSE(mRoot.CreateSubdirectory("sub\\%2e"));
    // Dots inside a name are no component of their own.
    EXPECT_TRUE(mFiles.CopyFile("mine.txt", "sub\\..mine..txt"));
    EXPECT_TRUE(mFiles.DeleteFile("sub\\..mine..txt"));
}

// The replacement that a writer stopped part way leaves in a folder is in no listing.
TEST_F(FileSystem, ListingsAreSortedAndIgnoreCase) {
    for (const char* name : {"b.LUA", "A.lua", "README", "Sub/a.lua", "Sub/c.lua", ".kestrune-4242-1"})
        mGame.Write(name, "");
    mRoot.ScanSubdirectories();
    EXPECT_THAT(mRoot.ListFiles("*.*"), ElementsAre("A.lua", "b.LUA", "README"));
    EXPECT_THAT(mRoot.ListFiles("*."), ElementsAre("README"));
    EXPECT_TRUE(mFiles.FileExists("C.*"));
    EXPECT_FALSE(mFiles.FileExists(".kestrune-*"));

    mFiles.SetCurrentDirectory(DirectoryIndex::eGameData);
    EXPECT_THAT((std::array{mFiles.FindFirst("*.lua"), mFiles.FindNext(), mFiles.FindNext()}),
                ElementsAre("A.lua", "b.LUA", ""));
    EXPECT_EQ(mFiles.FindFirstSubdirectory("s*"), mGame.PathOf("Sub\\"));

    std::map<String, String> paths;
    mFiles.CollectFilePaths(paths, "?.lua");
    EXPECT_THAT(paths, ElementsAre(Pair("a.lua", mGame.PathOf("a.lua")), Pair("b.lua", mGame.PathOf("b.lua")),
                                   Pair("c.lua", mGame.PathOf("sub\\c.lua"))));

    mRoot.SetDisabled(true, true, "\\SUB");
    std::set<String> names;
    mFiles.FindFilesOfType(names, "lua");
    EXPECT_THAT(names, ElementsAre("a.lua", "b.lua"));
    EXPECT_FALSE(mFiles.FileExists("c.lua"));
}

TEST_F(FileSystem, QualifiedNames) {
    mGame.Write("ab", "");
    for (auto [name, qualified] :
         {std::pair<String, bool>{"", false}, {"a\\b", true}, {"c:x", true}, {"a;b\\c", false}}) {
        EXPECT_EQ(mFiles.IsQualifiedPathName(name), qualified) << name;
    }
    String name = "AB";
    EXPECT_TRUE(mFiles.IsQualifiedPathName(name));
    EXPECT_EQ(name, mGame.PathOf("AB"));
}

TEST_F(FileSystem, TheCurrentDirectoryIsPerThreadAndNeverDangles) {
    ASSERT_TRUE(mFiles.SetCurrentDirectory(mRoot.CreateSubdirectory("Sub")));
    mGame.Write("Sub/a", "");
    Thread worker([&] { return mFiles.GetCurrentDirectory() == nullptr; });
    worker.Start();
    worker.Wait();
    EXPECT_EQ(worker.GetExitCode(), 1);

    mRoot.DeleteContents();
    EXPECT_EQ(mFiles.GetCurrentDirectory(), &mRoot);
    EXPECT_FALSE(mGame.Has("Sub"));
}

}  // namespace
}  // namespace kestrune
