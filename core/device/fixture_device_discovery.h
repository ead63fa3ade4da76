#pragma once

#include "core/device/fixture_device_source.h"
#include "core/media/device_source.h"
#include "core/thumbnails/local_file_thumbnail.h"
#include "platform/clock.h"

#include <filesystem>
#include <memory>

namespace quillomar {

// The discovery of the fixture phone: reports its one FixtureDeviceSource as connected while the
// source is plugged and the folder can be listed, and nothing attached otherwise. It never
// reports busy or wrong USB mode.
class FixtureDeviceDiscovery final : public DeviceDiscovery {
public:
    // The interval the application polls with.
    static constexpr Clock::Duration defaultInterval = std::chrono::seconds(1);

    // Builds the source over `rootURL` with the default identifier and a chunk size of 1 MiB,
    // handing it `thumbnailMaker` (by default the files' own previews, decoded on this computer).
    // `clock` must outlive every stream of connections().
    FixtureDeviceDiscovery(const std::filesystem::path& rootURL, Clock::Duration interval = defaultInterval,
                           Clock& clock = Clock::system(), FixtureThumbnailMaker thumbnailMaker = localFileThumbnail);

    // Returns at once. Each call polls on a thread of its own: it looks at once, then again
    // `interval` after each look (a sleep on `clock`), and yields a value on the first look and
    // whenever the outcome differs from the last one yielded. Every value that is connected
    // carries source(). Dropping the stream stops the polling at once, without waiting out the
    // interval. Never fails.
    Stream<DeviceConnection> connections() override;

    // The one source of this fixture phone, the same for the discovery's whole life.
    const std::shared_ptr<FixtureDeviceSource>& source() const { return source_; }
    Clock::Duration interval() const { return interval_; }

private:
    std::shared_ptr<FixtureDeviceSource> source_;
    Clock::Duration interval_;
    Clock& clock_;
};

} // namespace quillomar
