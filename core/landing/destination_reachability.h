#pragma once

#include "core/landing/destination_volume.h"
#include "core/landing/moved_copies.h"
#include "platform/mount_table.h"

#include <filesystem>
#include <optional>

namespace quillomar {

// Whether a destination folder can still be written, and whether it is still on the volume it
// was on when it was measured. A value; any thread may use it. Every answer reads the file system
// afresh (the system's mount table is read again whenever the kernel reports a change), so a
// drive that goes away is noticed at the next question.
class DestinationReachability {
public:
    // `root` need not exist yet. Without a `volumeURL` only writability is tested.
    DestinationReachability(std::filesystem::path root, std::optional<std::filesystem::path> volumeURL,
                            const MountTable& mounts = MountTable::system());
    // The same, where the destination's drive is known: a volume at `volumeURL` counts only when it
    // is that very drive (FileSystemIdentity::identifies), not another one mounted at its folder.
    DestinationReachability(std::filesystem::path root, std::optional<std::filesystem::path> volumeURL,
                            std::optional<FileSystemIdentity> drive, const MountTable& mounts = MountTable::system());
    // Measures `root` now (DestinationVolume::measure) and keeps the volume found, if any.
    explicit DestinationReachability(std::filesystem::path root, const MountTable& mounts = MountTable::system());

    const std::filesystem::path& root() const { return root_; }
    const std::optional<std::filesystem::path>& volumeURL() const { return volumeURL_; }

    // The destination's state, as isAvailable() decides it, with the reason it is not available.
    enum class Availability {
        available,
        gone,        // no folder left on its drive: the drive unplugged, its mount point gone
        notWritable, // the folder is there, on its drive, but this user may not write in it
    };

    // True when the nearest existing folder of root (a link to a folder counts) exists and this
    // user may write in it, and, when a volume was recorded, that volume's mount point is still a
    // folder and the nearest existing folder lies on it (on the recorded drive, when one was given). False whenever one of these cannot be
    // established. Blocks briefly; never throws.
    bool isAvailable() const { return availability() == Availability::available; }

    // The same question, telling a destination that is gone from one that is there but refuses
    // writes (a folder of another user, a read-only drive). Without a recorded volume, a nearest
    // existing folder where unplugged drives leave their mount folders (localPaths::
    // isUnpluggedDriveFolder) counts as gone, not as a folder that refuses writes.
    Availability availability() const;

    // For a destination that is there but refuses writes: the reason, as an errno (EROFS for a
    // read-only drive, EACCES or EPERM for permissions); absent when it is available or gone.
    std::optional<int> writeRefusal() const;

private:
    // Makes the standard forms below, once: a relative root is taken from the working folder of
    // the moment it is given.
    void standardize();

    std::filesystem::path root_;
    std::optional<std::filesystem::path> volumeURL_;
    std::optional<FileSystemIdentity> drive_;
    MountTable mounts_;
    std::filesystem::path standardRoot_;   // root_, absolute and normal (localPaths::standardized)
    std::filesystem::path standardVolume_; // the same of volumeURL_, when there is one
};

} // namespace quillomar
