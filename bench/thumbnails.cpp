// Times the making of 320-pixel thumbnails from 12-megapixel photos against the libraries' own
// paths.
//
//   bench/thumbnails [count] [folder] [kinds]
//
// Writes `count` (default 8) generated photos of each kind into `folder` (default: a new temporary
// folder, removed afterwards; files already there are reused). `kinds` is a comma-separated list of
// jpeg, heic, phone-heic, dng and linear-dng (default: all).
// - jpeg: 4000x3000 JPEGs. The core's photo path (read the bytes, ThumbnailDecoder::decodeComplete
//   at 320 pixels, encode as a cache file) against vipsthumbnail making a 320-pixel JPEG of the
//   same file: once per file in its own process, and once over all files in one process.
// - heic: 4032x3024 HEICs written by libheif's HEVC encoder (through libvips), without thumbnail.
//   decodeComplete against vips_thumbnail_buffer rendered to memory, in this process.
// - phone-heic: 4032x3024 HEICs as phones write them, written through libheif's own API: HEVC at a
//   phone's quality (about 4 MB) with a 320x240 thumbnail, half of them portrait (turned by their
//   orientation). The reference uses a thumbnail only when it is larger than the target, so here
//   both decode the primary image.
// - dng: 4032x3024 DNGs as phones write them: a 16-bit RGGB mosaic, uncompressed, with 12-bit
//   values and a 256x192 preview. decodeComplete against LibRaw's own half-size decode (open,
//   unpack, process, 8-bit bitmap in memory), in this process.
// - linear-dng: the same picture as a demosaiced ("linear raw") DNG, as some phones write it, which
//   LibRaw cannot decode at half size.
// Each timing is the median of 3 runs (5 in turns with the reference, in process) after a warm-up.
// The in-process kinds also print the fastest and slowest run, the load average, and the peak RSS
// of each path decoding every file once in a process of its own.

#include "core/thumbnails/thumbnail_decoder.h"
#include "core/thumbnails/thumbnail_file.h"

#include <libheif/heif.h>
#include <libraw/libraw.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int runs = 3;
constexpr int inProcessRuns = 5;

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class Work>
double timeMedian(Work work) {
    work(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(milliseconds(Clock::now() - start));
    }
    return median(times);
}

void check(int status) {
    if (status != 0) throw std::runtime_error(vips_error_buffer());
}

