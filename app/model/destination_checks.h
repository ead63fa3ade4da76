#pragma once

#include "platform/mount_table.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

// Folders that can never be the destination, and why, in the sentence the user reads. Each test
// reads the file system afresh; none throws.
namespace quillomar::app::destinationChecks {

// Whether `folder` is only the place where a drive is mounted, with no drive there now: an
// existing, empty folder that is not itself a mount point and that lies directly in one of the
// folders where removable drives are mounted (/media, /media/<user>, /run/media,
// /run/media/<user>, /mnt), or that is one of `knownMountPoints` (where the destination's drive
// was mounted before). What lands there goes onto the disk below, hidden once the drive is back.
bool isUnusedMountPoint(const std::filesystem::path& folder, const MountTable& mounts,
                        const std::vector<std::filesystem::path>& knownMountPoints);

// Whether the destination `folder` is part of the fixture phone in `phoneFolder`, links resolved:
// it is that folder or lies inside it; or it is, or lies inside, one of the phone's media folders
// (DCIM, Pictures, ..., as the phone's listing finds them, links followed); or one of those media
// folders is a folder the destination's layouts land files in (the destination itself, a year, a
// year/month or the "Undated" folder under it). Landed copies would then be listed as new files
// of the phone, and freeing space could take the copies with the originals.
bool isOnThePhone(const std::filesystem::path& folder, const std::filesystem::path& phoneFolder);

// The sentence that refuses `folder` as the destination, or absent when it may be one:
// - an unused mount point: "<name> is the folder of a drive that is not plugged in. Plug the
//   drive in and choose a folder on it, or choose another folder." (name escaped as shownName());
// - on the phone (given its folder): "This folder is on the phone itself. Choose a folder outside
//   the phone."
std::optional<QString> refusal(const std::filesystem::path& folder, const MountTable& mounts,
                               const std::vector<std::filesystem::path>& knownMountPoints,
                               const std::optional<std::filesystem::path>& phoneFolder);

// Where the folder dialog should open for a destination at `folder`: the folder itself when it
// exists and is not an unused mount point; else its nearest existing ancestor, or the folder that
// holds that one when it is an unused mount point; absent when nothing better than "/" is left.
std::optional<std::filesystem::path> dialogStart(const std::filesystem::path& folder, const MountTable& mounts,
                                                 const std::vector<std::filesystem::path>& knownMountPoints);

} // namespace quillomar::app::destinationChecks
