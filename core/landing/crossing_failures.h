#pragma once

// What a failed copy says, and how it is told: the reasons the user reads, the unfinished copy
// left behind, and what the failure says of the destination as a whole. Internal to the core
// library.

#include "core/media/media_file.h"

#include <cstdint>
#include "core/media/sentence.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace quillomar::crossingFailures {

// The sentence of `error`, whatever it is (sentenceOf).
Sentence descriptionOf(const std::exception_ptr& error);

// The unfinished copy of `file` that its failed copy into `folder` could not remove, logged.
std::optional<std::filesystem::path> leftPartial(const std::filesystem::path& folder, const MediaFile& file);

// `reason`, naming the unfinished copy left behind, if any, so that the user can remove it.
Sentence withNote(Sentence reason, const std::optional<std::filesystem::path>& left);

// The bytes left on the drive that holds `folder`, when they can be measured.
std::optional<std::uint64_t> freeBytesAt(const std::filesystem::path& folder);

// Whether the drive that holds `folder` counts its files (inodes) and has none left for another:
// full for new files whatever bytes it has left. False when it cannot be told (FAT counts none).
bool outOfFileEntriesAt(const std::filesystem::path& folder);

// What a failed copy into `folder` says of the destination as a whole: a full drive, or a folder
// that this user may not write in (`folder`: that folder).
struct DestinationProblem {
    bool full = false;
    std::filesystem::path folder;
    int errorNumber = 0;
};

std::optional<DestinationProblem> destinationProblemOf(const std::exception_ptr& failure,
                                                       const std::filesystem::path& folder);

// The user-facing reason of a failed copy of `file`. A file-system failure on the hidden partial
// file names the file and its folder instead: the partial file's name means nothing to the user.
Sentence reasonFor(const std::exception_ptr& failure, const MediaFile& file);

// Whether `failure` says that the file's identity is recorded already, with another copy: no
// fault of the cable or the drive.
bool isAlreadyRecorded(const std::exception_ptr& failure);

} // namespace quillomar::crossingFailures
