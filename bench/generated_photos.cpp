/*
 * Writes photo-like test files for the benches: a baseline JPEG and HEIC saved straight from
 * libvips, a HEIC with an orientation and a HEVC thumbnail built through libheif, and a DNG
 * assembled byte by byte with the TIFF writer helpers. Every format starts from the same synthetic
 * picture made by photo(), so a given seed gives the same scene in each format. pixelsOf turns
 * that picture into interleaved 8-bit RGB rows, which the HEIC and DNG writers copy from. Library
 * failures are turned into std::runtime_error by the two check overloads.
 */
#include "bench/generated_photos.h"
#include "tests/support/tiff_writer.h"

#include <libheif/heif.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace benchPhotos {

namespace fs = std::filesystem;
using namespace quillomar::testing::tiff;

// libvips calls return 0 on success; otherwise the message waiting in vips' error buffer becomes
// the exception text.
void check(int status) {
    if (status != 0) throw std::runtime_error(vips_error_buffer());
}

namespace {

// A photo-like picture: smooth colour gradients with fine grain, so it carries about as much detail
// as a phone's. 8-bit sRGB; the caller unrefs it.
VipsImage* photo(int width, int height, int seed) {
    VipsImage* bands[3] = {nullptr, nullptr, nullptr};
    for (int b = 0; b < 3; ++b) {
        VipsImage* sines = nullptr;
        // vips_sines yields values in -1..1, and the linear step maps them to 38..218, which
        // leaves room for the grain. The frequencies change with the band and the seed, so each
        // seed draws a different picture.
        check(vips_sines(&sines, width, height, "hfreq", 1.5 + b + seed * 0.3, "vfreq", 2.0 + seed * 0.2, nullptr));
        check(vips_linear1(sines, &bands[b], 90.0, 128.0, nullptr));
        g_object_unref(sines);
    }
    VipsImage* base = nullptr;
    VipsImage* grain = nullptr;
    VipsImage* sum = nullptr;
    VipsImage* out = nullptr;
    VipsImage* tagged = nullptr;
    check(vips_bandjoin(bands, &base, 3, nullptr));
    for (auto* band : bands) g_object_unref(band);
    check(vips_gaussnoise(&grain, width, height, "sigma", 14.0, "mean", 0.0, "seed", seed, nullptr));
    check(vips_add(base, grain, &sum, nullptr));
    check(vips_cast_uchar(sum, &out, nullptr));
    check(vips_copy(out, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr));
    // The intermediate images can be released here because each vips result keeps its own
    // references to its inputs, so tagged stays valid.
    for (auto* image : {base, grain, sum, out}) g_object_unref(image);
    return tagged;
}

// For photo()'s 8-bit, 3-band output, the buffer holds width * height * 3 bytes of interleaved
// RGB, row after row; the callers index it that way.
Bytes pixelsOf(VipsImage* image) {
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    if (memory == nullptr) throw std::runtime_error(vips_error_buffer());
    Bytes bytes(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return bytes;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
}

} // namespace

// A file that cannot be opened gives empty Bytes rather than an exception.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


void writeJpeg(const fs::path& path, int seed) {
    VipsImage* image = photo(4000, 3000, seed);
    const int status = vips_jpegsave(image, path.c_str(), "Q", 90, nullptr);
    // The image is released before the status is checked, so it is freed on failure as well.
    g_object_unref(image);
    check(status);
}


void writeHeic(const fs::path& path, int seed) {
    VipsImage* image = photo(4032, 3024, seed);
    void* buffer = nullptr;
    std::size_t length = 0;
    const int status = vips_heifsave_buffer(image, &buffer, &length, "Q", 80, "compression",
                                            VIPS_FOREIGN_HEIF_COMPRESSION_HEVC, nullptr);
    g_object_unref(image);
    check(status);
    writeFile(path, Bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length));
    g_free(buffer);
}

namespace {

void check(heif_error error) {
    if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
}

// libheif's writer callback: userdata is the Bytes handed to heif_context_write, and each chunk it
// passes is appended to it.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<Bytes*>(userdata);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A HEIC as a phone writes it: the picture stored 4032x3024 with its own thumbnail of 320x240
// beside it, both HEVC. Odd seeds are portrait shots: stored the same way, with an orientation
// that turns them upright (so the thumbnail is shown 240x320).
} // namespace

// The picture is stored 4032x3024 with its own 320x240 HEVC thumbnail beside it. Odd seeds are
// portrait shots: stored the same way, with an orientation that turns them upright, so the
// thumbnail is shown 240x320.
void writePhoneHeic(const fs::path& path, int seed) {
    constexpr int width = 4032;
    constexpr int height = 3024;
    VipsImage* picture = photo(width, height, seed);
    const Bytes rgb = pixelsOf(picture);
    g_object_unref(picture);

    heif_image* image = nullptr;
    check(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, width, height, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the plane's stride can be wider than width * 3 bytes.
    for (int y = 0; y < height; ++y) {
        std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, &rgb[static_cast<std::size_t>(y) * width * 3],
                    static_cast<std::size_t>(width) * 3);
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    // For example, seed 3 gets the 90° clockwise orientation and seed 4 gets the normal one.
    options->image_orientation = seed % 2 == 1 ? heif_orientation_rotate_90_cw : heif_orientation_normal;
    heif_image_handle* handle = nullptr;
    heif_image_handle* thumbnail = nullptr;
    Bytes bytes;
    heif_writer writer{1, appendTo};
    // Each step runs only while the status is still OK. All handles are released before check, so
    // a failure part-way does not leave libheif objects behind.
    heif_error status = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (status.code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 50);
        status = heif_context_encode_image(context, image, encoder, options, &handle);
    }
    if (status.code == heif_error_Ok) {
        // The size 320 bounds the thumbnail's longer side, so a 4032x3024 picture gives 320x240.
        status = heif_context_encode_thumbnail(context, image, handle, encoder, options, 320, &thumbnail);
    }
    if (status.code == heif_error_Ok) status = heif_context_write(context, &writer, &bytes);
    if (thumbnail != nullptr) heif_image_handle_release(thumbnail);
    if (handle != nullptr) heif_image_handle_release(handle);
    if (encoder != nullptr) heif_encoder_release(encoder);
    heif_encoding_options_free(options);
    heif_context_free(context);
    heif_image_release(image);
    check(status);
    writeFile(path, bytes);
}

