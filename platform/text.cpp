/*
 * Wraps utf8proc for UTF-8 validation, NFC, lower-casing and case folding, and escapes control and
 * non-ASCII bytes for messages and logs. Most functions first test for pure ASCII and take a
 * byte-wise path, because such text is already valid and in NFC and its case mapping is plain A to
 * Z. Only other text goes through utf8proc. nfc and fold share map and return their input
 * unchanged when utf8proc rejects it. loggable chooses between escapingControls alone and a
 * byte-wise mix of \xNN and escapingControls, depending on whether the text is valid UTF-8.
 */
#include "platform/text.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quillomar::text {

namespace {

// Runs utf8proc_map with `options`; nullopt-like empty result signalled through `ok`.
bool map(std::string_view text, int options, std::string& out) {
    utf8proc_uint8_t* result = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &result, static_cast<utf8proc_option_t>(options));
    // A negative length is a utf8proc error code, for example for invalid UTF-8; out is then left
    // untouched.
    if (length < 0) return false;
    // utf8proc_map allocates the result with malloc. The unique_ptr frees it with std::free once
    // it has been copied into out, even if assign throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
    out.assign(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
    return true;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    if (isAscii(text)) return true;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, remaining, &codepoint);
        // A malformed or truncated sequence gives a negative length. Stopping on zero as well
        // keeps the loop from standing still.
        if (n <= 0 || codepoint < 0) return false;
        p += n;
        remaining -= n;
    }
    return true;
}

std::string nfc(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    return map(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE, out) ? out : std::string(text);
}

std::string lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (isAscii(text)) {
        for (char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        return out;
    }
    // Validating first means utf8proc_iterate below always returns a positive length, so the loop
    // needs no error check.
    if (!isValidUtf8(text)) return std::string(text);
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, remaining, &codepoint);
        p += n;
        remaining -= n;
        utf8proc_uint8_t buffer[4];
        // Each code point is mapped on its own and re-encoded into at most 4 bytes, so the output
        // length can differ from the input's. For example, "É" (C3 89) becomes "é" (C3 A9).
        const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_tolower(codepoint), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
    }
    return out;
}

std::string fold(std::string_view text) {
    // ASCII text needs no composition, and its case folding is the same as plain lower-casing.
    if (isAscii(text)) return lowercase(text);
    std::string out;
    return map(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD, out) ? out : std::string(text);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The byte loop runs only for equal-length ASCII pairs. Every other pair compares folded
    // forms, which also finds ASCII pairs of different lengths unequal.
    if (a.size() == b.size() && isAscii(a) && isAscii(b)) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    return fold(a) == fold(b);
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    // Both sides are folded, so composed and decomposed accents also match. An empty needle is
    // found in any haystack.
    return fold(haystack).find(fold(needle)) != std::string::npos;
}

namespace {

void appendHexEscape(std::string& out, unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    out += buffer;
}

} // namespace

std::string escapingNonASCII(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // DEL (0x7F) is escaped along with the C0 controls and every byte from 0x80 up.
        if (c < 0x20 || c >= 0x7F)
            appendHexEscape(out, c);
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string loggable(std::string_view text) {
    if (isValidUtf8(text)) return escapingControls(text);
    std::string out;
    out.reserve(text.size());
    // Each byte is handled alone: a high byte becomes \xNN, and an ASCII byte goes through
    // escapingControls as a one-byte view, where the C1 pairing can never apply.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            appendHexEscape(out, static_cast<unsigned char>(c));
        else
            out += escapingControls(std::string_view(&c, 1));
    }
    return out;
}

std::string escapingControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F, the C1 controls, are 0xC2 followed by 0x80 to 0x9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            if (const auto next = static_cast<unsigned char>(text[i + 1]); next >= 0x80 && next <= 0x9F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", next);
                out += buffer;
                ++i;
                continue;
            }
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                appendHexEscape(out, c);
            else
                out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

} // namespace quillomar::text
