#include "core/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include "core/uid.h"
#include "support/console_capture.h"

namespace kestrune {
namespace {

TEST(Console, OnlyCompleteLinesOfLevelZeroReachTheDebugger) {
    const ConsoleCapture capture;
    testing::internal::CaptureStderr();
    Log("a{}", 1);
    EXPECT_TRUE(capture.GetLines().empty());
    Log(Channel::kRender.AtLevel(1), "b\n");
    Log("{}\n", String("loud"));
    GetConsole().SetEnabled(false);
    Log("dropped\n");
    GetConsole().SetEnabled(true);

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\n");
    EXPECT_EQ(capture.GetText(), "a1b\nloud\n");
    EXPECT_EQ(capture.GetLines()[0].mChannel.mName, "Render");
    EXPECT_EQ(capture.GetLines()[0].mChannel.mLevel, 1);
}

TEST(Console, LongLinesAreSplitAndOldOnesForgotten) {
    ConsoleBase console;
    const Channel quiet = Channel::kCache.AtLevel(1);
    console.Write(quiet,
                  std::string(100, '\n') + std::string(2027, 'a') + '\n' + std::string(2028, 'b') + '\n');

    const auto lines = console.GetRecentLines();
    ASSERT_EQ(lines.size(), ConsoleBase::kRecentLineCount);
    EXPECT_EQ(lines.end()[-3].mText, std::string(2027, 'a'));
    EXPECT_EQ(lines.end()[-2].mText, std::string(2027, 'b'));
    EXPECT_EQ(lines.end()[-2].mChannel.mName, "Cache");
    EXPECT_EQ(lines.back().mText, "b");
}

TEST(Console, SystemErrorLine) {
    const ConsoleCapture capture;
    errno = ENOENT;
    LogWindowsError();
    EXPECT_EQ(capture.GetText(), "WINDOWS ERROR: (2)No such file or directory\n");
}

TEST(UniqueID, WrapsWithAMessage) {
    const ConsoleCapture capture;
    UID::Generator generator{0x7FFFFFFE};
    EXPECT_EQ(generator.GetNextID(), 0x7FFFFFFE);
    EXPECT_EQ(UID::Owner(generator).miUniqueID, 1);
    EXPECT_EQ(capture.GetText(), "Wrapping unique ID generator around to beginning...\n");
    EXPECT_TRUE(generator.IsValidID(1));
    EXPECT_FALSE(generator.IsValidID(2));
}

// A count below 1, as a damaged file may hold, would hand out the invalid id and numbers that no collection
// finds.
TEST(UniqueID, NumbersStartAtOneAfterACountBelowIt) {
    for (const int stored : {0, UID::InvalidID, std::numeric_limits<int>::min()}) {
        UID::Generator generator{stored};
        EXPECT_EQ(generator.GetNextID(), 1) << stored;
        EXPECT_EQ(generator.GetNextID(), 2) << stored;
        EXPECT_TRUE(generator.IsValidID(2)) << stored;
    }
}

}  // namespace
}  // namespace kestrune
