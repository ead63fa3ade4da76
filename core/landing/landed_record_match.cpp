/*
 * Decides which import-log record stands for a file listed on the phone. CurrentVolumes asks the
 * device for its storages lazily, at most once, and keeps the answer even when asking failed.
 * namesTheSameFile requires the same device, path and size. On the same volume it lets the times
 * differ by a zone shift; across volumes it wants equal times, with the recorded volume gone and
 * the listed one present. recordOf takes an exact match in the log first, else the records whose
 * copies still stand, but only when they all point to one place.
 */
#include "core/landing/landed_record_match.h"

#include "core/concurrency/cancellation.h"
#include "core/landing/local_paths.h"
#include "platform/log.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <exception>
#include <utility>

namespace quillomar {

// Cancellation passes through. Any other failure is logged and becomes "unknown", which reports()
// then keeps.
CurrentVolumes::CurrentVolumes(DeviceSource& source, std::stop_token stop)
    : ask_([&source, stop = std::move(stop)]() -> std::optional<DeviceSource::Volumes> {
          try {
              return source.volumes(stop);
          } catch (const CancellationError&) {
              throw;
          } catch (const std::exception& error) {
              log::category("Manifest")
                  ->error("The phone's storages could not be read: {}", text::loggable(error.what()));
              return std::nullopt;
          }
      }) {}

CurrentVolumes::CurrentVolumes(std::optional<DeviceSource::Volumes> volumes) : known_(std::move(volumes)) {}

std::optional<bool> CurrentVolumes::reports(const std::optional<std::string>& volume) {
    // The device is asked only on the first call, and only when no answer was given at
    // construction.
    if (!known_) known_ = ask_();
    // With unknown storages, neither the "== false" nor the "== true" test in namesTheSameFile
    // holds, so a volume change is rejected.
    if (!*known_) return std::nullopt;
    for (const auto& reported : **known_)
        if (reported == volume) return true;
    return false;
}

namespace landedRecord {

bool apartByAZoneShift(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    if (!a || !b) return false;
    std::int64_t apart = 0;
    // An overflowing difference counts as no zone shift.
    if (__builtin_sub_overflow(roundedMilliseconds(*a), roundedMilliseconds(*b), &apart)) return false;
    constexpr std::int64_t step = std::chrono::milliseconds(zoneShiftStep).count();
    constexpr std::int64_t largest = std::chrono::milliseconds(largestZoneShift).count();
    // The difference must be a whole multiple of zoneShiftStep within plus or minus
    // largestZoneShift. Zero qualifies, so equal times match.
    return apart % step == 0 && apart <= largest && apart >= -largest;
}

namespace {

bool sameDate(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    // Two absent times count as the same; one absent and one present do not.
    if (!a || !b) return !a && !b;
    return roundedMilliseconds(*a) == roundedMilliseconds(*b);
}

} // namespace

bool namesTheSameFile(const MediaFileIdentity& listed, const MediaFileIdentity& recorded, CurrentVolumes& current) {
    if (listed.device != recorded.device || listed.path != recorded.path || listed.size != recorded.size) return false;
    // On the same volume, the times may differ by a zone shift.
    if (listed.volume == recorded.volume) return apartByAZoneShift(listed.modifiedAt, recorded.modifiedAt);
    if (!sameDate(listed.modifiedAt, recorded.modifiedAt)) return false;
    // Asks about the recorded volume first; if that one is still reported or unknown, the device
    // is not asked about the listed one.
    return current.reports(recorded.volume) == false && current.reports(listed.volume) == true;
}

bool copyStands(const LandedFile& record) {
    struct stat info {};
    // A copy stands only as a regular file of the recorded size; a failed status counts as gone.
    return localPaths::status(record.destination, info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) == record.identity.size;
}

std::vector<LandedFile> standingRecordsOf(const MediaFile& file, ImportLog& log, CurrentVolumes& current) {
    // Candidates share the device and path; only those naming the same file with a standing copy
    // remain.
    std::vector<LandedFile> records = log.landedFilesAt(file.device, file.path);
    const MediaFileIdentity identity = file.identity();
    std::erase_if(records, [&](const LandedFile& record) {
        return !namesTheSameFile(identity, record.identity, current) || !copyStands(record);
    });
    return records;
}

std::optional<LandedFile> recordOf(const MediaFile& file, ImportLog& log, CurrentVolumes& current) {
    // An exact identity match is returned without checking that its copy still stands.
    if (auto exact = log.landedFile(file.identity())) return exact;
    const std::vector<LandedFile> standing = standingRecordsOf(file, log, current);
    if (standing.empty()) return std::nullopt;
    const std::filesystem::path place = localPaths::standardized(standing.back().destination);
    // Standing records at two different standardized places are ambiguous, so no record is
    // returned.
    for (const LandedFile& record : standing)
        if (localPaths::standardized(record.destination) != place) return std::nullopt;
    return standing.back();
}

} // namespace landedRecord

} // namespace quillomar
