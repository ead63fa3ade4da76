// Crosses a generated fixture phone into a fresh folder and, in the same run, copies the same
// bytes with `cp -r` then `sync`, and with `cp -r`, `sync` and `sha256sum` of the copies, and
// prints the rates, the two ratios and the crossing's peak memory.
//
//   crossing [--work DIR] [--photos N] [--video-mib M] [--rounds R] [--keep]
//
// Each of the three is timed R times (default 3), in turns, each time into a fresh folder that is
// removed afterwards; the fastest time of each counts, as the machine may be busy with other work.
// DIR (default: a new folder under the temporary folder) must have room for two copies of the
// phone: with the defaults, 300 photos of 2-8 MB and a 1 GiB video, about 5.2 GB. Everything made
// is removed at the end unless --keep is given.

#include "core/device/fixture_device_source.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/import_log.h"
#include "platform/memory.h"
#include "tests/support/phone_folder.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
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

// The crossing itself, in a process of its own so that its peak memory is its own.
int crossOnly(const fs::path& phone, const fs::path& destination, const fs::path& logFile) {
    tuneAllocatorForStreaming(); // as the application does at start-up
    spdlog::set_level(spdlog::level::warn);
    FixtureDeviceSource source(phone);
    ImportLog log = ImportLog::open(logFile);
    const std::vector<MediaFile> files = source.listMediaFiles().collect();
    const CrossingRunner runner(makeLayout(FolderLayout::yearMonth));
    const CrossingSummary summary = runner.run(files, source, destination, log);
    if (summary.landed.size() != files.size()) {
        std::cerr << "only " << summary.landed.size() << " of " << files.size() << " files landed\n";
        return 1;
    }
    return 0;
}

struct Measured {
    double seconds;
    long peakKiB;
};

Measured timeCrossing(const fs::path& phone, const fs::path& destination, const fs::path& logFile) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "crossing", "--cross-only", phone.c_str(), destination.c_str(), logFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "the crossing failed\n";
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

double timeCommand(const std::string& command) {
    const auto start = Clock::now();
    run(command);
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--cross-only") return crossOnly(argv[2], argv[3], argv[4]);

    fs::path work;
    std::size_t photos = 300;
    std::uint64_t videoMiB = 1024;
    int rounds = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (arg == "--photos" && i + 1 < argc) {
            photos = std::stoul(argv[++i]);
        } else if (arg == "--video-mib" && i + 1 < argc) {
            videoMiB = std::stoull(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::stoi(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else {
            std::cerr << "usage: crossing [--work DIR] [--photos N] [--video-mib M] [--rounds R] [--keep]\n";
            return 2;
        }
    }
    if (work.empty()) {
        std::string pattern = (fs::temp_directory_path() / "quillomar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        work = pattern;
    }
    fs::create_directories(work);
    const fs::path phone = work / "phone";
    const fs::path crossed = work / "crossed";
    const fs::path copied = work / "copied";
    const fs::path hashed = work / "copied-and-hashed";
    const fs::path logFile = work / "data" / "import-log.sqlite";

    std::cout << "Generating a fixture phone in " << phone << ": " << photos << " photos of 2-8 MB and a " << videoMiB
              << " MiB video..." << std::endl;
    GeneratedPhone generated;
    generated.count = photos;
    generated.videoEvery = 0;
    generated.minimumSize = 2000000;
    generated.maximumSize = 8000000;
    generated.writeTo(phone);
    if (videoMiB > 0)
        writePhoneFile(phone, DevicePath{"DCIM", "Camera", "VID_000001.mp4"}, videoMiB << 20,
                       instantFromSecondsSince1970(1718000000), 7);
    run("sync");

    const auto warmStart = Clock::now();
    const std::uint64_t bytes = warm(phone);
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("Page cache warmed with the source first: read %.1f MB of %zu files in %.2f s.\n", mb, photos + 1,
                secondsSince(warmStart));

    Measured crossing{1e300, 0};
    double cpSync = 1e300;
    double cpSyncHash = 1e300;
    const auto fresh = [](const fs::path& folder) {
        fs::remove_all(folder);
        run("sync");
    };
    for (int round = 1; round <= rounds; ++round) {
        fresh(crossed);
        fs::remove_all(logFile.parent_path());
        const Measured measured = timeCrossing(phone, crossed, logFile);
        crossing.seconds = std::min(crossing.seconds, measured.seconds);
        crossing.peakKiB = std::max(crossing.peakKiB, measured.peakKiB);
        fresh(crossed);
        const double cp = timeCommand("cp -r " + quoted(phone / "DCIM") + " " + quoted(copied) + " && sync");
        cpSync = std::min(cpSync, cp);
        fresh(copied);
        const double cpHash =
            timeCommand("cp -r " + quoted(phone / "DCIM") + " " + quoted(hashed) + " && sync && " + "find " +
                        quoted(hashed) + " -type f -print0 | xargs -0 sha256sum > /dev/null");
        cpSyncHash = std::min(cpSyncHash, cpHash);
        fresh(hashed);
        std::printf("round %d: crossing %.2f s, cp + sync %.2f s, cp + sync + sha256sum %.2f s\n", round,
                    measured.seconds, cp, cpHash);
        std::fflush(stdout);
    }

    std::printf("\nFastest of %d rounds:\n%-34s %8s %10s\n", rounds, "", "seconds", "MB/s");
    std::printf("%-34s %8.2f %10.1f\n", "crossing (hash, fsync, record)", crossing.seconds, mb / crossing.seconds);
    std::printf("%-34s %8.2f %10.1f\n", "cp -r + sync", cpSync, mb / cpSync);
    std::printf("%-34s %8.2f %10.1f\n", "cp -r + sync + sha256sum", cpSyncHash, mb / cpSyncHash);
    std::printf("\ncrossing time / (cp + sync):             %.2fx  (target: at most 1.30x)\n",
                crossing.seconds / cpSync);
    std::printf("crossing time / (cp + sync + sha256sum): %.2fx  (target: below 1.00x)\n",
                crossing.seconds / cpSyncHash);
    std::printf("crossing peak memory (max RSS):          %.1f MiB  (target: below 64 MiB)\n",
                static_cast<double>(crossing.peakKiB) / 1024.0);

    if (!keep) {
        fs::remove_all(work);
        std::cout << "\nRemoved " << work << std::endl;
    }
    return 0;
}
