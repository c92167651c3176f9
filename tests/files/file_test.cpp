#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "files/disk_file.h"
#include "files/memory_file.h"
#include "support/console_capture.h"
#include "support/full_disk.h"
#include "support/game_folder.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class DiskFile : public testing::Test {
protected:
    DiskFile() { mGame.Write("Old.txt", "precious"); }

    void ExpectOnlyTheOldFile() {
        EXPECT_EQ(mGame.ReadText("Old.txt"), "precious");
        EXPECT_THAT(mGame.GetDirectory().ListFiles("*.*"), ElementsAre("Old.txt"));
    }

    ConsoleCapture mConsole;
    GameFolder mGame;
    String mPath = mGame.PathOf("old.txt");
    FileWin32 mFile;
};

TEST_F(DiskFile, ReadsSeeksAndAppends) {
    ASSERT_TRUE(mFile.Open(mPath, kFileModeAppend));
    EXPECT_EQ(mFile.Tell(), 8);
    mFile.Write(AsBytes("!"));
    EXPECT_EQ(mFile.Seek(-3, SeekOrigin::eEnd), 6);
    EXPECT_EQ(mFile.Seek(-7, SeekOrigin::eCurrent), -1);
    std::uint8_t buffer[10];
    EXPECT_EQ(AsText(std::span(buffer).first(mFile.Read(buffer))), "us!");

    EXPECT_TRUE(mFile.Close());
    EXPECT_FALSE(mFile.Close());
    EXPECT_EQ(mFile.Read(buffer), 0);
    EXPECT_EQ(mFile.GetSize(), -1);
}

TEST_F(DiskFile, AReplacementTakesEffectOnlyAtClose) {
    std::filesystem::create_symlink("Old.txt", mGame.GetHostPath("link"));
    chmod(mGame.GetHostPath("Old.txt").c_str(), 0600);
    ASSERT_TRUE(mFile.Open(mGame.PathOf("link"), kFileModeWrite));
    mFile.Write(AsBytes("new"));
    EXPECT_EQ(mGame.ReadText("Old.txt"), "precious");

    EXPECT_TRUE(mFile.Close());
    EXPECT_EQ(mGame.ReadText("Old.txt"), "new");
    EXPECT_EQ(int(std::filesystem::status(mGame.GetHostPath("Old.txt")).permissions()), 0600);
}

TEST_F(DiskFile, AnAbandonedOrShortWriteLosesNothing) {
    GetFileSystem().OpenFile(mPath, kFileModeWrite)->Write(AsBytes("abandoned"));
    ExpectOnlyTheOldFile();

    ASSERT_TRUE(mFile.Open(mPath, kFileModeWrite));
    EXPECT_EQ((FullDisk(4), mFile.Write(AsBytes("too long"))), 4);
    EXPECT_FALSE(mFile.Close());
    ExpectOnlyTheOldFile();
}

TEST_F(DiskFile, AReadOnlyFileIsRefusedButStaysReadable) {
    FileSysBase& files = GetFileSystem();
    // One that its group may write too is read-only for all.
    ASSERT_EQ(chmod(mGame.GetHostPath("Old.txt").c_str(), 0664), 0);
    ASSERT_TRUE(files.SetFileWriteable("old.txt", false));
    EXPECT_EQ(files.GetFileAccess("old.txt"), kAccessRead);
    EXPECT_FALSE(files.WriteFile(mPath, AsBytes("new")));
    EXPECT_FALSE(files.DeleteFile("old.txt"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("FileWin32::Open\nWINDOWS ERROR: (13)Permission denied\n"
                                              "FileWin32::Open:Failed to open \"" +
                                              mPath + "\"\nUnable to delete file: " + mPath));
    ExpectOnlyTheOldFile();

    files.SetFileWriteable("old.txt", true);
    EXPECT_TRUE(files.WriteFile(mPath, AsBytes("new")));
}

TEST_F(DiskFile, OnlyRegularFilesAndKnownModesOpen) {
    mkfifo(mGame.GetHostPath("pipe").c_str(), 0600);
    EXPECT_FALSE(mFile.Open(mGame.PathOf("pipe"), kFileModeRead));
    EXPECT_FALSE(mFile.Open(mGame.PathOf(""), kFileModeWrite));
    EXPECT_FALSE(mFile.Open(mPath, FileMode{3}));
}

// A file whose size no position reaches is refused for its size, not for whatever call failed before.
TEST_F(DiskFile, AFileTooLargeIsRefusedForItsSize) {
    std::filesystem::resize_file(mGame.GetHostPath("Old.txt"), std::uintmax_t{INT_MAX} + 1);
    errno = ENOTDIR;
    EXPECT_FALSE(mFile.Open(mPath, kFileModeRead));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("FileWin32::Open\nWINDOWS ERROR: (27)File too large\n"));
}

TEST_F(DiskFile, RetriesAreLimited) {
    mFile.SetFlags(kMediaRetry);
    for (const auto& [error, expected] : {std::pair{2, 1}, {21, 3}}) {
        GetFileSystem().RecordLastError(error, 0);
        int attempts = 0;
        EXPECT_FALSE(TryWithRetries(mFile, [&] { return ++attempts == 0; }));
        EXPECT_EQ(attempts, expected);
    }
}

TEST(MemoryFile, GrowsAndClampsSeeks) {
    FileMemory file(Bytes(70000, 1)), copy;
    EXPECT_EQ(file.Seek(100000), 70000);
    EXPECT_EQ(file.Seek(10, SeekOrigin::eEnd), 69990);
    EXPECT_EQ(file.Write(Bytes(20, 2)), 20);
    EXPECT_EQ(file.GetSize(), 70010);
    EXPECT_FALSE(file.ReadExactly(INT_MAX));

    ASSERT_TRUE(file.CopyTo(copy));
    EXPECT_TRUE(file.HasSameContents(copy));
    copy.Seek(1, SeekOrigin::eEnd);
    copy.Write(Bytes{3});
    copy.Seek(5);
    EXPECT_FALSE(file.HasSameContents(copy));
    EXPECT_EQ(copy.Tell(), 5);
}

TEST(MemoryFile, AWindowNeverReachesOutsideItself) {
    Bytes window(4);
    FileInterface_MemBuffer file;
    file.SetBuffer(window, 100);
    EXPECT_EQ(file.Write(Bytes{9}), 0);
    file.Seek(102);
    EXPECT_EQ(file.Write(Bytes{1, 2, 3}), 2);
    EXPECT_THAT(window, ElementsAre(0, 0, 1, 2));

    // Reads stop at its edges too, before it and past it.
    Bytes read(3, 7);
    file.Seek(101);
    EXPECT_EQ(file.Read(read), 3);
    EXPECT_THAT(read, ElementsAre(0, 1, 2));
    EXPECT_EQ(file.Tell(), 104);
    EXPECT_EQ(file.Read(read), 0);
    for (const int outside : {99, 105}) {
        file.Seek(outside);
        EXPECT_EQ(file.Read(read), 0) << outside;
    }
    EXPECT_THAT(read, ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace kestrune
