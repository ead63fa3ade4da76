#include "core/landing/crossing_runner.h"

#include "core/concurrency/cancellation.h"
#include "core/concurrency/task.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/destination_volume.h"
#include "core/landing/landed_record_match.h"
#include "core/landing/local_paths.h"
#include "core/landing/phone_failures.h"
#include "core/landing/phone_original.h"
#include "platform/file_system_error.h"
#include "platform/instant.h"
#include "platform/log.h"
#include "platform/mount_table.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

void logDone(const CrossingSummary& summary) {
    logger()->info("Crossing done: {} landed, {} verified existing, {} failed", summary.landed.size(),
                   summary.verifiedExisting.size(), summary.failed.size());
}

// Throws the interruption of the first end found gone: the destination, then the phone.
void checkBothEndsAreStillThere(DeviceSource& source, const CrossingRunner::DestinationCheck& destinationIsAvailable,
                                std::stop_token stop) {
    if (!destinationIsAvailable()) {
        logger()->error("Destination is no longer available");
        throw CrossingInterruption::destinationUnavailable();
    }
    if (!source.isConnected(stop)) {
        logger()->error("Device is no longer connected");
        throw CrossingInterruption::deviceDisconnected();
    }
}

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
std::optional<FolderIdentity> identityOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

// The destination folder the run lands in, made first when it does not exist yet (the check
// counts a missing folder as available, on the volume where it may be made).
FolderIdentity takeDestination(const fs::path& root, const CrossingRunner::DestinationCheck& destinationIsAvailable) {
    auto identity = identityOf(root);
    if (!identity && destinationIsAvailable()) {
        SingleFileCopy::createFolder(root);
        identity = identityOf(root);
    }
    if (!identity) {
        logger()->error("Destination is no longer available");
        throw CrossingInterruption::destinationUnavailable();
    }
    return *identity;
}

// Records `record`, a copy whose bytes have just been verified; absent when it is recorded. When
// its identity is recorded already:
// - a record whose copy stands with the same digest is that very file, recorded meanwhile (by
//   another window of the program, since this run's list was made): nothing is written, and that
//   record is returned;
// - a record whose copy is gone is pointed at the new copy;
// - otherwise ImportLogError::alreadyLanded.
// `landedJustNow` says that the copy at record.destination has just been put there by a copy that
// never replaces anything, so that nothing stood there before.
std::optional<LandedFile> recordLandedCopy(ImportLog& log, const LandedFile& record, bool landedJustNow) {
    try {
        log.record(record);
        return std::nullopt;
    } catch (const ImportLogError& error) {
        if (error.code() != ImportLogError::Code::alreadyLanded) throw;
        auto earlier = log.landedFile(record.identity);
        if (!earlier) throw;
        const bool samePlace =
            localPaths::standardized(earlier->destination) == localPaths::standardized(record.destination);
        const bool earlierStands = !(samePlace && landedJustNow) && landedRecord::copyStands(*earlier);
        if (earlierStands && earlier->sha256 == record.sha256) {
            logger()->info("{} was recorded as landed meanwhile, with the same bytes",
                           text::loggable(record.identity.path.description()));
            return earlier;
        }
        if (samePlace ? !landedJustNow : earlierStands) throw;
    }
    log.supersede(record);
    return std::nullopt;
}

