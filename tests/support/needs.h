#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// A test that needs something of the machine (a display server, a virtual device) skips where it is missing,
// but in CI, whose scripts install all of it, the lack is a failure: a green run must have run the test.
#define KESTRUNE_NEEDS(condition, what)                         \
    if (!(condition)) {                                         \
        if (std::getenv("CI")) FAIL() << "CI lacks " << (what); \
        GTEST_SKIP() << "no " << (what) << " here";             \
    }                                                           \
    static_assert(true)
