/*
 * Records copies in the import log and decides whether a file already at the destination, or
 * already recorded, can count as landed without a new copy. recordedCopyOf and reconcile both hash
 * the local file first and the phone's file last, and accept only when the sizes and digests
 * agree. Both rely on recordLandedCopy. When the log already holds the identity, it either returns
 * the earlier record or supersedes it, depending on where that copy sits and whether it stands.
 */
#include "core/landing/crossing_records.h"

#include "core/concurrency/cancellation.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/local_paths.h"
#include "core/landing/phone_original.h"
#include "core/landing/single_file_copy.h"
#include "platform/instant.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace quillomar::crossingRecords {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

} // namespace

// Returns the earlier record when the log already holds this identity with the same digest and a
// standing copy. Otherwise it records or supersedes the record and returns nothing.
std::optional<LandedFile> recordLandedCopy(ImportLog& log, const LandedFile& record, bool landedJustNow) {
    try {
        log.record(record);
        return std::nullopt;
    } catch (const ImportLogError& error) {
        // Log errors other than alreadyLanded propagate unchanged.
        if (error.code() != ImportLogError::Code::alreadyLanded) throw;
        auto earlier = log.landedFile(record.identity);
        // An alreadyLanded error with no readable earlier record is rethrown.
        if (!earlier) throw;
        const bool samePlace =
            localPaths::standardized(earlier->destination) == localPaths::standardized(record.destination);
        // When a copy has just landed at the earlier record's own place, the file there is the new
        // one. The earlier record's copy is therefore taken as not standing.
        const bool earlierStands = !(samePlace && landedJustNow) && landedRecord::copyStands(*earlier);
        if (earlierStands && earlier->sha256 == record.sha256) {
            logger()->info("{} was recorded as landed meanwhile, with the same bytes",
                           text::loggable(record.identity.path.description()));
            return earlier;
        }
        // Rethrows in two cases: the earlier record is at the same place and nothing was just
        // written there, or it is elsewhere and its copy still stands with other bytes. A
        // same-place record right after landing, or an elsewhere record whose copy is gone, falls
        // through to supersede.
        if (samePlace ? !landedJustNow : earlierStands) throw;
    }
    log.supersede(record);
    return std::nullopt;
}

std::optional<Verified> recordedCopyOf(const MediaFile& file, DeviceSource& phone, ImportLog& log,
                                       CurrentVolumes& volumes, const WallClock& now, std::stop_token stop) {
    std::vector<LandedFile> records;
    try {
        records = landedRecord::standingRecordsOf(file, log, volumes);
    } catch (const ImportLogError& error) {
        // The copy goes ahead; recording it will meet the log's trouble, or a record made meanwhile.
        logger()->error("The import log could not be asked for {}: {}", text::loggable(file.path.description()),
                        text::loggable(error.what()));
        // A log that cannot be asked means no recorded copy is reused.
        return std::nullopt;
    }
    std::optional<FileDigest> onThePhone;
    std::vector<fs::path> looked;
    // Walks the records from last to first. The place of each is standardized and read at most
    // once, so duplicate records for one place cost one hash.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const fs::path place = localPaths::standardized(record->destination);
        if (std::find(looked.begin(), looked.end(), place) != looked.end()) continue;
        looked.push_back(place);
        // A recorded destination that lies on the phone itself is no copy.
        if (liesOnThePhone(record->destination, file, phone)) continue;
        // The stamp is taken before hashing, so it describes the file as it was when its bytes
        // were read.
        const auto stamp = FileStamp::at(record->destination);
        FileDigest copy;
        try {
            copy = FileHasher::sha256OfLocalFile(record->destination, CrossingRunner::reconcileChunkSize, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            logger()->error("A recorded copy could not be read: {}", text::loggable(error.what()));
            continue;
        }
        // The cheap local checks come first, so the phone is read only for a record whose copy
        // still matches.
        if (copy.bytes != file.size || copy.sha256 != record->sha256) continue;
        // The phone's file is hashed at most once per call, and only after some candidate passes.
        if (!onThePhone) onThePhone = FileHasher::sha256(file, phone, stop);
        if (*onThePhone != copy) continue;
        logger()->info("{} is recorded as landed already, with the same bytes",
                       text::loggable(file.path.description()));
        // This is a fresh record timestamped now, pointing at the copy found. It is not written to
        // the log here.
        return Verified{LandedFile{file.identity(), copy.sha256, record->destination, now()}, stamp};
    }
    return std::nullopt;
}

Reconciliation reconcile(const MediaFile& file, DeviceSource& source, const fs::path& existing, ImportLog& log,
                         const WallClock& now, std::stop_token stop) {
    // The checks run cheapest first: is the file on the phone, then the local size, then the
    // phone's hash.
    if (liesOnThePhone(existing, file, source)) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                          "The file with this name at the destination is on the phone "
                                                          "itself, so it is no copy."))};
    }
    const auto stamp = FileStamp::at(existing);
    // Read and cancellation errors from hashing propagate to the caller.
    const FileDigest local = FileHasher::sha256OfLocalFile(existing, CrossingRunner::reconcileChunkSize, stop);
    if (local.bytes != file.size) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                          "A different file with this name is already there — %1 bytes "
                                                          "against %2 on the phone."),
                                        {Sentence::figure(local.bytes), Sentence::figure(file.size)})};
    }
    const FileDigest phone = FileHasher::sha256(file, source, stop);
    if (phone != local) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                          "A different file with this name is already there, and its "
                                                          "contents differ."))};
    }
    LandedFile record{file.identity(), local.sha256, existing, now()};
    try {
        // A record made meanwhile is returned as it is, without this run's stamp.
        if (auto earlier = recordLandedCopy(log, record, false)) return Verified{std::move(*earlier), std::nullopt};
    } catch (const ImportLogError& error) {
        // Another copy of other bytes stands recorded for this identity. The copy here is right:
        // the file fails, and the run goes on.
        if (error.code() != ImportLogError::Code::alreadyLanded) throw;
        logger()->error("File failed to land: {}", text::loggable(error.what()));
        return CrossingFailure{file, CrossingFailure::Kind::copy(), error.sentence()};
    }
    return Verified{std::move(record), stamp};
}

CrossingFailure unrecordedFailure(const MediaFile& file, const ImportLogError& error) {
    CrossingFailure failure{file, CrossingFailure::Kind::copy(),
                            Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                       "%1 is on the drive, but could not be recorded. %2 It will be "
                                                       "recognised the next time it crosses."),
                                     {Sentence::text(file.name()), Sentence::nested(error.sentence())})};
    // Marks that the copy stands on the drive although its record is missing.
    failure.landedUnrecorded = true;
    return failure;
}

} // namespace quillomar::crossingRecords
