#include "core/landing/phone_failures.h"

#include "platform/log.h"
#include "platform/text.h"

#include <utility>

namespace quillomar {

namespace {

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

std::string storageStoppedAnswering(const std::optional<std::string>& volume) {
    if (!volume) return "The phone's storage stopped answering.";
    return "The storage “" + text::escapingControls(*volume) + "” stopped answering.";
}

PhoneFailure explainPhoneFailure(PhoneOperation operation, const MediaFile& file, const std::exception_ptr& failure,
                                 DeviceSource& source, const char* category, std::stop_token stop) {
    const FailureCause cause = source.causeOf(failure, &file, std::move(stop));
    const std::string name = text::escapingControls(file.name());
    PhoneFailure explained{cause.kind, cause.sentence};
    switch (cause.kind) {
    case FailureCause::Kind::accessRefused:
        explained.reason =
            "The phone would not let " + name + (operation == PhoneOperation::read ? " be read." : " be deleted.");
        break;
    case FailureCause::Kind::fileGone: explained.reason = name + " is no longer on the phone."; break;
    case FailureCause::Kind::fileRefused:
        explained.reason = operation == PhoneOperation::read
                               ? "The phone would not hand over " + name + ", though it still lists it."
                               : "The phone would not delete " + name + ", though it still lists it.";
        break;
    case FailureCause::Kind::storageGone: explained.reason = storageStoppedAnswering(file.volume); break;
    case FailureCause::Kind::storageReadOnly:
        explained.reason = "The phone's storage is read-only, so " + name +
                           (operation == PhoneOperation::read ? " cannot be read." : " cannot be deleted.");
        break;
    case FailureCause::Kind::phoneGone:
    case FailureCause::Kind::unknown: break;
    }
    log::category(category)->error("The phone's answer about {}: {} ({})", text::loggable(file.path.description()),
                                   kindName(cause.kind), text::loggable(fullText(failure)));
    return explained;
}

} // namespace quillomar
