#pragma once

// A sentence for the user, kept as its English wording with the values it quotes rather than as
// finished text, so that the application can put it in the user's language: the wording is the
// key of its translation, and the values are written into it as the language has them (a count
// picks the plural form, a byte amount its units). english() finishes it in English for what()
// and the log.
//
// Every wording is marked with QT_TRANSLATE_NOOP (or QT_TRANSLATE_N_NOOP for one with a count)
// and the context "quillomar::Sentence", where it is written, so that lupdate hands it to
// translators; the application translates it under that context (app/model/sentence_text.h).
// A new sentence is a new wording in the code that says it, and nothing else.

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// lupdate's markers, with the definitions Qt gives them (its headers may come before or after).
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
#ifndef QT_TRANSLATE_N_NOOP
#define QT_TRANSLATE_N_NOOP(scope, x) x
#endif

namespace quillomar {

class Sentence {
public:
    // What a wording's "%1", "%2", … stand for, in order:
    // - a text from outside (a file name, a path, a volume's name, a library's own message), shown
    //   as it is with its control characters escaped;
    struct Text {
        std::string value;
        bool operator==(const Text&) const = default;
    };
    // - a figure in digits (a byte count, a code);
    struct Figure {
        std::uint64_t value;
        bool operator==(const Figure&) const = default;
    };
    // - an amount of bytes in decimal units ("4.8 GB");
    struct Bytes {
        std::uint64_t value;
        bool operator==(const Bytes&) const = default;
    };
    // - the system's reason for an error number ("No space left on device");
    struct SystemError {
        int number;
        bool operator==(const SystemError&) const = default;
    };
    // - another sentence, worded in turn.
    struct Nested {
        std::shared_ptr<const Sentence> value;
        bool operator==(const Nested& other) const { return *value == *other.value; }
    };
    using Value = std::variant<Text, Figure, Bytes, SystemError, Nested>;

    // No sentence: empty in every language.
    Sentence() = default;
    // A wording marked with QT_TRANSLATE_NOOP("quillomar::Sentence", …), with its values.
    explicit Sentence(const char* wording, std::vector<Value> values = {});
    // A wording marked with QT_TRANSLATE_N_NOOP("quillomar::Sentence", …) whose "%n" is `count`:
    // in English "(s)" after a word reads "s" unless the count is exactly 1.
    static Sentence counted(const char* wording, std::int64_t count, std::vector<Value> values = {});
    // A text that is no sentence of ours (a library's message where there is nothing else to
    // say), shown as it is and never translated.
    static Sentence verbatim(std::string text);

    static Value text(std::string value) { return Text{std::move(value)}; }
    static Value figure(std::uint64_t value) { return Figure{value}; }
    static Value bytes(std::uint64_t value) { return Bytes{value}; }
    static Value systemError(int number) { return SystemError{number}; }
    static Value nested(Sentence sentence) { return Nested{std::make_shared<const Sentence>(std::move(sentence))}; }

    // The wording; empty for a verbatim text.
    const std::string& wording() const { return wording_; }
    const std::optional<std::int64_t>& count() const { return count_; }
    const std::vector<Value>& values() const { return values_; }
    bool isVerbatim() const { return wording_.empty(); }

    // In English, every value written in: the text for what() and the log.
    std::string english() const;

    bool operator==(const Sentence&) const = default;
    // Compares the English, as tests and logs read it.
    bool operator==(std::string_view english) const { return this->english() == english; }

private:
    std::string wording_;
    std::optional<std::int64_t> count_;
    std::vector<Value> values_;
};

// Writes the English, for test messages and checks.
std::ostream& operator<<(std::ostream& out, const Sentence& sentence);

// An error whose what() is a sentence for the user: every error enumeration of the core.
class SentenceError : public std::runtime_error {
public:
    explicit SentenceError(Sentence sentence)
        : std::runtime_error(sentence.english()), sentence_(std::make_shared<const Sentence>(std::move(sentence))) {}

    const Sentence& sentence() const { return *sentence_; }

private:
    std::shared_ptr<const Sentence> sentence_;
};

// The sentence of any failure, for the user: a SentenceError's own, a file-system error's from its
// operation, path and error number, and otherwise the failure's what() (verbatim), or "An unknown
// error occurred." for what is no std::exception.
Sentence sentenceOf(const std::exception& error);
Sentence sentenceOf(const std::exception_ptr& error);

} // namespace quillomar

template <>
struct std::hash<quillomar::Sentence> {
    std::size_t operator()(const quillomar::Sentence& sentence) const noexcept {
        return std::hash<std::string>{}(sentence.english());
    }
};
