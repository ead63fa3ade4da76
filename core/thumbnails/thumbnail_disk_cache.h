#pragma once

#include "core/media/media_file.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>

namespace quillomar {

// The thumbnail cache folder: $XDG_CACHE_HOME/Quillomar/Thumbnails, or ~/.cache/Quillomar/Thumbnails
// when XDG_CACHE_HOME is unset, empty or not absolute. Nothing when neither it nor HOME is set;
// thumbnails are then kept in memory only. Computes the path; creates nothing.
std::optional<std::filesystem::path> thumbnailCacheFolder();

// Keeps thumbnails between runs: one "QLT1" file (see ThumbnailFile) per media file, at
//   root / <first two characters of the identity key> / <identity key>.qlthumb
// A write goes to "<UUID>.partial" in the same folder, is flushed to the disk and then renamed
// into place, so a reader never sees a partly written file, not even after a crash. The first
// write of each object starts one background sweep that removes the files written longest ago
// until at most maximumFiles remain.
//
// No operation reports a failure: an unreadable, foreign or oversized file is a miss, a write that
// fails leaves the thumbnail uncached (logged at debug level). All members may be called from any
// thread at the same time.
class ThumbnailDiskCache {
public:
    // A cache file longer than this is a miss and is not read.
    static constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;

    // Keeps max(maximumFiles, 1). Touches nothing on disk.
    ThumbnailDiskCache(std::filesystem::path root, long maximumFiles);
    // Does not wait for or stop a running sweep.
    ~ThumbnailDiskCache() = default;

    ThumbnailDiskCache(const ThumbnailDiskCache&) = delete;
    ThumbnailDiskCache& operator=(const ThumbnailDiskCache&) = delete;

    const std::filesystem::path& root() const { return root_; }
    long maximumFiles() const { return maximumFiles_; }

    // Where the thumbnail of `identity` is kept.
    std::filesystem::path fileFor(const MediaFileIdentity& identity) const;

    // Blocks on file reading and decoding. The stored thumbnail, or nothing (a miss). Reading leaves
    // the file and its modification date alone.
    std::optional<MediaThumbnail> thumbnail(const MediaFileIdentity& identity) const;

    // Blocks on file writing. Stores `thumbnail` for `identity`, replacing an older file. Writes
    // nothing and starts no sweep when the thumbnail encodes to nothing (neither image nor
    // duration, or an image that cannot be written as JPEG). Otherwise the first call of this
    // object starts the sweep, whether or not the write succeeded.
    void store(const MediaThumbnail& thumbnail, const MediaFileIdentity& identity);

    // Blocks until the sweep this object started has ended; returns at once when none started.
    void waitForSweep() const;

    // Blocks. Removes the oldest (by modification date) regular files named "*.qlthumb" at any
    // depth under `root` until at most `maximumFiles` remain, and then logs at info level. Hidden
    // files and folders, ".partial" files, other files and symbolic links are never counted or
    // removed. Does nothing when there are at most `maximumFiles` such files. Never throws.
    static void sweep(const std::filesystem::path& root, long maximumFiles);

private:
    void sweepOnce();

    const std::filesystem::path root_;
    const long maximumFiles_;
    std::atomic<bool> hasSwept_{false};
    mutable std::mutex sweepMutex_;
    std::shared_future<void> sweepDone_; // guarded by sweepMutex_
};

} // namespace quillomar
