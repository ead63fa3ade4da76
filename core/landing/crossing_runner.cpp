#include "core/landing/crossing_runner.h"

#include "core/landing/crossing_checks.h"
#include "core/landing/crossing_copy_step.h"
#include "core/landing/crossing_failures.h"
#include "core/landing/crossing_records.h"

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
using namespace crossingChecks;
using namespace crossingCopy;
using namespace crossingFailures;
using namespace crossingRecords;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

void logDone(const CrossingSummary& summary) {
    logger()->info("Crossing done: {} landed, {} verified existing, {} failed", summary.landed.size(),
                   summary.verifiedExisting.size(), summary.failed.size());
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
    // Asking the destination waits on its drive, as the copies do.
    DestinationWatch* const watch = copier.watch();
    const FolderIdentity destination = [&] {
        const DestinationWatch::OnTheDrive onTheDrive(watch);
        return takeDestination(root, destinationCheck);
    }();
    const CrossingRunner::DestinationCheck destinationStands = [&] {
        const DestinationWatch::OnTheDrive onTheDrive(watch);
        if (!destinationCheck()) return false;
        if (identityOf(root) == destination) return true;
        logger()->error("Destination folder was moved, removed or replaced");
        return false;
    };
    // Why a destination that failed its check is still there: the same folder, on its drive, that
    // no longer lets this user write (the errno); absent when it is gone.
    const auto writeRefusal = [&]() -> std::optional<int> {
        const DestinationWatch::OnTheDrive onTheDrive(watch);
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
        logger()->error("File failed to land: {}", text::loggable(failure.reason.english()));
        summary.failed.push_back(failure);
        emit(CrossingEvent::failed(std::move(failure)));
    };
    const int count = static_cast<int>(candidates.size());
    int consecutiveFailures = 0;
    bool refusedInARow = false; // see below
    CurrentVolumes volumes(source, stop);
    const WallClock wallClock = clock ? clock : WallClock([] { return now(); });

    for (int position = 0; position < count; ++position) {
        const MediaFile& file = candidates[static_cast<std::size_t>(position)];
        throwIfCancelled(stop);
        if (auto stopped = checkBothEnds()) return stopWith(std::move(*stopped));
        emit(CrossingEvent::started(file, position + 1, count));

        std::exception_ptr failure;
        std::optional<LandedFile> landed;
        std::optional<FileStamp> landedStamp;
        std::optional<Verified> recorded; // a copy found recorded and verified, nothing copied
        fs::path folder;
        WatchedPhone phone(source); // one per file
        try {
            // Recorded since the list was made, or under the key the file had in another time
            // zone or on a storage since renamed: never copied, and never recorded twice.
            recorded = recordedCopyOf(file, phone, log, volumes, wallClock, stop);
            if (!recorded) {
                folder = layout->folder(file, root);
                SingleFileCopy::Progress progress;
                if (events) progress = [&](std::uint64_t total) { events(CrossingEvent::progress(file, total)); };
                const CopyResult copied = copier.copy(file, phone, root, folder, progress, stop);
                landed = LandedFile{file.identity(), copied.sha256, copied.destination, wallClock()};
                landedStamp = copied.stamp;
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
                if (auto earlier = recordLandedCopy(log, *landed, true)) {
                    logger()->info("The copy at {} is one more of a file recorded at {}",
                                   text::loggable(landed->destination.string()),
                                   text::loggable(earlier->destination.string()));
                    // Its record stands as another run made it: nothing of it was looked at here.
                    recorded = Verified{std::move(*earlier), std::nullopt};
                }
            } catch (const ImportLogError& error) {
                if (error.code() == ImportLogError::Code::alreadyLanded) {
                    failure = std::current_exception();
                } else {
                    fail(unrecordedFailure(file, error));
                    return stopWith(CrossingStop::importLogNotSaved(error.sentence(), {file.name()}));
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }

        if (!failure && recorded) {
            summary.verifiedExisting.push_back(recorded->record);
            emit(CrossingEvent::verifiedExisting(std::move(recorded->record), recorded->stamp));
            consecutiveFailures = 0;
            continue;
        }
        if (!failure) {
            summary.landed.push_back(*landed);
            emit(CrossingEvent::landed(*landed, landedStamp));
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
                outcome = reconcile(file, source, *existing, log, wallClock, stop);
            } catch (const ImportLogError& error) {
                if (error.code() == ImportLogError::Code::alreadyLanded) throw;
                fail(unrecordedFailure(file, error));
                return stopWith(CrossingStop::importLogNotSaved(error.sentence(), {file.name()}));
            }
            if (auto* verified = std::get_if<Verified>(&*outcome)) {
                summary.verifiedExisting.push_back(verified->record);
                emit(CrossingEvent::verifiedExisting(std::move(verified->record), verified->stamp));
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
                const bool noFileEntries = outOfFileEntriesAt(folder);
                fail(CrossingFailure{
                    file, CrossingFailure::Kind::copy(),
                    withNote(CrossingStop::fullDriveReason(file.name(), file.size, freeBytes, noFileEntries), left)});
                return stopWith(CrossingStop::destinationFull(freeBytes, left, noFileEntries));
            }
            fail(CrossingFailure{
                file, CrossingFailure::Kind::copy(),
                withNote(CrossingStop::notWritableReason(problem->folder, problem->errorNumber), left)});
            return stopWith(CrossingStop::destinationNotWritable(problem->folder, problem->errorNumber, left));
        }

        // A file that arrived with another size because it changed on the phone since it was
        // listed: its own failure, no read error, and no fault of the cable or the drive.
        if (auto now = changedSinceListed(file, failure, source, stop)) {
            CrossingFailure changed{file, CrossingFailure::Kind::copy(), withNote(changedOnThePhoneReason(file), left)};
            changed.describedNow = std::move(now);
            fail(std::move(changed));
            continue;
        }

        // A failed read is explained by the phone, asked afresh, in plain words; the library's
        // wording goes to the log.
        const std::optional<PhoneFailure> phoneSide = askThePhone(file, failure, phone, source, stop);
        const Sentence reason = withNote(phoneSide ? phoneSide->reason : reasonFor(failure, file), left);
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
        // Whether every failure in a row so far is a file the phone lists but would not hand over.
        const bool refused = phoneSide && phoneSide->kind == FailureCause::Kind::fileRefused;
        refusedInARow = refused && (consecutiveFailures == 1 || refusedInARow);
        if (consecutiveFailures >= maxConsecutiveFailures) {
            if (auto stopped = checkBothEnds()) return stopWith(std::move(*stopped));
            if (phoneSide && phoneSide->kind == FailureCause::Kind::accessRefused)
                return stopWith(CrossingStop::phoneRefusedAccess(consecutiveFailures, reason));
            if (refusedInARow) return stopWith(CrossingStop::phoneWouldNotHandOver(consecutiveFailures, reason));
            return stopWith(CrossingStop::tooManyConsecutiveFailures(consecutiveFailures, reason));
        }
    }

    logDone(summary);
    return summary;
}

} // namespace quillomar
