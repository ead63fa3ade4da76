#pragma once

// The record step of a crossing: recording a verified copy, finding a copy the log records
// already, and reconciling a file already at the destination. Internal to the core library.

#include "core/landing/crossing_events.h"
#include "core/landing/destination_watch.h"
#include "core/landing/file_stamp.h"
#include "core/landing/import_log.h"
#include "core/landing/landed_file.h"
#include "core/landing/landed_record_match.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"
#include "platform/instant.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace quillomar::crossingRecords {

// Records `record`, a copy whose bytes have just been verified; absent when it is recorded. When
// its identity is recorded already:
// - a record whose copy stands with the same digest is that very file, recorded meanwhile (by
//   another window of the program, since this run's list was made): nothing is written, and that
//   record is returned;
// - a record whose copy is gone is pointed at the new copy;
// - otherwise ImportLogError::alreadyLanded.
// `landedJustNow` says that the copy at record.destination has just been put there by a copy that
// never replaces anything, so that nothing stood there before.
std::optional<LandedFile> recordLandedCopy(ImportLog& log, const LandedFile& record, bool landedJustNow);

// The wall clock the records' landing times are read from.
using WallClock = std::function<Instant()>;

// A copy found at the destination whose bytes equal the phone's file.
struct Verified {
    LandedFile record; // landedAt: when it was found so, by the run's wall clock
    // What the file system said of the copy just before its bytes were read (FileStamp::at): a
    // change since, during the read or after it, shows in a later stamp. Absent when it could not
    // be read, and for a record made meanwhile by another run, taken as it stands.
    std::optional<FileStamp> stamp;
};
using Reconciliation = std::variant<Verified, CrossingFailure>;

// A copy of `file` that the log records already and that holds the phone's bytes: a record of the
// file (landedRecord::namesTheSameFile: under its key, or under the key it had in another time
// zone or on a storage since renamed) whose copy stands, still has its recorded digest, and equals
// the phone's file. Absent when there is none, and the file is then copied as usual. Nothing is
// written: a file matched under another key keeps its record as it is. Reads the phone's file only
// once an intact recorded copy is found; throws what reading it throws. A log that cannot be read
// here counts as holding no record. Looking at a copy and reading it are marked in `watch` (when
// given) as waits on the destination drive, as a copy's are; reading the phone is not.
std::optional<Verified> recordedCopyOf(const MediaFile& file, DeviceSource& phone, ImportLog& log,
                                       CurrentVolumes& volumes, const WallClock& now, std::stop_token stop,
                                       DestinationWatch* watch = nullptr);

// Compares the item at `existing` with the phone's file. Reads the phone only when the sizes
// agree. Throws what reading either side, or recording, throws. An item on the phone itself (the
// phone's own file met through a destination inside the fixture folder) is never a copy of it, so
// it is a conflict and nothing is read or recorded: a record would let freeing space delete the
// only copy. Looking at the item and reading it are marked in `watch` as recordedCopyOf's are.
Reconciliation reconcile(const MediaFile& file, DeviceSource& source, const std::filesystem::path& existing,
                         ImportLog& log, const WallClock& now, std::stop_token stop,
                         DestinationWatch* watch = nullptr);

// The failure of a file that landed but whose record could not be written: it stands on the drive.
CrossingFailure unrecordedFailure(const MediaFile& file, const ImportLogError& error);

} // namespace quillomar::crossingRecords
