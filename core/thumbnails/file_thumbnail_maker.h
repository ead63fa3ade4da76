#pragma once

#include "core/media/device_source.h"
#include "core/media/media_file.h"

#include <cstdint>
#include <optional>
#include <stop_token>

namespace quillomar {

// Makes the thumbnail of a phone file from its whole content, read through its DeviceSource.
// A photo is read into memory and decoded (ThumbnailDecoder::decodeComplete); a video is spooled
// to a temporary file "quillomar-thumb-<UUID>.<extension>" in the temporary folder, which gives its
// first frame and duration, and which is removed on every way out. Stateless.
class FileThumbnailMaker {
public:
    // Photos above this recorded size are not read; it is also the ceiling of the read.
    static constexpr std::uint64_t maximumPhotoBytes = 64ull * 1024 * 1024;
    // Videos above this recorded size are not read; it is also the ceiling of the spooling.
    static constexpr std::uint64_t maximumVideoBytes = 128ull * 1024 * 1024;

    // Blocks. Never returns a thumbnail without image and duration.
    // - photo: the decoded image with knownDuration, or nothing when it is too large or does not
    //   decode (a known duration is then not returned either);
    // - video: the first frame (if any) with knownDuration, else with the video's own duration;
    //   a video that is too large is not read and gives knownDuration alone, or nothing.
    // A read that passes the ceiling stops at that chunk; the bytes so far are used.
    // Throws CancellationError when `stop` is requested (at the start, before each chunk is taken
    // in and after the last), the read stream's errors, and FileSystemError when the temporary
    // file cannot be written.
    static std::optional<MediaThumbnail> make(const MediaFile& file, DeviceSource& source, int maxPixelSize,
                                              std::optional<double> knownDuration, std::stop_token stop);
};

} // namespace quillomar
