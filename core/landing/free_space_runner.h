#pragma once

#include "core/landing/file_stamp.h"
#include "core/landing/free_space_events.h"
#include "core/landing/import_log.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace quillomar {

// Deletes from the phone the files whose landed copy it can prove: the import log holds a record
// of the file's identity (or, for a file whose date moved with the computer's time zone, records
// of its old identity whose copies stand at one place: landedRecord::recordOf), the recorded place
// does not lie on the phone (a copy is never its own original: see liesOnThePhone), and at that
// place stands a regular file (links followed; never a folder or any other kind of item) of
// exactly the recorded size that is unchanged since it landed. Unchanged means, for a copy that
// the crossing before this run landed or verified, that the file there is the one it stamped then
// and every figure of its stamp is the same (FileStamp: device, inode, size, modification and
// status-change times); for any other copy, that its modification time is no later than the
// record's landing time plus clockAllowance. Every other file stays on the phone with a reason.
// No digest is recomputed. Keeps nothing between runs.
class FreeSpaceRunner {
public:
    // Receives each event on the running thread, synchronously; at most one per file.
    using Events = std::function<void(const FreeSpaceEvent&)>;
    // Given a landed copy's recorded place, where that copy stands now when its drive has been
    // mounted elsewhere since (MovedCopies::placeOf), or absent.
    using MovedCopyPlace = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // Answers, afresh each time, whether the destination the files landed in is still there: its
    // drive plugged in and mounted (a folder that only refuses writes is there). Asked only of a
    // copy missing from its place.
    using DestinationCheck = std::function<bool()>;

    // A copy missing from its recorded place is proven at the place `moved` gives, when given, by
    // the same tests: not on the phone, a regular file of exactly the recorded size, unchanged (a
    // stamped copy found there may have another device number: its drive was mounted anew).
    // `stamps`: what the crossing before this run stamped of its copies, by phone file; none when
    // null or empty. A copy still missing while `destinationIsThere` answers false lies on a drive
    // that has gone.
    explicit FreeSpaceRunner(MovedCopyPlace moved = {}, std::shared_ptr<const LandedCopyStamps> stamps = {},
                             DestinationCheck destinationIsThere = {})
        : moved_(std::move(moved)), stamps_(std::move(stamps)), destinationIsThere_(std::move(destinationIsThere)) {}

    // How much later than its landing a copy's modification time may be and the copy still count
    // as unchanged: for clocks that differ a little (a network drive's) and coarse file times.
    static constexpr std::chrono::seconds clockAllowance{5};

    // Handles `files` one at a time, in their order: tests for cancellation, checks that the
    // phone is connected, proves the landed copy, then deletes the file through `source`. Blocks.
    //
    // Returns the summary when every file is handled, or when the phone is found gone: before a
    // file, or, asked right after a deletion failed (DeviceSource::causeOf), as the reason of the
    // failure. stoppedEarly is then FreeSpaceStop::deviceDisconnected, the file whose answer was
    // lost is `unconfirmed` (it may have been deleted), and the files after it are `untried`.
    // A copy found on a drive that is not available (landedCopyUnreachable) stops the run the same
    // way, right after its refusal, with FreeSpaceStop::destinationUnavailable: no copy after it
    // can be proven either, and the files after it are `untried`.
    // A file the phone will not delete becomes a FreeSpaceFailure with the phone's explanation in
    // plain words (explainPhoneFailure; the library's wording goes to the log) and the run goes on.
    // Throws only CancellationError (when `stop` is requested, before a file or during a deletion)
    // and the import log's error when a record cannot be read; deletions already made stay made.
    FreeSpaceSummary freeSpace(const std::vector<MediaFile>& files, DeviceSource& source, ImportLog& log,
                               const Events& events = {}, std::stop_token stop = {}) const;

    // Absent when `file` of `source` may be deleted, else why not; `stamp`: what the crossing
    // stamped of its copy, if it did. Throws the import log's error.
    static std::optional<FreeSpaceRefusal> proveItIsSafe(const MediaFile& file, const DeviceSource& source,
                                                         ImportLog& log, const MovedCopyPlace& moved = {},
                                                         const FileStamp* stamp = nullptr);

private:
    MovedCopyPlace moved_;
    std::shared_ptr<const LandedCopyStamps> stamps_;
    DestinationCheck destinationIsThere_;
};

} // namespace quillomar
