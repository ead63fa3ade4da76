// The import log's errors and the sentences the user reads for them.

#include "core/landing/import_log.h"

#include "platform/text.h"

namespace quillomar {

namespace fs = std::filesystem;

namespace {

using Access = ImportLogError::Access;
using Cause = ImportLogError::Cause;

std::string shown(const fs::path& file) { return text::escapingControls(file.string()); }

std::string sentenceFor(Access access, Cause cause, const std::string& message, const fs::path& file) {
    if (cause == Cause::other) {
        switch (access) {
        case Access::read: return "The import log could not be read (" + message + ").";
        case Access::write: return "The import log could not be updated (" + message + ").";
        case Access::open:
        case Access::start:
            return "The import log could not be opened (" + (file.empty() ? message : shown(file) + ": " + message) +
                   ").";
        }
    }
    std::string sentence;
    switch (access) {
    case Access::read: sentence = "The import log could not be read: "; break;
    case Access::write: sentence = "The import log could not be saved: "; break;
    case Access::open: sentence = "The import log could not be opened: "; break;
    case Access::start: sentence = "A new import log could not be started: "; break;
    }
    const std::string it = file.empty() ? std::string("it") : shown(file);
    switch (cause) {
    case Cause::diskFull: return sentence + "the disk holding it is full.";
    case Cause::readOnly: return sentence + it + " cannot be written to.";
    case Cause::busy: return sentence + "another program is using it.";
    case Cause::damaged: return sentence + it + " is damaged.";
    case Cause::permission: return sentence + "permission to use " + it + " was denied.";
    case Cause::ioError: return sentence + "the disk holding it reported an error.";
    case Cause::other: break;
    }
    return sentence + message + ".";
}

} // namespace

ImportLogError::ImportLogError(Code code, std::string sentence, DevicePath path, std::string message, Access access,
                               Cause cause, fs::path file, std::optional<fs::path> setAside)
    : std::runtime_error(std::move(sentence)), code_(code), path_(std::move(path)), message_(std::move(message)),
      access_(access), cause_(cause), file_(std::move(file)), setAside_(std::move(setAside)) {}

ImportLogError ImportLogError::alreadyLanded(DevicePath path) {
    std::string sentence = text::escapingControls(path.description()) + " is already recorded as landed.";
    return ImportLogError(Code::alreadyLanded, std::move(sentence), std::move(path), {}, Access::write, Cause::other,
                          {}, std::nullopt);
}

ImportLogError ImportLogError::storage(std::string message) {
    return storage(Access::write, Cause::other, std::move(message));
}

ImportLogError ImportLogError::storage(Access access, Cause cause, std::string message, fs::path file) {
    std::string sentence = sentenceFor(access, cause, message, file);
    return ImportLogError(Code::storage, std::move(sentence), {}, std::move(message), access, cause, std::move(file),
                          std::nullopt);
}

ImportLogError ImportLogError::afterSettingAside(fs::path setAside) const {
    std::string sentence = "The damaged import log was set aside as " + shown(setAside) + ". " + what();
    return ImportLogError(code_, std::move(sentence), path_, message_, access_, cause_, file_, std::move(setAside));
}

} // namespace quillomar
