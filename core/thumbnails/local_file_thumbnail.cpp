/*
 * Makes a thumbnail from a file on this computer. Videos go through video::readStill on the path
 * itself. Other files are read whole under FileThumbnailMaker's photo ceiling and then handed,
 * with their extension, to ThumbnailDecoder.
 */
#include "core/thumbnails/local_file_thumbnail.h"

#include "core/concurrency/cancellation.h"
#include "core/thumbnails/file_thumbnail_maker.h"
#include "core/thumbnails/thumbnail_decoder.h"
#include "core/thumbnails/video_still.h"

#include <cmath>
#include <fstream>
#include <vector>

namespace quillomar {

namespace {

std::optional<std::vector<std::uint8_t>> readSmallFile(const std::filesystem::path& file, std::uint64_t ceiling) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[1 << 16];
    // Loops while a full buffer was read, and once more for the partial last buffer at end of
    // file, when gcount is short but not zero.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Unlike the phone path, passing the ceiling gives no bytes at all, not a truncated read.
        if (bytes.size() > ceiling) return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<MediaThumbnail> localFileThumbnail(const std::filesystem::path& file, MediaKind kind, int maxPixelSize,
                                                 std::stop_token stop) {
    throwIfCancelled(stop);
    if (kind == MediaKind::video) {
        video::Still still = video::readStill(file, maxPixelSize);
        throwIfCancelled(stop);
        if (!still.frame) return std::nullopt;
        std::optional<double> duration;
        if (still.duration && std::isfinite(*still.duration)) duration = still.duration;
        return MediaThumbnail{std::move(still.frame), duration};
    }
    const auto bytes = readSmallFile(file, FileThumbnailMaker::maximumPhotoBytes);
    throwIfCancelled(stop);
    if (!bytes) return std::nullopt;
    std::string extension = file.extension().string();
    // path::extension keeps the leading dot, so the dot is removed before the extension goes to
    // the decoder.
    if (!extension.empty()) extension.erase(0, 1);
    auto image = ThumbnailDecoder::decodeComplete(*bytes, maxPixelSize, extension);
    if (!image) return std::nullopt;
    return MediaThumbnail{std::move(image), std::nullopt};
}

} // namespace quillomar
