#pragma once

// The thumbnail code's one door to libvips. Internal to core/thumbnails.

#include "core/media/media_file.h"

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillomar::vips {

// Starts libvips once per process, on first use from any thread, with its operation cache off so
// memory stays bounded and one worker thread per image, and routes its warnings to the
// "Thumbnails" log at debug level.
// Returns false when libvips cannot start; every other call here then fails softly.
bool ensureStarted();

struct Unref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImagePtr = std::unique_ptr<VipsImage, Unref>;

// The loader libvips would pick for `bytes`, limited to the formats a phone photo or a cache file
// comes in: JPEG, PNG, WebP, GIF, TIFF, HEIF/HEIC/AVIF, and BMP. Nothing for anything else, so
// document, vector, text and scientific formats are never parsed.
enum class Format { jpeg, png, webp, gif, tiff, heif, bmp };
std::optional<Format> detectFormat(std::span<const std::uint8_t> bytes);

// Renders `image` as 8-bit sRGB with alpha, the core's Image. Evaluates the pipeline, so any
// decoding error surfaces here as nothing. Clears libvips' error buffer on failure.
std::shared_ptr<const Image> toImage(VipsImage* image);

// Scales `image` (upright by its orientation tag) so that neither side exceeds maxPixelSize;
// smaller images keep their size. Lazy: nothing is decoded yet.
ImagePtr fitWithin(VipsImage* image, int maxPixelSize);

// The image's orientation tag set to `orientation` (1 to 8); other values leave it upright.
ImagePtr withOrientation(VipsImage* image, int orientation);

// An 8-bit interleaved image of `bands` bands over a copy of `pixels`.
ImagePtr fromPixels(const std::uint8_t* pixels, int width, int height, int bands);

// JPEG bytes of `image` at `quality` (1 to 100), alpha flattened onto black. Nothing when the
// image cannot be written (no pixels, or sides beyond JPEG's limit).
std::optional<std::vector<std::uint8_t>> jpegBytes(const Image& image, int quality);

// Forgets libvips' accumulated error messages.
void clearError();

} // namespace quillomar::vips
