#include "core/landing/destination_reachability.h"

#include "core/landing/local_paths.h"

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

bool DestinationReachability::isAvailable() const {
    const auto folder = localPaths::nearestExistingFolder(root_);
    if (!folder) return false;
    if (::access(folder->c_str(), W_OK) != 0) return false;
    if (!volumeURL_) return true;

    struct stat info {};
    if (::stat(volumeURL_->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

    const auto volume = DestinationVolume::volumeHolding(*folder, mounts_);
    if (!volume) return false;
    return localPaths::standardized(*volume) == localPaths::standardized(*volumeURL_);
}

} // namespace quillomar
