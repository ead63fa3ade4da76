#pragma once

#include "core/media/media_file.h"
#include "core/media/media_kind.h"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace quillomar {

// A preview of a file on this computer, as the fixture phone gives its thumbnails.
// A video gives its first frame and, when known and finite, its duration; without a frame there
// is no thumbnail. Anything else is decoded as a photo (upright, no side over maxPixelSize); a
// photo over FileThumbnailMaker::maximumPhotoBytes, or one that cannot be read, gives none.
// Blocks; any thread; throws only CancellationError.
std::optional<MediaThumbnail> localFileThumbnail(const std::filesystem::path& file, MediaKind kind, int maxPixelSize,
                                                 std::stop_token stop);

} // namespace quillomar
