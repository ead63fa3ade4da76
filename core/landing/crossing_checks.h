#pragma once

// The checks a crossing makes between files: that both ends are still there, and that the
// destination folder is the one the run started with. Internal to the core library.

#include "core/landing/crossing_runner.h"
#include "core/media/device_source.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stop_token>

namespace quillomar::crossingChecks {

// Throws the interruption of a phone that no longer answers: deviceNotAnswering while it is still
// plugged in, else deviceDisconnected.
[[noreturn]] void throwPhoneLost(DeviceSource& source);

// Throws the interruption of the first end found gone: the destination, then the phone (one that
// does not answer while it is still plugged in: deviceNotAnswering).
void checkBothEndsAreStillThere(DeviceSource& source, const CrossingRunner::DestinationCheck& destinationIsAvailable,
                                std::stop_token stop);

// Which folder a path names: its device and inode.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The folder at `path` now (a link to a folder counts), or absent when there is none. Taken by
// stat(), never by holding the folder open, which would keep its drive from being unmounted. A
// folder removed and made anew may get the old inode back and pass for the same one: harmless,
// since copies then land, and are recorded, at the destination's very path.
std::optional<FolderIdentity> identityOf(const std::filesystem::path& path);

// The destination folder the run lands in, made first when it does not exist yet (the check
// counts a missing folder as available, on the volume where it may be made).
FolderIdentity takeDestination(const std::filesystem::path& root,
                               const CrossingRunner::DestinationCheck& destinationIsAvailable);

} // namespace quillomar::crossingChecks
