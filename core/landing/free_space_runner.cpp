#include "core/landing/free_space_runner.h"

#include "core/concurrency/cancellation.h"
#include "core/landing/destination_reachability.h"
#include "core/landing/landed_record_match.h"
#include "core/landing/local_paths.h"
#include "core/landing/phone_failures.h"
#include "core/landing/phone_original.h"
#include "platform/log.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <exception>
#include <string>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("FreeSpace"); }

Instant modifiedAt(const struct stat& info) {
    return Instant(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                                   std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// A phone that does not answer while it is still plugged in is told as such, not as unplugged.
void stopForAPhoneThatIsGone(FreeSpaceSummary& summary, std::size_t fileCount, std::size_t untried,
                             DeviceSource& source) {
    if (source.isStillPluggedIn()) {
        logger()->error("Phone does not answer; stopping with {} files still on it",
                        fileCount - summary.deleted.size());
        summary.stoppedEarly = FreeSpaceStop::deviceNotAnswering();
    } else {
        logger()->error("Phone disconnected; stopping with {} files still on it", fileCount - summary.deleted.size());
        summary.stoppedEarly = FreeSpaceStop::deviceDisconnected();
    }
    summary.untried = static_cast<int>(untried);
}

} // namespace

std::optional<FreeSpaceRefusal> FreeSpaceRunner::proveItIsSafe(const MediaFile& file, const DeviceSource& source,
                                                               ImportLog& log, const MovedCopyPlace& moved,
                                                               const FileStamp* stamp) {
    // A record made in another time zone proves the copy too (landedRecord::recordOf); one made
    // on a storage since renamed does not.
    CurrentVolumes volumesNotAsked(std::nullopt);
    const auto record = landedRecord::recordOf(file, log, volumesNotAsked);
    if (!record) return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::noVerifiedRecord()};

    const fs::path& destination = record->destination;
    // Deleting the phone's file would take a "copy" on the phone with it.
    if (liesOnThePhone(destination, file, source))
        return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyOnThePhone(destination)};
    struct stat info {};
    const auto isFile = [&info](const fs::path& place) {
        return localPaths::status(place, info) == 0 && S_ISREG(info.st_mode);
    };
    // The copy where it landed, else on its drive mounted elsewhere since, proven alike.
    std::optional<fs::path> place;
    bool remounted = false;
    if (isFile(destination)) {
        place = destination;
    } else if (auto elsewhere = moved ? moved(destination) : std::nullopt; elsewhere && isFile(*elsewhere)) {
        if (liesOnThePhone(*elsewhere, file, source))
            return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyOnThePhone(*elsewhere)};
        place = std::move(elsewhere);
        remounted = true;
    }
    if (place) {
        const auto found = static_cast<std::uint64_t>(info.st_size);
        if (found != record->identity.size)
            return FreeSpaceRefusal{file,
                                    FreeSpaceRefusal::Reason::landedCopyChanged(*place, record->identity.size, found)};
        // Overwritten in place with as many bytes (zeros, another picture), at once or with its times
        // put back, or replaced by another file: no copy any more.
        if (stamp) {
            const FileStamp now = FileStamp::of(info);
            if (remounted ? !stamp->sameFileOnItsDrive(now) : now != *stamp)
                return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyModified(*place)};
            return std::nullopt;
        }
        if (modifiedAt(info) > record->landedAt + clockAllowance)
            return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyModified(*place)};
        return std::nullopt;
    }

    // Nothing there, or something that is not the copy (a folder, a pipe, ...): a drive that is
    // not plugged in is told from a copy that was deleted by whether its folder can be reached.
    // A folder gone up to where unplugged drives leave their mount folders (or up to "/") was on a
    // drive that is not plugged in, whatever the folder left there lets one write. A copy recorded
    // under a link is looked for where the link leads.
    const fs::path folder = localPaths::parent(localPaths::throughLinks(destination));
    const auto nearest = localPaths::nearestExistingFolder(folder);
    const bool driveFolderLeft =
        nearest && *nearest != localPaths::standardized(folder) && localPaths::isUnpluggedDriveFolder(*nearest);
    if (!driveFolderLeft && DestinationReachability(folder).isAvailable())
        return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyMissing(destination)};
    return FreeSpaceRefusal{file, FreeSpaceRefusal::Reason::landedCopyUnreachable(destination)};
}

FreeSpaceSummary FreeSpaceRunner::freeSpace(const std::vector<MediaFile>& files, DeviceSource& source, ImportLog& log,
                                            const Events& events, std::stop_token stop) const {
    FreeSpaceSummary summary;
    const auto emit = [&](FreeSpaceEvent event) {
        if (events) events(event);
    };

    for (std::size_t index = 0; index < files.size(); ++index) {
        const MediaFile& file = files[index];
        throwIfCancelled(stop);
        if (!source.isConnected(stop)) {
            stopForAPhoneThatIsGone(summary, files.size(), files.size() - index, source);
            break;
        }

        const FileStamp* stamp = nullptr;
        if (stamps_) {
            if (const auto found = stamps_->find(file.identity()); found != stamps_->end()) stamp = &found->second;
        }
        if (auto refusal = proveItIsSafe(file, source, log, moved_, stamp)) {
            using Code = FreeSpaceRefusal::Reason::Code;
            // A copy missing from a destination whose drive is gone went with the drive.
            if (refusal->reason.code() == Code::landedCopyMissing && destinationIsThere_ && !destinationIsThere_())
                refusal->reason = FreeSpaceRefusal::Reason::landedCopyUnreachable(refusal->reason.destination());
            const bool driveGone = refusal->reason.code() == Code::landedCopyUnreachable;
            summary.refused.push_back(*refusal);
            logger()->error("Refused to delete a file: {}", refusal->reason.plainText());
            emit(FreeSpaceEvent::refused(std::move(*refusal)));
            if (driveGone) {
                // No copy on that drive can be proven now: nothing more is asked of the phone.
                logger()->error("Destination drive not available; stopping with {} files still on the phone",
                                files.size() - summary.deleted.size());
                summary.stoppedEarly = FreeSpaceStop::destinationUnavailable();
                summary.untried = static_cast<int>(files.size() - index - 1);
                break;
            }
            continue;
        }

        std::exception_ptr failed;
        try {
            source.deleteFile(file, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            failed = std::current_exception();
        }
        if (!failed) {
            summary.deleted.push_back(file.identity());
            emit(FreeSpaceEvent::deleted(file));
            continue;
        }
        const PhoneFailure explained =
            explainPhoneFailure(PhoneOperation::deletion, file, failed, source, "FreeSpace", stop);
        if (explained.kind == FailureCause::Kind::phoneGone) {
            // The phone went away with the deletion asked: it may have been done, its answer lost.
            logger()->error("Phone went away before it answered the deletion of {}",
                            text::loggable(file.path.description()));
            summary.unconfirmed.push_back(file);
            stopForAPhoneThatIsGone(summary, files.size(), files.size() - index - 1, source);
            break;
        }
        FreeSpaceFailure failure{file, explained.reason, explained.kind};
        summary.failed.push_back(failure);
        logger()->error("Phone would not delete a file: {}", text::loggable(failure.reason.english()));
        emit(FreeSpaceEvent::failed(std::move(failure)));
    }

    logger()->info("Freed space: {} deleted, {} refused, {} failed", summary.deleted.size(), summary.refused.size(),
                   summary.failed.size());
    return summary;
}

} // namespace quillomar
