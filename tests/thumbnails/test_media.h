#pragma once

// Media made on the spot for the thumbnail tests: nothing is downloaded or checked in.

#include "core/media/media_file.h"
#include "tests/support/temporary_folder.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillomar::testing {

using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<std::uint8_t, 3>;

inline constexpr Colour red{230, 20, 20};
inline constexpr Colour green{20, 200, 40};
inline constexpr Colour blue{20, 30, 220};
inline constexpr Colour magenta{220, 30, 210};

// A JPEG whose stored pixels are `top` above `bottom`, with `orientation` (1 to 8) as its EXIF
// orientation tag; 0 writes no tag.
Bytes jpegImage(int width, int height, Colour top, Colour bottom, int orientation = 0, int quality = 75);

// `top` above `bottom` in the format libvips writes for `suffix` (".png", ".webp", ".gif", ".tif",
// ".heic", ".bmp", ...).
Bytes imageAs(const std::string& suffix, int width, int height, Colour top, Colour bottom);

// A HEIC of `colour` with a thumbnail of `thumbnailColour` no larger than thumbnailSize on a side.
Bytes heicWithThumbnail(int width, int height, Colour colour, Colour thumbnailColour, int thumbnailSize);

// A HEIC as a phone writes it: `top` above `bottom` stored width x height, turned by `orientation`
// (1 to 8) both in libheif's transform and in an EXIF tag, with a thumbnail of `thumbnailColour` no
// larger than thumbnailSize on a side under the same transform.
Bytes phoneHeic(int width, int height, Colour top, Colour bottom, Colour thumbnailColour, int thumbnailSize,
                int orientation);

// A JPEG of pseudo-random pixels, so it is large for its size.
Bytes noisyJpeg(int width, int height);

// `jpeg` with an EXIF block carrying `orientation` and, when not empty, `thumbnail` (JPEG bytes)
// as its embedded preview, placed right after the start marker.
Bytes withExif(const Bytes& jpeg, int orientation, const Bytes& thumbnail);

// A PNG with an alpha channel: `colour` at the given alpha.
Bytes pngImage(int width, int height, Colour colour, std::uint8_t alpha);

// An RGBA image of one colour.
std::shared_ptr<const Image> solidImage(int width, int height, Colour colour, std::uint8_t alpha = 255);

// A DNG whose 16-bit RGGB mosaic is rawWidth x rawHeight with red photosites high and the rest low
// (so it demosaics to red), and whose IFD0 holds a previewWidth x previewHeight RGB preview of
// `previewColour`, both under `orientation`.
Bytes tinyDng(int rawWidth, int rawHeight, int previewWidth, int previewHeight, Colour previewColour, int orientation);

// The same DNG cut short: its header declares a rawWidth x rawHeight mosaic in lossless JPEG, but
// the file ends 16 zero bytes into the sensor data, before the JPEG stream begins.
Bytes dngWithoutSensorData(int rawWidth, int rawHeight, int previewWidth, int previewHeight, Colour previewColour);

// Writes a one-second MP4 (MPEG-4 part 2, 25 frames per second) of `top` above `bottom`, each
// width x height/2, with the display matrix of `rotate` ("90", "180", ...; empty for none).
// Uses the ffmpeg program; throws std::runtime_error when it fails.
void writeVideo(const std::filesystem::path& path, int width, int height, Colour top, Colour bottom,
                const std::string& rotate = "");

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// The RGBA pixel at (x, y).
std::array<std::uint8_t, 4> pixel(const Image& image, int x, int y);
// Whether the pixel at (x, y) is within `tolerance` of `colour` in each channel.
bool looksLike(const Image& image, int x, int y, Colour colour, int tolerance = 45);

} // namespace quillomar::testing
