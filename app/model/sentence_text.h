#pragma once

#include "core/media/sentence.h"

#include <QString>

#include <exception>

namespace quillomar::app {

// A sentence of the core as the screens show it, in the user's language: its wording translated
// under the context "quillomar::Sentence", where lupdate finds the core's wordings, with its count
// choosing the plural form, and then its values written in: names and texts as they are (their
// control characters escaped, as shownName does), figures in digits, byte amounts as ByteCount
// writes them, the system's reasons as the system words them, nested sentences in turn. A verbatim
// text is shown as it is. Any thread.
QString sentenceText(const Sentence& sentence);
// The sentence of any failure (sentenceOf), so.
QString sentenceText(const std::exception& error);

} // namespace quillomar::app
