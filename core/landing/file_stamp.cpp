/*
 * Builds FileStamps from stat results and compares them, so a later stamp can show a landed copy
 * is the same untouched file.
 */
#include "core/landing/file_stamp.h"

#include "core/landing/local_paths.h"

namespace quillomar {

FileStamp FileStamp::of(const struct ::stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     info.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(info.st_ctim.tv_sec),
                     info.st_ctim.tv_nsec};
}

std::optional<FileStamp> FileStamp::at(const std::filesystem::path& path) {
    struct stat info {};
    if (localPaths::status(path, info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return of(info);
}

bool FileStamp::sameFileOnItsDrive(const FileStamp& later) const {
    FileStamp here = later;
    // Copying this device into a copy of later makes the defaulted == ignore only that field:
    // device 2049 against 2065 with all else equal gives true.
    here.device = device;
    return here == *this;
}

} // namespace quillomar
