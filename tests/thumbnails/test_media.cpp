/*
 * Makes the media that thumbnail tests feed to a fake phone. JPEG and PNG come from libvips, HEIC
 * with an embedded thumbnail from libheif, and JPEGs with an EXIF segment from libexif. DNG files
 * are laid out by hand with the TIFF writing helpers, and short videos come from the ffmpeg
 * command line. Pictures are split into a top and a bottom colour, so a test can tell which way
 * one was turned; pixel() and looksLike() read decoded Image results back for the checks.
 */
#include "tests/thumbnails/test_media.h"

#include "tests/support/tiff_writer.h"

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace quillomar::testing {

namespace fs = std::filesystem;

namespace {

// The static is set once, thread-safely; if libvips failed to start, every later call throws as
// well.
void startVips() {
    static const bool started = VIPS_INIT("quillomar-tests") == 0;
    if (!started) throw std::runtime_error("libvips did not start");
}

// Copies pixels into an 8-bit image of `bands` bands, tags it as sRGB and encodes it. An
// orientation of 0 writes no orientation tag, and quality is used only for JPEG. The buffer
// libvips returns is copied into Bytes and freed with g_free.
Bytes save(const std::vector<std::uint8_t>& pixels, int width, int height, int bands, const char* format,
           int orientation, int quality) {
    startVips();
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR);
    if (image == nullptr) throw std::runtime_error(vips_error_buffer());
    VipsImage* tagged = nullptr;
    vips_copy(image, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(image);
    if (orientation != 0) vips_image_set_int(tagged, VIPS_META_ORIENTATION, orientation);
    void* buffer = nullptr;
    std::size_t length = 0;
    const int status = std::strcmp(format, "jpeg") == 0
                           ? vips_jpegsave_buffer(tagged, &buffer, &length, "Q", quality, nullptr)
                           : vips_pngsave_buffer(tagged, &buffer, &length, nullptr);
    g_object_unref(tagged);
    if (status != 0) throw std::runtime_error(vips_error_buffer());
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

using namespace tiff;

} // namespace

Bytes jpegImage(int width, int height, Colour top, Colour bottom, int orientation, int quality) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Rows below height / 2 take top: with height 48, rows 0 to 23 are top; with an odd height
        // of 3, only row 0 is.
        const Colour& colour = y < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x)
            std::memcpy(&pixels[(static_cast<std::size_t>(y) * width + x) * 3], colour.data(), 3);
    }
    return save(pixels, width, height, 3, "jpeg", orientation, quality);
}

// The suffix picks the format through libvips's own lookup, as ".png" would. Unlike save, the
// image is written with no interpretation tag and no orientation.
Bytes imageAs(const std::string& suffix, int width, int height, Colour top, Colour bottom) {
    startVips();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const Colour& colour = y < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x) {
            std::memcpy(&pixels[(static_cast<std::size_t>(y) * width + x) * 3], colour.data(), 3);
        }
    }
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    void* buffer = nullptr;
    std::size_t length = 0;
    const int status = vips_image_write_to_buffer(image, suffix.c_str(), &buffer, &length, nullptr);
    g_object_unref(image);
    if (status != 0) throw std::runtime_error(vips_error_buffer());
    Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return bytes;
}

namespace {

void check(heif_error error) {
    if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
}

// `top` above `bottom`.
heif_image* heifImage(int width, int height, Colour top, Colour bottom) {
    heif_image* image = nullptr;
    check(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, width, height, 8));
    int stride = 0;
    // Rows are addressed by the stride libheif reports, which may be larger than width * 3.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        const Colour& colour = y < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x) std::memcpy(plane + y * stride + x * 3, colour.data(), 3);
    }
    return image;
}

