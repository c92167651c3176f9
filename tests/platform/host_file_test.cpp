#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "core/bytes.h"
#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

// A writer that was stopped leaves its replacement; the first write of another engine in that folder removes
// it, but not the one that a running writer holds, nor the slot, nor other hidden files.
TEST(HostFile, TheFirstReplacementInAFolderRemovesWhatStoppedWritersLeft) {
    const TempFolder folder;
    for (const char* name : {".kestrune-4242-1", ".kestrune-4242-2", ".kestrune-7-13", ".kestrune-notes",
                             ".kestrune-1-x", "Slot.save"})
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
    for (const char* kept : {".kestrune-7-13", ".kestrune-notes", ".kestrune-1-x"})
        EXPECT_EQ(folder.ReadText(kept), "left") << kept;
}

}  // namespace
}  // namespace kestrune::platform
