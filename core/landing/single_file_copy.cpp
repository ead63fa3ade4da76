#include "core/landing/single_file_copy.h"

#include "core/concurrency/cancellation.h"
#include "core/concurrency/channel.h"
#include "core/concurrency/task.h"
#include "core/landing/byte_amount.h"
#include "core/landing/destination_file_system.h"
#include "core/landing/landing_files.h"
#include "core/landing/local_paths.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/sha256.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quillomar {

namespace fs = std::filesystem;
using landingFiles::UniqueFd;
using Operation = FileSystemError::Operation;

bool SingleFileCopy::isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string SingleFileCopy::partialName(const std::string& name, std::size_t nameMax) {
    std::string partial = partialPrefix + name;
    if (partial.size() <= nameMax) return partial;
    return partialPrefix + Sha256::hexDigest(name);
}

namespace {

// `path` without "." and ".." and without a trailing separator.
fs::path normalFolder(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

// Makes `folder` and its missing parents up to, not including, `within` (every missing parent
// when `within` is empty), flushing each new name into its parent folder so that the folders of
// a landed copy survive a power cut as the copy does. A missing `within` fails with ENOENT.
void createFolders(const fs::path& folder, const fs::path& within) {
    const fs::path target = normalFolder(folder);
    const fs::path limit = within.empty() ? fs::path() : normalFolder(within);
    std::vector<fs::path> missing;
    for (fs::path current = target;;) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                throw FileSystemError(Operation::create, missing.empty() ? current : missing.back(), ENOTDIR);
            break;
        }
        if (const int error = errno; error != ENOENT)
            throw FileSystemError(Operation::create, missing.empty() ? current : missing.back(), error);
        if (current == limit) throw FileSystemError(Operation::open, current, ENOENT);
        missing.push_back(current);
        fs::path parent = current.parent_path();
        if (parent.empty() || parent == current) break;
        current = std::move(parent);
    }
    for (auto folderToMake = missing.rbegin(); folderToMake != missing.rend(); ++folderToMake) {
        if (::mkdir(folderToMake->c_str(), 0777) != 0 && errno != EEXIST)
            throw FileSystemError::fromErrno(Operation::create, *folderToMake);
        const fs::path parent = folderToMake->has_parent_path() ? folderToMake->parent_path() : fs::path(".");
        UniqueFd parentFolder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parentFolder) throw FileSystemError::fromErrno(Operation::open, parent);
        if (int error = landingFiles::syncFolder(parentFolder.get()))
            throw FileSystemError(Operation::flush, parent, error);
    }
}

// Step one of a copy: the target folder exists afterwards, or the copy is refused. Only folders
// inside `root` are made.
void prepareFolder(const fs::path& root, const fs::path& folder) {
    const fs::path inside = normalFolder(folder).lexically_relative(normalFolder(root));
    if (inside.empty() || *inside.begin() == "..")
        throw std::invalid_argument(folder.string() + " is not inside " + root.string());
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) throw CopyError::destinationNotAFolder(folder);
        return;
    }
    if (errno != ENOENT && errno != ENOTDIR) throw FileSystemError::fromErrno(Operation::inspect, folder);
    createFolders(folder, root);
}

// Removes whatever stands at `name` in `folder`, ignoring every failure.
void removeQuietly(int folder, const fs::path& folderPath, const std::string& name) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) return;
    if (errno == EISDIR || errno == EPERM) {
        std::error_code ignored;
        fs::remove_all(folderPath / name, ignored);
    }
}

// Whether `name` in `folder` is the file open as `fd` (the same device and inode), links not
// followed. `info` receives what stands at the name.
bool isAtName(int folder, const std::string& name, int fd, struct stat& info) {
    struct stat open {};
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == open.st_dev && info.st_ino == open.st_ino;
}
bool isAtName(int folder, const std::string& name, int fd) {
    struct stat info {};
    return isAtName(folder, name, fd, info);
}

