#pragma once

#include <string>
#include <string_view>

// Unicode text helpers over utf8proc. Names and paths are UTF-8; none of these depend on the
// user's locale.
namespace quillomar::text {

bool isValidUtf8(std::string_view text);

// Canonical composition (NFC). Text that is not valid UTF-8 is returned unchanged.
std::string nfc(std::string_view text);

// Lower-cases each character by Unicode's simple mapping. Invalid UTF-8 is returned unchanged.
std::string lowercase(std::string_view text);

// NFC then Unicode case folding: two texts are equal ignoring case when their folded forms are
// equal. Invalid UTF-8 is returned unchanged.
std::string fold(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// The text with control characters written as escapes, for messages that quote outside input:
// \n, \r, \t and \0, \xNN for the other C0 controls and DEL, \u00NN for the C1 controls (U+0080
// to U+009F). A backslash is left as it is, so escaping an escaped text changes nothing.
std::string escapingControls(std::string_view text);

// Every byte outside printable ASCII written as \xNN, for logging a name that is not UTF-8.
std::string escapingNonASCII(std::string_view text);

// Outside text (a phone's file name, a message that quotes one) as a log line can hold it: control
// characters escaped, and every byte outside ASCII written as \xNN too when the text is not UTF-8, so
// that no name can end a line or start a forged one.
std::string loggable(std::string_view text);

} // namespace quillomar::text
