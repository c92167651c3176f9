// Gives every test program a fresh home folder and none of the user's settings.

#include <gtest/gtest.h>

#include "support/test_environment.h"

int main(int argc, char** argv) {
    const kestrune::TempFolder home;
    kestrune::UseTestEnvironment(home);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