// A copy of `file` that the log records already and that holds the phone's bytes: a record of the
// file (landedRecord::namesTheSameFile: under its key, or under the key it had in another time
// zone or on a storage since renamed) whose copy stands, still has its recorded digest, and equals
// the phone's file. Absent when there is none, and the file is then copied as usual. Nothing is
// written: a file matched under another key keeps its record as it is. Reads the phone's file only
// once an intact recorded copy is found; throws what reading it throws. A log that cannot be read
// here counts as holding no record.
std::optional<LandedFile> recordedCopyOf(const MediaFile& file, DeviceSource& phone, ImportLog& log,
                                         CurrentVolumes& volumes, std::stop_token stop) {
    std::vector<LandedFile> records;
    try {
        records = landedRecord::standingRecordsOf(file, log, volumes);
    } catch (const ImportLogError& error) {
        // The copy goes ahead; recording it will meet the log's trouble, or a record made meanwhile.
        logger()->error("The import log could not be asked for {}: {}", text::loggable(file.path.description()),
                        text::loggable(error.what()));
        return std::nullopt;
    }
    std::optional<FileDigest> onThePhone;
    std::vector<fs::path> looked;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const fs::path place = localPaths::standardized(record->destination);
        if (std::find(looked.begin(), looked.end(), place) != looked.end()) continue;
        looked.push_back(place);
        if (liesOnThePhone(record->destination, file, phone)) continue;
        FileDigest copy;
        try {
            copy = FileHasher::sha256OfLocalFile(record->destination, CrossingRunner::reconcileChunkSize, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            logger()->error("A recorded copy could not be read: {}", text::loggable(error.what()));
            continue;
        }
        if (copy.bytes != file.size || copy.sha256 != record->sha256) continue;
        if (!onThePhone) onThePhone = FileHasher::sha256(file, phone, stop);
        if (*onThePhone != copy) continue;
        logger()->info("{} is recorded as landed already, with the same bytes",
                       text::loggable(file.path.description()));
        return LandedFile{file.identity(), copy.sha256, record->destination, now()};
    }
    return std::nullopt;
}

std::string descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

// The phone as the copier sees it, noting whether something failed reading from it: the copier
// passes the phone's errors on unchanged, and a fixture phone's may be file-system errors too.
class WatchedPhone final : public DeviceSource {
public:
    explicit WatchedPhone(DeviceSource& phone) : phone_(phone) {}

    // Whether reading from the phone failed.
    bool readingFailed() const { return readingFailed_; }

    DeviceIdentifier identifier() const override { return phone_.identifier(); }
    std::string displayName() const override { return phone_.displayName(); }
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots) override { return phone_.listMediaFiles(roots); }
    Stream<Chunk> readFile(const MediaFile& file) override {
        return Stream<Chunk>(std::make_unique<Chunks>(*this, watched([&] { return phone_.readFile(file); })));
    }
    std::optional<DeviceStorage> storage(std::stop_token stop) override { return phone_.storage(std::move(stop)); }
    std::optional<Volumes> volumes(std::stop_token stop) override { return phone_.volumes(std::move(stop)); }
    bool isConnected(std::stop_token stop) override { return phone_.isConnected(std::move(stop)); }
    void deleteFile(const MediaFile& file, std::stop_token stop) override { phone_.deleteFile(file, std::move(stop)); }
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override {
        return phone_.thumbnail(file, maxPixelSize, std::move(stop));
    }
    std::optional<fs::path> localFolder() const override { return phone_.localFolder(); }

private:
    class Chunks final : public Stream<Chunk>::Source {
    public:
        Chunks(WatchedPhone& phone, Stream<Chunk> chunks) : phone_(phone), chunks_(std::move(chunks)) {}
        std::optional<Chunk> next(std::stop_token stop) override {
            return phone_.watched([&] { return chunks_.next(stop); });
        }

    private:
        WatchedPhone& phone_;
        Stream<Chunk> chunks_;
    };

    template <class Read>
    std::invoke_result_t<const Read&> watched(const Read& read) {
        try {
            return read();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            readingFailed_ = true;
            throw;
        }
    }

    DeviceSource& phone_;
    bool readingFailed_ = false;
};

// Whether a copy failed reading the phone rather than writing or recording the copy: a failure
// of the phone's stream, or a byte count other than the one the phone reported.
bool failedReading(const std::exception_ptr& failure, const WatchedPhone& phone) {
    if (phone.readingFailed()) return true;
    try {
        std::rethrow_exception(failure);
    } catch (const CopyError& error) {
        return error.code() == CopyError::Code::sizeMismatch;
    } catch (...) {
        return false;
    }
}

