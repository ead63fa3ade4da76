#pragma once

// A video's duration and first frame through FFmpeg. Internal to core/thumbnails.

#include "core/media/media_file.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace quillomar::video {

struct Still {
    // The first decodable frame, upright by the stream's rotation, scaled so that neither side
    // exceeds the maximum pixel size (never enlarged); null when none could be decoded.
    std::shared_ptr<const Image> frame;
    // The container's duration in seconds when known, finite and above 0.
    std::optional<double> duration;
};

// Reads a local video file. Only local files of the container formats phones record (MP4 and
// QuickTime, Matroska and WebM, AVI, MPEG transport streams) are opened: a file that names other
// files or addresses, such as a playlist, is refused. Blocks; any thread; never throws.
Still readStill(const std::filesystem::path& path, int maxPixelSize);

} // namespace quillomar::video
