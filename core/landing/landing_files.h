#pragma once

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

// fsync() on a folder; 0 or errno. File systems that cannot flush folders count as success.
int syncFolder(int folder);

} // namespace quillomar::landingFiles
