/*
 * Classifies a failed single-file copy from the phone's side: whether the read failed, whether the
 * file changed since it was listed, and what the phone says about a read failure. failedReading
 * and changedSinceListed rethrow the stored exception to inspect its CopyError code. askThePhone
 * defers to explainPhoneFailure and turns a phone-gone answer into the run's interruption.
 */
#include "core/landing/crossing_copy_step.h"

#include "core/landing/crossing_checks.h"
#include "core/landing/crossing_events.h"
#include "core/landing/single_file_copy.h"
#include "platform/log.h"
#include "platform/text.h"

namespace quillomar::crossingCopy {

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

} // namespace

bool failedReading(const std::exception_ptr& failure, const WatchedPhone& phone) {
    // The watched flag wins; otherwise only a size mismatch counts as a read failure, and any
    // other exception, CopyError or not, does not.
    if (phone.readingFailed()) return true;
    try {
        std::rethrow_exception(failure);
    } catch (const CopyError& error) {
        return error.code() == CopyError::Code::sizeMismatch;
    } catch (...) {
        return false;
    }
}

std::optional<MediaFile> changedSinceListed(const MediaFile& file, const std::exception_ptr& failure,
                                            DeviceSource& source, const std::stop_token& stop) {
    std::uint64_t arrived = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const CopyError& error) {
        if (error.code() != CopyError::Code::sizeMismatch) return std::nullopt;
        // The byte count that actually arrived, used below when the phone's new description adds
        // nothing.
        arrived = error.actual();
    } catch (...) {
        return std::nullopt;
    }
    std::optional<MediaFile> now = source.describeAgain(file, stop);
    // Example: listed at 5000 bytes, 4096 arrived, and describeAgain returns the same identity. A
    // whole-reading source then gives the listing with size 4096, while any other source gives
    // nothing.
    if (!now || now->identity() == file.identity()) {
        if (!source.readsFilesWhole()) return std::nullopt;
        now = file;
        now->size = arrived;
    }
    logger()->info("{} changed on the phone since it was listed: {} bytes now, {} then",
                   text::loggable(file.path.description()), now->size, file.size);
    return now;
}

Sentence changedOnThePhoneReason(const MediaFile& file) {
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 changed on the phone since it was listed. The copy was "
                                                             "discarded; Try again lands it as it is now."),
                    {Sentence::text(file.name())});
}

std::optional<PhoneFailure> askThePhone(const MediaFile& file, const std::exception_ptr& failure,
                                        const WatchedPhone& phone, DeviceSource& source, const std::stop_token& stop) {
    // Copies that failed writing or recording the copy get no phone explanation.
    if (!phone.readingFailed()) return std::nullopt;
    PhoneFailure explained = explainPhoneFailure(PhoneOperation::read, file, failure, source, "Crossing", stop);
    // throwPhoneLost never returns; it throws deviceNotAnswering or deviceDisconnected.
    if (explained.kind == FailureCause::Kind::phoneGone) crossingChecks::throwPhoneLost(source);
    return explained;
}

} // namespace quillomar::crossingCopy
