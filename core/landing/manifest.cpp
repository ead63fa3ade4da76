/*
 * Gives the manifest its derived sums, its trimmed copy, the raw text of skip reasons, and the
 * std::hash specialisations that combine each field in declaration order.
 */
#include "core/landing/manifest.h"

#include "core/media/hash.h"

#include <algorithm>
#include <limits>

namespace quillomar {

namespace {

std::uint64_t totalSize(const std::vector<MediaFile>& files) {
    std::uint64_t total = 0;
    for (const MediaFile& file : files) {
        // Checked before adding, so the sum saturates instead of wrapping: sizes of max-10 and 20
        // give max.
        if (file.size > std::numeric_limits<std::uint64_t>::max() - total)
            return std::numeric_limits<std::uint64_t>::max();
        total += file.size;
    }
    return total;
}

} // namespace

std::string_view rawValue(SkippedFile::Reason reason) {
    switch (reason) {
    case SkippedFile::Reason::emptyFile: return "emptyFile";
    }
    // Reached only for a value outside the enum.
    return "emptyFile";
}

std::optional<SkippedFile::Reason> skippedFileReasonFromRawValue(std::string_view rawValue) {
    if (rawValue == "emptyFile") return SkippedFile::Reason::emptyFile;
    return std::nullopt;
}

std::uint64_t Manifest::candidateBytes() const { return totalSize(candidates); }

std::uint64_t Manifest::alreadyLandedBytes() const { return totalSize(alreadyLanded); }

Manifest Manifest::limited(std::size_t count) const {
    // The already-landed and skipped files and the left-out storages are copied whole; only the
    // candidates are cut.
    Manifest manifest{device, {}, alreadyLanded, skipped, storagesLeftOut};
    const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(std::min(count, candidates.size()));
    manifest.candidates.assign(candidates.begin(), end);
    return manifest;
}

} // namespace quillomar

std::size_t std::hash<quillomar::SkippedFile>::operator()(const quillomar::SkippedFile& skipped) const noexcept {
    std::size_t seed = std::hash<quillomar::MediaFile>{}(skipped.file);
    quillomar::hashCombine(seed, static_cast<int>(skipped.reason));
    return seed;
}

std::size_t
std::hash<quillomar::ManifestProgress>::operator()(const quillomar::ManifestProgress& progress) const noexcept {
    std::size_t seed = 0;
    quillomar::hashCombine(seed, progress.seen);
    quillomar::hashCombine(seed, progress.candidates);
    quillomar::hashCombine(seed, progress.alreadyLanded);
    quillomar::hashCombine(seed, progress.skipped);
    return seed;
}
