#include "core/landing/destination_reachability.h"

#include "core/landing/local_paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillomar {

namespace fs = std::filesystem;

DestinationReachability::DestinationReachability(fs::path root, std::optional<fs::path> volumeURL,
                                                 const MountTable& mounts)
    : root_(std::move(root)), volumeURL_(std::move(volumeURL)), mounts_(mounts) {
    standardize();
}

DestinationReachability::DestinationReachability(fs::path root, std::optional<fs::path> volumeURL,
                                                 std::optional<FileSystemIdentity> drive, const MountTable& mounts)
    : root_(std::move(root)), volumeURL_(std::move(volumeURL)), drive_(std::move(drive)), mounts_(mounts) {
    standardize();
}

DestinationReachability::DestinationReachability(fs::path root, const MountTable& mounts)
    : root_(std::move(root)), mounts_(mounts) {
    if (const auto volume = DestinationVolume::measure(root_, mounts)) volumeURL_ = volume->volumeURL;
    standardize();
}

void DestinationReachability::standardize() {
    standardRoot_ = localPaths::standardized(root_);
    if (volumeURL_) standardVolume_ = localPaths::standardized(*volumeURL_);
}

namespace {

// Whether this user may write in `folder`: 0, or the errno that says why not.
int writeAccess(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno; }

} // namespace

DestinationReachability::Availability DestinationReachability::availability() const {
    // The folder itself, most of the time: what the one look at it tells serves every question.
    std::optional<fs::path> folder;
    struct stat info {};
    if (::stat(standardRoot_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        folder = standardRoot_;
    } else {
        folder = localPaths::nearestExistingFolder(standardRoot_);
        if (!folder) return Availability::gone;
        if (volumeURL_ && ::stat(folder->c_str(), &info) != 0) return Availability::gone;
    }
    if (!volumeURL_) {
        if (writeAccess(*folder) == 0) return Availability::available;
        // The empty mount folder of an unplugged drive, or the folders that hold such folders.
        if (*folder != standardRoot_ && localPaths::isUnpluggedDriveFolder(*folder)) return Availability::gone;
        return Availability::notWritable;
    }

    struct stat volume {};
    if (::stat(volumeURL_->c_str(), &volume) != 0 || !S_ISDIR(volume.st_mode)) return Availability::gone;
    const auto mount = mounts_.mountHolding(*folder, static_cast<std::uint64_t>(info.st_dev));
    if (!mount || localPaths::standardized(mount->mountPoint) != standardVolume_) return Availability::gone;
    // Another drive mounted where the destination's was is not the destination.
    if (drive_ && !drive_->identifies(*mount, mounts_)) return Availability::gone;
    return writeAccess(*folder) == 0 ? Availability::available : Availability::notWritable;
}

std::optional<int> DestinationReachability::writeRefusal() const {
    if (availability() != Availability::notWritable) return std::nullopt;
    const auto folder = localPaths::nearestExistingFolder(standardRoot_);
    if (!folder) return std::nullopt;
    const int error = writeAccess(*folder);
    return error == 0 ? std::nullopt : std::optional<int>(error);
}

} // namespace quillomar
