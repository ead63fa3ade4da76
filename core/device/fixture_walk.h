#pragma once

// The fixture phone's listing: how a folder laid out like a phone's storage is walked.
// Used by FixtureDeviceSource; blocking, called on the listing stream's own thread.

#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "core/media/media_kind.h"
#include "platform/instant.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillomar::fixture {

// Walks the media roots of `roots` under `root` (a fixture folder, symbolic links resolved) and
// hands each photo and video to `yield`, in the order a phone's listing would give them:
// - the camera roots, then the download roots and the WhatsApp media roots when switched on;
//   each root is found by its exact name or else the first name equal ignoring case; a root that
//   is not there is skipped, and a folder reached from two roots is walked once;
// - within a folder, entries sorted by their names' Unicode scalar values in NFC (upper case
//   before lower case), each sub-folder walked at its place in that order;
// - names beginning with "." are skipped, names that are not valid UTF-8 are skipped with a
//   debug line in the "Fixture" log, so are folders the roots do not allow (Screenshots when
//   screenshots are off), symbolic links, special files and files of no known media kind.
// Listed paths begin with the root's components as MediaLocations spells them.
//
// A folder that cannot be listed (not permitted, a symbolic link that loops, a file in a root's
// place) and an entry that cannot be inspected are skipped with an error line in the "Fixture"
// log, and the rest is listed.
//
// Throws FixtureDeviceError::rootNotFound when `root` is not a folder, FileSystemError when a
// folder or an entry cannot be read because `root` itself can no longer be listed (the phone went
// away mid-walk), CancellationError once `stop` is requested (tested before each entry), and
// whatever `yield` throws.
void walkMediaRoots(const std::filesystem::path& root, const DeviceIdentifier& device, const MediaRoots& roots,
                    const std::function<void(MediaFile)>& yield, std::stop_token stop);

// The folder that a media root's `path` names under `root`, or nothing when it is not there.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& root, const DevicePath& path);

// Whether the folder's contents can be listed. Never throws.
bool canList(const std::filesystem::path& folder);

// A listed file's modification time, as the walk gives it: to the microsecond.
Instant modificationInstant(const struct stat& status);

} // namespace quillomar::fixture
