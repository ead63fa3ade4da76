#include "core/landing/crossing_events.h"

#include "core/landing/byte_amount.h"
#include "core/media/hash.h"
#include "platform/text.h"

#include <cerrno>

#include <cmath>

namespace quillomar {

const char* CrossingInterruption::sentence(Code code) {
    switch (code) {
    case Code::deviceDisconnected: return "The phone was disconnected. Everything that had already landed is safe.";
    case Code::deviceNotAnswering:
        return "The phone stopped answering. Everything that had already landed is safe. Unplug the phone and plug "
               "it back in.";
    case Code::destinationUnavailable:
        return "The destination is no longer available. Everything that had already landed is safe.";
    }
    return "";
}

CrossingStop CrossingStop::tooManyConsecutiveFailures(int count, std::string lastReason) {
    std::string sentence =
        "Stopped after " + std::to_string(count) +
        " files in a row failed. Check the cable and the destination drive. Last problem: " + lastReason;
    return CrossingStop(Code::tooManyConsecutiveFailures, std::move(sentence), count, std::move(lastReason));
}

CrossingStop CrossingStop::phoneRefusedAccess(int count, std::string lastReason) {
    return CrossingStop(Code::phoneRefusedAccess,
                        "The phone stopped allowing access to its files. Unlock it and keep it unlocked, then Try "
                        "again.",
                        count, std::move(lastReason));
}

CrossingStop CrossingStop::phoneWouldNotHandOver(int count, std::string lastReason) {
    std::string sentence = "Stopped after " + std::to_string(count) +
                           " files in a row that the phone would not hand over, though it still lists them.";
    return CrossingStop(Code::phoneWouldNotHandOver, std::move(sentence), count, std::move(lastReason));
}

CrossingStop CrossingStop::destinationFull(std::optional<std::uint64_t> freeBytes,
                                           std::optional<std::filesystem::path> leftPartial, bool outOfFileEntries) {
    std::string sentence;
    if (outOfFileEntries && freeBytes) {
        sentence = "Stopped because the destination drive can hold no more files, though " + byteAmount(*freeBytes) +
                   " is left on it. Delete some files on it, or choose another destination, then try again.";
    } else {
        sentence = "Stopped because the destination drive is full";
        sentence += freeBytes ? ": " + byteAmount(*freeBytes) + " left." : std::string(".");
        sentence += " Free some space on it, or choose another destination, then try again.";
    }
    if (leftPartial) sentence += leftPartialNote(*leftPartial);
    CrossingStop stop(Code::destinationFull, std::move(sentence), 1, {});
    stop.freeBytes_ = freeBytes;
    stop.leftPartial_ = std::move(leftPartial);
    return stop;
}

CrossingStop CrossingStop::destinationNotWritable(std::filesystem::path folder, int errorNumber,
                                                  std::optional<std::filesystem::path> leftPartial) {
    std::string sentence =
        "Stopped because " + notWritableReason(folder, errorNumber) +
        (errorNumber == EROFS ? " Choose another destination, then try again."
                              : " Choose another destination, or change the folder's permissions, then try again.");
    if (leftPartial) sentence += leftPartialNote(*leftPartial);
    CrossingStop stop(Code::destinationNotWritable, std::move(sentence), 1, {});
    stop.folder_ = std::move(folder);
    stop.leftPartial_ = std::move(leftPartial);
    return stop;
}

CrossingStop CrossingStop::importLogNotSaved(std::string logSentence, std::vector<std::string> unrecorded) {
    std::string sentence = logSentence + " The crossing stopped.";
    if (unrecorded.size() == 1) {
        sentence += " " + text::escapingControls(unrecorded.front()) +
                    " is on the drive but not recorded; it will be recognised the next time it crosses.";
    } else if (unrecorded.size() > 1) {
        sentence += " " + std::to_string(unrecorded.size()) +
                    " files are on the drive but not recorded; they will be recognised the next time they cross.";
    }
    CrossingStop stop(Code::importLogNotSaved, std::move(sentence), 1, std::move(logSentence));
    stop.unrecorded_ = std::move(unrecorded);
    return stop;
}

std::string CrossingStop::fullDriveReason(const std::string& name, std::uint64_t size,
                                          std::optional<std::uint64_t> freeBytes, bool outOfFileEntries) {
    if (!freeBytes) return "The destination drive is full.";
    if (outOfFileEntries)
        return "The destination drive can hold no more files, though " + byteAmount(*freeBytes) + " is left on it.";
    return "The destination drive is full: " + byteAmount(*freeBytes) + " left, and " + text::escapingControls(name) +
           " needs " + byteAmount(size) + ".";
}

std::string CrossingStop::notWritableReason(const std::filesystem::path& folder, int errorNumber) {
    return "Quillomar cannot write to " + text::escapingControls(folder.string()) +
           (errorNumber == EROFS ? ": the drive is read-only." : ": its permissions do not allow it.");
}

std::string CrossingStop::leftPartialNote(const std::filesystem::path& partial) {
    return " An unfinished copy could not be removed: delete " + text::escapingControls(partial.string()) +
           " yourself.";
}

CrossingStop::CrossingStop(Code code, std::string sentence, int count, std::string lastReason)
    : std::runtime_error(std::move(sentence)), code_(code), count_(count), lastReason_(std::move(lastReason)) {}

std::uint64_t CrossingSummary::landedBytes() const {
    std::uint64_t total = 0;
    for (const auto& file : landed) total += file.identity.size;
    return total;
}

std::optional<double> CrossingEstimate::secondsRemaining(std::uint64_t landedBytes, std::uint64_t totalBytes,
                                                         double elapsed, double minimumSample) {
    if (!(elapsed > 0) || !(minimumSample <= elapsed) || landedBytes == 0 || !(totalBytes > landedBytes)) {
        return std::nullopt;
    }
    const double rate = static_cast<double>(landedBytes) / elapsed;
    if (!(rate > 0)) return std::nullopt;
    return static_cast<double>(totalBytes - landedBytes) / rate;
}

} // namespace quillomar

std::size_t
std::hash<quillomar::CrossingFailure::Kind>::operator()(const quillomar::CrossingFailure::Kind& kind) const noexcept {
    std::size_t seed = 0;
    if (kind.existing()) {
        quillomar::hashCombine(seed, 0);
        quillomar::hashCombine(seed, std::filesystem::hash_value(*kind.existing()));
    } else {
        quillomar::hashCombine(seed, 1);
    }
    return seed;
}

std::size_t
std::hash<quillomar::CrossingFailure>::operator()(const quillomar::CrossingFailure& failure) const noexcept {
    std::size_t seed = std::hash<quillomar::MediaFile>{}(failure.file);
    quillomar::hashCombine(seed, failure.kind);
    quillomar::hashCombine(seed, failure.reason);
    return seed;
}
