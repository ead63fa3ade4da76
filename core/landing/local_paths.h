#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

// Path questions that the destination checks, the scan and the free-space run ask about places
// on this computer. None of them throws.
namespace quillomar::localPaths {

// `path` made absolute (against the working folder) with "." and ".." resolved textually and
// without a trailing separator. Symbolic links are not resolved.
std::filesystem::path standardized(const std::filesystem::path& path);

// The standardized path without its last component; "/" for "/".
std::filesystem::path parent(const std::filesystem::path& path);

// `path` (standardized) with every symbolic link along it replaced by the place it leads to, as
// far as the path exists: a link whose target is gone (its drive unplugged, or mounted elsewhere
// now) is still followed to where it points, and what lies past the last existing component is
// kept as it is written. Gives up following after 40 links (a loop), keeping the rest as written.
std::filesystem::path throughLinks(const std::filesystem::path& path);

// The first of `path` (standardized) and its ancestors, climbing towards "/", at which a folder
// exists; a symbolic link that leads to a folder counts as one. Absent when there is none.
std::optional<std::filesystem::path> nearestExistingFolder(const std::filesystem::path& path);

// Whether `folder`, the nearest existing folder of some place, shows that the place lies on a
// drive that is not plugged in: it is "/" or one of the folders where removable drives are
// mounted (/media, /media/<user>, /run/media, /run/media/<user>, /mnt). `user` is the login name
// of the user whose drives these are.
bool isUnpluggedDriveFolder(const std::filesystem::path& folder, const std::string& user);
// The same for the user running this process.
bool isUnpluggedDriveFolder(const std::filesystem::path& folder);

// stat() of `path`, links followed, also for a path longer than the system takes in one call
// (ENAMETOOLONG): that one is walked from "/" a component at a time, each folder opened relative
// to the one before, as a copy that landed there was written. Returns 0, or the errno.
int status(const std::filesystem::path& path, struct ::stat& info);

// The login name of the user running this process; empty when it cannot be found.
std::string currentUserName();

} // namespace quillomar::localPaths
