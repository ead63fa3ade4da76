/*
 * Opens a libudev monitor that passes only whole USB devices. It then runs a thread that polls the
 * monitor's socket together with an eventfd and calls the callback for each add or remove event.
 * The destructor requests a stop, writes the eventfd so poll returns, and joins the thread. Only
 * after that does it free the monitor, the udev context and the eventfd, so the thread never sees
 * them released. changes() wraps a watcher in a stream source whose callback sends an empty pulse
 * into a shared channel that the stream reads.
 */
#include "core/device/usb_hot_plug_watcher.h"

#include "platform/log.h"
#include "platform/thread_name.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>

namespace quillomar {

namespace {

// What stands in the stream of changes(): the watcher sends into a channel that the stream
// reads. Dropping the stream closes the channel and then stops the watcher.
class PulseSource final : public Stream<USBHotPlugWatcher::Pulse>::Source {
public:
    // The callback holds its own copy of the shared_ptr, so the channel stays alive for the thread
    // regardless of member destruction order.
    PulseSource()
        : channel_(std::make_shared<Channel<USBHotPlugWatcher::Pulse>>()),
          watcher_([channel = channel_] { channel->send(USBHotPlugWatcher::Pulse{}); }) {}

    // Runs before any member is destroyed: the channel is closed first, then watcher_, destroyed
    // before channel_, stops and joins its thread.
    ~PulseSource() override { channel_->close(); }

    std::optional<USBHotPlugWatcher::Pulse> next(std::stop_token stop) override { return channel_->receive(stop); }

private:
    std::shared_ptr<Channel<USBHotPlugWatcher::Pulse>> channel_;
    USBHotPlugWatcher watcher_; // declared last: stopped first
};

// Only add and remove count; other udev actions such as change, and a device that carries no
// action, give no pulse.
bool isAddedOrRemoved(udev_device* device) {
    const char* action = udev_device_get_action(device);
    return action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
}

} // namespace

// The watcher lives on the heap inside the source and is never moved, which matters because its
// thread captured `this`.
Stream<USBHotPlugWatcher::Pulse> USBHotPlugWatcher::changes() { return Stream<Pulse>(std::make_unique<PulseSource>()); }

USBHotPlugWatcher::USBHotPlugWatcher(std::function<void()> onChange, const std::string& monitorName)
    : onChange_(std::move(onChange)) {
    // The step that failed, or nothing.
    const char* failed = [&]() -> const char* {
        // Cleared so that a failing call that sets no errno does not report a leftover error from
        // earlier code.
        errno = 0;
        if ((udev_ = udev_new()) == nullptr) return "udev_new";
        if ((monitor_ = udev_monitor_new_from_netlink(udev_, monitorName.c_str())) == nullptr)
            return "udev_monitor_new_from_netlink";
        // Only devtype usb_device passes, not the device's interfaces, so one plug gives one event
        // rather than several.
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0)
            return "udev_monitor_filter_add_match_subsystem_devtype";
        // Receiving is enabled before the thread starts, so events from here on queue in the
        // socket even before the first poll.
        if (udev_monitor_enable_receiving(monitor_) < 0) return "udev_monitor_enable_receiving";
        // Non-blocking so the destructor's write cannot block; close-on-exec keeps the descriptor
        // out of child processes.
        if ((wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) return "eventfd";
        return nullptr;
    }();
    // Whatever was already created is left for the destructor to release; thread_ stays empty, so
    // isWatching() reports false.
    if (failed != nullptr) {
        // Saved before logging, which may overwrite errno.
        const int error = errno;
        const auto logger = log::category("MTP");
        logger->error("Could not watch USB for phones being plugged in");
        logger->debug("USB hot-plug watch: {} failed: {}", failed, std::strerror(error));
        return;
    }

    // Started last, after every handle exists, because run uses monitor_ and wakeFd_ without
    // checking them.
    thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

USBHotPlugWatcher::~USBHotPlugWatcher() {
    if (thread_.joinable()) {
        // The stop is requested before the wake, so the loop sees it whichever way it leaves poll.
        thread_.request_stop();
        const std::uint64_t one = 1;
        // An eventfd write fails only when its counter would overflow, which still wakes poll.
        [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    // Released only after the join, since the thread reads monitor_ until it returns.
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
    if (wakeFd_ >= 0) close(wakeFd_);
}

void USBHotPlugWatcher::run(std::stop_token stop) {
    setCurrentThreadName("usb-hotplug");
    // Index 0 is the monitor socket and index 1 the wake eventfd; the -1 timeout blocks until
    // either has an event.
    pollfd watched[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stop.stop_requested()) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::category("MTP")->error("USB hot-plug watch stopped: {}", std::strerror(errno));
            return;
        }
        // Checked before the monitor, so a pending stop wins over queued device events.
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            log::category("MTP")->error("USB hot-plug watch stopped: the udev monitor failed");
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) continue;
        // The monitor's socket is non-blocking: nothing (or a filtered message) gives no device.
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) continue;
        // The device is released before the callback runs, so a slow onChange holds no udev
        // reference.
        const bool changed = isAddedOrRemoved(device);
        udev_device_unref(device);
        if (changed) onChange_();
    }
}

} // namespace quillomar
