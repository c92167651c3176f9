#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

#include <gmock/gmock.h>

#include "core/bytes.h"
#include "support/refused_calls.h"
#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

// A writer that was stopped leaves its replacement; the first write of another engine in that folder removes
// it, but not the one that a running writer holds, nor the slot, nor other hidden files.
TEST(HostFile, TheFirstReplacementInAFolderRemovesWhatStoppedWritersLeft) {
    const TempFolder folder;
    for (const char* name : {".kestrune-4242-1", ".kestrune-4242-2", ".kestrune-7-13", ".kestrune-notes",
                             ".kestrune-1-x", ".kestrune-12-", ".kestrune--3", "Slot.save"})
        folder.Write(name, "left");
    const int held = open(folder.GetHostPath(".kestrune-7-13").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    HostFile file;
    ASSERT_TRUE(file.Open(folder.GetEnginePath() + "slot.save", HostFile::Mode::eReplace));
    EXPECT_EQ(file.Write(0, AsBytes("new")), 3);
    ASSERT_TRUE(file.Close());
    close(held);

    EXPECT_EQ(folder.ReadText("Slot.save"), "new");
    EXPECT_FALSE(folder.Has(".kestrune-4242-1"));
    EXPECT_FALSE(folder.Has(".kestrune-4242-2"));
    for (const char* kept :
         {".kestrune-7-13", ".kestrune-notes", ".kestrune-1-x", ".kestrune-12-", ".kestrune--3"})
        EXPECT_EQ(folder.ReadText(kept), "left") << kept;
}

// A replacement that cannot take its file's place, where another program made a folder of that name
// meanwhile, fails to close, and leaves nothing behind.
TEST(HostFile, AReplacementThatCannotTakeItsPlaceFailsToClose) {
    const TempFolder folder;
    HostFile file;
    ASSERT_TRUE(file.Open(folder.GetEnginePath() + "slot.save", HostFile::Mode::eReplace));
    EXPECT_EQ(file.Write(0, AsBytes("new")), 3);
    folder.MakeFolder("slot.save");
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.GetHostPath()), {}), 1);
}

// A file that becomes a pipe between the test of what it is and the open is refused all the same. Another
// thread swaps what the name stands for, and lets go of a reader that waits for a writer, which would
// otherwise wait for ever.
TEST(HostFile, AFileThatBecomesAPipeAsItOpensIsRefused) {
    const TempFolder folder;
    folder.Write("plain", "text");
    ASSERT_EQ(mkfifo(folder.GetHostPath("pipe").c_str(), 0600), 0);
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        const std::string link = folder.GetHostPath("link"), slot = folder.GetHostPath("slot");
        for (int turn = 0; !done; ++turn) {
            symlink(turn % 2 == 0 ? "plain" : "pipe", link.c_str());
            rename(link.c_str(), slot.c_str());
            if (const int writer = open(folder.GetHostPath("pipe").c_str(), O_WRONLY | O_NONBLOCK);
                writer >= 0)
                close(writer);
        }
    });
    int pipes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        HostFile file;
        if (file.Open(folder.GetEnginePath() + "slot", HostFile::Mode::eRead) && file.GetSize() != 4) ++pipes;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(pipes, 0);
}

// Every lock of this process fails with that error: ENOLCK as on a network share whose lock service is
// down, EWOULDBLOCK as if another engine's sweep always held the file first.
bool RefuseLocks(unsigned error = ENOLCK) {
    return RefuseSystemCall(__NR_flock, error);
}

// Where no file can be locked, a replacement is written and takes the file's place all the same. Where every
// lock is taken already, as if another engine's sweep always held the new file first, the write fails after
// some tries and the old file stays. Either way nothing is left beside the file.
int ReplaceUnderFailingLocks(const TempFolder& folder, unsigned error) {
    if (!RefuseLocks(error)) return 2;
    HostFile file;
    const bool written = file.Open(folder.GetEnginePath() + "slot.save", HostFile::Mode::eReplace) &&
                         file.Write(0, AsBytes("new")) == 3 && file.Close();
    if (written != (error == ENOLCK)) return 3;
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.GetHostPath()), {});
    return entries == 1 && folder.ReadText("Slot.save") == (written ? "new" : "old") ? 0 : 4;
}

TEST(HostFile, AReplacementNeedsNoLockWhereTheFileSystemHasNoneAndFailsWhereItNeverGetsOne) {
    for (const unsigned error : {ENOLCK, EWOULDBLOCK}) {
        const TempFolder folder;
        folder.Write("Slot.save", "old");
        EXPECT_EXIT(
            {
                alarm(2);
                std::_Exit(ReplaceUnderFailingLocks(folder, error));
            },
            testing::ExitedWithCode(0), "")
            << "lock error " << error
            << "; exit code 2: no filter; 3: written or not against the lock error; 4: the file was wrong or "
               "other files were left; signal 14: it never finished";
    }
}

}  // namespace
}  // namespace kestrune::platform
