#pragma once

#include "core/landing/destination_watch.h"
#include "core/landing/file_stamp.h"
#include "core/landing/free_space_events.h"
#include "core/landing/import_log.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"

#include <chrono>
#include <cstddef>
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
// exactly the recorded size that holds the bytes that landed.
//
// What the file system says of the copy is the fast answer. For a copy that the crossing before
// this run landed or verified, it is the stamp taken then (FileStamp: device, inode, size,
// modification and status-change times): every figure the same shows the copy untouched; for any
// other copy, a modification time no later than the record's landing time plus clockAllowance.
// Where that answer is no, the copy is read and its SHA-256 compared with the recorded digest: the
// same bytes prove it (a drive of FAT or exFAT renumbers its files once the kernel lets go of them,
// a drive mounted again gets another device number, and a tag, chmod or hard link moves the
// status-change time, none of which changes a byte), other bytes mean the copy was changed. A
// change made within the clock tick of the landing (one tick of the kernel's clock, some
// milliseconds; two seconds on FAT) at the same size and on the same inode leaves the stamp as it
// was, and is not seen. Every other file stays on the phone with a reason. Keeps nothing between
// runs.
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
    // as unchanged without being read: for clocks that differ a little (a network drive's) and
    // coarse file times.
    static constexpr std::chrono::seconds clockAllowance{5};
    // The chunk size in which a copy is read to be compared with its recorded digest.
    static constexpr std::size_t proofChunkSize = 1048576;

    // Where the run marks its waits on the drive that holds the copies (looking at a copy, reading
    // one): each look, and each chunk read, a stretch of its own. Null: nowhere.
    std::shared_ptr<DestinationWatch> watch;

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
    // Throws only CancellationError (when `stop` is requested: before a file, while a copy is read,
    // or during a deletion) and the import log's error when a record cannot be read; deletions already made stay made.
    FreeSpaceSummary freeSpace(const std::vector<MediaFile>& files, DeviceSource& source, ImportLog& log,
                               const Events& events = {}, std::stop_token stop = {}) const;

    // Absent when `file` of `source` may be deleted, else why not; `stamp`: what the crossing
    // stamped of its copy, if it did. A copy that has to be read is read in proofChunkSize chunks,
    // its waits on the drive marked in `watch` when given. Throws the import log's error, and
    // CancellationError when `stop` is requested while a copy is read.
    static std::optional<FreeSpaceRefusal> proveItIsSafe(const MediaFile& file, const DeviceSource& source,
                                                         ImportLog& log, const MovedCopyPlace& moved = {},
                                                         const FileStamp* stamp = nullptr, std::stop_token stop = {},
                                                         DestinationWatch* watch = nullptr);

private:
    MovedCopyPlace moved_;
    std::shared_ptr<const LandedCopyStamps> stamps_;
    DestinationCheck destinationIsThere_;
};

} // namespace quillomar
