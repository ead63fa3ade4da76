#pragma once

#include "core/landing/crossing_events.h"
#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "core/landing/manifest.h"
#include "core/landing/single_file_copy.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"
#include "platform/instant.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillomar {

// Lands a chosen set of phone files in the destination folder, one verified copy at a time: for
// each file it makes sure both ends are still there, asks the layout for the target folder, has
// the copier stream the file into place, records the landed copy in the import log and reports
// it. A file whose name is already taken is compared with the phone's by size and SHA-256: the
// same bytes count as landed ("verified existing"), different bytes as a conflict, and so does an
// item on the phone itself (liesOnThePhone: a copy is never its own original). Ordinary
// failures are reported and the run goes on until maxConsecutiveFailures of them come in a row;
// a lost phone or destination ends the run at once.
//
// A value: it keeps nothing between runs, and one runner may run again, or on several threads at
// once with different destinations.
class CrossingRunner {
public:
    // Answers, without blocking for long, whether the destination can still be written. Called
    // on the running thread.
    using DestinationCheck = std::function<bool()>;
    // Receives each event, on the running thread, synchronously.
    using Events = std::function<void(const CrossingEvent&)>;

    // The chunk size in which a file already at the destination is read to be compared.
    static constexpr std::size_t reconcileChunkSize = 1048576;

    // Stores the larger of `maxConsecutiveFailures` and 1.
    explicit CrossingRunner(std::shared_ptr<const DestinationLayout> layout, SingleFileCopy copier = {},
                            int maxConsecutiveFailures = 3);

    std::shared_ptr<const DestinationLayout> layout;
    SingleFileCopy copier;
    // Copy failures in a row that stop a run. Assigning it later stores the value unchanged; a
    // value below 1 then stops a run at its first failure.
    int maxConsecutiveFailures;
    // The wall clock whose reading a record gets as its landing time; the system's when empty.
    std::function<Instant()> clock;

    // Crosses `candidates`, in their order, from `source` into the folder `root`, recording each
    // landed copy in `log`. Blocks until the run ends; files are handled strictly one after
    // another on the calling thread. The tasks that the copies start (a phone's read, a hash) run
    // on TaskThreads kept for the run, which end with it. A `root` that does not exist yet is
    // made at the start when the destination check allows it; the copier makes only the layout's
    // folders inside it.
    //
    // Without `destinationIsAvailable` the destination counts as available while a
    // DestinationReachability of `root` and the volume measured at the start answers so. Besides,
    // `root` must stay the folder it was at the start (the same device and inode, by stat): one
    // moved, removed or replaced is a destination gone. Both ends are tested before every file
    // and after every failure; the destination once more after each copy, before it is recorded,
    // so that a copy whose destination went away meanwhile is never recorded (it stays where it
    // landed).
    //
    // Returns the summary when every candidate has been handled or when too many failures in a
    // row stopped the run (stoppedEarly). Throws:
    // - CrossingInterruption when the destination (tested first) or the phone is gone;
    // - FileSystemError when a missing `root` cannot be made;
    // - CancellationError when `stop` is requested, seen at a file's start or thrown by the copy;
    // - the error of a failed step while comparing a file already at the destination (reading
    //   either file, recording it), unchanged; a record of the file that is there already is no
    //   such error (see below).
    // Files landed before it throws stay landed and recorded; the events already delivered
    // describe them.
    //
    // Before a file is copied, the log is asked for a record of it (under its identity key, or
    // under the key it had in another time zone or on a storage since renamed:
    // landedRecord::namesTheSameFile) whose copy stands with its recorded size and digest. When
    // the phone's file has the same bytes, the file is verified existing: nothing is copied and
    // nothing is written, so a file is never recorded twice. Only such records make the phone's
    // file be read an extra time.
    //
    // Each landed and verified existing file is reported with the stamp of its copy (FileStamp):
    // what the file system said of it once it stood at its name (a copy), or just before its bytes
    // were read to be compared (a file found there). A later stamp equal to it shows the copy
    // untouched since; freeing space relies on it.
    //
    // When the log already holds a record of a file's identity whose copy no longer stands at its
    // place with its recorded size (or whose place is exactly where the new copy has just
    // landed, which proves the old copy gone), the record is pointed at the new copy
    // (ImportLog::supersede). A record whose copy stands with the same digest (made meanwhile by
    // another window) makes the file verified existing, without a second record. A record whose
    // copy stands with other bytes makes the file fail with ImportLogError::alreadyLanded; such a
    // failure, like a conflict, neither counts towards maxConsecutiveFailures nor ends the run.
    CrossingSummary run(const std::vector<MediaFile>& candidates, DeviceSource& source,
                        const std::filesystem::path& root, ImportLog& log,
                        const DestinationCheck& destinationIsAvailable = {}, const Events& events = {},
                        std::stop_token stop = {}) const;

    // Crosses the manifest's candidates, in their order; its other lists play no part.
    CrossingSummary run(const Manifest& manifest, DeviceSource& source, const std::filesystem::path& root,
                        ImportLog& log, const DestinationCheck& destinationIsAvailable = {}, const Events& events = {},
                        std::stop_token stop = {}) const {
        return run(manifest.candidates, source, root, log, destinationIsAvailable, events, std::move(stop));
    }
};

} // namespace quillomar