// A photo-like picture: smooth colour gradients with fine grain, so it carries about as much detail
// as a phone's. 8-bit sRGB; the caller unrefs it.
VipsImage* photo(int width, int height, int seed) {
    VipsImage* bands[3] = {nullptr, nullptr, nullptr};
    for (int b = 0; b < 3; ++b) {
        VipsImage* sines = nullptr;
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
    for (auto* image : {base, grain, sum, out}) g_object_unref(image);
    return tagged;
}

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

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeJpeg(const fs::path& path, int seed) {
    VipsImage* image = photo(4000, 3000, seed);
    const int status = vips_jpegsave(image, path.c_str(), "Q", 90, nullptr);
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

void check(heif_error error) {
    if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<Bytes*>(userdata);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A HEIC as a phone writes it: the picture stored 4032x3024 with its own thumbnail of 320x240
// beside it, both HEVC. Odd seeds are portrait shots: stored the same way, with an orientation
// that turns them upright (so the thumbnail is shown 240x320).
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
    for (int y = 0; y < height; ++y) {
        std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, &rgb[static_cast<std::size_t>(y) * width * 3],
                    static_cast<std::size_t>(width) * 3);
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = seed % 2 == 1 ? heif_orientation_rotate_90_cw : heif_orientation_normal;
    heif_image_handle* handle = nullptr;
    heif_image_handle* thumbnail = nullptr;
    Bytes bytes;
    heif_writer writer{1, appendTo};
    heif_error status = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (status.code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 50);
        status = heif_context_encode_image(context, image, encoder, options, &handle);
    }
    if (status.code == heif_error_Ok) {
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

// --- a minimal DNG writer (little-endian TIFF, one strip per image) ---

struct Entry {
    std::uint16_t tag;
    std::uint16_t type; // 1 byte, 2 ascii, 3 short, 4 long, 5 rational, 10 signed rational
    std::uint32_t count;
    Bytes data;
};

void put16(Bytes& out, std::uint32_t value) {
    out.push_back(value & 0xff);
    out.push_back((value >> 8) & 0xff);
}
void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xff);
}
void set32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = (value >> (8 * i)) & 0xff;
}
Entry shorts(std::uint16_t tag, std::vector<std::uint32_t> values) {
    Entry entry{tag, 3, static_cast<std::uint32_t>(values.size()), {}};
    for (auto value : values) put16(entry.data, value);
    return entry;
}
Entry longs(std::uint16_t tag, std::vector<std::uint32_t> values) {
    Entry entry{tag, 4, static_cast<std::uint32_t>(values.size()), {}};
    for (auto value : values) put32(entry.data, value);
    return entry;
}
Entry ascii(std::uint16_t tag, const std::string& text) {
    Entry entry{tag, 2, static_cast<std::uint32_t>(text.size() + 1), Bytes(text.begin(), text.end())};
    entry.data.push_back(0);
    return entry;
}
Entry rationals(std::uint16_t tag, std::uint16_t type, std::vector<std::pair<std::int32_t, std::int32_t>> values) {
    Entry entry{tag, type, static_cast<std::uint32_t>(values.size()), {}};
    for (auto [numerator, denominator] : values) {
        put32(entry.data, static_cast<std::uint32_t>(numerator));
        put32(entry.data, static_cast<std::uint32_t>(denominator));
    }
    return entry;
}

// Appends an IFD (entries sorted by tag) and the values that do not fit in it; returns its offset.
std::uint32_t writeIfd(Bytes& out, std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (out.size() % 2 != 0) out.push_back(0);
    const auto at = static_cast<std::uint32_t>(out.size());
    put16(out, static_cast<std::uint16_t>(entries.size()));
    std::vector<std::size_t> slots;
    for (const auto& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        slots.push_back(out.size());
        put32(out, 0);
    }
    put32(out, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& data = entries[i].data;
        if (data.size() <= 4) {
            std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(slots[i]));
        } else {
            if (out.size() % 2 != 0) out.push_back(0);
            set32(out, slots[i], static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return at;
}

// A DNG of a 4032x3024 photo-like picture: a 256x192 RGB preview in IFD0 and the main image in a
// SubIFD, either an RGGB mosaic (one 16-bit sample a photosite) or linear raw (three 16-bit
// samples a pixel), uncompressed, with 12-bit values over a black level of 256.
void writeDng(const fs::path& path, int seed, bool linear) {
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
    for (int v = 0; v < 256; ++v) curve[v] = static_cast<std::uint16_t>(256 + 3800.0 * std::pow(v / 255.0, 2.2));

    Bytes out{'I', 'I', 42, 0, 0, 0, 0, 0};
    const auto previewOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), preview.begin(), preview.end());
    const auto rawOffset = static_cast<std::uint32_t>(out.size());
    const int samples = linear ? 3 : 1;
    out.reserve(out.size() + static_cast<std::size_t>(width) * height * samples * 2 + 4096);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (linear) {
                for (int c = 0; c < 3; ++c) put16(out, curve[pixel[c]]);
            } else {
                const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2); // R G / G B
                put16(out, curve[pixel[channel]]);
            }
        }
    }
    const auto rawBytes = static_cast<std::uint32_t>(out.size()) - rawOffset;
    std::vector<Entry> raw{longs(254, {0}),         longs(256, {width}),
                           longs(257, {height}),    shorts(258, std::vector<std::uint32_t>(samples, 16)),
                           shorts(259, {1}),        shorts(262, {linear ? 34892u : 32803u}),
                           longs(273, {rawOffset}), shorts(277, {static_cast<std::uint32_t>(samples)}),
                           longs(278, {height}),    longs(279, {rawBytes}),
                           shorts(284, {1}),        longs(50714, {256}),
                           longs(50717, {4095})};
    if (!linear) {
        raw.push_back(shorts(33421, {2, 2}));
        raw.push_back(Entry{33422, 1, 4, {0, 1, 1, 2}});
    }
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
    set32(out, 4, ifd0);
    writeFile(path, out);
}

