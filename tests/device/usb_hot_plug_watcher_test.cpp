/*
 * Checks that a watcher whose monitor source cannot be opened logs an error, reports that it is
 * not watching, and never calls its callback, not even when it is destroyed.
 */
#include "core/device/usb_hot_plug_watcher.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

// The real monitor's pulses are tested under umockdev (usb_hot_plug_umockdev_test.cpp).

TEST(USBHotPlugWatcher, AMonitorThatCannotBeOpenedIsLoggedAndWatchesNothing) {
    testing::CapturedLog log("MTP");
    bool called = false;
    {
        USBHotPlugWatcher watcher([&] { called = true; }, "no-such-source");
        EXPECT_FALSE(watcher.isWatching());
    }
    EXPECT_FALSE(called);
    EXPECT_NE(log.text().find("error: Could not watch USB for phones being plugged in\n"), std::string::npos)
        << log.text();
}

} // namespace
} // namespace quillomar
