#pragma once

#include "core/device/mtp_watch.h"
#include "core/media/device_source.h"
#include "platform/clock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace quillomar {

// The discovery of real phones on USB: a stream of DeviceConnection values that says whether a
// phone is open and usable (connected, with its MTPDeviceSource), held by another program (busy,
// with the holder), attached in a USB mode without file transfer, or absent. Each stream has its
// own MTPWatch, which opens the phone, holds it and releases it when the phone goes or the stream
// is dropped.
class MTPDeviceDiscovery final : public DeviceDiscovery {
public:
    // The application's values.
    static constexpr Clock::Duration defaultHeartbeat = std::chrono::seconds(5);
    static constexpr Clock::Duration defaultOpeningDeadline = std::chrono::seconds(8);
    static constexpr Clock::Duration defaultBusyPoll = std::chrono::milliseconds(500);

    // Stores the durations and the services (the real ones unless tests give others); starts
    // nothing.
    explicit MTPDeviceDiscovery(Clock::Duration heartbeat = defaultHeartbeat,
                                Clock::Duration openingDeadline = defaultOpeningDeadline,
                                Clock::Duration busyPoll = defaultBusyPoll,
                                MTPWatchServices services = MTPWatchServices::system());

    // Returns at once a stream that buffers without bound and never fails. Each call starts a new
    // watch, which the discovery then addresses with lookAgain(). The first value comes from the
    // first look: at once when a phone opens, else when the opening deadline leaves no room for
    // another try (nothing attached, busy or wrong USB mode). After that a value comes only when
    // the state changes: a phone is opened or lost, its sharing of files changes (connected again,
    // with the same source), another program holds it, and so on. Dropping the stream stops the
    // watch, waits for its threads and closes the phone it holds (see MTPWatch::stop()).
    Stream<DeviceConnection> connections() override;

    // Returns at once: the latest stream's watch looks again now, trying to open a phone until
    // the opening deadline when none is held. Does nothing before the first connections() and
    // after its stream has been dropped.
    void lookAgain() override;

    Clock::Duration heartbeat() const { return timing_.heartbeat; }
    Clock::Duration openingDeadline() const { return timing_.openingDeadline; }
    Clock::Duration busyPoll() const { return timing_.busyPoll; }

private:
    const MTPWatchTiming timing_;
    const MTPWatchServices services_;
    std::mutex mutex_;
    std::weak_ptr<MTPWatch> watch_; // the latest stream's; guarded by mutex_
};

} // namespace quillomar
