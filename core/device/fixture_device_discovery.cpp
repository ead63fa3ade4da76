/*
 * Polls the fixture source on a stream thread of its own and sends a DeviceConnection whenever the
 * outcome changes.
 */
#include "core/device/fixture_device_discovery.h"

#include <optional>

namespace quillomar {

FixtureDeviceDiscovery::FixtureDeviceDiscovery(const std::filesystem::path& rootURL, Clock::Duration interval,
                                               Clock& clock, FixtureThumbnailMaker thumbnailMaker)
    : source_(std::make_shared<FixtureDeviceSource>(rootURL, std::nullopt, FixtureDeviceSource::defaultReadChunkSize,
                                                    std::move(thumbnailMaker))),
      interval_(interval), clock_(clock) {}

Stream<DeviceConnection> FixtureDeviceDiscovery::connections() {
    // The source is captured as a shared_ptr copy and the clock as a pointer, so a stream may
    // outlive the discovery but not the clock.
    return spawnStream<DeviceConnection>("fixture-poll", [source = source_, interval = interval_,
                                                          clock = &clock_](StreamSender<DeviceConnection>& sender) {
        const std::stop_token& stop = sender.stopToken();
        // Empty at the start, so the first look always differs and is sent.
        std::optional<bool> reported;
        while (!stop.stop_requested()) {
            const bool connected = source->isConnected(stop);
            if (reported != connected) {
                // A false send means the stream was dropped, and the polling ends.
                if (!sender.send(connected ? DeviceConnection::connected(source) : DeviceConnection::nothingAttached()))
                    return;
                reported = connected;
            }
            // The sleep is handed the stop token, so dropping the stream ends the wait early.
            clock->sleepFor(interval, stop);
        }
    });
}

} // namespace quillomar
