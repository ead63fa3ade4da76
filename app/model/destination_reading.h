#pragma once

// What the model asks of the destination's drive, and what the drive says: the folder's figures,
// whether it is still on its own drive, whether a crossing may start there, and what the
// candidates would spend of it. Every answer is read from the file system afresh, on the thread
// that asks (the model's destination probe), never on the main thread.

#include "app/model/destination_bookmark.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/destination_volume.h"
#include "core/landing/folder_layout.h"
#include "core/landing/moved_copies.h"
#include "core/media/media_file.h"
#include "core/selection/selected_figures.h"
#include "platform/mount_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::app {

struct DestinationQuestion {
    std::uint64_t number = 0;    // given by the probe; answers carry it
    std::uint64_t generation = 0; // the destination the model asks about (a new choice, a new one)
    std::filesystem::path folder; // the destination folder
    // How it is remembered: a drive mounted elsewhere now is followed there (a stale bookmark).
    std::optional<DestinationBookmark> bookmark;
    // At start-up: the folder is whatever the bookmark resolves to, and none when it does not (or
    // the folder will not open), as DestinationChooser::remembered() decides.
    bool resolveBookmark = false;
    // The mount point of the drive the folder was chosen on, and that drive. Absent volume: the
    // drive that holds the folder now is taken as its own (answered in volumeNow and driveNow).
    std::optional<std::filesystem::path> volume;
    std::optional<FileSystemIdentity> drive;
    // Whether a crossing is about to start: its availability, why not, and whether the folder lies
    // on the phone being worked with (its folder, when it is a folder on this computer).
    bool forStart = false;
    std::optional<std::filesystem::path> phoneFolder;
    // When set, what these files spend of the drive when they cross under `layout`.
    std::shared_ptr<const std::vector<MediaFile>> candidates;
    std::shared_ptr<const DestinationLayout> layout;
    FolderLayout layoutKind = FolderLayout::yearMonth; // the setting `layout` was made from
};

struct DestinationReading {
    std::uint64_t answers = 0; // the number of the question
    std::uint64_t generation = 0;

    // resolveBookmark: false when the bookmark no longer resolves, or the folder will not open:
    // there is no destination (the stored bookmark stays for the next start). `wouldNotOpen` tells
    // the second case.
    bool resolved = true;
    bool wouldNotOpen = false;
    // The folder measured: the one asked about, or where its drive is mounted now.
    std::filesystem::path folder;
    // Set when the bookmark was stale (its drive mounted elsewhere): the bookmark of `folder`, to
    // be stored; absent when none could be made of it.
    bool moved = false;
    std::optional<DestinationBookmark> movedBookmark;
    // The drive holding the folder now (its nearest existing folder): its mount point and identity.
    std::optional<std::filesystem::path> volumeNow;
    std::optional<FileSystemIdentity> driveNow;

    // On the drive it was chosen on (at the recorded mount point, that very drive); always true
    // where no drive was recorded.
    bool onItsDrive = true;
    std::optional<std::uint64_t> freeBytes;       // on its drive, where the drive keeps figures
    std::optional<std::uint64_t> freeFileEntries; // on its drive, where the drive counts them
    std::optional<std::string> volumeName;        // on its drive
    bool canWrite = true;                         // the folder, or its nearest existing one, takes writes

    // forStart:
    DestinationReachability::Availability availability = DestinationReachability::Availability::available;
    std::optional<int> writeRefusal; // why a folder that is there refuses writes (an errno)
    bool driveStillMounted = false;  // its drive is mounted where it was (a destination gone: the folder went)
    bool onThePhone = false;

    // candidates: what crossing them spends of the drive (no allocation unit off its drive).
    std::shared_ptr<const std::vector<MediaFile>> candidates;
    std::shared_ptr<const DestinationLayout> layout;
    FolderLayout layoutKind = FolderLayout::yearMonth;
    std::optional<DriveSpending> spending;
};

// Measures the volume that holds a folder (DestinationVolume::measure over the model's mounts).
using VolumeMeasure = std::function<std::optional<DestinationVolume>(const std::filesystem::path&)>;

// Reads what `question` asks of the file system, through `mounts`, the folder's figures through
// `measure`. Blocks as long as the drive keeps it waiting; never throws.
DestinationReading readDestination(const DestinationQuestion& question, const MountTable& mounts,
                                   const VolumeMeasure& measure);

} // namespace quillomar::app
