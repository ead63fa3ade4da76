#pragma once

// A drive that stops answering, for real: the file system mounted at a folder is frozen as fsfreeze
// does (FIFREEZE), so that every write to it waits in the kernel, uninterruptibly, until it is
// thawed; reading and looking at it go on. The test thaws it, and so does the value when dropped;
// a watchdog process thaws it after a time limit anyway, so that a test that goes wrong never leaves
// a drive frozen (nor a thread stuck in it for good).

#include "tests/support/watchdog_process.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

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
        // After the limit the drive is thawed anyway, by fsfreeze, as its watchdog's command.
        watchdog_.start(limit_, "PATH=\"$PATH:/usr/sbin:/sbin\" exec fsfreeze -u \"$1\"", {mountPoint_.string()});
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
        watchdog_.end();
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
    WatchdogProcess watchdog_; // guarded by mutex_
};

} // namespace quillomar::testing
