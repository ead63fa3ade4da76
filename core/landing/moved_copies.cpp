/*
 * Recognizes a filesystem from one mount to the next and finds landed copies whose drive is now
 * mounted somewhere else. FileSystemIdentity::identifies checks whether a current mount is a
 * stored filesystem at its own mount point, while followsTo asks for stronger evidence before
 * taking a mount elsewhere for it. The MovedCopies constructor uses followsTo to pair each drive's
 * former mount points with where it is mounted now. placeOf then rewrites a recorded path onto
 * those pairs, keeping a result only when stat shows it on that drive's device.
 */
#include "core/landing/moved_copies.h"

#include "core/landing/local_paths.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillomar {

namespace fs = std::filesystem;

FileSystemIdentity FileSystemIdentity::of(const Mount& mount, const MountTable& mounts) {
    return FileSystemIdentity{mounts.uuid(mount),  mount.major,          mount.minor,
                              mounts.label(mount), mount.fileSystemType, MountTable::totalBytes(mount.mountPoint)};
}

bool FileSystemIdentity::identifies(const Mount& mount, const MountTable& mounts) const {
    // With a UUID nothing else is compared, so a filesystem keeping its UUID matches even under a
    // new device number.
    if (uuid) return mounts.uuid(mount) == uuid;
    if (mount.major != major || mount.minor != minor) return false;
    // Known without its type (stored before types were kept): by its number alone, as then.
    if (fileSystemType.empty()) return true;
    if (mount.fileSystemType != fileSystemType || mounts.label(mount) != label) return false;
    // An unknown stored size is not compared; a known one must equal the total bytes reported now,
    // exactly.
    return !size || MountTable::totalBytes(mount.mountPoint) == size;
}

bool FileSystemIdentity::followsTo(const Mount& mount, const MountTable& mounts) const {
    if (uuid) return mounts.uuid(mount) == uuid;
    // Unlike identifies, label, size and type must all be known, since a device number met at
    // another place proves little alone.
    if (!label || !size || fileSystemType.empty()) return false;
    if (mount.major != major || mount.minor != minor || mount.fileSystemType != fileSystemType) return false;
    return mounts.label(mount) == label && MountTable::totalBytes(mount.mountPoint) == size;
}

MovedCopies::MovedCopies(const std::vector<DriveMounts>& drives, const MountTable& mounts) {
    if (drives.empty()) return;
    // The table is read once here, and the pointers kept in `now` point into `all`.
    const std::vector<Mount> all = mounts.mounts();
    for (const DriveMounts& drive : drives) {
        std::vector<const Mount*> now;
        for (const Mount& mount : all) {
            if (drive.identity.followsTo(mount, mounts)) now.push_back(&mount);
        }
        // A drive not mounted anywhere now gives no moves.
        if (now.empty()) continue;
        const auto holdsItNow = [&](const fs::path& place) {
            for (const Mount* mount : now)
                if (localPaths::standardized(mount->mountPoint) == place) return true;
            return false;
        };
        for (const fs::path& former : drive.mountPoints) {
            if (!former.is_absolute()) continue;
            const fs::path from = localPaths::standardized(former);
            // "/" as a former mount point would make every absolute path a candidate, and a place
            // that still holds the drive needs no rewrite. Example: a drive once at /media/u/CARD
            // and now at /media/u/CARD1 adds the move {/media/u/CARD, /media/u/CARD1, its device}.
            if (from == from.root_path() || holdsItNow(from)) continue;
            // Later mounts lie on top of earlier ones: the last is what a path there reaches.
            for (auto mount = now.rbegin(); mount != now.rend(); ++mount)
                moves_.push_back({from, (*mount)->mountPoint, makedev((*mount)->major, (*mount)->minor)});
        }
    }
}

std::optional<fs::path> MovedCopies::placeOf(const fs::path& recorded) const {
    if (moves_.empty() || !recorded.is_absolute()) return std::nullopt;
    const auto movedPlace = [this](const fs::path& place) -> std::optional<fs::path> {
        for (const Move& move : moves_) {
            const fs::path relative = place.lexically_relative(move.from);
            // Skips paths not under `from`, and `from` itself, which is no copy. Example:
            // /media/u/CARD/Photos/a.jpg gives Photos/a.jpg, tried as /media/u/CARD1/Photos/a.jpg.
            if (relative.empty() || relative == "." || *relative.begin() == "..") continue;
            fs::path moved = move.to / relative;
            struct stat info {};
            // stat follows links, so an item whose link leads off the drive shows another st_dev
            // and is passed over; the first matching move wins.
            if (::stat(moved.c_str(), &info) == 0 && info.st_dev == move.device) return moved;
        }
        return std::nullopt;
    };
    const fs::path place = localPaths::standardized(recorded);
    if (auto moved = movedPlace(place)) return moved;
    // Recorded under a link (a destination reached through one): where the link led.
    const fs::path real = localPaths::throughLinks(place);
    // The second look happens only when resolving links changed the path.
    if (real != place) return movedPlace(real);
    return std::nullopt;
}

} // namespace quillomar
