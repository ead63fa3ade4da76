#pragma once

#include "core/media/media_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillomar {

// The bytes of one thumbnail cache file ("QLT1"): a 13-byte header, then an image body.
//
//   offset 0   4 bytes  "QLT1"
//   offset 4   1 byte   1 when a duration is stored, 0 when not
//   offset 5   8 bytes  the duration in seconds, IEEE 754 binary64, little-endian; zeros when none
//   offset 13  rest     JPEG at quality 80; nothing when the thumbnail has no image
//
// The duration keeps its exact bit pattern (negative, zero and NaN included). Both operations are
// pure, never throw and may run on any thread at the same time.
class ThumbnailFile {
public:
    static constexpr std::size_t headerSize = 13;
    static constexpr int jpegQuality = 80;
    // A body whose header claims more pixels than this on either side is refused before its
    // pixels are decoded: cache files are read back as outside input.
    static constexpr int maximumPixelSize = 4096;

    static const std::array<std::uint8_t, 4>& magic();

    // The file's bytes; nothing when the thumbnail has neither image nor duration, or when its
    // image cannot be written as JPEG (then even a duration is not stored).
    static std::optional<std::vector<std::uint8_t>> encode(const MediaThumbnail& thumbnail);

    // The thumbnail; nothing when the bytes are shorter than the header, the magic differs, there
    // is neither body nor duration, or the body is not a readable, complete image of an accepted
    // format no larger than maximumPixelSize on a side: a JPEG body must run to its end marker
    // and decode without a warning, so a file cut short is a miss. Only the flag value 1 means a duration.
    // The body is decoded as it stands, without scaling or turning.
    static std::optional<MediaThumbnail> decode(std::span<const std::uint8_t> bytes);
};

} // namespace quillomar
