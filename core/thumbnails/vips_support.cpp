/*
 * Wraps libvips for thumbnail work. It starts the library once with its operation cache off and
 * one worker per image, maps the loader libvips picks for a buffer to an accepted Format, and
 * converts between VipsImage and 8-bit RGBA Image in both directions. Each failing libvips call is
 * followed by clearError, so a stale message never attaches to a later call. Chained operations go
 * through replace, which moves an ImagePtr on to an operation's output only when that operation
 * succeeded.
 */
#include "core/thumbnails/vips_support.h"

#include "platform/log.h"

#include <cstring>

namespace quillomar::vips {

namespace {

// Routes libvips warnings and messages to the debug log. A null message is logged as empty.
void logWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    log::category("Thumbnails")->debug("libvips: {}", message != nullptr ? message : "");
}

// Takes ownership of `out` when `status` reports success; otherwise clears the error. `out` is a
// reference: it is read only after the call that fills it, whatever order arguments run in.
bool replace(ImagePtr& image, int status, VipsImage*& out) {
    // On failure the ImagePtr keeps its previous image, so a caller may carry on with the
    // unconverted input.
    if (status != 0) {
        clearError();
        return false;
    }
    image.reset(out);
    return true;
}

// Takes a reference of its own, so the returned ImagePtr can be dropped without touching the
// caller's hold on the image.
ImagePtr referenced(VipsImage* image) {
    g_object_ref(image);
    return ImagePtr(image);
}

} // namespace

bool ensureStarted() {
    // A function-local static runs its initialiser once, even with several threads calling at
    // once. A failed start is remembered and never retried.
    static const bool started = [] {
        if (VIPS_INIT("quillomar") != 0) {
            log::category("Thumbnails")->error("libvips could not start: {}", vips_error_buffer());
            clearError();
            return false;
        }
        // Thumbnails are made once per file: a cache of operations would only hold memory.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        // Files are decoded side by side on the store's threads, each image small: one worker per
        // image keeps the thread count (and the memory each thread holds) low.
        vips_concurrency_set(1);
        // Only the "VIPS" log domain, at warning and message level, goes to logWarning.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), logWarning,
                          nullptr);
        return true;
    }();
    return started;
}

void clearError() { vips_error_clear(); }

// Answers with a Format only for the loaders listed below. Empty bytes, a library that did not
// start, or any other loader give nothing.
std::optional<Format> detectFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !ensureStarted()) return std::nullopt;
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (loader == nullptr) {
        clearError();
        return std::nullopt;
    }
    const std::string_view name(loader);
    if (name == "VipsForeignLoadJpegBuffer") return Format::jpeg;
    if (name == "VipsForeignLoadPngBuffer") return Format::png;
    if (name == "VipsForeignLoadWebpBuffer") return Format::webp;
    if (name == "VipsForeignLoadNsgifBuffer" || name == "VipsForeignLoadGifBuffer") return Format::gif;
    if (name == "VipsForeignLoadTiffBuffer") return Format::tiff;
    if (name == "VipsForeignLoadHeifBuffer") return Format::heif;
    // ImageMagick would read almost anything; it is let in for BMP alone.
    if (name.starts_with("VipsForeignLoadMagick") && bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return Format::bmp;
    }
    return std::nullopt;
}

