#include "platform/desktop_opener.h"

#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>

#include "support/refused_calls.h"

namespace kestrune::platform {
namespace {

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

}  // namespace
}  // namespace kestrune::platform
