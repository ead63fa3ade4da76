#pragma once

// Waits until a file system's clock has moved on past a file's times, as it has for every real
// change made later. A kernel keeps file times to its clock tick: Debian 12's 6.1 kernel to one
// tick of about 4 ms (this machine's kernel gives exact times once a file was looked at), FAT to
// two seconds. A test that rewrites a file right after looking at it would otherwise give the
// rewrite the very times the file had, which no change a person makes does.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillomar::testing {

namespace fileSystemClock {

inline bool later(const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

} // namespace fileSystemClock

// Blocks until a file made in `file`'s folder gets a status-change and a modification time later
// than both of `file`'s, looking every millisecond; throws std::runtime_error when `file` cannot be
// looked at, or the clock has not moved on within `limit`.
inline void waitForTheFileSystemClockToPass(const std::filesystem::path& file,
                                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    struct stat times {};
    if (::stat(file.c_str(), &times) != 0) throw std::runtime_error("cannot look at " + file.string());
    const timespec latest =
        fileSystemClock::later(times.st_ctim, times.st_mtim) ? times.st_ctim : times.st_mtim;
    const std::filesystem::path probe = file.parent_path() / ".file-system-clock";
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::FILE* made = std::fopen(probe.c_str(), "w")) std::fclose(made);
        struct stat now {};
        const bool moved = ::stat(probe.c_str(), &now) == 0 && fileSystemClock::later(now.st_ctim, latest) &&
                           fileSystemClock::later(now.st_mtim, latest);
        std::remove(probe.c_str());
        if (moved) return;
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("the file system's clock did not move on past " + file.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace quillomar::testing