void run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

// vipsthumbnail over `photos`, writing 320-pixel JPEGs at quality 80 into `output`.
std::string vipsthumbnail(const std::vector<fs::path>& photos, const fs::path& output) {
    std::string command = "vipsthumbnail";
    for (const auto& photo : photos) {
        command += ' ';
        command += quoted(photo);
    }
    command += " -s 320 -o ";
    command += quoted(output / "%s.jpg[Q=80]");
    return command;
}

// The core's decode of `bytes` at 320 pixels; throws unless the longer side is 320.
void ours(const Bytes& bytes, const char* extension) {
    const auto image = quillomar::ThumbnailDecoder::decodeComplete(bytes, 320, extension);
    if (!image || std::max(image->width, image->height) != 320) throw std::runtime_error("no thumbnail");
}

// vips_thumbnail_buffer at 320 pixels, rendered to memory.
void vipsThumbnailBuffer(const Bytes& bytes) {
    VipsImage* image = nullptr;
    check(vips_thumbnail_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &image, 320, nullptr));
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image, &size);
    g_object_unref(image);
    if (memory == nullptr) throw std::runtime_error(vips_error_buffer());
    g_free(memory);
}

// LibRaw's own half-size decode to an 8-bit bitmap in memory, with the core's settings.
void librawDecode(const Bytes& bytes) {
    LibRaw processor;
    if (processor.open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size()) != LIBRAW_SUCCESS) {
        throw std::runtime_error("LibRaw could not open the file");
    }
    processor.imgdata.params.half_size = 1;
    processor.imgdata.params.use_camera_wb = 1;
    processor.imgdata.params.output_bps = 8;
    if (processor.unpack() != LIBRAW_SUCCESS || processor.dcraw_process() != LIBRAW_SUCCESS) {
        throw std::runtime_error("LibRaw could not decode the file");
    }
    int status = 0;
    libraw_processed_image_t* bitmap = processor.dcraw_make_mem_image(&status);
    if (bitmap == nullptr) throw std::runtime_error("LibRaw made no bitmap");
    LibRaw::dcraw_clear_mem(bitmap);
}

struct Kind {
    std::string name;
    std::string suffix;
    std::function<void(const fs::path&, int)> write;
    std::string description;
};

std::vector<fs::path> generate(const Kind& kind, const fs::path& folder, int count) {
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder / (kind.name + "-" + std::to_string(i) + kind.suffix));
        if (!fs::exists(files.back())) kind.write(files.back(), i + 1);
    }
    return files;
}

void benchJpeg(const std::vector<fs::path>& photos, const fs::path& output) {
    std::printf("%-18s %9s %12s %22s %8s\n", "file", "bytes", "core (ms)", "vipsthumbnail (ms)", "ratio");
    double coreTotal = 0;
    double perProcessTotal = 0;
    for (const auto& photo : photos) {
        const double core = timeMedian([&] {
            const auto bytes = readFile(photo);
            const auto image = quillomar::ThumbnailDecoder::decodeComplete(bytes, 320, "jpg");
            if (!image || std::max(image->width, image->height) != 320) throw std::runtime_error("no thumbnail");
            if (!quillomar::ThumbnailFile::encode(quillomar::MediaThumbnail{image, std::nullopt})) {
                throw std::runtime_error("no cache file");
            }
        });
        const double perProcess = timeMedian([&] { run(vipsthumbnail({photo}, output)); });
        coreTotal += core;
        perProcessTotal += perProcess;
        std::printf("%-18s %9ju %12.1f %22.1f %8.2f\n", photo.filename().c_str(),
                    static_cast<std::uintmax_t>(fs::file_size(photo)), core, perProcess, core / perProcess);
    }
    const double batch = timeMedian([&] { run(vipsthumbnail(photos, output)); });
    const auto count = static_cast<double>(photos.size());
    const double coreMean = coreTotal / count;
    std::printf("mean per image: core %.1f ms; vipsthumbnail %.1f ms in its own process, %.1f ms in one "
                "process for all files\n",
                coreMean, perProcessTotal / count, batch / count);
    std::printf("ratio core / vipsthumbnail: %.2f (one process per file), %.2f (one process for all files)\n",
                coreMean / (perProcessTotal / count), coreMean / (batch / count));
}

