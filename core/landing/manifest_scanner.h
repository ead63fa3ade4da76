#pragma once

#include "core/landing/import_log.h"
#include "core/landing/manifest.h"
#include "core/media/device_source.h"
#include "core/media/media_kind.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillomar {

// Sorts what a phone lists into files still to copy, files already landed and files skipped.
//
// A file has already landed when the import log holds a record for its identity and the landed
// copy is still there: a regular file of the recorded size stands at the recorded destination,
// or the place where it landed cannot be seen at all (its drive is not plugged in, or its folder
// cannot be read; a place recorded under a symbolic link is where the link leads, gone or not).
// A copy deleted or changed on a visible disk makes the file a candidate again.
// A file whose key has changed since it landed (the computer's time zone or the name of the
// phone's storage changed: landedRecord::namesTheSameFile) has landed too when a record of it
// under its old key has its copy standing, with the recorded size, at the recorded place; a copy
// that cannot be seen does not count for it.
// A file of 0 bytes is always skipped. The scan reads no file contents and writes nothing.
//
// A scanner holds no state between scans; any thread may call scan(), on several scans at once.
// Logs to the "Manifest" category.
class ManifestScanner {
public:
    // Given the nearest existing folder of a landed copy's folder, whether it shows that the copy
    // lies on a drive that is not plugged in. "/" always counts as such, whatever the rule says.
    using UnpluggedDriveRule = std::function<bool(const std::filesystem::path& folder)>;
    using ProgressCallback = std::function<void(const ManifestProgress&)>;
    // Takes how many files a scan has found so far (see scan()).
    using FoundCallback = std::function<void(std::int64_t found)>;
    // Given a landed copy's recorded place, where that copy stands now when its drive has been
    // mounted elsewhere since (MovedCopies::placeOf), or absent. Called on the scan's thread.
    using MovedCopyPlace = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // With the folders where removable drives are mounted for the user running this process
    // (localPaths::isUnpluggedDriveFolder).
    ManifestScanner();
    // With another rule; tests add folders of their own to the real one. The rule is called on
    // the thread of each scan, so it must be safe to call from several threads at once.
    explicit ManifestScanner(UnpluggedDriveRule isUnpluggedDriveFolder);

    // A copy that is not at its recorded place but at the place `moved` gives, as a regular file
    // of the recorded size, counts as still there too. Returns this scanner.
    ManifestScanner& findingMovedCopies(MovedCopyPlace moved);

    // Blocks until the phone's listing under `roots` (handed to the source unchanged) has been
    // sorted against the device's records in `log`, and returns the manifest of the source's
    // identifier.
    //
    // Reads every record of the device in one query before asking the phone for anything, then
    // takes the files as they come. For each file met that has a record, the check costs one
    // visibility look per destination folder (remembered for the scan) and one status query of
    // the copy. The phone's storages are asked for at most once, and only when a record on
    // another volume with the file's path, size and date is met. A file listed again with an
    // identity already met is the same file: it stays in the list where it first went and is not
    // counted again.
    //
    // `progress`, when given, is called on the calling thread after every file with the counts so
    // far, before the next file is taken.
    //
    // `found`, when given, is told how many files the scan has found so far: the files taken
    // (ManifestProgress::seen) and those the source has found but not yet handed over
    // (DeviceSource::FoundCount), such as a phone's files while it describes a folder's objects.
    // It is called after every file taken, on the calling thread, and whenever the source finds
    // more, on the source's threads; never on two threads at once, and never once the scan has
    // stopped taking files (a listing the scan drops may go on for a while). The count never falls
    // below `seen` nor exceeds the files the source hands over less those listed twice so far, and
    // its last value is the last `seen`.
    //
    // Throws ImportLogError::storage when the records cannot be read, the source's own error when
    // its listing fails (no partial manifest), CancellationError once `stop` is requested (tested
    // before the query and before each file, and while waiting for the phone), and whatever
    // `progress` or `found` throws (thrown by `found` on the source's thread, it fails the listing).
    Manifest scan(DeviceSource& source, ImportLog& log, const MediaRoots& roots, const ProgressCallback& progress = {},
                  std::stop_token stop = {}, const FoundCallback& found = {}) const;

private:
    UnpluggedDriveRule isUnpluggedDriveFolder_;
    MovedCopyPlace movedCopyPlace_;
};

} // namespace quillomar
