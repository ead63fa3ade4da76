#pragma once

#include "core/media/media_file.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace quillomar {

// Turns image bytes held in memory into a scaled, upright preview. Stateless: both functions may
// run on any thread at any time. They block while decoding, never throw and never log; they
// return null for empty bytes, a non-positive size and anything they cannot read.
//
// Formats: JPEG, HEIC/HEIF/AVIF, PNG, WebP, GIF (first frame), TIFF, BMP, and raw camera photos
// (DNG, CR2, NEF, ARW, ...). Nothing else is parsed.
class ThumbnailDecoder {
public:
    // The full first image, never an embedded preview: turned upright by its orientation tag and
    // scaled so that neither side exceeds maxPixelSize (smaller images keep their size). JPEG and
    // WebP shrink while loading.
    //
    // `fileExtension` is that of the file the bytes come from (any case, no dot); bytes of no file,
    // such as a phone's own thumbnail, pass none. Only a raw photo's extension (dng, raw, cr2, nef,
    // arw) lets the bytes go to LibRaw, which demosaics them at half size; a raw photo whose sensor
    // data is missing gives nothing.
    //
    // Memory stays in proportion to the bytes: an image whose header declares more pixels than its
    // size can hold is refused (see decoding_limits.h), and a raw photo declaring more photosites
    // than its bytes can hold gives its embedded preview, or nothing.
    static std::shared_ptr<const Image> decodeComplete(std::span<const std::uint8_t> bytes, int maxPixelSize,
                                                       std::string_view fileExtension = {});

    // Only a preview embedded in the bytes: a JPEG's EXIF thumbnail, a HEIF thumbnail, a raw
    // photo's preview. Turned upright by the photo's orientation and limited to maxPixelSize.
    // Never decodes the main image, so it also works on the first part of a file; null when no
    // embedded preview can be read.
    static std::shared_ptr<const Image> decodeEmbeddedOnly(std::span<const std::uint8_t> bytes, int maxPixelSize);
};

} // namespace quillomar
