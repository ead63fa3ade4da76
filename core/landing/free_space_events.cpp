/*
 * Turns free-space refusals into log text and user-facing sentences, builds the sentence for each
 * early stop, totals the deleted bytes, and hashes refusals and failures so they can key unordered
 * containers. Log text writes each path as a file URL, percent-encoded byte by byte. Each sentence
 * is marked with QT_TRANSLATE_NOOP in the "quillomar::Sentence" context: translation tools collect
 * it, while the English text is what gets passed on.
 */
#include "core/landing/free_space_events.h"

#include "core/media/hash.h"

#include <cstring>

namespace quillomar {

namespace {

// The path as a file URL: "file://" and the path, every byte outside the characters a URL path
// may hold percent-encoded.
std::string fileURL(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Works on the bytes of the narrow path string, so a multibyte character becomes several
    // escapes: é in UTF-8 gives "%C3%A9".
    for (const unsigned char byte : path.string()) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("-._~!$&'()*+,;=:@/", byte) != nullptr;
        // strchr also matches the string's terminator when given 0, so a NUL byte would pass as
        // plain without this test; here it becomes "%00".
        if (plain && byte != '\0') {
            url += static_cast<char>(byte);
        } else {
            url += '%';
            // Writes the high nibble, then the low one: '#' (0x23) becomes "%23" and a space
            // becomes "%20".
            url += hex[byte >> 4];
            url += hex[byte & 0x0f];
        }
    }
    return url;
}

} // namespace

std::string FreeSpaceRefusal::Reason::plainText() const {
    switch (code_) {
    case Code::landedCopyMissing: return "landedCopyMissing(" + fileURL(destination_) + ")";
    case Code::landedCopyChanged:
        return "landedCopyChanged(" + fileURL(destination_) + ", recorded: " + std::to_string(recorded_) +
               ", found: " + std::to_string(found_) + ")";
    case Code::landedCopyUnreachable: return "landedCopyUnreachable(" + fileURL(destination_) + ")";
    // Carries no path or sizes, so it has no parentheses.
    case Code::noVerifiedRecord: return "noVerifiedRecord";
    case Code::landedCopyOnThePhone: return "landedCopyOnThePhone(" + fileURL(destination_) + ")";
    case Code::landedCopyModified: return "landedCopyModified(" + fileURL(destination_) + ")";
    }
    // Reached only for a code outside the enumerators.
    return {};
}

Sentence FreeSpaceRefusal::sentence() const {
    switch (reason.code()) {
    case Reason::Code::landedCopyMissing:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The copy on this computer is no longer where it landed."));
    case Reason::Code::landedCopyChanged:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The copy on this computer is %1 bytes, not the %2 that landed."),
                        {Sentence::figure(reason.found()), Sentence::figure(reason.recorded())});
    case Reason::Code::landedCopyUnreachable:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The disk the copy landed on is not available."));
    case Reason::Code::noVerifiedRecord:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "No verified copy of this file was found on this computer."));
    case Reason::Code::landedCopyOnThePhone:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The copy landed on the phone itself, so it is no copy."));
    case Reason::Code::landedCopyModified:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The copy on this computer was changed after it landed."));
    }
    return {};
}

namespace {

Sentence stopSentence(FreeSpaceStop::Code code) {
    switch (code) {
    // Leaves the switch so it uses the sentence below, which also covers any code outside the
    // enumerators.
    case FreeSpaceStop::Code::deviceDisconnected: break;
    case FreeSpaceStop::Code::destinationUnavailable:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The destination drive is not available. Everything not yet deleted is still "
                                          "on the phone."));
    case FreeSpaceStop::Code::deviceNotAnswering:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The phone stopped answering. Everything not yet deleted is still on it."));
    }
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                      "The phone was disconnected. Everything not yet deleted is still on it."));
}

} // namespace

// The sentence is fixed from the code at construction; stops compare equal by code alone.
FreeSpaceStop::FreeSpaceStop(Code code) : SentenceError(stopSentence(code)), code_(code) {}

std::uint64_t FreeSpaceSummary::deletedBytes() const {
    std::uint64_t total = 0;
    // An empty list totals 0.
    for (const auto& identity : deleted) total += identity.size;
    return total;
}

} // namespace quillomar

std::size_t std::hash<quillomar::FreeSpaceRefusal::Reason>::operator()(
    const quillomar::FreeSpaceRefusal::Reason& reason) const noexcept {
    // Folds in the same four fields that the defaulted operator== compares, so equal reasons hash
    // equal.
    std::size_t seed = static_cast<std::size_t>(reason.code());
    quillomar::hashCombine(seed, std::filesystem::hash_value(reason.destination()));
    quillomar::hashCombine(seed, reason.recorded());
    quillomar::hashCombine(seed, reason.found());
    return seed;
}

std::size_t
std::hash<quillomar::FreeSpaceRefusal>::operator()(const quillomar::FreeSpaceRefusal& refusal) const noexcept {
    std::size_t seed = std::hash<quillomar::MediaFile>{}(refusal.file);
    quillomar::hashCombine(seed, refusal.reason);
    return seed;
}

std::size_t
std::hash<quillomar::FreeSpaceFailure>::operator()(const quillomar::FreeSpaceFailure& failure) const noexcept {
    // The cause is left out, so failures differing only in cause share a hash but still compare
    // unequal.
    std::size_t seed = std::hash<quillomar::MediaFile>{}(failure.file);
    quillomar::hashCombine(seed, failure.reason);
    return seed;
}
