/*
 * Carries out the descriptor-level steps of landing a copy. Steps report 0 or an errno value
 * instead of throwing. The three-argument move tries its strategies in turn and goes on only on
 * errors that mean the file system lacks a feature.
 */
#include "core/landing/landing_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quillomar::landingFiles {

// Closes the descriptor held now before taking the other's. The other is left at -1, so its
// destructor closes nothing. Moving onto itself changes nothing.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int UniqueFd::reset() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    // A close interrupted by a signal has released the descriptor anyway on Linux.
    return result == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// These errors send the fallback move on to its next strategy; any other error ends it. EPERM is
// among them because linkat gives it on file systems without hard links.
bool notSupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

int renameNoReplace(int folder, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    return errno;
#else
    if (::syscall(SYS_renameat2, folder, from, folder, to, 1u) == 0) return 0;
    return errno;
#endif
}

int linkThenUnlink(int folder, const char* from, const char* to) {
    // linkat refuses an existing name with EEXIST, and that is what keeps `to` from being
    // replaced.
    if (::linkat(folder, from, folder, to, 0) != 0) return errno;
    // Both names now lead to the landed bytes; a left-over old name is a partial file that the
    // next copy of that name removes.
    ::unlinkat(folder, from, 0);
    return 0;
}

int reserveThenRename(int folder, const char* from, const char* to) {
    const int placeholder = ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) return errno;
    ::close(placeholder);
    // The rename replaces only the empty placeholder made just above. On failure the placeholder
    // is removed, so no empty file is left at `to`.
    if (::renameat(folder, from, folder, to) == 0) return 0;
    const int error = errno;
    ::unlinkat(folder, to, 0);
    return error;
}

} // namespace

int moveWithoutReplacing(int folder, const char* from, const char* to, MoveStrategy strategy) {
    switch (strategy) {
    case MoveStrategy::renameNoReplace: return renameNoReplace(folder, from, to);
    case MoveStrategy::linkThenUnlink: return linkThenUnlink(folder, from, to);
    case MoveStrategy::reserveThenRename: return reserveThenRename(folder, from, to);
    }
    return EINVAL;
}

int moveWithoutReplacing(int folder, const char* from, const char* to) {
    int error = renameNoReplace(folder, from, to);
    if (error == 0 || !notSupported(error)) return error;
    error = linkThenUnlink(folder, from, to);
    if (error == 0 || !notSupported(error)) return error;
    return reserveThenRename(folder, from, to);
}

int writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes no bytes would otherwise loop forever.
        if (written == 0) return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void EarlyWriteback::written(std::uint64_t total) {
    if (total - started_ < stride_) return;
    // Rounded down to a whole stride. With a 1 MiB stride, started_ at 0 and a total of 2.5 MiB,
    // bytes 0 to 2 MiB go to the kernel and started_ becomes 2 MiB. A later total of 2.9 MiB then
    // does nothing.
    const std::uint64_t end = total - total % stride_;
    ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(end - started_), SYNC_FILE_RANGE_WRITE);
    started_ = end;
}

int syncFolder(int folder) {
    if (::fsync(folder) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS ? 0 : error;
}

} // namespace quillomar::landingFiles
