/*
 * Decides whether a folder may be chosen as the destination, and where the folder dialog should
 * open. isUnusedMountPoint() recognises empty placeholder folders of unplugged drives, and
 * isOnThePhone() compares resolved paths with the phone folder and its media folders. refusal()
 * applies those two tests in that order and returns the matching translated sentence.
 * dialogStart() relies on isUnusedMountPoint() so the dialog does not open inside such a
 * placeholder. Filesystem queries here use error_code overloads, so an unreadable path gives false
 * instead of an exception.
 */
#include "app/model/destination_checks.h"

#include "app/model/shown_name.h"
#include "core/device/fixture_walk.h"
#include "core/landing/local_paths.h"
#include "core/media/media_kind.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quillomar::app::destinationChecks {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// `path` with links resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest
    // lexically; on error the path is only standardized, with links left unresolved.
    std::error_code error;
    fs::path result = fs::weakly_canonical(localPaths::standardized(path), error);
    return error ? localPaths::standardized(path) : localPaths::standardized(result);
}

// Whether `path` is `folder` or lies inside it; both resolved.
bool isAtOrInside(const fs::path& path, const fs::path& folder) {
    // Equal paths give ".", which counts as inside; a leading ".." means outside, and an empty
    // result means no relative form exists.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Whether `relative` names a folder the dated layouts land files in: "." (the destination, and
// the flat layout's folder), a year, a year and a month, or the undated folder.
bool isLandingFolder(const fs::path& relative) {
    // Accepts ".", one four-digit name, "Undated", or a four-digit name followed by a two-digit
    // name; a single-digit month or any other name is refused.
    if (relative == ".") return true;
    const auto digits = [](const std::string& name, std::size_t count) {
        return name.size() == count &&
               std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    const std::vector<std::string> parts(relative.begin(), relative.end());
    if (parts.size() == 1) return digits(parts[0], 4) || parts[0] == "Undated";
    return parts.size() == 2 && digits(parts[0], 4) && digits(parts[1], 2);
}

// The context names the chooser, so these sentences are translated together with that dialog's
// texts.
QString tr(const char* text) { return QCoreApplication::translate("quillomar::app::DestinationChooser", text); }

} // namespace

bool isUnusedMountPoint(const fs::path& folder, const MountTable& mounts,
                        const std::vector<fs::path>& knownMountPoints) {
    std::error_code error;
    // canonical() fails on a missing folder, so a folder that does not exist is never treated as
    // an unused mount point.
    const fs::path place = fs::canonical(folder, error);
    if (error || !isFolder(place)) return false;
    // A non-empty folder, or one whose contents cannot be read, is not treated as a placeholder.
    if (!fs::is_empty(place, error) || error) return false;
    // A folder that is itself the mount point of the mount holding it has a drive mounted there
    // now.
    if (const auto mount = mounts.mountHolding(place); mount && localPaths::standardized(mount->mountPoint) == place)
        return false;
    // The folders that hold the drives' mount points are none themselves.
    if (localPaths::isUnpluggedDriveFolder(place)) return false;
    const fs::path parent = place.parent_path();
    // The root is excluded as a parent, so only folders directly inside a drive folder qualify
    // this way.
    if (parent != parent.root_path() && localPaths::isUnpluggedDriveFolder(parent)) return true;
    const fs::path given = localPaths::standardized(folder);
    // Each known mount point is compared with both the given path and its canonical form; "/" in
    // the list never matches.
    return std::any_of(knownMountPoints.begin(), knownMountPoints.end(), [&](const fs::path& known) {
        const fs::path mountPoint = localPaths::standardized(known);
        return mountPoint != mountPoint.root_path() && (mountPoint == given || mountPoint == place);
    });
}

bool isOnThePhone(const fs::path& folder, const fs::path& phoneFolder) {
    const fs::path destination = resolved(folder);
    const fs::path phone = resolved(phoneFolder);
    if (isAtOrInside(destination, phone)) return true;
    const MediaRoots every{true, true, true};
    for (const DevicePath& root : MediaLocations::roots(every)) {
        // Media roots the phone lacks, or that are not folders, are skipped.
        const auto found = fixture::resolve(phone, root);
        if (!found || !isFolder(*found)) continue;
        const fs::path media = resolved(*found);
        if (isAtOrInside(destination, media)) return true;
        // A media folder inside the destination refuses it only where a layout lands files: media
        // equal to the destination gives "." and refuses, while a media folder named DCIM directly
        // under the destination does not.
        if (isAtOrInside(media, destination) && isLandingFolder(media.lexically_relative(destination))) return true;
    }
    return false;
}

std::optional<QString> refusal(const fs::path& folder, const MountTable& mounts,
                               const std::vector<fs::path>& knownMountPoints,
                               const std::optional<fs::path>& phoneFolder) {
    // The mount test comes first, so a folder failing both tests gets the drive sentence.
    if (isUnusedMountPoint(folder, mounts, knownMountPoints)) {
        const fs::path place = localPaths::standardized(folder);
        // For a path with no filename, such as "/", the whole path is shown instead.
        const std::string name = place.has_filename() ? place.filename().string() : place.string();
        return tr("%1 is the folder of a drive that is not plugged in. Plug the drive in and choose a folder on "
                  "it, or choose another folder.")
            .arg(shownName(name));
    }
    if (phoneFolder && isOnThePhone(folder, *phoneFolder))
        return tr("This folder is on the phone itself. Choose a folder outside the phone.");
    return std::nullopt;
}

std::optional<fs::path> dialogStart(const fs::path& folder, const MountTable& mounts,
                                    const std::vector<fs::path>& knownMountPoints) {
    const fs::path place = localPaths::standardized(folder);
    if (isFolder(place) && !isUnusedMountPoint(place, mounts, knownMountPoints)) return place;
    auto nearest = localPaths::nearestExistingFolder(place);
    if (!nearest) return std::nullopt;
    // When the nearest existing ancestor is itself an unplugged drive's placeholder, the dialog
    // opens in its parent instead.
    if (isUnusedMountPoint(*nearest, mounts, knownMountPoints)) nearest = localPaths::parent(*nearest);
    // Nothing is returned when only the root is left, since "/" is no better than the dialog's
    // default.
    if (*nearest == nearest->root_path()) return std::nullopt;
    return nearest;
}

} // namespace quillomar::app::destinationChecks
