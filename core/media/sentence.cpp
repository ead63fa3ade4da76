/*
 * Builds and finishes sentences for the user. The constructors store a wording, its values and an
 * optional count. english() walks the wording and writes in each value's English form, the count
 * and its plural. sentenceOf() turns any caught failure into a sentence: a SentenceError gives its
 * own, a FileSystemError is worded by its operation, and anything else is shown verbatim. Nested
 * values are finished by calling english() again, recursively.
 */
#include "core/media/sentence.h"

#include "core/landing/byte_amount.h"
#include "platform/file_system_error.h"
#include "platform/text.h"

#include <ostream>
#include <system_error>

namespace quillomar {

namespace {

// Uses the generic category's message for the number. If that message is empty it gives "error "
// and the number instead, so errno 5 with no message reads "error 5" and a sentence never gets a
// blank.
std::string systemReason(int number) {
    std::string reason = std::generic_category().message(number);
    return reason.empty() ? "error " + std::to_string(number) : reason;
}

// Each variant alternative has its own if constexpr branch. Texts get their control characters
// escaped, figures are plain digits, bytes go through byteAmount, and a nested sentence is
// finished by its own english().
std::string englishOf(const Sentence::Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Sentence::Text>) return text::escapingControls(v.value);
            if constexpr (std::is_same_v<T, Sentence::Figure>) return std::to_string(v.value);
            if constexpr (std::is_same_v<T, Sentence::Bytes>) return byteAmount(v.value);
            if constexpr (std::is_same_v<T, Sentence::SystemError>) return systemReason(v.number);
            if constexpr (std::is_same_v<T, Sentence::Nested>) return v.value->english();
        },
        value);
}

// Each operation has its own wording, with the path as %1 and the system reason last. A move names
// its destination as %2 only when the error carries one. An operation value outside the switch
// falls through to the error's what(), shown verbatim.
Sentence fileSystemSentence(const FileSystemError& error) {
    using Operation = FileSystemError::Operation;
    const auto path = Sentence::text(error.path().string());
    const auto reason = Sentence::systemError(error.errorNumber());
    switch (error.operation()) {
    case Operation::open: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not open %1: %2."), {path, reason});
    case Operation::read: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not read %1: %2."), {path, reason});
    case Operation::write: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not write %1: %2."), {path, reason});
    case Operation::create: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not create %1: %2."), {path, reason});
    case Operation::remove: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not remove %1: %2."), {path, reason});
    case Operation::move:
        if (!error.otherPath().empty())
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not move %1 to %2: %3."),
                            {path, Sentence::text(error.otherPath().string()), reason});
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not move %1: %2."), {path, reason});
    case Operation::list: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not list %1: %2."), {path, reason});
    case Operation::inspect: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not look at %1: %2."), {path, reason});
    case Operation::flush: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not save %1: %2."), {path, reason});
    }
    return Sentence::verbatim(error.what());
}

} // namespace

Sentence::Sentence(const char* wording, std::vector<Value> values) : wording_(wording), values_(std::move(values)) {}

Sentence Sentence::counted(const char* wording, std::int64_t count, std::vector<Value> values) {
    Sentence sentence(wording, std::move(values));
    sentence.count_ = count;
    return sentence;
}

// The wording stays empty, which is what isVerbatim() tests. The text is kept as the single Text
// value, so english() still escapes its control characters.
Sentence Sentence::verbatim(std::string text) {
    Sentence sentence;
    sentence.values_.push_back(Text{std::move(text)});
    return sentence;
}

std::string Sentence::english() const {
    // A default-constructed sentence also counts as verbatim, but it has no values, so it finishes
    // as the empty string.
    if (isVerbatim()) return values_.empty() ? std::string() : englishOf(values_.front());
    std::string out;
    // Works in one pass. A placeholder consumes two characters and "(s)" three, by moving i past
    // them. For example, "Copied %n file(s) to %1." with count 3 and the text "Card" gives "Copied
    // 3 files to Card."
    for (std::size_t i = 0; i < wording_.size(); ++i) {
        const char c = wording_[i];
        const char next = i + 1 < wording_.size() ? wording_[i + 1] : '\0';
        // A "%n" in a sentence without a count is copied literally.
        if (c == '%' && next == 'n' && count_) {
            out += std::to_string(*count_);
            ++i;
        } else if (c == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values_.size()) {
            out += englishOf(values_[static_cast<std::size_t>(next - '1')]);
            ++i;
        } else if (c == '(' && count_ && wording_.compare(i, 3, "(s)") == 0) {
            if (*count_ != 1) out += 's';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Sentence& sentence) { return out << sentence.english(); }

// SentenceError is tried first, so its own sentence wins. A FileSystemError's what() is replaced
// by a worded sentence.
Sentence sentenceOf(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const SentenceError*>(&error)) return ours->sentence();
    if (const auto* fileSystem = dynamic_cast<const FileSystemError*>(&error)) return fileSystemSentence(*fileSystem);
    return Sentence::verbatim(error.what());
}

// Rethrowing is how the exception held by the pointer is reached. Both a null pointer and a thrown
// object that is not a std::exception end at the unknown-error sentence.
Sentence sentenceOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return sentenceOf(e);
    } catch (...) {
    }
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "An unknown error occurred."));
}

} // namespace quillomar
