#pragma once

#include "core/media/device_identity.h"
#include "core/media/media_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar {

// A phone file that a scan leaves aside, and why.
struct SkippedFile {
    enum class Reason {
        emptyFile, // the phone reports a size of 0 bytes
    };

    MediaFile file;
    Reason reason = Reason::emptyFile;

    bool operator==(const SkippedFile&) const = default;
};

// "emptyFile".
std::string_view rawValue(SkippedFile::Reason reason);
// The reason whose raw value is exactly `rawValue`; absent for any other text.
std::optional<SkippedFile::Reason> skippedFileReasonFromRawValue(std::string_view rawValue);

// What a scan found on a phone: every file the phone listed stands in exactly one of the three
// lists, each in the order the phone listed them.
struct Manifest {
    DeviceIdentifier device;
    std::vector<MediaFile> candidates;    // still to copy
    std::vector<MediaFile> alreadyLanded; // recorded, and the landed copy is still there
    std::vector<SkippedFile> skipped;
    // The storages of the phone that the listing left out because they did not answer (a memory
    // card that fails), by the names the phone last gave them (absent: never given): none of
    // their files is in the lists.
    std::vector<std::optional<std::string>> storagesLeftOut{};

    // No candidates; the other two lists do not count.
    bool isEmpty() const { return candidates.empty(); }
    // The sums of `size` over the candidates and over the already-landed files; a sum past the
    // 64-bit range stays at the largest value.
    std::uint64_t candidateBytes() const;
    std::uint64_t alreadyLandedBytes() const;

    // The same manifest with only the first `count` candidates (all of them when there are fewer).
    Manifest limited(std::size_t count) const;

    bool operator==(const Manifest&) const = default;
};

// A scan's running counts. After every file, `seen` is the sum of the other three.
struct ManifestProgress {
    std::int64_t seen = 0; // distinct files taken from the phone's listing so far
    std::int64_t candidates = 0;
    std::int64_t alreadyLanded = 0;
    std::int64_t skipped = 0;

    bool operator==(const ManifestProgress&) const = default;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::SkippedFile> {
    std::size_t operator()(const quillomar::SkippedFile& skipped) const noexcept;
};

template <>
struct std::hash<quillomar::ManifestProgress> {
    std::size_t operator()(const quillomar::ManifestProgress& progress) const noexcept;
};
