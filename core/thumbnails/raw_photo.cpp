#include "core/thumbnails/raw_photo.h"

#include "core/thumbnails/box_shrink.h"
#include "core/thumbnails/decoding_limits.h"
#include "core/thumbnails/vips_support.h"
#include "platform/text.h"

#include <libraw/libraw.h>

#include <algorithm>

namespace quillomar::raw {

namespace {

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

// The photo's orientation tag (1 to 8) for LibRaw's flip code.
int orientationForFlip(int flip) {
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

// Opens the bytes; `recognised` tells whether LibRaw knows the format at all.
std::unique_ptr<LibRaw> open(std::span<const std::uint8_t> bytes, bool& recognised) {
    recognised = false;
    if (bytes.empty()) return nullptr;
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // LibRaw only reads from the buffer.
    const int status = processor->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (status == LIBRAW_FILE_UNSUPPORTED) return nullptr;
    recognised = true;
    if (status != LIBRAW_SUCCESS) return nullptr;
    return processor;
}

std::shared_ptr<const Image> fromBitmap(const libraw_processed_image_t& bitmap, int orientation, int maxPixelSize) {
    if (bitmap.bits != 8 || (bitmap.colors != 1 && bitmap.colors != 3)) return nullptr;
    const std::size_t expected =
        static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * bitmap.colors;
    if (bitmap.data_size < expected) return nullptr;
    // A box average down to just above the thumbnail's size takes one pass over the bitmap; the
    // resize that follows then works on a few hundred pixels a side.
    const int factor = boxShrinkFactor(bitmap.width, bitmap.height, maxPixelSize);
    vips::ImagePtr image;
    if (factor > 1) {
        const Bitmap small = boxShrink(bitmap.data, bitmap.width, bitmap.height, bitmap.colors, factor);
        image = vips::fromPixels(small.pixels.data(), small.width, small.height, small.bands);
    } else {
        image = vips::fromPixels(bitmap.data, bitmap.width, bitmap.height, bitmap.colors);
    }
    if (!image) return nullptr;
    auto turned = vips::withOrientation(image.get(), orientation);
    if (!turned) return nullptr;
    auto fitted = vips::fitWithin(turned.get(), maxPixelSize);
    return fitted ? vips::toImage(fitted.get()) : nullptr;
}

// Whether the bitmap shows anything: sensor data that is missing (a file cut short, strips
// beyond its end) comes out black from end to end.
bool showsAPicture(const libraw_processed_image_t& bitmap) {
    const std::size_t size = std::min<std::size_t>(
        bitmap.data_size, static_cast<std::size_t>(bitmap.width) * bitmap.height * bitmap.colors * (bitmap.bits / 8));
    return std::any_of(bitmap.data, bitmap.data + size, [](unsigned char value) { return value > 2; });
}

std::shared_ptr<const Image> fromJpeg(std::span<const std::uint8_t> jpeg, int orientation, int maxPixelSize) {
    if (vips::detectFormat(jpeg) != vips::Format::jpeg) return nullptr;
    VipsImage* scaled = nullptr;
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), &scaled, maxPixelSize, "height",
                              maxPixelSize, "size", VIPS_SIZE_DOWN, "no_rotate", TRUE, nullptr) != 0) {
        vips::clearError();
        return nullptr;
    }
    vips::ImagePtr owner(scaled);
    auto turned = vips::withOrientation(scaled, orientation);
    if (!turned) return nullptr;
    auto fitted = vips::fitWithin(turned.get(), maxPixelSize);
    return fitted ? vips::toImage(fitted.get()) : nullptr;
}

// The camera's preview of an opened photo.
std::shared_ptr<const Image> embeddedPreview(LibRaw& processor, int maxPixelSize) {
    if (processor.unpack_thumb() != LIBRAW_SUCCESS) return nullptr;
    int status = 0;
    ProcessedImage preview(processor.dcraw_make_mem_thumb(&status));
    if (!preview || status != LIBRAW_SUCCESS) return nullptr;
    const int orientation = orientationForFlip(processor.imgdata.sizes.flip);
    if (preview->type == LIBRAW_IMAGE_JPEG) {
        return fromJpeg(std::span<const std::uint8_t>(preview->data, preview->data_size), orientation, maxPixelSize);
    }
    if (preview->type == LIBRAW_IMAGE_BITMAP) return fromBitmap(*preview, orientation, maxPixelSize);
    return nullptr;
}

} // namespace

bool isRawPhotoExtension(std::string_view extension) {
    const std::string lower = text::lowercase(extension);
    return lower == "dng" || lower == "raw" || lower == "cr2" || lower == "nef" || lower == "arw";
}

Decoded decodeFull(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    Decoded result;
    if (maxPixelSize <= 0 || !vips::ensureStarted()) return result;
    auto processor = open(bytes, result.recognised);
    if (!processor) return result;

    // LibRaw allocates for the sensor its header declares before it reads a byte of its data.
    const auto& sizes = processor->imgdata.sizes;
    const std::uint64_t declared = static_cast<std::uint64_t>(sizes.raw_width) * sizes.raw_height;
    if (declared > limits::maximumRawPixels(bytes.size())) {
        result.image = embeddedPreview(*processor, maxPixelSize);
        return result;
    }

    // A DNG cut short: the strip or tiles its header points at run past the end of the bytes.
    // LibRaw would leave the missing part black (or whatever the memory held).
    const auto& unpacker = processor->get_internal_data_pointer()->unpacker_data;
    if (processor->imgdata.idata.dng_version != 0 &&
        (unpacker.data_offset < 0 ||
         static_cast<std::uint64_t>(unpacker.data_offset) + unpacker.data_size > bytes.size())) {
        return result;
    }

    auto& params = processor->imgdata.params;
    params.half_size = 1; // a preview needs no demosaicing at full resolution
    params.use_camera_wb = 1;
    params.output_bps = 8;
    if (processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) return result;
    int status = 0;
    // Already turned by the photo's orientation.
    ProcessedImage bitmap(processor->dcraw_make_mem_image(&status));
    if (!bitmap || status != LIBRAW_SUCCESS || bitmap->type != LIBRAW_IMAGE_BITMAP) return result;
    if (!showsAPicture(*bitmap)) return result;
    result.image = fromBitmap(*bitmap, 1, maxPixelSize);
    return result;
}

Decoded decodeEmbedded(std::span<const std::uint8_t> bytes, int maxPixelSize) {
    Decoded result;
    if (maxPixelSize <= 0 || !vips::ensureStarted()) return result;
    auto processor = open(bytes, result.recognised);
    if (!processor) return result;
    result.image = embeddedPreview(*processor, maxPixelSize);
    return result;
}

} // namespace quillomar::raw
