#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>

// File-system steps of landing a copy, on descriptors so that every name is taken relative to
// the one folder that was checked. Used by SingleFileCopy and FileHasher.
namespace quillomar::landingFiles {

// Owns one file descriptor and closes it when dropped.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; returns 0 or the errno of close(). Nothing to close gives 0.
    int reset();

private:
    int fd_ = -1;
};

enum class MoveStrategy {
    renameNoReplace,   // renameat2(RENAME_NOREPLACE): atomic
    linkThenUnlink,    // a hard link at the new name, then the old name removed
    reserveThenRename, // the new name taken with O_EXCL, then renamed over that placeholder
};

// Moves the item named `from` to the name `to`, both in the open folder `folder`, never
// replacing an item that stands at `to` (the move then fails with EEXIST). Returns 0 or an
// errno value. The first form tries the strategies in the order above, going on to the next
// only when the file system does not support one.
int moveWithoutReplacing(int folder, const char* from, const char* to);
int moveWithoutReplacing(int folder, const char* from, const char* to, MoveStrategy strategy);

// Writes all of `size` bytes at the file's current offset, retrying short writes. 0 or errno.
int writeAll(int fd, const void* data, std::size_t size);

// Starts writing a growing file's bytes to disk while more are still coming, so that the fsync()
// that ends the copy finds little left to do and the disk works while the copy goes on. Asks the
// kernel, without waiting, to write each stretch of `stride` bytes once it is complete. Failures
// are ignored: the final fsync() reports what matters.
class EarlyWriteback {
public:
    static constexpr std::uint64_t defaultStride = 1 << 20;

    explicit EarlyWriteback(int fd, std::uint64_t stride = defaultStride) : fd_(fd), stride_(stride) {}

    // Tells it that the file now holds `total` bytes.
    void written(std::uint64_t total);

private:
    int fd_;
    std::uint64_t stride_;
    std::uint64_t started_ = 0; // bytes whose writing has been started
};

// fsync() on a folder; 0 or errno. File systems that cannot flush folders count as success.
int syncFolder(int folder);

} // namespace quillomar::landingFiles
