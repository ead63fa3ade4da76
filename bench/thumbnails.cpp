// Times the making of 320-pixel thumbnails from 12-megapixel JPEGs against vipsthumbnail.
//
//   bench/thumbnails [count] [folder]
//
// Writes `count` (default 8) generated 4000x3000 JPEGs into `folder` (default: a new temporary
// folder, removed afterwards), then, for each file, times the core's photo path (read the bytes,
// ThumbnailDecoder::decodeComplete at 320 pixels, encode as a cache file) and vipsthumbnail making a
// 320-pixel JPEG of the same file: once per file in its own process, and once over all files in
// one process, which leaves out the program's start-up. Each timing is the median of 3 runs after a
// warm-up run.

#include "core/thumbnails/thumbnail_decoder.h"
#include "core/thumbnails/thumbnail_file.h"

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int runs = 3;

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

// A photo-like 4000x3000 picture: smooth colour gradients with fine grain, so the JPEG carries
// about as much detail as a phone's.
void writePhoto(const fs::path& path, int seed) {
    VipsImage* base = nullptr;
    VipsImage* grain = nullptr;
    VipsImage* sum = nullptr;
    VipsImage* out = nullptr;
    VipsImage* bands[3] = {nullptr, nullptr, nullptr};
    for (int b = 0; b < 3; ++b) {
        VipsImage* sines = nullptr;
        if (vips_sines(&sines, 4000, 3000, "hfreq", 1.5 + b + seed * 0.3, "vfreq", 2.0 + seed * 0.2, nullptr) != 0) {
            throw std::runtime_error(vips_error_buffer());
        }
        vips_linear1(sines, &bands[b], 90.0, 128.0, nullptr);
        g_object_unref(sines);
    }
    vips_bandjoin(bands, &base, 3, nullptr);
    for (auto* band : bands) g_object_unref(band);
    vips_gaussnoise(&grain, 4000, 3000, "sigma", 14.0, "mean", 0.0, "seed", seed, nullptr);
    vips_add(base, grain, &sum, nullptr);
    vips_cast_uchar(sum, &out, nullptr);
    VipsImage* tagged = nullptr;
    vips_copy(out, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    const int status = vips_jpegsave(tagged, path.c_str(), "Q", 90, nullptr);
    for (auto* image : {base, grain, sum, out, tagged}) g_object_unref(image);
    if (status != 0) throw std::runtime_error(vips_error_buffer());
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

} // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) return 1;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const bool ownFolder = argc <= 2;
    const fs::path folder =
        ownFolder ? fs::temp_directory_path() / ("quillomar-bench-" + std::to_string(::getpid())) : fs::path(argv[2]);
    const fs::path output = folder / "vipsthumbnail-out";
    fs::create_directories(output);

    try {
        std::vector<fs::path> photos;
        for (int i = 0; i < count; ++i) {
            photos.push_back(folder / ("photo-" + std::to_string(i) + ".jpg"));
            if (!fs::exists(photos.back())) writePhoto(photos.back(), i + 1);
        }
        std::printf("%d generated 4000x3000 JPEGs in %s; thumbnails of 320 pixels; median of %d runs\n\n", count,
                    folder.c_str(), runs);
        std::printf("%-14s %9s %12s %22s %8s\n", "file", "bytes", "core (ms)", "vipsthumbnail (ms)", "ratio");

        double coreTotal = 0;
        double perProcessTotal = 0;
        for (const auto& photo : photos) {
            const double core = timeMedian([&] {
                const auto bytes = readFile(photo);
                const auto image = quillomar::ThumbnailDecoder::decodeComplete(bytes, 320);
                if (!image || std::max(image->width, image->height) != 320) throw std::runtime_error("no thumbnail");
                if (!quillomar::ThumbnailFile::encode(quillomar::MediaThumbnail{image, std::nullopt})) {
                    throw std::runtime_error("no cache file");
                }
            });
            const double perProcess = timeMedian([&] { run(vipsthumbnail({photo}, output)); });
            coreTotal += core;
            perProcessTotal += perProcess;
            std::printf("%-14s %9ju %12.1f %22.1f %8.2f\n", photo.filename().c_str(),
                        static_cast<std::uintmax_t>(fs::file_size(photo)), core, perProcess, core / perProcess);
        }

        const double batch = timeMedian([&] { run(vipsthumbnail(photos, output)); });

        const double coreMean = coreTotal / count;
        const double perProcessMean = perProcessTotal / count;
        const double batchMean = batch / count;
        std::printf("\nmean per image: core %.1f ms; vipsthumbnail %.1f ms in its own process, %.1f ms in one "
                    "process for all %d files\n",
                    coreMean, perProcessMean, batchMean, count);
        std::printf("ratio core / vipsthumbnail: %.2f (one process per file), %.2f (one process for all files)\n",
                    coreMean / perProcessMean, coreMean / batchMean);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        if (ownFolder) fs::remove_all(folder);
        return 1;
    }
    if (ownFolder) fs::remove_all(folder);
    return 0;
}
