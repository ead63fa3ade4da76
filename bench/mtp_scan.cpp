// Scans a camera folder of 5,000 files on the software MTP phone through the real libmtp, each run
// on a freshly opened phone (libmtp remembers what it has read in a session), and prints the scan
// times: without a count of the files found, and with one that a screen could show, which counts
// each file while the phone describes the folder.
//
// Usage: umockdev-wrapper build/release/bench/mtp_scan [files] [runs]   (default: 5000 5)
// umockdev's preload library fakes the USB bus the software phone sits on.

#include "core/device/mtp_device_source.h"
#include "core/device/mtp_library.h"
#include "core/landing/import_log.h"
#include "core/landing/manifest_scanner.h"
#include "platform/log.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if __has_include("core/device/mtp_object_watch.h")
#define QUILLOMAR_BENCH_COUNTS_FOUND 1
#endif

namespace {

using namespace quillomar;
using namespace quillomar::testing;
using Clock = std::chrono::steady_clock;

// Seconds of one scan on a freshly opened phone; `found` counts the files found as the model does.
double scanOnce(SoftwarePhone& phone, bool counting, std::int64_t expected) {
    phone.plugInto(USBTestbed::shared());
    std::vector<std::shared_ptr<MTPDeviceSource>> sources = MTPDeviceSource::connectedDevices();
    if (sources.size() != 1) throw std::runtime_error("the software phone did not open");
    ImportLog log = ImportLog::inMemory();
    std::atomic<std::int64_t> found{0};
    std::int64_t foundAtFirstFile = -1;
    const Clock::time_point start = Clock::now();
    Manifest manifest;
#ifdef QUILLOMAR_BENCH_COUNTS_FOUND
    if (counting) {
        manifest = ManifestScanner().scan(
            *sources.front(), log, MediaRoots::defaults(),
            [&](const ManifestProgress&) {
                if (foundAtFirstFile < 0) foundAtFirstFile = found.load();
            },
            {}, [&found](std::int64_t count) { found.store(count); });
    } else
#endif
    {
        manifest = ManifestScanner().scan(*sources.front(), log, MediaRoots::defaults());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sources.front()->close();
    phone.pullCable();
    if (static_cast<std::int64_t>(manifest.candidates.size()) != expected || (counting && found.load() != expected))
        throw std::runtime_error("the scan did not find every file");
    // The folder is listed whole before its first file reaches the scan: by then the count has
    // reached every file, unless libmtp's calls do not reach this program's watch.
    if (counting && foundAtFirstFile != expected) {
        throw std::runtime_error("the count stood at " + std::to_string(foundAtFirstFile) +
                                 " when the first file was taken");
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
        std::fprintf(stderr, "run it under umockdev-wrapper: umockdev-wrapper %s\n", argv[0]);
        return 2;
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    try {
        spdlog::set_level(spdlog::level::warn);
        for (const char* category : {"MTP", "Manifest"}) log::category(category)->set_level(spdlog::level::warn);
        MTPLibrary::initialize();
        SoftwarePhone phone;
        for (int number = 1; number <= files; ++number)
            phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg", FileSpec(pattern(64)));
        std::vector<double> plain;
        std::vector<double> counting;
        for (int run = 0; run < runs; ++run) {
            plain.push_back(scanOnce(phone, false, files));
#ifdef QUILLOMAR_BENCH_COUNTS_FOUND
            counting.push_back(scanOnce(phone, true, files));
#endif
        }
        std::printf("Scan of %d files in one camera folder of the software phone, median of %d runs\n", files, runs);
        std::printf("without a count of files found: %.3f s\n", median(plain));
        if (!counting.empty()) {
            std::printf("counting files as they are found: %.3f s (%.3f of the time without)\n", median(counting),
                        median(counting) / median(plain));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mtp_scan bench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
