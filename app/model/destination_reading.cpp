/*
 * Answers one DestinationQuestion from the file system. It follows the bookmark to where its drive
 * is mounted now and finds the drive that holds the folder or its nearest existing ancestor. It
 * then decides whether that is the drive the folder was chosen on, and only in that case reads
 * free space, name and file entries. Start checks and the candidates' spending are added only when
 * the question asks for them.
 */
#include "app/model/destination_reading.h"

#include "app/model/destination.h"
#include "app/model/destination_checks.h"
#include "core/landing/crossing_space.h"
#include "core/landing/local_paths.h"

#include <dirent.h>

namespace quillomar::app {

namespace fs = std::filesystem;

namespace {

// Tells whether the folder can be opened for listing; the handle is closed at once and nothing is
// read.
bool opens(const fs::path& folder) {
    DIR* opened = ::opendir(folder.c_str());
    if (opened == nullptr) return false;
    ::closedir(opened);
    return true;
}

} // namespace

DestinationReading readDestination(const DestinationQuestion& question, const MountTable& mounts,
                                   const VolumeMeasure& measure) {
    DestinationReading reading;
    reading.answers = question.number;
    reading.generation = question.generation;
    reading.folder = question.folder;
    std::optional<fs::path> volume = question.volume;
    std::optional<FileSystemIdentity> drive = question.drive;

    // Where the bookmark leads now: its drive may have come back at another mount point.
    if (question.bookmark) {
        // Whenever there is a bookmark, its identity replaces the drive given in the question,
        // even when the bookmark does not resolve.
        drive = question.bookmark->identity();
        const auto resolution = question.bookmark->resolve(mounts);
        if (question.resolveBookmark) {
            // At start-up, a bookmark that does not resolve ends the reading here, with the asked
            // folder and every later field left at its default.
            if (!resolution) {
                reading.resolved = false;
                return reading;
            }
            // Opening the folder is what the crossing will need first.
            if (!opens(resolution->folder)) {
                reading.resolved = false;
                reading.wouldNotOpen = true;
                return reading;
            }
        }
        // The folder moves to the resolved one only when the bookmark is stale or at start-up; the
        // recorded volume is dropped so that the mount found below is taken as the folder's own.
        if (resolution && (resolution->stale || question.resolveBookmark)) {
            reading.folder = resolution->folder;
            volume.reset();
            if (resolution->stale) {
                reading.moved = true;
                // If movedTo throws, moved stays true while movedBookmark stays empty.
                try {
                    reading.movedBookmark = question.bookmark->movedTo(reading.folder, mounts);
                } catch (const DestinationBookmarkError&) {
                    // Not stored again; the old bookmark still leads here.
                }
            }
        }
    }

    // The drive that holds the folder now, where it exists, else its nearest existing folder.
    const auto existing = localPaths::nearestExistingFolder(reading.folder);
    // With no existing ancestor there is no mount, so volumeNow stays empty.
    const std::optional<Mount> mount = existing ? mounts.mountHolding(*existing) : std::nullopt;
    if (mount) reading.volumeNow = mount->mountPoint;
    if (!volume) {
        // Taken as the folder's own drive from now on.
        volume = reading.volumeNow;
        // The drive is filled from the mount only when neither the question nor a bookmark gave
        // one.
        if (!drive && mount) drive = FileSystemIdentity::of(*mount, mounts);
    }
    reading.driveNow = drive;
    // True when no volume is known at all; otherwise the current mount point must equal the volume
    // once both are standardized, and a known drive must identify that mount. For example, a
    // folder chosen at /media/a but now held by /media/b gives false.
    reading.onItsDrive =
        !volume || (mount && localPaths::standardized(mount->mountPoint) == localPaths::standardized(*volume) &&
                    (!drive || drive->identifies(*mount, mounts)));

    // Figures are read only on the folder's own drive, so another drive at its place never lends
    // its free space or name; freeBytes stays empty when the drive does not know it.
    if (reading.onItsDrive) {
        if (const auto measured = measure(reading.folder)) {
            if (measured->freeBytesKnown) reading.freeBytes = measured->freeBytes;
            reading.volumeName = measured->name;
        }
        if (existing) reading.freeFileEntries = MountTable::availableFileEntries(*existing);
    }
    reading.canWrite = Destination::isWritable(reading.folder, mounts);

    if (question.forStart) {
        const DestinationReachability reachability(reading.folder, volume, drive, mounts);
        reading.availability = reachability.availability();
        if (reading.availability == DestinationReachability::Availability::notWritable)
            reading.writeRefusal = reachability.writeRefusal();
        if (volume) {
            const fs::path place = localPaths::standardized(*volume);
            // Every mount is checked, not only the one holding the folder, so the drive counts as
            // still mounted even where the folder itself is gone.
            for (const Mount& other : mounts.mounts()) {
                if (localPaths::standardized(other.mountPoint) == place && (!drive || drive->identifies(other, mounts)))
                    reading.driveStillMounted = true;
            }
        }
        if (question.phoneFolder) reading.onThePhone = destinationChecks::isOnThePhone(reading.folder, *question.phoneFolder);
    }

    if (question.candidates && question.layout) {
        reading.candidates = question.candidates;
        reading.layout = question.layout;
        reading.layoutKind = question.layoutKind;
        const auto unit = reading.onItsDrive ? crossingSpace::allocationUnit(reading.folder) : std::nullopt;
        reading.spending = crossingSpace::spending(*question.candidates, *question.layout, reading.folder, unit);
    }
    return reading;
}

} // namespace quillomar::app