// When reading the phone failed: what the phone says about it, worded for the screens. A phone
// that no longer answers ends the run as an unplugged one (the liveness answer the ends were checked
// with may be half a second old).
std::optional<PhoneFailure> askThePhone(const MediaFile& file, const std::exception_ptr& failure,
                                        const WatchedPhone& phone, DeviceSource& source, const std::stop_token& stop) {
    if (!phone.readingFailed()) return std::nullopt;
    PhoneFailure explained = explainPhoneFailure(PhoneOperation::read, file, failure, source, "Crossing", stop);
    if (explained.kind == FailureCause::Kind::phoneGone) {
        logger()->error("Device is no longer connected");
        throw CrossingInterruption::deviceDisconnected();
    }
    return explained;
}

struct Verified {
    LandedFile record;
};
using Reconciliation = std::variant<Verified, CrossingFailure>;

// Compares the item at `existing` with the phone's file. Reads the phone only when the sizes
// agree. Throws what reading either side, or recording, throws. An item on the phone itself (the
// phone's own file met through a destination inside the fixture folder) is never a copy of it, so
// it is a conflict and nothing is read or recorded: a record would let freeing space delete the
// only copy.
Reconciliation reconcile(const MediaFile& file, DeviceSource& source, const fs::path& existing, ImportLog& log,
                         std::stop_token stop) {
    if (liesOnThePhone(existing, file, source)) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               "The file with this name at the destination is on the phone itself, so it is no "
                               "copy."};
    }
    const FileDigest local = FileHasher::sha256OfLocalFile(existing, CrossingRunner::reconcileChunkSize, stop);
    if (local.bytes != file.size) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               "A different file with this name is already there — " + std::to_string(local.bytes) +
                                   " bytes against " + std::to_string(file.size) + " on the phone."};
    }
    const FileDigest phone = FileHasher::sha256(file, source, stop);
    if (phone != local) {
        return CrossingFailure{file, CrossingFailure::Kind::conflict(existing),
                               "A different file with this name is already there, and its contents differ."};
    }
    LandedFile record{file.identity(), local.sha256, existing, now()};
    try {
        if (auto earlier = recordLandedCopy(log, record, false)) return Verified{std::move(*earlier)};
    } catch (const ImportLogError& error) {
        // Another copy of other bytes stands recorded for this identity. The copy here is right:
        // the file fails, and the run goes on.
        if (error.code() != ImportLogError::Code::alreadyLanded) throw;
        logger()->error("File failed to land: {}", text::loggable(error.what()));
        return CrossingFailure{file, CrossingFailure::Kind::copy(), error.what()};
    }
    return Verified{std::move(record)};
}

// The failure of a file that landed but whose record could not be written: it stands on the drive.
CrossingFailure unrecordedFailure(const MediaFile& file, const ImportLogError& error) {
    CrossingFailure failure{file, CrossingFailure::Kind::copy(),
                            text::escapingControls(file.name()) + " is on the drive, but could not be recorded. " +
                                error.what() + " It will be recognised the next time it crosses."};
    failure.landedUnrecorded = true;
    return failure;
}

// The unfinished copy of `file` that its failed copy into `folder` could not remove, logged.
std::optional<fs::path> leftPartial(const fs::path& folder, const MediaFile& file) {
    if (folder.empty()) return std::nullopt;
    auto left = SingleFileCopy::leftPartialFile(folder, file.name());
    if (left) logger()->error("An unfinished copy stays at {}", text::loggable(left->string()));
    return left;
}

// `reason`, naming the unfinished copy left behind, if any, so that the user can remove it.
std::string withNote(std::string reason, const std::optional<fs::path>& left) {
    if (left) reason += CrossingStop::leftPartialNote(*left);
    return reason;
}

// The bytes left on the drive that holds `folder`, when they can be measured.
std::optional<std::uint64_t> freeBytesAt(const fs::path& folder) {
    const auto existing = localPaths::nearestExistingFolder(folder);
    if (!existing || MountTable::totalBytes(*existing).value_or(0) == 0) return std::nullopt;
    return MountTable::availableBytes(*existing);
}

// What a failed copy into `folder` says of the destination as a whole: a full drive, or a folder
// that this user may not write in (`folder`: that folder).
struct DestinationProblem {
    bool full = false;
    fs::path folder;
    int errorNumber = 0;
};

