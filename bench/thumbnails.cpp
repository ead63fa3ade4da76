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

#include "bench/generated_photos.h"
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
using benchPhotos::Bytes;
using benchPhotos::check;
using benchPhotos::readFile;
using benchPhotos::writeDng;
using benchPhotos::writeHeic;
using benchPhotos::writeJpeg;
using benchPhotos::writePhoneHeic;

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
