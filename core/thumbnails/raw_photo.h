#pragma once

// Raw camera photos (DNG, CR2, NEF, ARW and the rest LibRaw knows) through LibRaw, which
// demosaics them; libvips would show the undemosaiced sensor data. Internal to core/thumbnails.

#include "core/media/media_file.h"

#include <cstdint>
#include <memory>
#include <span>

namespace quillomar::raw {

struct Decoded {
    // Whether LibRaw took the bytes for a raw photo. When false, the caller may try other decoders.
    bool recognised = false;
    // Upright, no side above the maximum pixel size; null when the photo could not be decoded.
    std::shared_ptr<const Image> image;
};

// Decodes the sensor data at half size. Blocks; any thread; never throws.
Decoded decodeFull(std::span<const std::uint8_t> bytes, int maxPixelSize);

// Takes the preview the camera embedded (JPEG or bitmap), turned by the photo's orientation.
// Blocks; any thread; never throws.
Decoded decodeEmbedded(std::span<const std::uint8_t> bytes, int maxPixelSize);

} // namespace quillomar::raw
