#pragma once

#include "core/media/media_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace quillomar {

// What the file system says of a file at one moment: which file it is (its device and inode), its
// size, and its modification and status-change times to the nanosecond. Every change of the
// file's bytes, size or times moves its status-change time, which no program can set back: a stamp
// taken later that equals this one shows the file untouched in between, as far as the file
// system's times can show a change (one that keeps whole seconds shows none made within the
// second the stamp was taken).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    // The stamp of what `info` describes.
    static FileStamp of(const struct ::stat& info);
    // The stamp of the regular file at `path`, links followed (localPaths::status); absent when
    // nothing, or no regular file, stands there or it cannot be read. Never throws.
    static std::optional<FileStamp> at(const std::filesystem::path& path);

    // Whether `later` is this very file, untouched: the same in every field but the device, which
    // may differ where the drive holding it was mounted anew since (a re-plugged drive gets another
    // device number; its inodes and times stay).
    bool sameFileOnItsDrive(const FileStamp& later) const;

    bool operator==(const FileStamp&) const = default;
};

// The stamps a crossing took of the copies it landed or verified, by the identity of the phone
// file each one is a copy of.
using LandedCopyStamps = std::unordered_map<MediaFileIdentity, FileStamp>;

} // namespace quillomar