// A DNG of a 4032x3024 photo-like picture: a 256x192 RGB preview in IFD0 and the main image in a
// SubIFD, either an RGGB mosaic (one 16-bit sample a photosite) or linear raw (three 16-bit
// samples a pixel), uncompressed, with 12-bit values over a black level of 256.
void writeDng(const fs::path& path, int seed, bool linear) {
    // The main image is a 4032x3024 photo-like picture in a SubIFD, with a 256x192 RGB preview in
    // IFD0.
    constexpr int width = 4032;
    constexpr int height = 3024;
    VipsImage* picture = photo(width, height, seed);
    const Bytes rgb = pixelsOf(picture);
    VipsImage* small = nullptr;
    check(vips_thumbnail_image(picture, &small, 256, nullptr));
    const Bytes preview = pixelsOf(small);
    const int previewWidth = vips_image_get_width(small);
    const int previewHeight = vips_image_get_height(small);
    g_object_unref(small);
    g_object_unref(picture);

    // 8-bit sRGB back to rough linear 12-bit light, over the black level.
    std::uint16_t curve[256];
    // Example: v = 0 gives 256, the black level written below, and v = 255 gives 256 + 3800 =
    // 4056, which stays under the white level of 4095.
    for (int v = 0; v < 256; ++v) curve[v] = static_cast<std::uint16_t>(256 + 3800.0 * std::pow(v / 255.0, 2.2));

    // Little-endian TIFF header; the four zero bytes that end it are the first-IFD offset, patched
    // once IFD0's position is known.
    Bytes out{'I', 'I', 42, 0, 0, 0, 0, 0};
    const auto previewOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), preview.begin(), preview.end());
    const auto rawOffset = static_cast<std::uint32_t>(out.size());
    const int samples = linear ? 3 : 1;
    // Reserving up front keeps the roughly 24 MiB (mosaic) or 73 MiB (linear) of samples from
    // being reallocated as they are appended.
    out.reserve(out.size() + static_cast<std::size_t>(width) * height * samples * 2 + 4096);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (linear) {
                for (int c = 0; c < 3; ++c) put16(out, curve[pixel[c]]);
            } else {
                // RGGB layout: on even rows x = 0 takes red and x = 1 green; on odd rows x = 0
                // takes green and x = 1 blue.
                const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2); // R G / G B
                put16(out, curve[pixel[channel]]);
            }
        }
    }
    const auto rawBytes = static_cast<std::uint32_t>(out.size()) - rawOffset;
    // Rows per strip equals the height, so the raw samples form a single strip at rawOffset,
    // rawBytes long.
    std::vector<Entry> raw{longs(254, {0}),         longs(256, {width}),
                           longs(257, {height}),    shorts(258, std::vector<std::uint16_t>(samples, 16)),
                           shorts(259, {1}),        shorts(262, {static_cast<std::uint16_t>(linear ? 34892 : 32803)}),
                           longs(273, {rawOffset}), shorts(277, {static_cast<std::uint16_t>(samples)}),
                           longs(278, {height}),    longs(279, {rawBytes}),
                           shorts(284, {1}),        longs(50714, {256}),
                           longs(50717, {4095})};
    // The CFA entries describe the 2x2 R G / G B pattern and apply only to the mosaic, not to
    // linear raw.
    if (!linear) {
        raw.push_back(shorts(33421, {2, 2}));
        raw.push_back(Entry{33422, 1, 4, {0, 1, 1, 2}});
    }
    // The raw IFD is written first, because IFD0 has to carry its offset in the SubIFD entry.
    const std::uint32_t rawIfd = writeIfd(out, raw);
    const std::uint32_t ifd0 = writeIfd(
        out, {longs(254, {1}), longs(256, {static_cast<std::uint32_t>(previewWidth)}),
              longs(257, {static_cast<std::uint32_t>(previewHeight)}), shorts(258, {8, 8, 8}), shorts(259, {1}),
              shorts(262, {2}), ascii(271, "Quillomar"), ascii(272, "Bench phone"), longs(273, {previewOffset}),
              shorts(274, {1}), shorts(277, {3}), longs(278, {static_cast<std::uint32_t>(previewHeight)}),
              longs(279, {static_cast<std::uint32_t>(preview.size())}), shorts(284, {1}), longs(330, {rawIfd}),
              Entry{50706, 1, 4, {1, 4, 0, 0}}, ascii(50708, "Quillomar Bench phone"),
              rationals(50721, 10,
                        {{3240, 10000},
                         {-1000, 10000},
                         {-500, 10000},
                         {-3000, 10000},
                         {11500, 10000},
                         {1500, 10000},
                         {-500, 10000},
                         {1800, 10000},
                         {5600, 10000}}),
              rationals(50728, 5, {{1, 2}, {1, 1}, {2, 3}})});
    // Fills in the first-IFD offset that the header left at zero.
    set32(out, 4, ifd0);
    writeFile(path, out);
}


} // namespace benchPhotos
