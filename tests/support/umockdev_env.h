#pragma once

#include <gtest/gtest.h>

namespace quillomar::testing {

// Whether this test program runs under umockdev's preload library, so that testbeds work.
bool umockdevAvailable();

} // namespace quillomar::testing

// Skips the current test, saying why, when umockdev cannot be used here.
#define QUILLOMAR_REQUIRE_UMOCKDEV()                                                                                   \
    do {                                                                                                               \
        if (!::quillomar::testing::umockdevAvailable())                                                                \
            GTEST_SKIP() << "umockdev's preload library (package umockdev / libumockdev-dev) is not available";        \
    } while (false)
