#pragma once

// Raw camera photos (DNG, CR2, NEF, ARW and the rest LibRaw knows) through LibRaw, which
// demosaics them; libvips would show the undemosaiced sensor data. Internal to core/thumbnails.

#include "core/media/media_file.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace quillomar::raw {

struct Decoded {
    // Whether LibRaw took the bytes for a raw photo. When false, the caller may try other decoders.
    bool recognised = false;
    // Upright, no side above the maximum pixel size; null when the photo could not be decoded.
    std::shared_ptr<const Image> image;
};

// Whether a file of this extension (any case) is a raw photo: dng, raw, cr2, nef, arw. Only such
// files go to LibRaw, which takes some cameras' files by their size alone and would make noise of
// any other bytes of that size.
bool isRawPhotoExtension(std::string_view extension);

// Decodes the sensor data at half size. A photo whose header declares more photosites than its
// bytes can hold (limits::maximumRawPixels) gives its embedded preview instead, or nothing, so
// memory stays bounded whatever the header claims. A photo without its sensor data gives
// nothing: a DNG whose data runs past the end of the bytes, or sensor data that comes out black
// from end to end. Blocks; any thread; never throws.
Decoded decodeFull(std::span<const std::uint8_t> bytes, int maxPixelSize);

// Takes the preview the camera embedded (JPEG or bitmap), turned by the photo's orientation.
// Blocks; any thread; never throws.
Decoded decodeEmbedded(std::span<const std::uint8_t> bytes, int maxPixelSize);

} // namespace quillomar::raw
