#pragma once

// A drive that stops answering, for real: the file system mounted at a folder is frozen as fsfreeze
// does (FIFREEZE), so that every write to it waits in the kernel, uninterruptibly, until it is
// thawed; reading and looking at it go on. The test thaws it, and so does the value when dropped;
// a watchdog process thaws it after a time limit anyway, so that a test that goes wrong never leaves
// a drive frozen (nor a thread stuck in it for good).

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

extern char** environ;

namespace quillomar::testing {

class DriveFreezer {
public:
    // `mountPoint`: where the file system to freeze is mounted (ext4 freezes; tmpfs does not).
    explicit DriveFreezer(std::filesystem::path mountPoint, std::chrono::seconds limit = std::chrono::seconds(120))
        : mountPoint_(std::move(mountPoint)), limit_(limit) {}
    ~DriveFreezer() { thaw(); }
    DriveFreezer(const DriveFreezer&) = delete;
    DriveFreezer& operator=(const DriveFreezer&) = delete;

    // Freezes the drive. Any thread may call it. Returns "" or the "SKIP: " reason it could not.
    std::string freeze() {
        std::lock_guard lock(mutex_);
        if (frozen_) return {};
        const int folder = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return std::string("SKIP: the drive cannot be opened: ") + std::strerror(errno);
        const bool frozen = ::ioctl(folder, FIFREEZE, 0) == 0;
        const int error = errno;
        ::close(folder);
        if (!frozen) return std::string("SKIP: the drive cannot be frozen: ") + std::strerror(error);
        frozen_ = true;
        // The watchdog: a shell that sleeps out the limit, then thaws; in a process group of its
        // own (so that thaw() ends its sleep too), holding none of the test's files or pipes.
        const std::string seconds = std::to_string(limit_.count());
        const char* argv[] = {"/bin/sh", "-c", "sleep \"$1\"; PATH=\"$PATH:/usr/sbin:/sbin\" exec fsfreeze -u \"$2\"", "sh", seconds.c_str(),
                              mountPoint_.c_str(), nullptr};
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

    // Thaws the drive, if frozen; the writes that waited go on. Any thread may call it.
    void thaw() {
        std::lock_guard lock(mutex_);
        if (!frozen_) return;
        const int folder = ::open(mountPoint_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::ioctl(folder, FITHAW, 0);
            ::close(folder);
        }
        frozen_ = false;
        if (watchdog_ > 0) {
            ::kill(-watchdog_, SIGKILL);
            while (::waitpid(watchdog_, nullptr, 0) < 0 && errno == EINTR) {
            }
            watchdog_ = -1;
        }
    }

    bool frozen() const {
        std::lock_guard lock(mutex_);
        return frozen_;
    }

private:
    std::filesystem::path mountPoint_;
    std::chrono::seconds limit_;
    mutable std::mutex mutex_;
    bool frozen_ = false;  // guarded by mutex_
    pid_t watchdog_ = -1;  // guarded by mutex_
};

} // namespace quillomar::testing