std::optional<DestinationProblem> destinationProblemOf(const std::exception_ptr& failure, const fs::path& folder) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        using Operation = FileSystemError::Operation;
        const int number = error.errorNumber();
        if (number == ENOSPC || number == EDQUOT) return DestinationProblem{true, {}, number};
        // Permissions are checked when a name is made, moved or removed, or a folder opened: a
        // write to a file already open never fails for them.
        const Operation operation = error.operation();
        const bool namesAnItem = operation == Operation::create || operation == Operation::move ||
                                 operation == Operation::remove || operation == Operation::open;
        if (number == EROFS || (namesAnItem && (number == EACCES || number == EPERM))) {
            const bool theFolderItself = operation == Operation::open && error.path() == folder;
            fs::path refusing = theFolderItself || error.path().empty() ? error.path() : error.path().parent_path();
            if (refusing.empty()) refusing = folder;
            return DestinationProblem{false, std::move(refusing), number};
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The user-facing reason of a failed copy of `file`. A file-system failure on the hidden partial
// file names the file and its folder instead: the partial file's name means nothing to the user.
std::string reasonFor(const std::exception_ptr& failure, const MediaFile& file) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        const std::string partial = error.path().filename().string();
        if (partial.rfind(SingleFileCopy::partialPrefix, 0) != 0) return error.what();
        using Operation = FileSystemError::Operation;
        const char* doing = "write";
        if (error.operation() == Operation::create)
            doing = "create";
        else if (error.operation() == Operation::move)
            doing = "put in place";
        else if (error.operation() == Operation::remove)
            doing = "remove an unfinished copy of";
        return std::string("Could not ") + doing + " " + text::escapingControls(file.name()) + " in " +
               text::escapingControls(error.path().parent_path().string()) + ": " +
               std::generic_category().message(error.errorNumber()) + ".";
    } catch (...) {
        return descriptionOf(failure);
    }
}

// Whether `failure` says that the file's identity is recorded already, with another copy: no
// fault of the cable or the drive.
bool isAlreadyRecorded(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImportLogError& error) {
        return error.code() == ImportLogError::Code::alreadyLanded;
    } catch (...) {
        return false;
    }
}

} // namespace

CrossingRunner::CrossingRunner(std::shared_ptr<const DestinationLayout> layout, SingleFileCopy copier,
                               int maxConsecutiveFailures)
    : layout(std::move(layout)), copier(copier), maxConsecutiveFailures(std::max(maxConsecutiveFailures, 1)) {}

