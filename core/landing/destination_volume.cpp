/*
 * Finds the volume under a destination by climbing from the standardized path towards "/" until
 * MountTable can report free space, then takes the mount point and a name from the mount holding
 * that same level. The one-argument measure uses the system mount table, and volumeHolding asks
 * the mount table directly without climbing.
 */
#include "core/landing/destination_volume.h"

#include "core/landing/local_paths.h"

namespace quillomar {

namespace fs = std::filesystem;

std::optional<DestinationVolume> DestinationVolume::measure(const fs::path& url) {
    return measure(url, MountTable::system());
}

std::optional<DestinationVolume> DestinationVolume::measure(const fs::path& url, const MountTable& mounts) {
    fs::path current = localPaths::standardized(url);
    while (true) {
        if (const auto freeBytes = MountTable::availableBytes(current)) {
            DestinationVolume volume{url, *freeBytes, std::nullopt, std::nullopt};
            // A file system that reports no total bytes leaves its free 0 meaningless, so a FUSE
            // drive without figures is not taken for a full one.
            volume.freeBytesKnown = MountTable::totalBytes(current).value_or(0) > 0;
            if (const auto mount = mounts.mountHolding(current)) {
                volume.volumeURL = mount->mountPoint;
                volume.name = mounts.label(*mount);
                if (!volume.name) {
                    const std::string last = mount->mountPoint.filename().string();
                    if (!last.empty()) volume.name = last;
                }
            }
            return volume;
        }
        fs::path up = localPaths::parent(current);
        // The parent of "/" is itself, which ends the climb: for /media/stick/new/sub where only
        // /media/stick exists, sub and new fail and /media/stick is measured, while url keeps the
        // path as given.
        if (up == current) return std::nullopt;
        current = std::move(up);
    }
}

std::optional<fs::path> DestinationVolume::volumeHolding(const fs::path& path, const MountTable& mounts) {
    if (const auto mount = mounts.mountHolding(path)) return mount->mountPoint;
    return std::nullopt;
}

} // namespace quillomar
