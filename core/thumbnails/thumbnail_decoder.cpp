#include "core/thumbnails/thumbnail_decoder.h"

#include "core/thumbnails/decoding_limits.h"
#include "core/thumbnails/raw_photo.h"
#include "core/thumbnails/vips_support.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <climits>

namespace quillomar {

namespace {

using vips::Format;

std::shared_ptr<const Image> scaledFromBuffer(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    VipsImage* scaled = nullptr;
    // Shrinks while loading where the format allows it, and turns by the orientation tag.
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &scaled, maxPixelSize, "height",
                              maxPixelSize, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        vips::clearError();
        return nullptr;
    }
    vips::ImagePtr owner(scaled);
    return vips::toImage(scaled);
}

std::uint64_t declaredPixels(VipsImage* header) {
    return static_cast<std::uint64_t>(vips_image_get_width(header)) *
           static_cast<std::uint64_t>(vips_image_get_height(header));
}

// Whether the image the bytes declare is small enough for their size (limits::maximumImagePixels).
// Reads the header alone.
bool withinPixelBudget(std::span<const std::uint8_t> bytes) {
    VipsImage* header =
        vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (header == nullptr) {
        vips::clearError();
        return false;
    }
    vips::ImagePtr owner(header);
    return declaredPixels(header) <= limits::maximumImagePixels(bytes.size());
}

// One image of a HEIF, read as a single top-to-bottom pass: a thumbnail is made in one
// sequential pipeline, never through a full-size copy of the decoded picture. Reads the header
// alone until the pixels are asked for.
vips::ImagePtr loadHeif(std::span<const std::uint8_t> bytes, bool thumbnail) {
    VipsImage* image = nullptr;
    if (vips_heifload_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &image, "thumbnail",
                             thumbnail ? TRUE : FALSE, "access", VIPS_ACCESS_SEQUENTIAL, nullptr) != 0) {
        vips::clearError();
        return nullptr;
    }
    return vips::ImagePtr(image);
}

// The file's own thumbnail, or null when it has none. Asked for a thumbnail the file does not
// have, the loader gives the primary image: only a size that differs from the primary's is a real
// thumbnail.
std::shared_ptr<const Image> heifThumbnail(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    const auto primary = loadHeif(bytes, false);
    const auto thumbnail = loadHeif(bytes, true);
    if (!primary || !thumbnail ||
        (vips_image_get_width(primary.get()) == vips_image_get_width(thumbnail.get()) &&
         vips_image_get_height(primary.get()) == vips_image_get_height(thumbnail.get())) ||
        declaredPixels(thumbnail.get()) > limits::maximumImagePixels(bytes.size())) {
        return nullptr;
    }
    auto fitted = vips::fitWithin(thumbnail.get(), maxPixelSize);
    return fitted ? vips::toImage(fitted.get()) : nullptr;
}

// The primary image of a HEIF, whatever thumbnail the file carries: libheif turns it upright, and
// it is shrunk as it streams out of the decoder. (libvips' own thumbnail call would shrink the
// file's thumbnail instead when that is larger than the target.)
std::shared_ptr<const Image> heifComplete(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    const auto primary = loadHeif(bytes, false);
    if (!primary || declaredPixels(primary.get()) > limits::maximumImagePixels(bytes.size())) return nullptr;
    auto fitted = vips::fitWithin(primary.get(), maxPixelSize);
    return fitted ? vips::toImage(fitted.get()) : nullptr;
}

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

int exifOrientation(ExifData* data) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
    return exif_get_short(entry->data, exif_data_get_byte_order(data));
}

std::shared_ptr<const Image> exifThumbnail(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    const auto length = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), UINT_MAX));
    std::unique_ptr<ExifData, ExifDataUnref> data(exif_data_new_from_data(bytes.data(), length));
    if (!data || data->data == nullptr || data->size == 0) return nullptr;
    const std::span<const std::uint8_t> preview(data->data, data->size);
    if (vips::detectFormat(preview) != Format::jpeg) return nullptr;

    VipsImage* scaled = nullptr;
    // The preview carries no orientation of its own; the photo's applies to it.
    if (vips_thumbnail_buffer(data->data, data->size, &scaled, maxPixelSize, "height", maxPixelSize, "size",
                              VIPS_SIZE_DOWN, "no_rotate", TRUE, nullptr) != 0) {
        vips::clearError();
        return nullptr;
    }
    vips::ImagePtr owner(scaled);
    auto turned = vips::withOrientation(scaled, exifOrientation(data.get()));
    if (!turned) return nullptr;
    auto fitted = vips::fitWithin(turned.get(), maxPixelSize);
    return fitted ? vips::toImage(fitted.get()) : nullptr;
}

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

} // namespace

std::shared_ptr<const Image> ThumbnailDecoder::decodeComplete(std::span<const std::uint8_t> bytes, int maxPixelSize,
                                                              std::string_view fileExtension) {
    if (bytes.empty() || maxPixelSize <= 0 || !vips::ensureStarted()) return nullptr;
    if (raw::isRawPhotoExtension(fileExtension)) {
        auto raw = raw::decodeFull(bytes, maxPixelSize);
        if (raw.recognised) return raw.image;
    }
    const auto format = vips::detectFormat(bytes);
    if (!format) return nullptr;
    if (*format == Format::heif) return heifComplete(bytes, maxPixelSize);
    if (!withinPixelBudget(bytes)) return nullptr;
    return scaledFromBuffer(bytes, maxPixelSize);
}

std::shared_ptr<const Image> ThumbnailDecoder::decodeEmbeddedOnly(std::span<const std::uint8_t> bytes,
                                                                  int maxPixelSize) {
    if (bytes.empty() || maxPixelSize <= 0 || !vips::ensureStarted()) return nullptr;
    if (looksLikeJpeg(bytes)) return exifThumbnail(bytes, maxPixelSize);
    const auto format = vips::detectFormat(bytes);
    if (format == Format::heif) return heifThumbnail(bytes, maxPixelSize);
    if (!format || *format == Format::tiff) return raw::decodeEmbedded(bytes, maxPixelSize).image;
    return nullptr;
}

} // namespace quillomar
