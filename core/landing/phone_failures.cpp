/*
 * Turns a failed phone read or deletion into a sentence for the screens and a line in the log.
 * explainPhoneFailure asks the source for the cause, then picks the wording by the cause's kind
 * and by the operation. The exception's own text goes only to the log, under the caller's category
 * and beside the kind's name, which kindName and fullText supply.
 */
#include "core/landing/phone_failures.h"

#include "platform/log.h"
#include "platform/text.h"

#include <utility>

namespace quillomar {

namespace {

// These names appear only in the log; the return after the switch covers a value outside the
// listed enumerators.
const char* kindName(FailureCause::Kind kind) {
    switch (kind) {
    case FailureCause::Kind::unknown: return "unknown";
    case FailureCause::Kind::phoneGone: return "phoneGone";
    case FailureCause::Kind::accessRefused: return "accessRefused";
    case FailureCause::Kind::storageGone: return "storageGone";
    case FailureCause::Kind::fileGone: return "fileGone";
    case FailureCause::Kind::fileRefused: return "fileRefused";
    case FailureCause::Kind::storageReadOnly: return "storageReadOnly";
    }
    return "unknown";
}

// Rethrowing is the way to read the message out of an exception_ptr; an exception not derived from
// std::exception gets a fixed text.
std::string fullText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

} // namespace

Sentence storageStoppedAnswering(const std::optional<std::string>& volume) {
    // Example: volume "SD card" gives "The storage “SD card” stopped answering."; an absent volume
    // gives the generic sentence.
    if (!volume) return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone's storage stopped answering."));
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The storage “%1” stopped answering."),
                    {Sentence::text(*volume)});
}

PhoneFailure explainPhoneFailure(PhoneOperation operation, const MediaFile& file, const std::exception_ptr& failure,
                                 DeviceSource& source, const char* category, std::stop_token stop) {
    // Asking the phone may block, and the stop token is passed on so that this wait can be
    // cancelled.
    const FailureCause cause = source.causeOf(failure, &file, std::move(stop));
    const std::vector<Sentence::Value> name{Sentence::text(file.name())};
    // Any operation other than read is worded as a deletion.
    const bool reading = operation == PhoneOperation::read;
    // Starts from the cause's own sentence, which phoneGone and unknown keep; every other kind
    // replaces it with a sentence naming the file.
    PhoneFailure explained{cause.kind, cause.sentence};
    switch (cause.kind) {
    case FailureCause::Kind::accessRefused:
        explained.reason = reading ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not let %1 be read."), name)
                                   : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not let %1 be deleted."), name);
        break;
    case FailureCause::Kind::fileGone:
        explained.reason = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is no longer on the phone."), name);
        break;
    case FailureCause::Kind::fileRefused:
        explained.reason =
            reading ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not hand over %1, though it still lists it."), name)
                    : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone would not delete %1, though it still lists it."), name);
        break;
    // This one names the file's storage, not the file.
    case FailureCause::Kind::storageGone: explained.reason = storageStoppedAnswering(file.volume); break;
    case FailureCause::Kind::storageReadOnly:
        explained.reason =
            reading ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone's storage is read-only, so %1 cannot be read."), name)
                    : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The phone's storage is read-only, so %1 cannot be deleted."), name);
        break;
    case FailureCause::Kind::phoneGone:
    case FailureCause::Kind::unknown: break;
    }
    // Logged for every kind, after the sentence is chosen; both the path and the library's text
    // pass through text::loggable first.
    log::category(category)->error("The phone's answer about {}: {} ({})", text::loggable(file.path.description()),
                                   kindName(cause.kind), text::loggable(fullText(failure)));
    return explained;
}

} // namespace quillomar
