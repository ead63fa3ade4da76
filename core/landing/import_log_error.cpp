// The import log's errors and the sentences the user reads for them.

#include "core/landing/import_log.h"

namespace quillomar {

namespace fs = std::filesystem;

namespace {

using Access = ImportLogError::Access;
using Cause = ImportLogError::Cause;

// Why, as the end of the sentence: about the log's file when it is known, else about "it".
Sentence causeClause(Cause cause, const fs::path& file) {
    // An empty path, as for a log in memory, selects the wording that says "it" instead of quoting
    // a file.
    const bool named = !file.empty();
    // Built once and shared by the three clauses that quote the file. The clauses for diskFull,
    // busy and ioError never name the file.
    const std::vector<Sentence::Value> values{Sentence::text(file.string())};
    switch (cause) {
    case Cause::diskFull: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "the disk holding it is full."));
    case Cause::readOnly:
        return named ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 cannot be written to."), values)
                     : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "it cannot be written to."));
    case Cause::busy: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "another program is using it."));
    case Cause::damaged:
        return named ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is damaged."), values)
                     : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "it is damaged."));
    case Cause::permission:
        return named ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "permission to use %1 was denied."), values)
                     : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "permission to use it was denied."));
    case Cause::ioError:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "the disk holding it reported an error."));
    case Cause::other: break;
    }
    // Cause::other gives an empty sentence. sentenceFor returns before calling this function for
    // that cause.
    return {};
}

Sentence sentenceFor(Access access, Cause cause, const std::string& message, const fs::path& file) {
    const auto quoted = Sentence::text(message);
    // Without a known cause, the sentence quotes SQLite's message. With a known cause, the clause
    // replaces the message, which is then kept only in message().
    if (cause == Cause::other) {
        switch (access) {
        case Access::read:
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be read (%1)."), {quoted});
        case Access::write:
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be updated (%1)."), {quoted});
        case Access::open:
        case Access::start:
            // open and start share one wording here, which quotes the file when it is known.
            if (file.empty())
                return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be opened (%1)."),
                                {quoted});
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be opened (%1: %2)."),
                            {Sentence::text(file.string()), quoted});
        }
    }
    // The clause is nested as a whole sentence, so it is translated apart from the sentence that
    // wraps it.
    const auto why = Sentence::nested(causeClause(cause, file));
    switch (access) {
    case Access::read: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be read: %1"), {why});
    case Access::write: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be saved: %1"), {why});
    case Access::open: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The import log could not be opened: %1"), {why});
    // start falls through to the final return, which also serves any value outside the enum.
    case Access::start: break;
    }
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "A new import log could not be started: %1"), {why});
}

} // namespace

ImportLogError::ImportLogError(Code code, Sentence sentence, DevicePath path, std::string message, Access access,
                               Cause cause, fs::path file, std::optional<fs::path> setAside)
    : SentenceError(std::move(sentence)), code_(code), path_(std::move(path)), message_(std::move(message)),
      access_(access), cause_(cause), file_(std::move(file)), setAside_(std::move(setAside)) {}

ImportLogError ImportLogError::alreadyLanded(DevicePath path) {
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 is already recorded as landed."),
                      {Sentence::text(path.description())});
    // An already-landed error carries no message, file or setAside, and reports write and other,
    // so access() and cause() have values for every error.
    return ImportLogError(Code::alreadyLanded, std::move(sentence), std::move(path), {}, Access::write, Cause::other,
                          {}, std::nullopt);
}

ImportLogError ImportLogError::storage(std::string message) {
    // With no file, the write wording quotes the message: "The import log could not be updated
    // (<message>)."
    return storage(Access::write, Cause::other, std::move(message));
}

ImportLogError ImportLogError::storage(Access access, Cause cause, std::string message, fs::path file) {
    Sentence sentence = sentenceFor(access, cause, message, file);
    return ImportLogError(Code::storage, std::move(sentence), {}, std::move(message), access, cause, std::move(file),
                          std::nullopt);
}

ImportLogError ImportLogError::afterSettingAside(fs::path setAside) const {
    // This error's own sentence is nested whole after the set-aside prefix, so its wording and its
    // cause are kept.
    Sentence sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The damaged import log was set aside as %1. %2"),
                      {Sentence::text(setAside.string()), Sentence::nested(this->sentence())});
    // Every field is copied and only the setAside path is added, so code(), access() and cause()
    // still describe the original failure.
    return ImportLogError(code_, std::move(sentence), path_, message_, access_, cause_, file_, std::move(setAside));
}

} // namespace quillomar
