// Crosses generated fixture phones into fresh folders and, in the same run, lands the same bytes
// with a reference of its own: a plain C program with the crossing's guarantees and no log, which
// reads each file while hashing it with SHA-256, writes a hidden partial file in the year/month
// folder, checks the size, flushes it, renames it into place and flushes the folder. Prints
// medians and spreads, the paired ratio (crossing / reference, round by round), where the
// crossing's time per file went, its peak memory and the load. The large case also times `cp -r`
// then `sync`, with and without `sha256sum` of the copies.
//
//   crossing [--case small|large|both] [--work DIR] [--small N] [--photos N] [--video-mib M]
//            [--rounds R] [--keep]
//
// Two cases, each on a phone of its own:
// - small: N photos (default 2,850) of 10-50 KB, where what each file costs on its own (opening,
//   flushing, recording) rules; rates in files per second. Target: the crossing at most 1.5x the
//   reference, its record step at most 0.5 ms per file. The small case also times the reference
//   with a flushed log of its own (each file then also writes and flushes what one record's
//   commit writes), which shows how much of the difference is the log's own flush; and that
//   reference again with the next file's copy (read, hash, write, flush) made on a thread of its
//   own while a file is moved into place and its folder and record are flushed, which shows what
//   overlapping the files would gain on the drive.
// - large: N photos (default 300) of 2-8 MB and a video of M MiB (default 1024), where the bytes
//   rule; rates in MB per second. Target: at most 1.0x the reference.
// Each case's commands are timed R times (default 5), in turns (which one goes first alternates),
// each time into a fresh folder that is removed afterwards; each crossing also prints where its
// files' time went (the copy, the import log's record, the checks between files). DIR (default: a
// new folder under the temporary folder) must have room for two copies of the large phone: with
// the defaults about 5.2 GB. Everything made is removed at the end unless --keep is given.

#include "bench/crossing_reference.h"
#include "core/device/fixture_device_source.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/import_log.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "tests/support/phone_folder.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using namespace quillomar;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
}