// libheif's writer callback: appends each piece to the Bytes passed as userdata and always reports
// success.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<Bytes*>(userdata);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// An EXIF block ("Exif\0\0" and a little-endian TIFF header) whose IFD0 holds only `orientation`.
Bytes exifBlock(int orientation) {
    Bytes block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), {'I', 'I', 42, 0, 8, 0, 0, 0});        // IFD0 right after the header
    block.insert(block.end(), {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0}); // one entry: the orientation, a short
    // The short sits little-endian in the first two bytes of the four-byte value field, so an
    // orientation must fit in one byte.
    block.insert(block.end(), {static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0}); // no IFD1
    return block;
}

// `top` above `bottom` with a thumbnail of `thumbnailColour` no larger than thumbnailSize on a side.
// An orientation other than 0 is written as libheif's transform of both images and as an EXIF tag.
Bytes encodeHeic(int width, int height, Colour top, Colour bottom, Colour thumbnailColour, int thumbnailSize,
                 int orientation) {
    // Uses HEVC at quality 90. Every object made here is released after heif_context_write.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    if (orientation != 0) options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image* primary = heifImage(width, height, top, bottom);
    heif_image* other = heifImage(width, height, thumbnailColour, thumbnailColour);
    heif_image_handle* handle = nullptr;
    heif_image_handle* thumbnail = nullptr;
    check(heif_context_encode_image(context, primary, encoder, options, &handle));
    // The thumbnail is made from another picture, so a test can tell the two apart.
    check(heif_context_encode_thumbnail(context, other, handle, encoder, options, thumbnailSize, &thumbnail));
    if (orientation != 0) {
        const Bytes exif = exifBlock(orientation);
        check(heif_context_add_exif_metadata(context, handle, exif.data(), static_cast<int>(exif.size())));
    }
    Bytes bytes;
    // Writer interface version 1; bytes is handed through to appendTo as its userdata.
    heif_writer writer{1, appendTo};
    check(heif_context_write(context, &writer, &bytes));
    heif_image_handle_release(thumbnail);
    heif_image_handle_release(handle);
    heif_image_release(other);
    heif_image_release(primary);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

} // namespace

// One colour for the whole picture, a separate thumbnail colour, and no orientation.
Bytes heicWithThumbnail(int width, int height, Colour colour, Colour thumbnailColour, int thumbnailSize) {
    return encodeHeic(width, height, colour, colour, thumbnailColour, thumbnailSize, 0);
}

Bytes phoneHeic(int width, int height, Colour top, Colour bottom, Colour thumbnailColour, int thumbnailSize,
                int orientation) {
    return encodeHeic(width, height, top, bottom, thumbnailColour, thumbnailSize, orientation);
}

// A fixed seed gives the same noise on every run. Random pixels compress poorly, so the JPEG stays
// large for its dimensions.
Bytes noisyJpeg(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(7);
    for (auto& value : pixels) value = static_cast<std::uint8_t>(random());
    return save(pixels, width, height, 3, "jpeg", 0, 90);
}

// Builds an Intel-order EXIF block with IFD0's orientation and, when thumbnail is not empty,
// libexif's thumbnail data. It then splices the block into jpeg as an APP1 segment right after the
// two start-of-image bytes. The entry is unreferenced after adding because the IFD holds its own
// reference.
Bytes withExif(const Bytes& jpeg, int orientation, const Bytes& thumbnail) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, static_cast<ExifShort>(orientation));
    exif_entry_unref(entry);
    if (!thumbnail.empty()) {
        data->data = static_cast<unsigned char*>(std::malloc(thumbnail.size()));
        std::memcpy(data->data, thumbnail.data(), thumbnail.size());
        data->size = static_cast<unsigned int>(thumbnail.size());
    }
    unsigned char* block = nullptr;
    unsigned int length = 0;
    exif_data_save_data(data, &block, &length);
    exif_data_unref(data);
    // The segment length counts its own two bytes but not the marker, so a 100-byte block is
    // written as 102, that is 0x00 0x66; the total must fit in 16 bits.
    if (block == nullptr || length + 2 > 0xffff) throw std::runtime_error("EXIF block could not be made");

    Bytes out(jpeg.begin(), jpeg.begin() + 2); // start of image
    out.push_back(0xFF);
    out.push_back(0xE1);
    out.push_back(static_cast<std::uint8_t>((length + 2) >> 8));
    out.push_back(static_cast<std::uint8_t>((length + 2) & 0xff));
    out.insert(out.end(), block, block + length);
    std::free(block);
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Encoded as a four-band PNG so that alpha survives, unlike in jpegImage.
Bytes pngImage(int width, int height, Colour colour, std::uint8_t alpha) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), colour.begin(), colour.end());
        pixels.push_back(alpha);
    }
    return save(pixels, width, height, 4, "png", 0, 0);
}

