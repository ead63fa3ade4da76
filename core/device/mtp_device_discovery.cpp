/*
 * Each connections() call gets its own MTPWatch, which writes DeviceConnection reports into a
 * channel that the returned stream reads. The discovery keeps only a weak reference to the latest
 * watch, so lookAgain() reaches it only while that stream lives.
 */
#include "core/device/mtp_device_discovery.h"

#include <utility>

namespace quillomar {

namespace {

// The stream of one watch: reading it reads the watch's reports, dropping it stops the watch.
class ConnectionSource final : public Stream<DeviceConnection>::Source {
public:
    ConnectionSource(std::shared_ptr<Channel<DeviceConnection>> reports, std::shared_ptr<MTPWatch> watch)
        : reports_(std::move(reports)), watch_(std::move(watch)) {}

    // Dropping the stream destroys this source, which closes the channel and stops the watch.
    ~ConnectionSource() override {
        reports_->close();
        watch_->stop();
    }

    std::optional<DeviceConnection> next(std::stop_token stop) override { return reports_->receive(std::move(stop)); }

private:
    std::shared_ptr<Channel<DeviceConnection>> reports_;
    std::shared_ptr<MTPWatch> watch_;
};

} // namespace

MTPDeviceDiscovery::MTPDeviceDiscovery(Clock::Duration heartbeat, Clock::Duration openingDeadline,
                                       Clock::Duration busyPoll, MTPWatchServices services)
    : timing_{heartbeat, openingDeadline, busyPoll}, services_(std::move(services)) {}

Stream<DeviceConnection> MTPDeviceDiscovery::connections() {
    auto reports = std::make_shared<Channel<DeviceConnection>>();
    auto watch = std::make_shared<MTPWatch>(reports, timing_, services_);
    {
        std::lock_guard lock(mutex_);
        watch_ = watch;
    }
    watch->start();
    return Stream<DeviceConnection>(std::make_unique<ConnectionSource>(std::move(reports), std::move(watch)));
}

void MTPDeviceDiscovery::lookAgain() {
    std::shared_ptr<MTPWatch> watch;
    {
        std::lock_guard lock(mutex_);
        // The watch is copied under the lock and called outside it, so a slow lookAgain() never
        // holds mutex_. The lock fails once the stream's source is gone, and then nothing happens.
        watch = watch_.lock();
    }
    if (watch) watch->lookAgain();
}

} // namespace quillomar
