// The hot-plug watcher on the real libudev: umockdev's testbed sends the uevents of devices being
// plugged in and out.

#include "core/device/usb_hot_plug_watcher.h"
#include "tests/device/usb_testbed.h"
#include "tests/support/umockdev_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillomar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Testbed;

constexpr const char* phoneSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
constexpr const char* keyboardSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

// The next pulse, or nothing when none comes within `timeout`.
std::optional<USBHotPlugWatcher::Pulse> nextWithin(Stream<USBHotPlugWatcher::Pulse>& pulses,
                                                   std::chrono::milliseconds timeout) {
    std::stop_source stop;
    std::jthread timer([&stop, timeout](std::stop_token cancelled) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, cancelled, timeout, [] { return false; }) && !cancelled.stop_requested())
            stop.request_stop();
    });
    try {
        return pulses.next(stop.get_token());
    } catch (const CancellationError&) {
        return std::nullopt;
    }
}

int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) ++count;
    }
    return count;
}

TEST(USBHotPlugWatcherOnUdev, PluggingInAndUnpluggingGiveOnePulseEach) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    Testbed testbed;
    testbed.plugIn("keyboard");
    Stream<USBHotPlugWatcher::Pulse> pulses = USBHotPlugWatcher::changes();

    // The keyboard was there before; a change to it is no plug-in.
    testbed.uevent(keyboardSysPath, "change");
    EXPECT_FALSE(nextWithin(pulses, 300ms)) << "a pulse for a device attached before the watch";

    // The phone and its two interfaces: one pulse for the device.
    testbed.plugIn("phone-mtp");
    EXPECT_TRUE(nextWithin(pulses, 5s)) << "no pulse for the phone plugged in";
    EXPECT_FALSE(nextWithin(pulses, 300ms)) << "more than one pulse for one device";

    testbed.unplug(phoneSysPath);
    EXPECT_TRUE(nextWithin(pulses, 5s)) << "no pulse for the phone unplugged";
    EXPECT_FALSE(nextWithin(pulses, 300ms)) << "more than one pulse for one device";
}

TEST(USBHotPlugWatcherOnUdev, TheWatchRunsOnItsOwnThreadAndStopsPromptlyWhenDropped) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    Testbed testbed;
    std::optional<Stream<USBHotPlugWatcher::Pulse>> pulses = USBHotPlugWatcher::changes();
    // The thread names itself as it starts.
    for (int i = 0; i < 200 && threadsNamed("usb-hotplug") == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(threadsNamed("usb-hotplug"), 1);

    const auto start = std::chrono::steady_clock::now();
    pulses.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(threadsNamed("usb-hotplug"), 0);

    // Uevents after the drop reach nobody and harm nothing.
    testbed.plugIn("phone-mtp");
}

TEST(USBHotPlugWatcherOnUdev, PulsesWaitUnreadUntilTheConsumerComes) {
    QUILLOMAR_REQUIRE_UMOCKDEV();
    Testbed testbed;
    Stream<USBHotPlugWatcher::Pulse> pulses = USBHotPlugWatcher::changes();
    testbed.plugIn("keyboard");
    testbed.plugIn("phone-mtp");
    testbed.unplug(phoneSysPath);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(nextWithin(pulses, 5s)) << "pulse " << i;
}

} // namespace
} // namespace quillomar