CrossingSummary CrossingRunner::run(const std::vector<MediaFile>& candidates, DeviceSource& source,
                                    const fs::path& root, ImportLog& log,
                                    const DestinationCheck& destinationIsAvailable, const Events& events,
                                    std::stop_token stop) const {
    const auto volume = DestinationVolume::measure(root);
    const std::optional<fs::path> volumeURL = volume ? volume->volumeURL : std::optional<fs::path>();
    DestinationCheck destinationCheck = destinationIsAvailable;
    if (!destinationCheck) {
        destinationCheck = [reachability = DestinationReachability(root, volumeURL)] {
            return reachability.isAvailable();
        };
    }

    CrossingSummary summary;
    if (candidates.empty()) {
        logDone(summary);
        return summary;
    }
    // The phone's read of each file and its hash run as tasks on the same few threads all along.
    TaskThreads threads;
    const TaskThreads::Use usingThreads(threads);

    // A destination folder that was moved, removed or replaced since the start is lost, as a
    // drive that was unplugged: it is never made anew, and nothing lands in a stranger in its place.
    const FolderIdentity destination = takeDestination(root, destinationCheck);
    const CrossingRunner::DestinationCheck destinationStands = [&] {
        if (!destinationCheck()) return false;
        if (identityOf(root) == destination) return true;
        logger()->error("Destination folder was moved, removed or replaced");
        return false;
    };
    // Why a destination that failed its check is still there: the same folder, on its drive, that
    // no longer lets this user write (the errno); absent when it is gone.
    const auto writeRefusal = [&]() -> std::optional<int> {
        if (identityOf(root) != destination) return std::nullopt;
        return DestinationReachability(root, volumeURL).writeRefusal();
    };
    // The interruption of the first end found gone, the destination first, thrown; or, for a
    // destination that stands but cannot be written, the stop that says so (naming `left`, an
    // unfinished copy that could not be removed).
    const auto checkBothEnds = [&](const std::optional<fs::path>& left = {}) -> std::optional<CrossingStop> {
        if (!destinationStands()) {
            if (const auto refusal = writeRefusal()) {
                logger()->error("Destination can no longer be written");
                return CrossingStop::destinationNotWritable(root, *refusal, left);
            }
            logger()->error("Destination is no longer available");
            throw CrossingInterruption::destinationUnavailable();
        }
        checkBothEndsAreStillThere(
            source, [] { return true; }, stop);
        return std::nullopt;
    };

    const auto emit = [&](CrossingEvent event) {
        if (events) events(event);
    };
    const auto stopWith = [&](CrossingStop stopped) {
        summary.stoppedEarly = std::move(stopped);
        logDone(summary);
        return summary;
    };
    const auto fail = [&](CrossingFailure failure) {
        logger()->error("File failed to land: {}", text::loggable(failure.reason));
        summary.failed.push_back(failure);
        emit(CrossingEvent::failed(std::move(failure)));
    };
    const int count = static_cast<int>(candidates.size());
    int consecutiveFailures = 0;
    CurrentVolumes volumes(source, stop);

    for (int position = 0; position < count; ++position) {
        const MediaFile& file = candidates[static_cast<std::size_t>(position)];
        throwIfCancelled(stop);
        if (auto stopped = checkBothEnds()) return stopWith(std::move(*stopped));
        emit(CrossingEvent::started(file, position + 1, count));

        std::exception_ptr failure;
        std::optional<LandedFile> landed;
        std::optional<LandedFile> recorded; // a copy found recorded and verified, nothing copied
        fs::path folder;
        WatchedPhone phone(source); // one per file
        try {
            // Recorded since the list was made, or under the key the file had in another time
            // zone or on a storage since renamed: never copied, and never recorded twice.
            recorded = recordedCopyOf(file, phone, log, volumes, stop);
            if (!recorded) {
                folder = layout->folder(file, root);
                SingleFileCopy::Progress progress;
                if (events) progress = [&](std::uint64_t total) { events(CrossingEvent::progress(file, total)); };
                const CopyResult copied = copier.copy(file, phone, root, folder, progress, stop);
                landed = LandedFile{file.identity(), copied.sha256, copied.destination, now()};
            }
        } catch (...) {
            failure = std::current_exception();
        }

        if (landed) {
            // A destination that went away during the copy (a drive unmounted under it, a folder
            // moved or replaced) may have taken the copy with it, or have it elsewhere: never
            // record a copy that cannot be shown to stand where the record says. The copy itself
            // stays where it landed, unrecorded: removing it by its path could hit whatever
            // stands there now, and the phone still holds the file. A destination that only
            // stopped taking writes still holds it: it is recorded, and the next file stops.
            if (!destinationStands() && !writeRefusal()) {
                logger()->error("Destination is no longer available");
                throw CrossingInterruption::destinationUnavailable();
            }
            try {
                if ((recorded = recordLandedCopy(log, *landed, true))) {
                    logger()->info("The copy at {} is one more of a file recorded at {}",
                                   text::loggable(landed->destination.string()),
                                   text::loggable(recorded->destination.string()));
                }
            } catch (const ImportLogError& error) {
                if (error.code() == ImportLogError::Code::alreadyLanded) {
                    failure = std::current_exception();
                } else {
                    fail(unrecordedFailure(file, error));
                    return stopWith(CrossingStop::importLogNotSaved(error.what(), {file.name()}));
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }

        if (!failure && recorded) {
            summary.verifiedExisting.push_back(*recorded);
            emit(CrossingEvent::verifiedExisting(std::move(*recorded)));
            consecutiveFailures = 0;
            continue;
        }
        if (!failure) {
            summary.landed.push_back(*landed);
            emit(CrossingEvent::landed(*landed));
            consecutiveFailures = 0;
            continue;
        }

        std::optional<fs::path> existing;
        bool concernsThisFileAlone = false;
        try {
            std::rethrow_exception(failure);
        } catch (const CopyError& error) {
            if (error.code() == CopyError::Code::destinationExists) existing = error.url();
            concernsThisFileAlone = error.concernsThisFileAlone();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
        }

        if (existing) {
            std::optional<Reconciliation> outcome;
            try {
                outcome = reconcile(file, source, *existing, log, stop);
            } catch (const ImportLogError& error) {
                if (error.code() == ImportLogError::Code::alreadyLanded) throw;
                fail(unrecordedFailure(file, error));
                return stopWith(CrossingStop::importLogNotSaved(error.what(), {file.name()}));
            }
            if (auto* verified = std::get_if<Verified>(&*outcome)) {
                summary.verifiedExisting.push_back(verified->record);
                emit(CrossingEvent::verifiedExisting(std::move(verified->record)));
                consecutiveFailures = 0;
            } else {
                auto& conflict = std::get<CrossingFailure>(*outcome);
                summary.failed.push_back(conflict);
                emit(CrossingEvent::failed(std::move(conflict)));
            }
            continue;
        }

        // A name, path or size that the drive cannot take, or a copy that another program is
        // making: that file's own failure, which says nothing about the cable or the drive.
        if (concernsThisFileAlone) {
            fail(CrossingFailure{file, CrossingFailure::Kind::copy(), descriptionOf(failure)});
            continue;
        }

        // An end that has gone explains the failure better than the failure itself, and so does
        // a destination that refuses writes.
        const auto left = leftPartial(folder, file);
        if (auto stopped = checkBothEnds(left)) {
            const int refusal = writeRefusal().value_or(EACCES);
            fail(CrossingFailure{file, CrossingFailure::Kind::copy(),
                                 withNote(CrossingStop::notWritableReason(root, refusal), left)});
            return stopWith(std::move(*stopped));
        }

        // A full drive, or a folder that cannot be written, fails every file after this one too.
        if (const auto problem = phone.readingFailed() ? std::nullopt : destinationProblemOf(failure, folder)) {
            if (problem->full) {
                const auto freeBytes = freeBytesAt(folder);
                fail(CrossingFailure{file, CrossingFailure::Kind::copy(),
                                     withNote(CrossingStop::fullDriveReason(file.name(), file.size, freeBytes), left)});
                return stopWith(CrossingStop::destinationFull(freeBytes, left));
            }
            fail(CrossingFailure{
                file, CrossingFailure::Kind::copy(),
                withNote(CrossingStop::notWritableReason(problem->folder, problem->errorNumber), left)});
            return stopWith(CrossingStop::destinationNotWritable(problem->folder, problem->errorNumber, left));
        }

        // A failed read is explained by the phone, asked afresh, in plain words; the library's
        // wording goes to the log.
        const std::optional<PhoneFailure> phoneSide = askThePhone(file, failure, phone, source, stop);
        const std::string reason = withNote(phoneSide ? phoneSide->reason : reasonFor(failure, file), left);
        CrossingFailure failed{file, CrossingFailure::Kind::copy(), reason, failedReading(failure, phone)};
        if (phoneSide) {
            failed.phoneCause = phoneSide->kind;
            failed.fromReadingThePhone = phoneSide->kind != FailureCause::Kind::fileGone;
        }
        fail(std::move(failed));
        // A file recorded already with another copy, a file gone from the phone or a storage that
        // stopped answering while the phone answers says nothing of the cable or the drive.
        if (isAlreadyRecorded(failure) || (phoneSide && !phoneSide->countsTowardsStop())) continue;
        ++consecutiveFailures;
        if (consecutiveFailures >= maxConsecutiveFailures) {
            if (auto stopped = checkBothEnds()) return stopWith(std::move(*stopped));
            if (phoneSide && phoneSide->kind == FailureCause::Kind::accessRefused)
                return stopWith(CrossingStop::phoneRefusedAccess(consecutiveFailures, reason));
            return stopWith(CrossingStop::tooManyConsecutiveFailures(consecutiveFailures, reason));
        }
    }

    logDone(summary);
    return summary;
}

} // namespace quillomar
