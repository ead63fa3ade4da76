#pragma once

// A drive that stops answering altogether, as a hung network share or a dying disk does: the FUSE
// driver that serves a mount (exfat-fuse, fusefat) is stopped (SIGSTOP), so that every call into
// the file system that needs the driver (looking at a file, its free space, opening, reading,
// writing) waits in the kernel until the driver goes on. A frozen file system (fsfreeze) does not
// do this: it holds writes only, while looking and reading go on. The test continues the driver,
// and so does the value when dropped; a watchdog process continues it after a time limit anyway,
// so that a test that goes wrong never leaves a thread stuck in the drive for good.

#include "tests/support/watchdog_process.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace quillomar::testing {

class DriveStopper {
public:
    // `mountPoint`: where the FUSE drive is mounted, exactly as its driver was given it.
    explicit DriveStopper(std::filesystem::path mountPoint, std::chrono::seconds limit = std::chrono::seconds(120))
        : mountPoint_(std::move(mountPoint)), limit_(limit) {}
    ~DriveStopper() { resume(); }
    DriveStopper(const DriveStopper&) = delete;
    DriveStopper& operator=(const DriveStopper&) = delete;

    // The process of the driver serving the mount: the one whose arguments end with its mount point.
    // 0 when there is none.
    static pid_t driverOf(const std::filesystem::path& mountPoint) {
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return 0;
        pid_t found = 0;
        while (const dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
            std::ifstream file(std::string("/proc/") + entry->d_name + "/cmdline", std::ios::binary);
            const std::string arguments((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const std::string last = arguments.empty() ? std::string()
                                                       : arguments.substr(arguments.rfind('\0', arguments.size() - 2) + 1);
            if (last == mountPoint.string() + std::string(1, '\0')) {
                found = static_cast<pid_t>(pid);
                break;
            }
        }
        ::closedir(proc);
        return found;
    }

    // Stops the driver. Any thread may call it. Returns "" or the "SKIP: " reason it could not.
    std::string stop() {
        std::lock_guard lock(mutex_);
        if (stopped_) return {};
        driver_ = driverOf(mountPoint_);
        if (driver_ == 0) return "SKIP: no FUSE driver serves " + mountPoint_.string();
        if (::kill(driver_, SIGSTOP) != 0) return "SKIP: the drive's driver cannot be stopped";
        stopped_ = true;
        // After the limit the driver goes on anyway, continued by its watchdog.
        watchdog_.start(limit_, "kill -CONT \"$1\"", {std::to_string(driver_)});
        return {};
    }

    // Lets the driver go on, if stopped; the calls that waited are answered. Any thread may call it.
    void resume() {
        std::lock_guard lock(mutex_);
        if (!stopped_) return;
        ::kill(driver_, SIGCONT);
        stopped_ = false;
        watchdog_.end();
    }

private:
    std::filesystem::path mountPoint_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    bool stopped_ = false; // guarded by mutex_
    pid_t driver_ = 0;     // guarded by mutex_
    WatchdogProcess watchdog_; // guarded by mutex_
};

} // namespace quillomar::testing