std::string load() {
    double averages[3] = {0, 0, 0};
    if (::getloadavg(averages, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", averages[0], averages[1], averages[2]);
    return text;
}

// Reads every file under `folder` once, so that the crossing and the copies read from memory.
std::uint64_t warm(const fs::path& folder) {
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t count;
        while ((count = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::uint64_t>(count);
        ::close(fd);
    }
    return total;
}

// Calls `copied` whenever the copier logs that a copy has been moved into place and flushed.
class CopiedSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CopiedSink(std::function<void()> copied) : copied_(std::move(copied)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        if (std::string_view(message.payload.data(), message.payload.size()).rfind("Copied ", 0) == 0) copied_();
    }
    void flush_() override {}

private:
    std::function<void()> copied_;
};

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The crossing itself, in a process of its own so that its peak memory is its own. Prints where
// each file's time went, as means and medians over the files: the copy (the phone's read, the writing, the
// file's and the folder's flushes), the record (the import log's commit, itself flushed), and the
// rest (both ends checked before the next file).
int crossOnly(const fs::path& phone, const fs::path& destination, const fs::path& logFile) {
    tuneAllocatorForStreaming(); // as the application does at start-up
    spdlog::set_level(spdlog::level::warn);
    FixtureDeviceSource source(phone);
    ImportLog log = ImportLog::open(logFile);
    const std::vector<MediaFile> files = source.listMediaFiles().collect();

    std::vector<double> copying, recording, checking;
    Clock::time_point started, copied, landed;
    const auto crossingLog = log::category("Crossing");
    crossingLog->sinks().clear();
    crossingLog->sinks().push_back(std::make_shared<CopiedSink>([&] { copied = Clock::now(); }));
    crossingLog->set_level(spdlog::level::info);
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto events = [&](const CrossingEvent& event) {
        if (std::holds_alternative<CrossingEvent::Started>(event.value())) {
            started = Clock::now();
            if (landed != Clock::time_point()) checking.push_back(milliseconds(started - landed));
        } else if (std::holds_alternative<CrossingEvent::Landed>(event.value())) {
            landed = Clock::now();
            copying.push_back(milliseconds(copied - started));
            recording.push_back(milliseconds(landed - copied));
        }
    };

    const CrossingRunner runner(makeLayout(FolderLayout::yearMonth));
    const CrossingSummary summary = runner.run(files, source, destination, log, {}, events);
    if (summary.landed.size() != files.size()) {
        std::cerr << "only " << summary.landed.size() << " of " << files.size() << " files landed\n";
        return 1;
    }
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0;
        for (double value : values) sum += value;
        return values.empty() ? 0 : sum / static_cast<double>(values.size());
    };
    std::printf("  per file, mean (median): copy %.3f (%.3f) ms, record %.3f (%.3f) ms, checks before the next "
                "%.3f (%.3f) ms\n",
                mean(copying), medianOf(copying), mean(recording), medianOf(recording), mean(checking),
                medianOf(checking));
    return 0;
}

struct Measured {
    double seconds;
    long peakKiB;
};

Measured timeProcess(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << arguments[1] << " failed\n";
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

Measured timeCrossing(const fs::path& phone, const fs::path& destination, const fs::path& logFile) {
    return timeProcess({"crossing", "--cross-only", phone.string(), destination.string(), logFile.string()});
}

Measured timeReference(const fs::path& phone, const fs::path& destination) {
    return timeProcess({"crossing", "--reference-only", phone.string(), destination.string()});
}

Measured timeReferenceWithLog(const fs::path& phone, const fs::path& destination, const fs::path& logFile,
                              bool nextCopiedMeanwhile) {
    std::vector<std::string> arguments{"crossing", "--reference-only", phone.string(), destination.string(),
                                       logFile.string()};
    if (nextCopiedMeanwhile) arguments.push_back("--next-copied-meanwhile");
    return timeProcess(arguments);
}

double timeCommand(const std::string& command) {
    const auto start = Clock::now();
    run(command);
    return secondsSince(start);
}

// The times of one command over the rounds.
struct Times {
    std::vector<double> seconds;

    double median() const { return medianOf(seconds); }
    double fastest() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double slowest() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

// One line of a case's table: the median time and rate, with the rates of the slowest and the
// fastest round as the spread.
void printRow(const char* label, const Times& times, double amount) {
    std::printf("%-34s %8.3f %10.1f  (%.1f-%.1f)\n", label, times.median(), amount / times.median(),
                amount / times.slowest(), amount / times.fastest());
}

// The crossing's time over the reference's, round by round: the median and the spread.
void printRatio(const char* label, const Times& crossing, const Times& reference, double target) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < crossing.seconds.size() && i < reference.seconds.size(); ++i)
        ratios.push_back(crossing.seconds[i] / reference.seconds[i]);
    std::printf("%s, paired by round: median %.2fx (%.2f-%.2f)", label, medianOf(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    if (target > 0) std::printf("  (target: at most %.2fx)", target);
    std::printf("\n");
}

struct Paths {
    fs::path phone, crossed, referenced, copied, hashed, logFile;

    explicit Paths(const fs::path& work)
        : phone(work / "phone"), crossed(work / "crossed"), referenced(work / "reference"), copied(work / "copied"),
          hashed(work / "copied-and-hashed"), logFile(work / "data" / "import-log.sqlite") {}
};

void fresh(const fs::path& folder) {
    fs::remove_all(folder);
    run("sync");
}

Measured crossOnce(const Paths& paths) {
    fresh(paths.crossed);
    fs::remove_all(paths.logFile.parent_path());
    const Measured measured = timeCrossing(paths.phone, paths.crossed, paths.logFile);
    fresh(paths.crossed);
    fs::remove_all(paths.logFile.parent_path());
    return measured;
}

double referenceOnce(const Paths& paths) {
    fresh(paths.referenced);
    const double seconds = timeReference(paths.phone, paths.referenced).seconds;
    fresh(paths.referenced);
    return seconds;
}

double referenceWithLogOnce(const Paths& paths, bool nextCopiedMeanwhile = false) {
    fresh(paths.referenced);
    const fs::path logFile = paths.referenced.parent_path() / "reference-log";
    const double seconds = timeReferenceWithLog(paths.phone, paths.referenced, logFile, nextCopiedMeanwhile).seconds;
    fresh(paths.referenced);
    fs::remove(logFile);
    return seconds;
}

double copyOnce(const Paths& paths) {
    const double seconds = timeCommand("cp -r " + quoted(paths.phone / "DCIM") + " " + quoted(paths.copied) + " && sync");
    fresh(paths.copied);
    return seconds;
}

void smallCase(const fs::path& work, std::size_t count, int rounds) {
    const Paths paths(work);
    std::cout << "\n== Small files: " << count << " photos of 10-50 KB in " << paths.phone << std::endl;
    GeneratedPhone generated;
    generated.count = count;
    generated.filesPerFolder = 1000;
    generated.videoEvery = 0;
    generated.minimumSize = 10000;
    generated.maximumSize = 50000;
    generated.writeTo(paths.phone);
    run("sync");
    const double kb = static_cast<double>(warm(paths.phone)) / 1e3;
    std::printf("Page cache warmed with the source first: %.0f KB in %zu files. Load at the start: %s\n", kb, count,
                load().c_str());

    Times crossing, reference, referenceWithLog, overlapped;
    long peakKiB = 0;
    for (int round = 1; round <= rounds; ++round) {
        const auto crossOnceMore = [&] {
            const Measured measured = crossOnce(paths);
            crossing.seconds.push_back(measured.seconds);
            peakKiB = std::max(peakKiB, measured.peakKiB);
        };
        if (round % 2 == 1) {
            crossOnceMore();
            reference.seconds.push_back(referenceOnce(paths));
            referenceWithLog.seconds.push_back(referenceWithLogOnce(paths));
            overlapped.seconds.push_back(referenceWithLogOnce(paths, true));
        } else {
            overlapped.seconds.push_back(referenceWithLogOnce(paths, true));
            referenceWithLog.seconds.push_back(referenceWithLogOnce(paths));
            reference.seconds.push_back(referenceOnce(paths));
            crossOnceMore();
        }
        std::printf("round %d: crossing %.3f s (%.0f files/s), reference %.3f s (%.0f files/s), ratio %.2fx; "
                    "reference with a flushed log %.3f s, ratio %.2fx; the same with the next file copied "
                    "meanwhile %.3f s\n",
                    round, crossing.seconds.back(), static_cast<double>(count) / crossing.seconds.back(),
                    reference.seconds.back(), static_cast<double>(count) / reference.seconds.back(),
                    crossing.seconds.back() / reference.seconds.back(), referenceWithLog.seconds.back(),
                    crossing.seconds.back() / referenceWithLog.seconds.back(), overlapped.seconds.back());
        std::fflush(stdout);
    }

    const double files = static_cast<double>(count);
    std::printf("\nMedian of %d rounds (spread: slowest-fastest round):\n%-34s %8s %10s\n", rounds, "", "seconds",
                "files/s");
    printRow("crossing (hash, flush, record)", crossing, files);
    printRow("reference (hash, flush, no log)", reference, files);
    printRow("reference with a flushed log", referenceWithLog, files);
    printRow("  and the next file copied meanwhile", overlapped, files);
    printRatio("crossing time / reference", crossing, reference, 1.5);
    printRatio("reference with a flushed log / reference", referenceWithLog, reference, 0);
    printRatio("crossing time / reference with a flushed log", crossing, referenceWithLog, 0);
    printRatio("reference with a flushed log and the next file copied meanwhile / reference", overlapped, reference,
               0);
    std::printf("crossing peak memory (max RSS):       %.1f MiB\n", static_cast<double>(peakKiB) / 1024.0);
    std::printf("load at the end: %s\n", load().c_str());
}

void largeCase(const fs::path& work, std::size_t photos, std::uint64_t videoMiB, int rounds) {
    const Paths paths(work);
    std::cout << "\n== Large files: " << photos << " photos of 2-8 MB and a " << videoMiB << " MiB video in "
              << paths.phone << std::endl;
    GeneratedPhone generated;
    generated.count = photos;
    generated.videoEvery = 0;
    generated.minimumSize = 2000000;
    generated.maximumSize = 8000000;
    generated.writeTo(paths.phone);
    if (videoMiB > 0)
        writePhoneFile(paths.phone, DevicePath{"DCIM", "Camera", "VID_000001.mp4"}, videoMiB << 20,
                       instantFromSecondsSince1970(1718000000), 7);
    run("sync");
    const auto warmStart = Clock::now();
    const double mb = static_cast<double>(warm(paths.phone)) / 1e6;
    std::printf("Page cache warmed with the source first: read %.1f MB of %zu files in %.2f s. Load at the start: %s\n",
                mb, photos + (videoMiB > 0 ? 1 : 0), secondsSince(warmStart), load().c_str());

    Times crossing, reference, cpSync, cpSyncHash;
    long peakKiB = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (round % 2 == 0) reference.seconds.push_back(referenceOnce(paths));
        const Measured measured = crossOnce(paths);
        crossing.seconds.push_back(measured.seconds);
        peakKiB = std::max(peakKiB, measured.peakKiB);
        if (round % 2 == 1) reference.seconds.push_back(referenceOnce(paths));
        cpSync.seconds.push_back(copyOnce(paths));
        cpSyncHash.seconds.push_back(
            timeCommand("cp -r " + quoted(paths.phone / "DCIM") + " " + quoted(paths.hashed) + " && sync && find " +
                        quoted(paths.hashed) + " -type f -print0 | xargs -0 sha256sum > /dev/null"));
        fresh(paths.hashed);
        std::printf("round %d: crossing %.2f s, reference %.2f s, cp + sync %.2f s, cp + sync + sha256sum %.2f s\n",
                    round, measured.seconds, reference.seconds.back(), cpSync.seconds.back(), cpSyncHash.seconds.back());
        std::fflush(stdout);
    }

    std::printf("\nMedian of %d rounds (spread: slowest-fastest round):\n%-34s %8s %10s\n", rounds, "", "seconds",
                "MB/s");
    printRow("crossing (hash, flush, record)", crossing, mb);
    printRow("reference (hash, flush, no log)", reference, mb);
    printRow("cp -r + sync", cpSync, mb);
    printRow("cp -r + sync + sha256sum", cpSyncHash, mb);
    printRatio("crossing time / reference", crossing, reference, 1.0);
    std::printf("crossing time / (cp + sync), medians:             %.2fx  (target: at most 1.30x)\n",
                crossing.median() / cpSync.median());
    std::printf("crossing time / (cp + sync + sha256sum), medians: %.2fx  (target: below 1.00x)\n",
                crossing.median() / cpSyncHash.median());
    std::printf("crossing peak memory (max RSS):                   %.1f MiB  (target: below 64 MiB)\n",
                static_cast<double>(peakKiB) / 1024.0);
    std::printf("load at the end: %s\n", load().c_str());
}

int usage() {
    std::cerr << "usage: crossing [--case small|large|both] [--work DIR] [--small N] [--photos N] [--video-mib M] "
                 "[--rounds R] [--keep]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--cross-only") return crossOnly(argv[2], argv[3], argv[4]);
    if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--reference-only") {
        const auto landing = argc == 6 && std::string(argv[5]) == "--next-copied-meanwhile"
                                 ? reference::Landing::nextCopiedMeanwhile
                                 : reference::Landing::oneByOne;
        return reference::landAll(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr, landing);
    }

    std::string which = "both";
    fs::path work;
    std::size_t small = 2850;
    std::size_t photos = 300;
    std::uint64_t videoMiB = 1024;
    int rounds = 5;
    bool keep = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool hasValue = i + 1 < argc;
            if (arg == "--case" && hasValue) {
                which = argv[++i];
            } else if (arg == "--work" && hasValue) {
                work = argv[++i];
            } else if (arg == "--small" && hasValue) {
                small = std::stoul(argv[++i]);
            } else if (arg == "--photos" && hasValue) {
                photos = std::stoul(argv[++i]);
            } else if (arg == "--video-mib" && hasValue) {
                videoMiB = std::stoull(argv[++i]);
            } else if (arg == "--rounds" && hasValue) {
                rounds = std::max(1, std::stoi(argv[++i]));
            } else if (arg == "--keep") {
                keep = true;
            } else {
                return usage();
            }
        }
    } catch (const std::logic_error&) {
        return usage();
    }
    if (which != "small" && which != "large" && which != "both") return usage();
    if (small == 0 || (photos == 0 && videoMiB == 0)) return usage();
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quillomar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        work = pattern;
    }
    fs::create_directories(work);
    std::printf("Load at the start (1, 5, 15 minutes): %s on %ld cores\n", load().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));

    if (which != "large") smallCase(work / "small", small, rounds);
    if (which != "small") largeCase(work / "large", photos, videoMiB, rounds);

    if (!keep) {
        fs::remove_all(work);
        std::cout << "\nRemoved " << work << std::endl;
    }
    return 0;
}
