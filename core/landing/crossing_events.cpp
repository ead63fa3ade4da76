#include "core/landing/crossing_events.h"

#include "core/media/hash.h"

#include <cmath>

namespace quillomar {

const char* CrossingInterruption::sentence(Code code) {
    switch (code) {
    case Code::deviceDisconnected: return "The phone was disconnected. Everything that had already landed is safe.";
    case Code::destinationUnavailable:
        return "The destination is no longer available. Everything that had already landed is safe.";
    }
    return "";
}

CrossingStop CrossingStop::tooManyConsecutiveFailures(int count, std::string lastReason) {
    return CrossingStop(Code::tooManyConsecutiveFailures, count, std::move(lastReason));
}

CrossingStop CrossingStop::phoneRefusedAccess(int count, std::string lastReason) {
    return CrossingStop(Code::phoneRefusedAccess, count, std::move(lastReason));
}

namespace {

std::string stopSentence(CrossingStop::Code code, int count, const std::string& lastReason) {
    if (code == CrossingStop::Code::phoneRefusedAccess)
        return "The phone stopped allowing access to its files. Unlock it and keep it unlocked, then Try again.";
    return "Stopped after " + std::to_string(count) +
           " files in a row failed. Check the cable and the destination drive. Last problem: " + lastReason;
}

} // namespace

CrossingStop::CrossingStop(Code code, int count, std::string lastReason)
    : std::runtime_error(stopSentence(code, count, lastReason)), code_(code), count_(count),
      lastReason_(std::move(lastReason)) {}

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
