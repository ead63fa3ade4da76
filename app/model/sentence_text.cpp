/*
 * Turns a core Sentence into display text: translates its wording with its count choosing the
 * plural, then writes each value in its own form through valueText. Values go in during a single
 * scan of the translated wording, so the text of a value is never read again for placeholders.
 */
#include "app/model/sentence_text.h"

#include "app/model/byte_count.h"
#include "app/model/shown_name.h"

#include <QCoreApplication>

#include <type_traits>
#include <variant>

namespace quillomar::app {

namespace {

// Nested sentences recurse through sentenceText, so each one is translated and filled in on its
// own.
QString valueText(const Sentence::Value& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Sentence::Text>) return shownName(v.value);
            if constexpr (std::is_same_v<T, Sentence::Figure>) return QString::number(v.value);
            if constexpr (std::is_same_v<T, Sentence::Bytes>) return ByteCount::string(v.value);
            if constexpr (std::is_same_v<T, Sentence::SystemError>) return qt_error_string(v.number);
            if constexpr (std::is_same_v<T, Sentence::Nested>) return sentenceText(*v.value);
        },
        value);
}

} // namespace

QString sentenceText(const Sentence& sentence) {
    const auto& values = sentence.values();
    // A verbatim sentence shows only its first value; with no values it is an empty string.
    if (sentence.isVerbatim()) return values.empty() ? QString() : valueText(values.front());
    // Without a count, -1 tells Qt's translate to choose no plural form.
    const int count = sentence.count() ? static_cast<int>(*sentence.count()) : -1;
    const QString wording =
        QCoreApplication::translate("quillomar::Sentence", sentence.wording().c_str(), nullptr, count);
    // The values in one pass, so that a value holding "%2" stays as it is.
    QString text;
    text.reserve(wording.size());
    for (qsizetype i = 0; i < wording.size(); ++i) {
        const QChar c = wording[i];
        const QChar next = i + 1 < wording.size() ? wording[i + 1] : QChar();
        // Only one digit is read, so placeholders run %1 to %9: "%0" gives -1 and stays literal,
        // and "%10" is %1 followed by "0".
        const int index = next.digitValue() - 1;
        // A placeholder past the last value, or a "%" before a non-digit or at the end, is copied
        // as it stands. Example: wording "Copied %1 to %2" with the values "a%2" and "b" gives
        // "Copied a%2 to b".
        if (c == QLatin1Char('%') && index >= 0 && static_cast<std::size_t>(index) < values.size()) {
            text += valueText(values[static_cast<std::size_t>(index)]);
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

QString sentenceText(const std::exception& error) { return sentenceText(sentenceOf(error)); }

} // namespace quillomar::app
