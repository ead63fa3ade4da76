#pragma once

// A umockdev testbed for the USB tests: devices described in data/umockdev/*.umockdev.

#include <gtest/gtest.h>
#include <umockdev.h>

#include <filesystem>
#include <string>

namespace quillomar::testing {

// A umockdev testbed: while it lives, /sys is the testbed's.
class Testbed {
public:
    Testbed() : testbed_(umockdev_testbed_new()) {}
    ~Testbed() { g_object_unref(testbed_); }
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // Adds the devices described in data/umockdev/<name>.umockdev, which sends their "add" uevents.
    void plugIn(const std::string& name) {
        GError* error = nullptr;
        const std::string file =
            (std::filesystem::path(QUILLOMAR_TEST_DATA) / "umockdev" / (name + ".umockdev")).native();
        if (!umockdev_testbed_add_from_file(testbed_, file.c_str(), &error)) {
            ADD_FAILURE() << "could not add " << file << ": " << (error ? error->message : "?");
            if (error) g_error_free(error);
        }
    }

    void unplug(const char* sysPath) {
        umockdev_testbed_uevent(testbed_, sysPath, "remove");
        umockdev_testbed_remove_device(testbed_, sysPath);
    }

    void uevent(const char* sysPath, const char* action) { umockdev_testbed_uevent(testbed_, sysPath, action); }

private:
    UMockdevTestbed* testbed_;
};

} // namespace quillomar::testing
