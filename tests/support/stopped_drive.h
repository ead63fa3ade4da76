#pragma once

// A drive that stops answering altogether, as a hung network share or a dying disk does: the FUSE
// driver that serves a mount (exfat-fuse, fusefat) is stopped (SIGSTOP), so that every call into
// the file system that needs the driver (looking at a file, its free space, opening, reading,
// writing) waits in the kernel until the driver goes on. A frozen file system (fsfreeze) does not
// do this: it holds writes only, while looking and reading go on. The test continues the driver,
// and so does the value when dropped; a watchdog process continues it after a time limit anyway,
// so that a test that goes wrong never leaves a thread stuck in the drive for good.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

extern char** environ;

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
        // The watchdog: a shell that sleeps out the limit, then continues the driver; in a process
        // group of its own (so that resume() ends its sleep too), holding none of the test's files.
        const std::string seconds = std::to_string(limit_.count());
        const std::string pid = std::to_string(driver_);
        const char* argv[] = {"/bin/sh", "-c", "sleep \"$1\"; kill -CONT \"$2\"", "sh", seconds.c_str(), pid.c_str(),
                              nullptr};
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&files);
        for (int fd = 0; fd <= 2; ++fd) ::posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_RDWR, 0);
        ::posix_spawn_file_actions_addclosefrom_np(&files, 3);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&watchdog_, "/bin/sh", &files, &attributes, const_cast<char**>(argv), environ) != 0)
            watchdog_ = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&files);
        return {};
    }

    // Lets the driver go on, if stopped; the calls that waited are answered. Any thread may call it.
    void resume() {
        std::lock_guard lock(mutex_);
        if (!stopped_) return;
        ::kill(driver_, SIGCONT);
        stopped_ = false;
        if (watchdog_ > 0) {
            ::kill(-watchdog_, SIGKILL);
            while (::waitpid(watchdog_, nullptr, 0) < 0 && errno == EINTR) {
            }
            watchdog_ = -1;
        }
    }

private:
    std::filesystem::path mountPoint_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    bool stopped_ = false; // guarded by mutex_
    pid_t driver_ = 0;     // guarded by mutex_
    pid_t watchdog_ = -1;  // guarded by mutex_
};

} // namespace quillomar::testing
