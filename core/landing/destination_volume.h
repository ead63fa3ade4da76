#pragma once

#include "platform/mount_table.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillomar {

// The room on the volume that holds a destination folder, which volume that is and its name.
// A value; any thread may use it.
struct DestinationVolume {
    std::filesystem::path url;                      // the path measured, exactly as the caller gave it
    std::uint64_t freeBytes = 0;                    // bytes the user may still write there
    std::optional<std::filesystem::path> volumeURL; // the volume's mount point
    std::optional<std::string> name;                // its label, else the mount point's last component
    // False when the file system keeps no figures (statvfs reports no blocks at all, as some FUSE
    // drivers do): freeBytes is then 0 but means nothing.
    bool freeBytesKnown = true;

    // Measures `url`, or its nearest ancestor that can be measured when it does not exist (yet):
    // climbs from the standardized path (".." resolved textually, links kept) towards "/" until
    // the free space can be read there, and takes the volume and name from that same place.
    // Absent when not even "/" can be measured. Blocks briefly; never throws, never creates
    // anything.
    static std::optional<DestinationVolume> measure(const std::filesystem::path& url);
    static std::optional<DestinationVolume> measure(const std::filesystem::path& url, const MountTable& mounts);

    // Whether `byteCount` bytes fit: freeBytes is at least that many.
    bool fits(std::uint64_t byteCount) const { return freeBytes >= byteCount; }

    // The volume (mount point) that holds the existing `path`, as measure() reports it.
    static std::optional<std::filesystem::path> volumeHolding(const std::filesystem::path& path,
                                                              const MountTable& mounts);

    bool operator==(const DestinationVolume&) const = default;
};

} // namespace quillomar