// The two paths of an in-process kind.
struct Paths {
    const char* extension;
    const char* referenceName;
    std::function<void(const Bytes&)> reference;
    bool rawTarget;
};

Paths pathsOf(const std::string& kind) {
    if (kind == "heic" || kind == "phone-heic") return {"heic", "vips_thumbnail_buffer", vipsThumbnailBuffer, false};
    return {"dng", "LibRaw's half-size decode", librawDecode, true};
}

// The load average over the last minute, as uptime prints it.
double load() {
    double averages[1] = {0};
    return getloadavg(averages, 1) == 1 ? averages[0] : -1;
}

// The smallest and the largest of `values`, as "min-max" with `decimals` decimals.
std::string spread(std::vector<double> values, int decimals = 0) {
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.*f-%.*f", decimals, values.front(), decimals, values.back());
    return text;
}

// The peak RSS, in MiB, of this program decoding each of `files` once through `path` ("core" or
// "reference") alone, in a process of its own (see decodeOnly).
double peakRss(const std::string& kind, const std::string& path, const std::vector<fs::path>& files) {
    std::string command = quoted(fs::read_symlink("/proc/self/exe"));
    for (const auto& argument : {std::string("--decode-only"), kind, path}) {
        command += ' ';
        command += argument;
    }
    for (const auto& file : files) {
        command += ' ';
        command += quoted(file);
    }
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) throw std::runtime_error("could not start: " + command);
    double kibibytes = -1;
    if (std::fscanf(child, "peak %lf", &kibibytes) != 1) kibibytes = -1;
    if (pclose(child) != 0 || kibibytes < 0) throw std::runtime_error("failed: " + command);
    return kibibytes / 1024.0;
}

// Ours against a reference in this process, file by file, on bytes already in memory.
void benchInProcess(const std::string& kind, const std::vector<fs::path>& files, const Paths& paths) {
    const double loadBefore = load();
    std::printf("%-18s %9s %10s %11s %15s %11s %7s\n", "file", "bytes", "core (ms)", "core range", "reference (ms)",
                "ref. range", "ratio");
    double coreTotal = 0;
    double referenceTotal = 0;
    std::vector<double> ratios;
    for (const auto& file : files) {
        const Bytes bytes = readFile(file);
        // Taken in turns, so that both meet the same load on the machine.
        ours(bytes, paths.extension);
        paths.reference(bytes);
        std::vector<double> coreTimes;
        std::vector<double> referenceTimes;
        for (int i = 0; i < inProcessRuns; ++i) {
            auto start = Clock::now();
            ours(bytes, paths.extension);
            coreTimes.push_back(milliseconds(Clock::now() - start));
            start = Clock::now();
            paths.reference(bytes);
            referenceTimes.push_back(milliseconds(Clock::now() - start));
        }
        const double core = median(coreTimes);
        const double theirs = median(referenceTimes);
        coreTotal += core;
        referenceTotal += theirs;
        ratios.push_back(core / theirs);
        std::printf("%-18s %9zu %10.1f %11s %15.1f %11s %7.2f\n", file.filename().c_str(), bytes.size(), core,
                    spread(coreTimes).c_str(), theirs, spread(referenceTimes).c_str(), core / theirs);
    }
    const auto count = static_cast<double>(files.size());
    const double coreMean = coreTotal / count;
    const double referenceMean = referenceTotal / count;
    std::printf("mean of the medians per image: core %.1f ms; %s %.1f ms; ratio %.2f (per file %s)", coreMean,
                paths.referenceName, referenceMean, coreMean / referenceMean, spread(ratios, 2).c_str());
    if (paths.rawTarget) {
        std::printf("; target 1.2 x reference + 30 ms = %.1f ms: %s\n", 1.2 * referenceMean + 30,
                    coreMean <= 1.2 * referenceMean + 30 ? "met" : "missed");
    } else {
        std::printf("; target 1.1: %s\n", coreMean <= 1.1 * referenceMean ? "met" : "missed");
    }
    std::printf("load average %.2f before, %.2f after\n", loadBefore, load());
    std::printf("peak RSS decoding every file once, each path in a process of its own: core %.0f MiB; %s %.0f MiB\n",
                peakRss(kind, "core", files), paths.referenceName, peakRss(kind, "reference", files));
}

