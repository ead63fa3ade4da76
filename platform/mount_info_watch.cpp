#include "platform/mount_info_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

namespace quillomar::mountInfoWatch {

namespace {

// Which mount namespace the process is in now: the identity of its namespace file.
struct Namespace {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Namespace&) const = default;
};

// The namespace that `namespaces`, this process's /proc/<pid>/ns folder, names now.
std::optional<Namespace> namespaceIn(int namespaces) {
    struct stat info {};
    if (namespaces < 0 || ::fstatat(namespaces, "mnt", &info, 0) != 0) return std::nullopt;
    return Namespace{info.st_dev, info.st_ino};
}

class Watch {
public:
    // Never destroyed: threads may ask until the process ends.
    static Watch& instance() {
        static Watch* const watch = new Watch;
        return *watch;
    }

    std::shared_ptr<const std::vector<Mount>> current() {
        std::lock_guard lock(mutex_);
        if (process_ != ::getpid()) {
            // Opened by the parent, if at all: neither file is this process's own.
            close(namespaces_);
            close(descriptor_);
            process_ = ::getpid();
            namespaces_ = ::open("/proc/self/ns", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        const auto now = namespaceIn(namespaces_);
        if (!now) return nullptr;
        if (descriptor_ < 0 || namespace_ != *now) reopen(*now);
        if (descriptor_ < 0) return nullptr;
        pollfd changes{descriptor_, POLLPRI, 0};
        int ready;
        do ready = ::poll(&changes, 1, 0);
        while (ready < 0 && errno == EINTR);
        // A change, or no way to tell: the table is read again.
        if (ready != 0) mounts_.reset();
        if (!mounts_) mounts_ = read();
        return mounts_;
    }

private:
    Watch() {
        // A fork waits until no thread is between the lock's ends, so that the child's copy of
        // the lock is free; the child then opens its own file at its first question.
        ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                         [] { instance().mutex_.unlock(); });
    }

    // In a forked child this closes only the child's own descriptor; the parent's stays open.
    static void close(int& descriptor) {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }

    void reopen(const Namespace& now) {
        close(descriptor_);
        mounts_.reset();
        descriptor_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        namespace_ = now;
    }

    // The whole table, read from the start of the open file; null when it cannot be read or
    // holds no mount.
    std::shared_ptr<const std::vector<Mount>> read() const {
        if (::lseek(descriptor_, 0, SEEK_SET) != 0) return nullptr;
        std::string text;
        char buffer[16384];
        for (;;) {
            const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return nullptr;
            if (count == 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        auto mounts = std::make_shared<const std::vector<Mount>>(MountTable::parseMountInfo(text));
        if (mounts->empty()) return nullptr;
        return mounts;
    }

    std::mutex mutex_;
    pid_t process_ = 0;   // the process that opened the two files below; guarded by mutex_
    int namespaces_ = -1; // its /proc/<pid>/ns folder; guarded by mutex_
    int descriptor_ = -1; // its mountinfo file; guarded by mutex_
    Namespace namespace_; // the namespace that file shows; guarded by mutex_
    // The table as last read; guarded by mutex_.
    std::shared_ptr<const std::vector<Mount>> mounts_;
};

} // namespace

std::shared_ptr<const std::vector<Mount>> current() { return Watch::instance().current(); }

} // namespace quillomar::mountInfoWatch
