#include "platform/desktop_opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>

#include "support/refused_calls.h"
#include "support/temp_folder.h"

namespace kestrune::platform {
namespace {

// A desktop opener in the folder's "bin" that writes each argument that it is given, and a bar, to "opened".
void WriteRecordingOpener(const TempFolder& folder) {
    folder.Write("bin/xdg-open",
                 "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + folder.GetHostPath("opened") + "'\n");
    chmod(folder.GetHostPath("bin/xdg-open").c_str(), 0700);
}

// The program starts, and is reported as started, where no thread is left to wait for its end: the opener
// does not throw past the script that asked for it.
TEST(DesktopOpener, AProgramStartsWhereNoThreadCanWaitForIt) {
    EXPECT_EXIT(
        {
            alarm(2);
            if (!RefuseNewThreads()) std::_Exit(2);
            std::_Exit(OpenWithDesktop("/bin/true", "started") ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A file that is marked as a program but is none fails to start: the opener says so and reports no success,
// so that a script that asked for it does not take it as run.
TEST(DesktopOpener, AProgramThatCannotStartIsReportedAsNotStarted) {
    const TempFolder folder;
    folder.Write("tool",
                 "\x7f"
                 "ELF damaged");
    chmod(folder.GetHostPath("tool").c_str(), 0700);
    EXPECT_EXIT(std::_Exit(OpenWithDesktop(folder.GetHostPath("tool"), "now") ? 0 : 3),
                testing::ExitedWithCode(3), "Unable to start .*tool: ");
}

// A program that ends with a failure is logged once its end is collected.
TEST(DesktopOpener, AProgramThatFailsIsLogged) {
    EXPECT_EXIT(
        {
            alarm(2);
            const bool started = OpenWithDesktop("/bin/false", "the-target");
            sleep(1);
            std::_Exit(started ? 0 : 3);
        },
        testing::ExitedWithCode(0), "/bin/false could not open the-target");
}

// A file without parameters, or one that is no program, goes to the desktop's opener by its host path, as
// the only argument.
TEST(DesktopOpener, AFileGoesToTheDesktopsOpenerByItsHostPath) {
    const TempFolder folder;
    WriteRecordingOpener(folder);
    folder.Write("Notes.txt", "read me");
    EXPECT_EXIT(
        {
            alarm(4);
            setenv("PATH", folder.GetHostPath("bin").c_str(), 1);
            const bool opened = OpenWithDesktop(folder.GetEnginePath() + "notes.txt", {}) &&
                                OpenWithDesktop(folder.GetEnginePath() + "notes.txt", "ignored words");
            while (folder.ReadText("opened").size() < 2 * folder.GetHostPath("Notes.txt").size() + 2)
                usleep(10000);
            std::_Exit(opened && folder.ReadText("opened") == folder.GetHostPath("Notes.txt") + "|" +
                                                                  folder.GetHostPath("Notes.txt") + "|"
                           ? 0
                           : 3);
        },
        testing::ExitedWithCode(0), "");
}

// An address, a scheme of two or more letters, digits, "+", "-" or "." after the first letter, goes whole to
// the desktop's opener as its one argument; anything else is a file, so that no text becomes an option of the
// opener or a drive an address.
TEST(DesktopOpener, AnAddressGoesWholeToTheDesktopsOpener) {
    const TempFolder folder;
    WriteRecordingOpener(folder);
    EXPECT_EXIT(
        {
            alarm(4);
            setenv("PATH", folder.GetHostPath("bin").c_str(), 1);
            const std::string first = "https://example.com/a b?c=d&e|";
            const std::string second = "svn+ssh.2-x:rest|";
            bool answers = true;
            for (const auto& [target, address] :
                 {std::pair("https://example.com/a b?c=d&e", true), std::pair("svn+ssh.2-x:rest", true),
                  std::pair("--help:x", false), std::pair("2http:x", false), std::pair("x:\\missing", false)})
                answers = answers && OpenWithDesktop(target, {}) == address;
            while (folder.ReadText("opened").size() < first.size() + second.size()) usleep(10000);
            usleep(100000);
            // The two openers run side by side, and either may write first.
            const std::string opened = folder.ReadText("opened");
            std::_Exit(answers && (opened == first + second || opened == second + first) ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrune::platform