// thumbnails --decode-only KIND core|reference FILE...: decodes each file once through one path and
// prints "peak " and the process's peak RSS in KiB, for peakRss. libvips' operation cache is off, as
// the core runs it. The peak is the kernel's high-water mark of this program's own memory (VmHWM):
// getrusage would also count the RSS of the process it was started from.
int decodeOnly(int argc, char** argv) {
    if (argc < 5) return 2;
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    const Paths paths = pathsOf(argv[2]);
    const bool core = std::strcmp(argv[3], "core") == 0;
    try {
        for (int i = 4; i < argc; ++i) {
            const Bytes bytes = readFile(argv[i]);
            if (core) {
                ours(bytes, paths.extension);
            } else {
                paths.reference(bytes);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            std::printf("peak %s\n", line.substr(6).c_str());
            return 0;
        }
    }
    return 1;
}

bool wanted(const std::string& kinds, const std::string& kind) {
    std::stringstream list(kinds);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == kind) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    if (argc > 1 && std::strcmp(argv[1], "--decode-only") == 0) return decodeOnly(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const bool ownFolder = argc <= 2 || std::strlen(argv[2]) == 0;
    const fs::path folder =
        ownFolder ? fs::temp_directory_path() / ("quillomar-bench-" + std::to_string(::getpid())) : fs::path(argv[2]);
    const std::string kinds = argc > 3 ? argv[3] : "jpeg,heic,phone-heic,dng,linear-dng";
    const fs::path output = folder / "vipsthumbnail-out";
    fs::create_directories(output);

    const std::vector<Kind> all{
        {"jpeg", ".jpg", writeJpeg, "4000x3000 JPEGs"},
        {"heic", ".heic", writeHeic, "4032x3024 HEICs (HEVC, no thumbnail)"},
        {"phone-heic", ".heic", writePhoneHeic, "4032x3024 HEICs (HEVC) with a 320x240 thumbnail, half portrait"},
        {"dng", ".dng", [](const fs::path& path, int seed) { writeDng(path, seed, false); },
         "4032x3024 DNGs (16-bit RGGB mosaic, uncompressed)"},
        {"linear-dng", ".dng", [](const fs::path& path, int seed) { writeDng(path, seed, true); },
         "4032x3024 DNGs (linear raw, uncompressed)"},
    };
    try {
        for (const auto& kind : all) {
            if (!wanted(kinds, kind.name)) continue;
            const auto files = generate(kind, folder, count);
            std::printf("\n== %d generated %s in %s; thumbnails of 320 pixels; median of %d runs\n", count,
                        kind.description.c_str(), folder.c_str(), kind.name == "jpeg" ? runs : inProcessRuns);
            if (kind.name == "jpeg") {
                benchJpeg(files, output);
            } else {
                benchInProcess(kind.name, files, pathsOf(kind.name));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        if (ownFolder) fs::remove_all(folder);
        return 1;
    }
    if (ownFolder) fs::remove_all(folder);
    return 0;
}
