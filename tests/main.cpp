// Gives every test program a fresh home folder and none of the user's settings.

#include <gtest/gtest.h>

#include "support/test_environment.h"

#ifdef KESTRUNE_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    const kestrune::TempFolder home;
    kestrune::UseTestEnvironment(home);
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
#ifdef KESTRUNE_SANITIZE
    __lsan_do_leak_check();
#endif
    return failed;
}