// The same RGBA pixels as pngImage, handed straight to Image::make without any encoding.
std::shared_ptr<const Image> solidImage(int width, int height, Colour colour, std::uint8_t alpha) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        rgba.insert(rgba.end(), colour.begin(), colour.end());
        rgba.push_back(alpha);
    }
    return Image::make(width, height, std::move(rgba));
}

namespace {

// The DNG of tinyDng; without its sensor data, the file ends early in the strip that should hold it.
Bytes dng(int rawWidth, int rawHeight, int previewWidth, int previewHeight, Colour previewColour, int orientation,
          bool withSensorData) {
    // The header's IFD0 offset starts at zero and is patched by set32 once IFD0's place is known.
    // The preview and sensor strips come first, then the raw IFD, then IFD0, so every offset
    // exists before an IFD refers to it.
    Bytes out{'I', 'I', 42, 0, 0, 0, 0, 0};
    const auto previewOffset = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < previewWidth * previewHeight; ++i)
        out.insert(out.end(), previewColour.begin(), previewColour.end());
    const auto rawOffset = static_cast<std::uint32_t>(out.size());
    for (int y = 0; withSensorData && y < rawHeight; ++y) {
        // Samples are 16-bit. Even rows at even columns get 60000 and every other site 6000, so in
        // the R G / G B layout only the red sites are bright.
        for (int x = 0; x < rawWidth; ++x) put16(out, y % 2 == 0 && x % 2 == 0 ? 60000 : 6000); // R G / G B
    }
    const auto w = static_cast<std::uint32_t>(rawWidth);
    const auto h = static_cast<std::uint32_t>(rawHeight);
    // The full-size sensor IFD. Compression is 1 (uncompressed) when the samples are present,
    // otherwise 7, which declares lossless JPEG data that never comes; the byte count still claims
    // width * height * 2.
    const std::uint32_t rawIfd =
        writeIfd(out, {longs(254, {0}), longs(256, {w}), longs(257, {h}), shorts(258, {16}),
                       shorts(259, {static_cast<std::uint16_t>(withSensorData ? 1 : 7)}), shorts(262, {32803}),
                       longs(273, {rawOffset}), shorts(277, {1}), longs(278, {h}), longs(279, {w * h * 2}),
                       shorts(284, {1}), shorts(33421, {2, 2}), bytes(33422, {0, 1, 1, 2}), longs(50717, {65535})});
    const auto pw = static_cast<std::uint32_t>(previewWidth);
    const auto ph = static_cast<std::uint32_t>(previewHeight);
    // IFD0 describes the 8-bit RGB preview and reaches the sensor IFD through tag 330, which holds
    // rawIfd.
    const std::uint32_t ifd0 =
        writeIfd(out, {longs(254, {1}),
                       longs(256, {pw}),
                       longs(257, {ph}),
                       shorts(258, {8, 8, 8}),
                       shorts(259, {1}),
                       shorts(262, {2}),
                       ascii(271, "Quillomar"),
                       ascii(272, "Test"),
                       longs(273, {previewOffset}),
                       shorts(274, {static_cast<std::uint16_t>(orientation)}),
                       shorts(277, {3}),
                       longs(278, {ph}),
                       longs(279, {pw * ph * 3}),
                       shorts(284, {1}),
                       longs(330, {rawIfd}),
                       bytes(50706, {1, 4, 0, 0}),
                       ascii(50708, "Quillomar Test"),
                       rationals(50721, 10, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}}),
                       rationals(50728, 5, {{1, 1}, {1, 1}, {1, 1}}),
                       shorts(50778, {21})});
    set32(out, 4, ifd0);
    if (!withSensorData) {
        // The file ends 16 zero bytes into the strip of lossless JPEG, before its first marker
        // (StripOffsets is the raw IFD's seventh entry).
        set32(out, rawIfd + 2 + 6 * 12 + 8, static_cast<std::uint32_t>(out.size()));
        out.resize(out.size() + 16, 0);
    }
    return out;
}

} // namespace

