#pragma once

#include "platform/mount_table.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// What tells one filesystem from another from one mount to the next: its UUID (the
// dev/disk/by-uuid link that leads to its device), or, where it has none (a tmpfs, most network
// shares), its device number.
struct FileSystemIdentity {
    std::optional<std::string> uuid;
    unsigned major = 0;
    unsigned minor = 0;

    // The identity of the mount's filesystem, as `mounts` describes it.
    static FileSystemIdentity of(const Mount& mount, const MountTable& mounts);
    // Whether `mount` is this filesystem: the same UUID when this one has a UUID, else the same
    // device number.
    bool identifies(const Mount& mount, const MountTable& mounts) const;

    bool operator==(const FileSystemIdentity&) const = default;
};

// A drive that copies landed on, and the mount points it had while they landed.
struct DriveMounts {
    FileSystemIdentity identity;
    std::vector<std::filesystem::path> mountPoints; // absolute

    bool operator==(const DriveMounts&) const = default;
};

// Finds landed copies on drives mounted elsewhere since they landed (a drive plugged back in after
// an unclean pull comes back at a new mount point, its old mount folder left behind empty). A
// record names the copy's place under the mount point of its day; the copy itself still stands at
// the same place relative to the drive, now under its new mount point.
//
// A value made once for a scan or a free-space run: it reads the mount table when it is made, and
// only file metadata afterwards. Any thread may use it; nothing throws.
class MovedCopies {
public:
    // Finds nothing.
    MovedCopies() = default;
    // For each drive: each of its mount points that no longer holds it (a mount point that still
    // holds it needs no search, and "/" is never taken for one), paired with each place where it is
    // mounted now.
    MovedCopies(const std::vector<DriveMounts>& drives, const MountTable& mounts);

    // Where the copy recorded at `recorded` (absolute) would stand now: the same path relative to
    // its drive's current mount point, when `recorded` lies under a former mount point of a drive
    // that is mounted elsewhere now and an item of that very drive stands there (links followed,
    // so a link that leads off the drive does not count). Absent otherwise. Says nothing about
    // what the item is: callers prove it as they prove a copy at its recorded place.
    std::optional<std::filesystem::path> placeOf(const std::filesystem::path& recorded) const;

    // Whether there is any moved drive to look on.
    bool empty() const { return moves_.empty(); }

private:
    struct Move {
        std::filesystem::path from; // a former mount point, standardized
        std::filesystem::path to;   // where the drive is mounted now
        dev_t device = 0;           // the device number of the files on it
    };
    std::vector<Move> moves_;
};

} // namespace quillomar
