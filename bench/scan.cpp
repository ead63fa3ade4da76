// Scans a generated fixture phone of 50,000 files, then one of 100,000, against an import log
// that holds every one of them (each landed copy present under a year/month layout), and prints
// the scan times and their ratio. Also times the phone's listing and the log's query alone, the
// two parts of a scan that are not the scanner's own.
//
// Usage: scan [files...]   (default: 50000 100000)
// The phone, the copies and the log go into a temporary folder that is removed at the end; the
// log is written on /dev/shm when there is one, so that recording every file does not wait on
// the disk.

#include "core/device/fixture_device_source.h"
#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "core/landing/manifest_scanner.h"
#include "platform/calendar.h"
#include "platform/instant.h"
#include "platform/log.h"
#include "tests/support/phone_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace quillomar;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of the calling thread: the scan's own work, without the phone's listing thread, and
// less disturbed than wall time when other programs keep the machine busy.
double threadSeconds() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

class Folder {
public:
    explicit Folder(const fs::path& base) {
        std::string pattern = (base / "quillomar-bench-scan-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + base.string());
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A sparse file of `size` bytes: what the scan checks is the size, never the bytes.
void writeCopy(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot create " + file.string());
    const bool ok = ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    ::close(descriptor);
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

struct Figures {
    std::size_t files = 0;
    double listing = 0;
    double query = 0;
    std::vector<double> scans;
    std::vector<double> scanThread;
    double best() const { return *std::min_element(scans.begin(), scans.end()); }
    double bestThread() const { return *std::min_element(scanThread.begin(), scanThread.end()); }
};

Figures measure(std::size_t count) {
    Folder work(fs::temp_directory_path());
    Folder logFolder(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    const fs::path phone = work.path() / "Pixel";
    const fs::path destination = work.path() / "Photos";
    const fs::path logFile = logFolder.path() / "import-log.sqlite";

    std::fprintf(stderr, "%zu files: writing the phone...", count);
    auto start = Clock::now();
    GeneratedPhone{.count = count}.writeTo(phone);
    FixtureDeviceSource source(phone);
    std::vector<MediaFile> listed = source.listMediaFiles().collect();
    if (listed.size() != count) throw std::runtime_error("the phone lists " + std::to_string(listed.size()) + " files");

    std::fprintf(stderr, " the copies and the log...");
    const YearMonthLayout layout(Calendar::utc());
    {
        ImportLog log = ImportLog::open(logFile);
        const Instant landedAt = now();
        for (const MediaFile& file : listed) {
            const fs::path copy = layout.folder(file, destination) / file.name();
            writeCopy(copy, file.size);
            log.record(LandedFile{file.identity(), std::string(64, '0'), copy, landedAt});
        }
    }
    std::fprintf(stderr, " done in %.1f s\n", secondsSince(start));

    Figures figures;
    figures.files = count;

    start = Clock::now();
    const std::size_t listedAgain = source.listMediaFiles().collect().size();
    figures.listing = secondsSince(start);
    if (listedAgain != count) throw std::runtime_error("the listing changed");

    {
        ImportLog log = ImportLog::open(logFile);
        start = Clock::now();
        const std::size_t records = log.landedFiles(source.identifier()).size();
        figures.query = secondsSince(start);
        if (records != count) throw std::runtime_error("the log holds " + std::to_string(records) + " records");
    }

    const ManifestScanner scanner;
    for (int run = 0; run < runs; ++run) {
        ImportLog log = ImportLog::open(logFile);
        std::int64_t lastSeen = 0;
        start = Clock::now();
        const double cpuStart = threadSeconds();
        const Manifest manifest = scanner.scan(source, log, MediaRoots::defaults(),
                                               [&](const ManifestProgress& progress) { lastSeen = progress.seen; });
        figures.scans.push_back(secondsSince(start));
        figures.scanThread.push_back(threadSeconds() - cpuStart);
        if (manifest.alreadyLanded.size() != count || !manifest.candidates.empty() || !manifest.skipped.empty() ||
            lastSeen != static_cast<std::int64_t>(count)) {
            throw std::runtime_error("the scan found " + std::to_string(manifest.candidates.size()) +
                                     " candidates and " + std::to_string(manifest.alreadyLanded.size()) +
                                     " landed files");
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
    if (counts.empty()) counts = {50000, 100000};
    // One info line per scan would only interleave with the figures.
    log::category("Manifest")->set_level(spdlog::level::warn);

    try {
        std::vector<Figures> results;
        for (std::size_t count : counts) results.push_back(measure(count));

        std::printf("Scan of a fixture phone against an import log holding all of its files (all already landed)\n");
        std::printf("Wall times; the scan's best and worst of %d runs, and the least CPU time of its own thread.\n",
                    runs);
        std::printf("%10s %12s %12s %12s %12s %12s %12s\n", "files", "listing", "log query", "scan best", "scan worst",
                    "per file", "scan cpu");
        for (const Figures& figures : results) {
            const double worst = *std::max_element(figures.scans.begin(), figures.scans.end());
            std::printf("%10zu %10.3f s %10.3f s %10.3f s %10.3f s %9.2f us %10.3f s\n", figures.files, figures.listing,
                        figures.query, figures.best(), worst, figures.best() / static_cast<double>(figures.files) * 1e6,
                        figures.bestThread());
        }
        for (std::size_t i = 1; i < results.size(); ++i) {
            std::printf("ratio %zu / %zu files: %.2f (scan cpu %.2f; files %.2f)\n", results[i].files, results[0].files,
                        results[i].best() / results[0].best(), results[i].bestThread() / results[0].bestThread(),
                        static_cast<double>(results[i].files) / static_cast<double>(results[0].files));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scan bench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