Bytes tinyDng(int rawWidth, int rawHeight, int previewWidth, int previewHeight, Colour previewColour, int orientation) {
    return dng(rawWidth, rawHeight, previewWidth, previewHeight, previewColour, orientation, true);
}

Bytes dngWithoutSensorData(int rawWidth, int rawHeight, int previewWidth, int previewHeight, Colour previewColour) {
    return dng(rawWidth, rawHeight, previewWidth, previewHeight, previewColour, 1, false);
}

void writeVideo(const fs::path& path, int width, int height, Colour top, Colour bottom, const std::string& rotate) {
    // Formats a colour as 0xRRGGBB for ffmpeg's color source.
    auto hex = [](Colour c) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x%02x%02x", c[0], c[1], c[2]);
        return std::string("0x") + text;
    };
    // Each half is height / 2 rows, so an odd height loses a row: 48 gives two 32x24 halves
    // stacked to 32x48. d=1 makes the clip one second long.
    const std::string size = std::to_string(width) + "x" + std::to_string(height / 2);
    const std::string graph = "color=c=" + hex(top) + ":s=" + size + ":d=1[a];color=c=" + hex(bottom) + ":s=" + size +
                              ":d=1[b];[a][b]vstack[out0]";
    // With a rotation, the first pass writes a side file that the second pass copies into path and
    // then deletes.
    const fs::path plain = rotate.empty() ? path : fs::path(path.string() + ".plain.mp4");
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i '" + graph +
                          "' -c:v mpeg4 -q:v 2 -pix_fmt yuv420p '" + plain.string() + "'";
    // The display matrix is written when the stream is copied with a "rotate" tag.
    if (!rotate.empty()) {
        command += " && ffmpeg -nostdin -v error -y -i '" + plain.string() +
                   "' -c copy -metadata:s:v:0 rotate=" + rotate + " '" + path.string() + "' && rm -f '" +
                   plain.string() + "'";
    }
    // system returns -1 when no shell could run; anything but a normal exit with status 0 counts
    // as failure.
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("ffmpeg could not make a test video: " + command);
    }
}

// Reads the whole file as bytes; a file that cannot be opened gives empty Bytes rather than an
// error.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    // Truncates any existing file; a failed open or write leaves the stream failed, which throws
    // below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
}

std::array<std::uint8_t, 4> pixel(const Image& image, int x, int y) {
    // Pixels are four RGBA bytes each, row after row with no padding; at() throws when the index
    // runs past the buffer.
    const auto at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba.at(at), image.rgba.at(at + 1), image.rgba.at(at + 2), image.rgba.at(at + 3)};
}

bool looksLike(const Image& image, int x, int y, Colour colour, int tolerance) {
    const auto p = pixel(image, x, y);
    // Only red, green and blue are compared, each within tolerance; alpha is ignored.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(static_cast<int>(p[i]) - static_cast<int>(colour[i])) > tolerance) return false;
    }
    return true;
}

} // namespace quillomar::testing

// LeakSanitizer reads this when the program starts. The HEVC encoder that libheif uses to write the
// test HEIC files keeps two blocks it never frees; nothing of ours is excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
