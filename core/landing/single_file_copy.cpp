#include "core/landing/single_file_copy.h"

#include "core/concurrency/cancellation.h"
#include "core/concurrency/channel.h"
#include "core/concurrency/task.h"
#include "core/landing/landing_files.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/sha256.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

CopyError::CopyError(Code code, std::string sentence, fs::path url, std::string name, std::uint64_t expected,
                     std::uint64_t actual)
    : std::runtime_error(std::move(sentence)), code_(code), url_(std::move(url)), name_(std::move(name)),
      expected_(expected), actual_(actual) {}

CopyError CopyError::destinationExists(fs::path destination) {
    std::string sentence = text::escapingControls(destination.filename().string()) +
                           " already exists in the destination. Nothing was overwritten.";
    return CopyError(Code::destinationExists, std::move(sentence), std::move(destination), {}, 0, 0);
}

CopyError CopyError::destinationNotAFolder(fs::path folder) {
    std::string sentence = text::escapingControls(folder.string()) + " is not a folder.";
    return CopyError(Code::destinationNotAFolder, std::move(sentence), std::move(folder), {}, 0, 0);
}

CopyError CopyError::sizeMismatch(std::string name, std::uint64_t expected, std::uint64_t actual) {
    std::string sentence = text::escapingControls(name) + " arrived with " + std::to_string(actual) +
                           " bytes but the phone reported " + std::to_string(expected) + ". The copy was discarded.";
    return CopyError(Code::sizeMismatch, std::move(sentence), {}, std::move(name), expected, actual);
}

CopyError CopyError::unsafeName(std::string name) {
    std::string sentence = text::escapingControls(name) + " is not a usable file name. Nothing was written.";
    return CopyError(Code::unsafeName, std::move(sentence), {}, std::move(name), 0, 0);
}

bool SingleFileCopy::isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string SingleFileCopy::partialName(const std::string& name) {
    std::string partial = partialPrefix + name;
    if (partial.size() <= maxNameBytes) return partial;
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

    prepareFolder(root, folder);
    // Every later step works relative to this descriptor, so the folder checked is the folder
    // written to, whatever happens to its path meanwhile.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) throw FileSystemError::fromErrno(Operation::open, folder);

    const fs::path destination = folder / name;
    struct stat existing {};
    if (::fstatat(directory.get(), name.c_str(), &existing, 0) == 0) throw CopyError::destinationExists(destination);

    const std::string partialName = SingleFileCopy::partialName(name);
    const fs::path partialPath = folder / partialName;
    removeQuietly(directory.get(), folder, partialName);

    UniqueFd partial(
        ::openat(directory.get(), partialName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!partial) throw FileSystemError::fromErrno(Operation::create, partialPath);

    std::uint64_t written = 0;
    std::string digest;
    landingFiles::EarlyWriteback writeback(partial.get());
    ChunkHasher hasher(file.size);
    try {
        {
            Stream<Chunk> chunks = source.readFile(file);
            while (auto chunk = chunks.next(stop)) {
                if (int error = landingFiles::writeAll(partial.get(), chunk->data(), chunk->size()))
                    throw FileSystemError(Operation::write, partialPath, error);
                written += chunk->size();
                hasher.add(std::move(*chunk));
                writeback.written(written);
                if (progress) progress(written);
            }
        }
        if (written == file.size && ::fsync(partial.get()) != 0)
            throw FileSystemError::fromErrno(Operation::flush, partialPath);
        if (int error = partial.reset()) throw FileSystemError(Operation::write, partialPath, error);
        if (written != file.size) throw CopyError::sizeMismatch(name, file.size, written);
        if (int error = landingFiles::moveWithoutReplacing(directory.get(), partialName.c_str(), name.c_str()))
            throw FileSystemError(Operation::move, partialPath, destination, error);
        // The new name must survive a power cut as well as the bytes behind it.
        if (int error = landingFiles::syncFolder(directory.get()))
            throw FileSystemError(Operation::flush, folder, error);
        // The last chunks are hashed while the disk is flushed.
        digest = hasher.finish();
    } catch (...) {
        const auto error = std::current_exception();
        partial.reset();
        ::unlinkat(directory.get(), partialName.c_str(), 0);
        log::category("Crossing")->error("Copy failed after {} bytes: {}", written, text::loggable(describe(error)));
        throw;
    }

    CopyResult result{destination, written, std::move(digest)};
    log::category("Crossing")->info("Copied {} bytes", written);
    return result;
}

FileDigest FileHasher::sha256OfLocalFile(const fs::path& path, std::size_t chunkSize, std::stop_token stop) {
    throwIfCancelled(stop);
    // Opened without blocking: a named pipe at the path would otherwise wait for a writer for good.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) throw FileSystemError::fromErrno(Operation::open, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw FileSystemError::fromErrno(Operation::inspect, path);
    if (!S_ISREG(info.st_mode)) throw FileSystemError(Operation::read, path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    std::vector<std::uint8_t> buffer(chunkSize > 0 ? chunkSize : 1);
    Sha256 hasher;
    std::uint64_t bytes = 0;
    while (true) {
        throwIfCancelled(stop);
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileSystemError::fromErrno(Operation::read, path);
        }
        if (count == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(count));
        bytes += static_cast<std::uint64_t>(count);
    }
    return {toHex(hasher.finish()), bytes};
}

FileDigest FileHasher::sha256(const MediaFile& file, DeviceSource& source, std::stop_token stop) {
    Sha256 hasher;
    std::uint64_t bytes = 0;
    Stream<Chunk> chunks = source.readFile(file);
    while (auto chunk = chunks.next(stop)) {
        hasher.update(*chunk);
        bytes += chunk->size();
    }
    return {toHex(hasher.finish()), bytes};
}

} // namespace quillomar
