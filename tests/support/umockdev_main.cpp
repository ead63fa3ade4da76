// The main() of test programs that fake USB devices with umockdev.
//
// umockdev's testbed only takes effect when its preload library sits in front of libc, so the
// program re-runs itself once with LD_PRELOAD set. Where umockdev is not installed it runs as it
// is, and the tests skip themselves (see umockdevAvailable()).

#include "tests/support/umockdev_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quillomar::testing {

namespace {

constexpr const char* preloadName = "libumockdev-preload.so.0";

bool preloadInstalled() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/", "/usr/lib/aarch64-linux-gnu/", "/usr/lib64/", "/usr/lib/"}) {
        if (access((std::string(dir) + preloadName).c_str(), R_OK) == 0) return true;
    }
    return false;
}

void appendOption(const char* variable, const std::string& option) {
    const char* old = std::getenv(variable);
    std::string value = old != nullptr && *old != '\0' ? std::string(old) + ":" + option : option;
    setenv(variable, value.c_str(), 1);
}

} // namespace

bool umockdevAvailable() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

} // namespace quillomar::testing

int main(int argc, char** argv) {
    using namespace quillomar::testing;
    if (!umockdevAvailable() && preloadInstalled()) {
        const char* old = std::getenv("LD_PRELOAD");
        const std::string preload = old != nullptr && *old != '\0' ? std::string(preloadName) + ":" + old : preloadName;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        // The sanitizer runtimes must otherwise come first in the library list.
        appendOption("ASAN_OPTIONS", "verify_asan_link_order=0");
        // libmtp never frees some of the property lists it builds; nothing of ours is excused.
        appendOption("LSAN_OPTIONS", "suppressions=" QUILLOMAR_LSAN_SUPPRESSIONS);
        execv("/proc/self/exe", argv);
        // Could not re-run: carry on without umockdev; its tests skip.
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
