#include "core/thumbnails/thumbnail_file.h"

#include "core/thumbnails/vips_support.h"

#include <bit>
#include <cstring>

namespace quillomar {

namespace {

// Whether the JPEG stream runs to its end-of-image marker: one cut short, even by a byte, does
// not. Walks the marker segments and the coded data between them; what follows the end is ignored,
// as decoders ignore it.
bool reachesItsEnd(std::span<const std::uint8_t> jpeg) {
    const std::size_t size = jpeg.size();
    std::size_t at = 2; // past the start-of-image marker
    while (at + 1 < size) {
        if (jpeg[at] != 0xFF) return false;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        if (at + 3 >= size) return false;
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2) return false;
        at += 2 + length;
        if (marker != 0xDA) continue;
        // Coded data after a start of scan, up to the next marker that is neither a stuffed 0xFF
        // nor a restart.
        while (at + 1 < size &&
               !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && !(jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7))) {
            ++at;
        }
    }
    return false;
}

std::shared_ptr<const Image> decodeBody(std::span<const std::uint8_t> body) {
    const auto format = vips::detectFormat(body);
    if (!format) return nullptr;
    // A body that does not decode completely is refused rather than shown with a grey or black
    // band. libjpeg reports missing data only as a warning, and not for every cut, so a JPEG must
    // also run to its end marker.
    if (*format == vips::Format::jpeg && !reachesItsEnd(body)) return nullptr;
    VipsImage* loaded =
        vips_image_new_from_buffer(body.data(), body.size(), "", "fail_on", VIPS_FAIL_ON_WARNING, nullptr);
    if (loaded == nullptr) {
        vips::clearError();
        return nullptr;
    }
    vips::ImagePtr image(loaded);
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    if (width <= 0 || height <= 0 || width > ThumbnailFile::maximumPixelSize ||
        height > ThumbnailFile::maximumPixelSize) {
        return nullptr;
    }
    return vips::toImage(image.get());
}

} // namespace

const std::array<std::uint8_t, 4>& ThumbnailFile::magic() {
    static const std::array<std::uint8_t, 4> bytes{'Q', 'L', 'T', '1'};
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ThumbnailFile::encode(const MediaThumbnail& thumbnail) {
    std::optional<std::vector<std::uint8_t>> jpeg;
    if (thumbnail.image) {
        jpeg = vips::jpegBytes(*thumbnail.image, jpegQuality);
        if (!jpeg) return std::nullopt;
    } else if (!thumbnail.duration) {
        return std::nullopt;
    }

    std::vector<std::uint8_t> bytes(magic().begin(), magic().end());
    bytes.push_back(thumbnail.duration ? 1 : 0);
    const std::uint64_t bits = thumbnail.duration ? std::bit_cast<std::uint64_t>(*thumbnail.duration) : 0;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    if (jpeg) bytes.insert(bytes.end(), jpeg->begin(), jpeg->end());
    return bytes;
}

std::optional<MediaThumbnail> ThumbnailFile::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < headerSize) return std::nullopt;
    if (std::memcmp(bytes.data(), magic().data(), magic().size()) != 0) return std::nullopt;

    MediaThumbnail thumbnail;
    if (bytes[4] == 1) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[5 + i]) << (8 * i);
        thumbnail.duration = std::bit_cast<double>(bits);
    }
    const auto body = bytes.subspan(headerSize);
    if (body.empty()) {
        if (!thumbnail.duration) return std::nullopt;
        return thumbnail;
    }
    thumbnail.image = decodeBody(body);
    if (!thumbnail.image) return std::nullopt;
    return thumbnail;
}

} // namespace quillomar
