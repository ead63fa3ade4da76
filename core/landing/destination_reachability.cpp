#include "core/landing/destination_reachability.h"

#include "core/landing/local_paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillomar {

namespace fs = std::filesystem;

DestinationReachability::DestinationReachability(fs::path root, std::optional<fs::path> volumeURL,
                                                 const MountTable& mounts)
    : root_(std::move(root)), volumeURL_(std::move(volumeURL)), mounts_(mounts) {}

DestinationReachability::DestinationReachability(fs::path root, const MountTable& mounts)
    : root_(std::move(root)), mounts_(mounts) {
    if (const auto volume = DestinationVolume::measure(root_, mounts)) volumeURL_ = volume->volumeURL;
}

namespace {

// Whether this user may write in `folder`: 0, or the errno that says why not.
int writeAccess(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno; }

} // namespace

DestinationReachability::Availability DestinationReachability::availability() const {
    const auto folder = localPaths::nearestExistingFolder(root_);
    if (!folder) return Availability::gone;
    if (!volumeURL_) {
        if (writeAccess(*folder) == 0) return Availability::available;
        // The empty mount folder of an unplugged drive, or the folders that hold such folders.
        if (*folder != localPaths::standardized(root_) && localPaths::isUnpluggedDriveFolder(*folder))
            return Availability::gone;
        return Availability::notWritable;
    }

    struct stat info {};
    if (::stat(volumeURL_->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Availability::gone;
    const auto volume = DestinationVolume::volumeHolding(*folder, mounts_);
    if (!volume || localPaths::standardized(*volume) != localPaths::standardized(*volumeURL_))
        return Availability::gone;
    return writeAccess(*folder) == 0 ? Availability::available : Availability::notWritable;
}

std::optional<int> DestinationReachability::writeRefusal() const {
    if (availability() != Availability::notWritable) return std::nullopt;
    const auto folder = localPaths::nearestExistingFolder(root_);
    if (!folder) return std::nullopt;
    const int error = writeAccess(*folder);
    return error == 0 ? std::nullopt : std::optional<int>(error);
}

} // namespace quillomar
