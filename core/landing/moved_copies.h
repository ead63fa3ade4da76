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
// shares), its device number. A device number is handed to the next filesystem once this one is
// gone, so where there is no UUID the filesystem is named, beside its number, by its label, its
// type and its size.
struct FileSystemIdentity {
    std::optional<std::string> uuid;
    unsigned major = 0;
    unsigned minor = 0;
    std::optional<std::string> label;  // dev/disk/by-label; absent when it has none or it is not known
    std::string fileSystemType;        // "ext4", "tmpfs", ...; empty when not known
    std::optional<std::uint64_t> size; // its size in bytes (statvfs), when known

    // The identity of the mount's filesystem, as `mounts` describes it, its size as statvfs tells
    // it at the mount point.
    static FileSystemIdentity of(const Mount& mount, const MountTable& mounts);
    // Whether `mount` is this filesystem at a place where it is known to stand (its own mount
    // point): the same UUID when this one has a UUID; else the same device number, with the same
    // label (or none), type and size where this one knows them. A device number alone is handed to
    // the next filesystem mounted there (another tmpfs gets the number the last one had), so it
    // names a filesystem only together with what else is known of it.
    bool identifies(const Mount& mount, const MountTable& mounts) const;
    // Whether `mount` may be taken for this filesystem at another place: the same UUID when this
    // one has a UUID; else the same device number together with the same label, type and size. A
    // filesystem known without a label (a tmpfs, any from before labels were kept) is never
    // followed elsewhere: nothing names it.
    bool followsTo(const Mount& mount, const MountTable& mounts) const;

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
    // mounted now (FileSystemIdentity::followsTo: a drive nothing names is followed nowhere).
    MovedCopies(const std::vector<DriveMounts>& drives, const MountTable& mounts);

    // Where the copy recorded at `recorded` (absolute) would stand now: the same path relative to
    // its drive's current mount point, when `recorded` lies under a former mount point of a drive
    // that is mounted elsewhere now and an item of that very drive stands there (links followed,
    // so a link that leads off the drive does not count). A copy recorded under a symbolic link (a
    // destination reached through one) is looked for where the link leads
    // (localPaths::throughLinks), also when the link's target is gone. Absent otherwise. Says nothing about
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
