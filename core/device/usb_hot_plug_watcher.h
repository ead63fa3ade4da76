#pragma once

#include "core/concurrency/stream.h"

#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace quillomar {

// Turns udev's notices of USB devices being plugged in and unplugged into pulses. A pulse says
// only that something changed on USB; what changed is for the USB inventory to find out.
class USBHotPlugWatcher {
public:
    struct Pulse {
        bool operator==(const Pulse&) const = default;
    };

    // Returns at once a stream with a pulse for each USB device added or removed from now on;
    // devices already attached give none. Buffers without bound and never ends on its own.
    // Dropping it stops the watcher and waits for its thread. When udev cannot be watched the
    // stream stays silent (see the constructor).
    static Stream<Pulse> changes();

    // Starts watching now, so that a device plugged in after the constructor returns is noticed.
    // Calls `onChange` once per USB device added or removed, on the watcher's thread
    // "usb-hotplug". When the libudev monitor cannot be opened, logs "Could not watch USB for
    // phones being plugged in" (category "MTP"), starts no thread and never calls `onChange`.
    // `monitorName` is libudev's event source: "udev" (events once udev has set up the device
    // node) or "kernel".
    explicit USBHotPlugWatcher(std::function<void()> onChange, const std::string& monitorName = "udev");

    // Stops watching and joins the thread, waiting for a call of `onChange` under way; returns
    // promptly otherwise. Must not be called from `onChange`.
    ~USBHotPlugWatcher();

    USBHotPlugWatcher(const USBHotPlugWatcher&) = delete;
    USBHotPlugWatcher& operator=(const USBHotPlugWatcher&) = delete;

    // Whether the monitor was opened and its thread runs.
    bool isWatching() const { return thread_.joinable(); }

private:
    void run(std::stop_token stop);

    std::function<void()> onChange_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr; // used only by thread_ once it runs
    int wakeFd_ = -1;                 // eventfd that wakes thread_ to stop
    std::jthread thread_;
};

} // namespace quillomar