// Normalises any input to 8-bit sRGB with exactly four bands, then copies the rendered pixels into
// an Image.
std::shared_ptr<const Image> toImage(VipsImage* input) {
    if (input == nullptr) return nullptr;
    ImagePtr image = referenced(input);
    VipsImage* out = nullptr;

    // The colourspace conversion runs when the guessed interpretation is not sRGB or the samples
    // are not 8-bit. Its failure is tolerated, and the input goes on unchanged.
    if (vips_image_guess_interpretation(image.get()) != VIPS_INTERPRETATION_sRGB ||
        image->BandFmt != VIPS_FORMAT_UCHAR) {
        // Grey, 16-bit, CMYK, Lab and the like: libvips converts them; what it cannot convert is
        // cast below as it stands.
        replace(image, vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr), out);
    }
    // Samples that are still not 8-bit are cast. A failed cast ends with nothing.
    if (image->BandFmt != VIPS_FORMAT_UCHAR &&
        !replace(image, vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr), out)) {
        return nullptr;
    }

    switch (image->Bands) {
    // One grey band is repeated into R, G and B, then an opaque alpha of 255 is appended.
    case 1: {
        VipsImage* grey[3] = {image.get(), image.get(), image.get()};
        if (!replace(image, vips_bandjoin(grey, &out, 3, nullptr), out)) return nullptr;
        if (!replace(image, vips_bandjoin_const1(image.get(), &out, 255.0, nullptr), out)) return nullptr;
        break;
    }
    // Grey plus alpha becomes grey three times followed by the alpha. greyOwner and alphaOwner
    // keep both bands alive until the join has been made.
    case 2: {
        VipsImage* grey = nullptr;
        VipsImage* alpha = nullptr;
        if (vips_extract_band(image.get(), &grey, 0, nullptr) != 0) {
            clearError();
            return nullptr;
        }
        ImagePtr greyOwner(grey);
        if (vips_extract_band(image.get(), &alpha, 1, nullptr) != 0) {
            clearError();
            return nullptr;
        }
        ImagePtr alphaOwner(alpha);
        VipsImage* bands[4] = {grey, grey, grey, alpha};
        if (!replace(image, vips_bandjoin(bands, &out, 4, nullptr), out)) return nullptr;
        break;
    }
    // RGB gains an opaque alpha of 255.
    case 3:
        if (!replace(image, vips_bandjoin_const1(image.get(), &out, 255.0, nullptr), out)) return nullptr;
        break;
    case 4: break;
    // With more than four bands, bands 0 to 3 are kept, which is "n" = 4 starting at band 0.
    default:
        if (!replace(image, vips_extract_band(image.get(), &out, 0, "n", 4, nullptr), out)) return nullptr;
        break;
    }

    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    if (width <= 0 || height <= 0) return nullptr;
    std::size_t size = 0;
    // libvips evaluates lazily, so the decode and every step above actually run here, while the
    // whole image is rendered into one buffer.
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (memory == nullptr) {
        clearError();
        return nullptr;
    }
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::uint8_t> rgba;
    // A buffer whose size is not width x height x 4 is dropped. The libvips buffer is freed either
    // way before the check below.
    if (size == expected) {
        const auto* bytes = static_cast<const std::uint8_t*>(memory);
        rgba.assign(bytes, bytes + size);
    }
    g_free(memory);
    if (rgba.size() != expected) return nullptr;
    return Image::make(width, height, std::move(rgba));
}

// Shrinks the image to fit a maxPixelSize square, keeping the aspect ratio. VIPS_SIZE_DOWN never
// enlarges: 4000x3000 with 320 becomes 320x240, and 200x100 stays as it is.
ImagePtr fitWithin(VipsImage* image, int maxPixelSize) {
    if (image == nullptr || maxPixelSize <= 0) return nullptr;
    VipsImage* out = nullptr;
    if (vips_thumbnail_image(image, &out, maxPixelSize, "height", maxPixelSize, "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        clearError();
        return nullptr;
    }
    return ImagePtr(out);
}

// Sets the orientation tag on a copy, so the input's metadata is untouched. A value outside 1 to 8
// is stored as 1.
ImagePtr withOrientation(VipsImage* image, int orientation) {
    VipsImage* out = nullptr;
    if (vips_copy(image, &out, nullptr) != 0) {
        clearError();
        return nullptr;
    }
    vips_image_set_int(out, VIPS_META_ORIENTATION, orientation >= 1 && orientation <= 8 ? orientation : 1);
    return ImagePtr(out);
}

// Copies width x height x bands bytes from `pixels`, so the caller must supply at least that many.
// Three or more bands are tagged sRGB, and fewer are tagged black and white.
ImagePtr fromPixels(const std::uint8_t* pixels, int width, int height, int bands) {
    if (!ensureStarted() || width <= 0 || height <= 0 || bands <= 0) return nullptr;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bands;
    VipsImage* image = vips_image_new_from_memory_copy(pixels, size, width, height, bands, VIPS_FORMAT_UCHAR);
    if (image == nullptr) {
        clearError();
        return nullptr;
    }
    ImagePtr owner(image);
    VipsImage* out = nullptr;
    const auto interpretation = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    if (vips_copy(image, &out, "interpretation", interpretation, nullptr) != 0) {
        clearError();
        return nullptr;
    }
    return ImagePtr(out);
}

// Refuses an Image whose byte count is not width x height x 4.
std::optional<std::vector<std::uint8_t>> jpegBytes(const Image& image, int quality) {
    if (!ensureStarted() || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return std::nullopt;
    }
    // Wraps the pixels without copying; they outlive every image made from them here.
    VipsImage* wrapped = vips_image_new_from_memory(image.rgba.data(), image.rgba.size(), image.width, image.height, 4,
                                                    VIPS_FORMAT_UCHAR);
    if (wrapped == nullptr) {
        clearError();
        return std::nullopt;
    }
    ImagePtr current(wrapped);
    VipsImage* out = nullptr;
    // The wrapped pixels are tagged sRGB, then vips_flatten drops the alpha by blending onto its
    // default background, because JPEG stores no alpha.
    if (!replace(current, vips_copy(current.get(), &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), out) ||
        !replace(current, vips_flatten(current.get(), &out, nullptr), out)) {
        return std::nullopt;
    }
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(current.get(), &buffer, &length, "Q", quality, nullptr) != 0) {
        clearError();
        return std::nullopt;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The encoded bytes are copied into a vector so the libvips buffer can be freed with g_free.
    std::vector<std::uint8_t> jpeg(bytes, bytes + length);
    g_free(buffer);
    return jpeg;
}

} // namespace quillomar::vips