// Takes an exclusive lock on `fd` without waiting. False only when another open file holds a
// lock on it; a file system without locks counts as locked, since nothing can be told there.
bool lockWithoutWaiting(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// The partial file a copy cut off earlier left at `partialName`, removed; any other item there
// removed as before. A partial file that another program holds locked is its copy in progress:
// it is left alone, and the copy of `name` fails with partialInUse. A partial file that cannot be
// removed fails the copy with the file system's error (nothing could be written in its place).
void clearEarlierPartial(int folder, const fs::path& folderPath, const std::string& partialName,
                         const std::string& name) {
    UniqueFd earlier(::openat(folder, partialName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!earlier) {
        if (errno != ENOENT) removeQuietly(folder, folderPath, partialName);
        return;
    }
    struct stat info {};
    if (::fstat(earlier.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        earlier.reset();
        removeQuietly(folder, folderPath, partialName);
        return;
    }
    if (!lockWithoutWaiting(earlier.get())) throw CopyError::partialInUse(name);
    // Removed only while it is still the file locked: one put there meanwhile is left to the
    // creation below, which then fails as a copy in progress.
    if (isAtName(folder, partialName, earlier.get()) && ::unlinkat(folder, partialName.c_str(), 0) != 0 &&
        errno != ENOENT)
        throw FileSystemError(Operation::remove, folderPath / partialName, errno);
}

// Whether `error`, met when a phone's name was given to an item in the open `folder`, is the
// drive refusing that name rather than refusing the folder: it is one of the answers drives give
// for a name they cannot store (EINVAL, EILSEQ, ENAMETOOLONG or EPERM; ENOENT from some FUSE
// drivers, exFAT's among them), and a plain name can be made in the same folder right now. Asked
// of the drive itself, whatever its kind: a folder gone, read-only or refusing this user refuses
// the plain name too.
bool refusesTheName(int folder, int error) {
    switch (error) {
    case EINVAL:
    case EILSEQ:
    case ENAMETOOLONG:
    case EPERM:
    case ENOENT: break;
    default: return false;
    }
    static std::atomic<unsigned> probes{0};
    const std::string probe =
        std::string(".quillomar-probe-") + std::to_string(::getpid()) + "-" + std::to_string(++probes);
    UniqueFd made(::openat(folder, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made) return false;
    made.reset();
    ::unlinkat(folder, probe.c_str(), 0);
    return true;
}

// A new, empty partial file, locked. Fails with partialInUse when another copy took the name
// first, and with nameNotAllowed when the drive refuses the name.
UniqueFd createPartial(int folder, const fs::path& folderPath, const std::string& partialName,
                       const std::string& name) {
    UniqueFd partial(::openat(folder, partialName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!partial) {
        const int error = errno;
        if (error == EEXIST) throw CopyError::partialInUse(name);
        if (refusesTheName(folder, error)) throw CopyError::nameNotAllowed(name, std::nullopt);
        throw FileSystemError(Operation::create, folderPath / partialName, error);
    }
    // Another copy may have found the new file unlocked, taken it for a left-over and removed it
    // before the lock was taken: the name must still lead to this file.
    if (!lockWithoutWaiting(partial.get()) || !isAtName(folder, partialName, partial.get()))
        throw CopyError::partialInUse(name);
    return partial;
}

// The nearest existing folder of `folder`, when it lies inside `root` (or is `root`): where the
// drive that will hold the copy can be asked what it takes. Absent when `root` itself is gone.
std::optional<fs::path> nearestFolderInside(const fs::path& root, const fs::path& folder) {
    const auto nearest = localPaths::nearestExistingFolder(folder);
    if (!nearest) return std::nullopt;
    const fs::path inside = nearest->lexically_relative(localPaths::standardized(root));
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return nearest;
}

// Refuses, before anything is made or written, what the drive cannot hold: the name by its rules
// or its length, the whole path by its length, the file by its size.
void refuseWhatTheDriveCannotHold(const MediaFile& file, const std::string& name, const fs::path& folder,
                                  const DestinationFileSystem& fileSystem) {
    if (auto rule = fileSystem.ruleRefusing(name)) throw CopyError::nameNotAllowed(name, std::move(rule));
    if (name.size() > fileSystem.nameMax) throw CopyError::nameTooLong(name, name.size(), fileSystem.nameMax);
    // Later steps (the scan, freeing space) reach the copy by its path: it must be one the system
    // can open.
    const std::size_t pathBytes = localPaths::standardized(folder / name).native().size();
    if (pathBytes >= DestinationFileSystem::pathMax)
        throw CopyError::pathTooLong(name, pathBytes, DestinationFileSystem::pathMax - 1);
    if (fileSystem.maxFileSize && file.size > *fileSystem.maxFileSize)
        throw CopyError::fileTooLarge(name, file.size, *fileSystem.maxFileSize);
}

// Hashes a file's chunks in order. A file of at least `backgroundFrom` bytes is hashed by a Task
// while the copy writes the next chunks, so that hashing and writing overlap; at most `queued`
// chunks wait for it. Smaller files are hashed inline.
class ChunkHasher {
public:
    static constexpr std::uint64_t backgroundFrom = 1 << 20;
    static constexpr std::size_t queued = 4;

    explicit ChunkHasher(std::uint64_t size) {
        if (size < backgroundFrom) return;
        queue_ = std::make_unique<Channel<Chunk>>(queued);
        worker_ = Task("copy-hash", [this](std::stop_token) {
            try {
                while (auto chunk = queue_->receive()) hasher_.update(*chunk);
            } catch (...) {
                failure_ = std::current_exception();
                queue_->close();
            }
        });
    }

    ~ChunkHasher() {
        if (!queue_) return;
        queue_->close();
        worker_.join();
    }

    ChunkHasher(const ChunkHasher&) = delete;
    ChunkHasher& operator=(const ChunkHasher&) = delete;

    // Takes the chunk once it has been written.
    void add(Chunk chunk) {
        if (!queue_) {
            hasher_.update(chunk);
        } else if (!queue_->send(std::move(chunk))) {
            rethrowFailure();
        }
    }

    // Waits for the chunks handed over and returns the digest text.
    std::string finish() {
        if (queue_) {
            queue_->finish();
            worker_.join();
            if (failure_) std::rethrow_exception(failure_);
        }
        return toHex(hasher_.finish());
    }

private:
    void rethrowFailure() {
        worker_.join();
        if (failure_) std::rethrow_exception(failure_);
        throw std::logic_error("the hashing thread stopped");
    }

    Sha256 hasher_;                         // used by the worker while there is one
    std::unique_ptr<Channel<Chunk>> queue_; // absent when hashing inline
    std::exception_ptr failure_;            // set by the worker before it closes the queue
    Task worker_;
};

// The phone's stream of a file's bytes. Waiting for the next chunk, and for the stream to end when
// it is dropped, is waiting on the phone, never on the drive: `watch` is told so.
class PhoneBytes {
public:
    PhoneBytes(DeviceSource& source, const MediaFile& file, DestinationWatch* watch) : watch_(watch) {
        const DestinationWatch::Elsewhere phone(watch_);
        stream_.emplace(source.readFile(file));
    }
    ~PhoneBytes() {
        const DestinationWatch::Elsewhere phone(watch_);
        stream_.reset();
    }
    PhoneBytes(const PhoneBytes&) = delete;
    PhoneBytes& operator=(const PhoneBytes&) = delete;

    std::optional<Chunk> next(std::stop_token stop) {
        const DestinationWatch::Elsewhere phone(watch_);
        return stream_->next(std::move(stop));
    }

private:
    DestinationWatch* watch_;
    std::optional<Stream<Chunk>> stream_;
};

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

void SingleFileCopy::createFolder(const fs::path& folder) { createFolders(folder, {}); }

CopyResult SingleFileCopy::copy(const MediaFile& file, DeviceSource& source, const fs::path& root,
                                const fs::path& folder, const Progress& progress, std::stop_token stop) const {
    const std::string name = file.name();
    if (!isUsableName(name)) throw CopyError::unsafeName(name);
    // Every step below waits on the drive, but for the phone's bytes (PhoneBytes).
    const DestinationWatch::OnTheDrive onTheDrive(watch_.get());

    // The folders still to be made lie on the drive of their nearest existing folder.
    std::optional<DestinationFileSystem> fileSystem;
    if (const auto existing = nearestFolderInside(root, folder)) {
        fileSystem = DestinationFileSystem::of(*existing);
        refuseWhatTheDriveCannotHold(file, name, folder, *fileSystem);
    }

    prepareFolder(root, folder);
    // Every later step works relative to this descriptor, so the folder checked is the folder
    // written to, whatever happens to its path meanwhile.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) throw FileSystemError::fromErrno(Operation::open, folder);

    const fs::path destination = folder / name;
    struct stat existing {};
    if (::fstatat(directory.get(), name.c_str(), &existing, 0) == 0) throw CopyError::destinationExists(destination);

    const std::string partialName = SingleFileCopy::partialName(name, fileSystem ? fileSystem->nameMax : maxNameBytes);
    const fs::path partialPath = folder / partialName;
    clearEarlierPartial(directory.get(), folder, partialName, name);
    // Held open, and locked, until the copy has been checked at its final name.
    UniqueFd partial = createPartial(directory.get(), folder, partialName, name);

    std::uint64_t written = 0;
    std::string digest;
    std::optional<FileStamp> stamp;
    bool moved = false;
    landingFiles::EarlyWriteback writeback(partial.get());
    ChunkHasher hasher(file.size);
    try {
        {
            PhoneBytes chunks(source, file, watch_.get());
            while (auto chunk = chunks.next(stop)) {
                if (int error = landingFiles::writeAll(partial.get(), chunk->data(), chunk->size())) {
                    if (error == EFBIG && fileSystem && fileSystem->maxFileSize)
                        throw CopyError::fileTooLarge(name, file.size, *fileSystem->maxFileSize);
                    throw FileSystemError(Operation::write, partialPath, error);
                }
                written += chunk->size();
                hasher.add(std::move(*chunk));
                writeback.written(written);
                if (progress) progress(written);
            }
        }
        if (written != file.size) throw CopyError::sizeMismatch(name, file.size, written);
        if (::fsync(partial.get()) != 0) throw FileSystemError::fromErrno(Operation::flush, partialPath);
        if (int error = landingFiles::moveWithoutReplacing(directory.get(), partialName.c_str(), name.c_str())) {
            // A partial file still there, refused its final name (a name reserved on the drive).
            if (isAtName(directory.get(), partialName, partial.get()) && refusesTheName(directory.get(), error))
                throw CopyError::nameNotAllowed(name, std::nullopt);
            throw FileSystemError(Operation::move, partialPath, destination, error);
        }
        moved = true;
        // The new name must survive a power cut as well as the bytes behind it.
        if (int error = landingFiles::syncFolder(directory.get()))
            throw FileSystemError(Operation::flush, folder, error);
        // What stands at the name now is what gets recorded: it must be this very file, whole.
        struct stat landed {};
        if (!isAtName(directory.get(), name, partial.get(), landed) ||
            static_cast<std::uint64_t>(landed.st_size) != written) {
            // This file, changed under the copy, goes again; anything else is left alone.
            if (isAtName(directory.get(), name, partial.get())) ::unlinkat(directory.get(), name.c_str(), 0);
            throw CopyError::landedCopyChanged(name);
        }
        stamp = FileStamp::of(landed);
        if (int error = partial.reset()) throw FileSystemError(Operation::write, destination, error);
        // The last chunks are hashed while the disk is flushed.
        digest = hasher.finish();
    } catch (...) {
        const auto error = std::current_exception();
        const auto logger = log::category("Crossing");
        if (!moved && ::unlinkat(directory.get(), partialName.c_str(), 0) != 0 && errno != ENOENT) {
            logger->error("Could not remove the partial file {}: {}", text::loggable(partialPath.string()),
                          std::generic_category().message(errno));
        }
        partial.reset();
        logger->error("Copy failed after {} bytes: {}", written, text::loggable(describe(error)));
        throw;
    }

    CopyResult result{destination, written, std::move(digest), stamp};
    log::category("Crossing")->info("Copied {} bytes", written);
    return result;
}

std::optional<fs::path> SingleFileCopy::leftPartialFile(const fs::path& folder, const std::string& name) {
    if (!isUsableName(name)) return std::nullopt;
    std::size_t nameMax = maxNameBytes;
    if (const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX); max > 0) nameMax = static_cast<std::size_t>(max);
    const fs::path partial = folder / partialName(name, nameMax);
    UniqueFd fd(::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (!lockWithoutWaiting(fd.get())) return std::nullopt;
    return partial;
}

} // namespace quillomar
