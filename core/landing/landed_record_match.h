#pragma once

// When a record of the import log is a phone file's landed copy although the file's identity key
// has changed since it landed: the rules that the scan, the crossing and freeing space share.
//
// A key changes with every part of the identity, and two parts move while the file stays the
// same: MTP dates carry no time zone, so a change of the computer's time zone moves every date
// the phone reports by the same whole number of quarter hours; and a change of the phone's
// language renames its storages ("Internal shared storage" becomes "Interner gemeinsamer
// Speicher"). Records are never rewritten for either: the file is matched to its old record.

#include "core/landing/import_log.h"
#include "core/landing/landed_file.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"
#include "platform/instant.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillomar {

// The volumes of the storages a phone reports now (DeviceSource::volumes), asked of the phone at
// most once and only when a rule needs them. Belongs to one run, on one thread.
class CurrentVolumes {
public:
    // Asks `source`, which must outlive this, when first needed. A phone that cannot be asked
    // (any error but CancellationError, which passes) counts as one whose volumes are not known;
    // a line goes to the "Manifest" log.
    CurrentVolumes(DeviceSource& source, std::stop_token stop);
    // Known beforehand; absent for volumes that are not known.
    explicit CurrentVolumes(std::optional<DeviceSource::Volumes> volumes);

    // Whether the phone reports a storage of `volume` now; absent when its volumes are not known.
    std::optional<bool> reports(const std::optional<std::string>& volume);

private:
    std::function<std::optional<DeviceSource::Volumes>()> ask_;
    std::optional<std::optional<DeviceSource::Volumes>> known_;
};

namespace landedRecord {

// The largest move of a clock's reading that a change of time zone makes (from UTC-12 to
// UTC+14), and the step in which zones differ.
inline constexpr std::chrono::hours largestZoneShift{26};
inline constexpr std::chrono::minutes zoneShiftStep{15};

// Whether two modification dates can be one moment read in two time zones: both present, and
// apart by a whole number of quarter hours, at most largestZoneShift, counted in the whole
// milliseconds the identity key uses. Equal dates count; two absent dates do not.
bool apartByAZoneShift(const std::optional<Instant>& a, const std::optional<Instant>& b);

// Whether the phone file `listed` is the file `recorded` names. Both are of the same phone, at the
// same path and of the same size, and either
// - on the same volume, with dates apart by a zone shift (equal keys among them); or
// - with the same date (or both without one), where the recorded volume is one the phone no longer
//   reports and the listed one is: its storage was renamed.
// A record of a volume the phone still reports, or whose volumes are not known, is never taken for
// a file of another volume: two storages are never taken for one another. Asks `current` only
// for the second rule.
bool namesTheSameFile(const MediaFileIdentity& listed, const MediaFileIdentity& recorded, CurrentVolumes& current);

// Whether a regular file (links followed) of the recorded size stands where the record says its
// copy landed. Never throws.
bool copyStands(const LandedFile& record);

// The records of `file` in `log` (namesTheSameFile) whose copy stands, by landed time. Throws the
// import log's error.
std::vector<LandedFile> standingRecordsOf(const MediaFile& file, ImportLog& log, CurrentVolumes& current);

// The record that speaks for `file`'s landed copy: the one under its identity key, whatever stands
// at its place; else, when every standing record of the file (standingRecordsOf) names one place,
// the latest of them; else none. Throws the import log's error.
std::optional<LandedFile> recordOf(const MediaFile& file, ImportLog& log, CurrentVolumes& current);

} // namespace landedRecord

} // namespace quillomar
