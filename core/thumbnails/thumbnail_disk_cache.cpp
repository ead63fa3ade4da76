#include "core/thumbnails/thumbnail_disk_cache.h"

#include "core/thumbnails/random_uuid.h"
#include "core/thumbnails/thumbnail_file.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

const auto& logger() {
    static const auto instance = log::category("Thumbnails");
    return instance;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false (with errno set) when the close reports an error.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

// Reads a regular file of at most `limit` bytes whole; nothing when it is longer, not a regular
// file or unreadable. Never reads more than limit + 1 bytes.
std::optional<std::vector<std::uint8_t>> readSmallFile(const fs::path& path, std::size_t limit) {
    // O_NONBLOCK: a FIFO put in a file's place must not hang the reader.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit) return std::nullopt;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > limit) return std::nullopt; // grew since fstat
    bytes.resize(filled);
    return bytes;
}

// Writes `bytes` to a new file at `path`; throws FileSystemError. Leaves no file on failure.
void writeNewFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
    if (file.get() < 0) throw FileSystemError::fromErrno(FileSystemError::Operation::create, path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const auto error = FileSystemError::fromErrno(FileSystemError::Operation::write, path);
            ::unlink(path.c_str());
            throw error;
        }
        written += static_cast<std::size_t>(count);
    }
    // Flushed before it is renamed into place: after a crash the target holds the old file or the
    // whole new one, never a cut-short one.
    if (::fsync(file.get()) != 0 || !file.close()) {
        const auto error = FileSystemError::fromErrno(FileSystemError::Operation::write, path);
        ::unlink(path.c_str());
        throw error;
    }
}

void lowerThisThreadsPriority() {
    // On Linux the nice value belongs to the thread: the sweep yields to everything else.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

} // namespace

std::optional<fs::path> thumbnailCacheFolder() {
    fs::path caches;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
        caches = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') return std::nullopt;
        caches = fs::path(home) / ".cache";
    }
    return caches / "Quillomar" / "Thumbnails";
}

ThumbnailDiskCache::ThumbnailDiskCache(fs::path root, long maximumFiles)
    : root_(std::move(root)), maximumFiles_(std::max(maximumFiles, 1L)) {}

fs::path ThumbnailDiskCache::fileFor(const MediaFileIdentity& identity) const {
    const std::string key = identity.key();
    return root_ / key.substr(0, 2) / (key + ".qlthumb");
}

std::optional<MediaThumbnail> ThumbnailDiskCache::thumbnail(const MediaFileIdentity& identity) const {
    const auto bytes = readSmallFile(fileFor(identity), maximumFileBytes);
    if (!bytes) return std::nullopt;
    return ThumbnailFile::decode(*bytes);
}

void ThumbnailDiskCache::store(const MediaThumbnail& thumbnail, const MediaFileIdentity& identity) {
    const auto bytes = ThumbnailFile::encode(thumbnail);
    if (!bytes) return;

    const fs::path target = fileFor(identity);
    const fs::path folder = target.parent_path();
    try {
        try {
            fs::create_directories(folder);
        } catch (const fs::filesystem_error& error) {
            throw FileSystemError::from(FileSystemError::Operation::create, error);
        }
        const fs::path temporary = folder / (randomUUIDString() + ".partial");
        writeNewFile(temporary, *bytes);
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            // A failed swap leaves no temporary file behind; the thumbnail is simply not cached.
            ::unlink(temporary.c_str());
        }
    } catch (const FileSystemError& error) {
        logger()->debug("Could not cache a thumbnail: {}", text::loggable(error.what()));
    }
    sweepOnce();
}

void ThumbnailDiskCache::sweepOnce() {
    if (hasSwept_.exchange(true)) return;
    auto done = std::make_shared<std::promise<void>>();
    {
        std::lock_guard lock(sweepMutex_);
        sweepDone_ = done->get_future().share();
    }
    // Detached: dropping the cache neither stops nor waits for the sweep.
    std::thread([root = root_, limit = maximumFiles_, done] {
        setCurrentThreadName("thumb-sweep");
        lowerThisThreadsPriority();
        sweep(root, limit);
        done->set_value();
    }).detach();
}

void ThumbnailDiskCache::waitForSweep() const {
    std::shared_future<void> done;
    {
        std::lock_guard lock(sweepMutex_);
        done = sweepDone_;
    }
    if (done.valid()) done.wait();
}

void ThumbnailDiskCache::sweep(const fs::path& root, long maximumFiles) {
    maximumFiles = std::max(maximumFiles, 1L);
    struct CacheFile {
        fs::path path;
        struct timespec modified;
    };
    std::vector<CacheFile> files;
    try {
        std::error_code error;
        fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            const fs::path& path = walk->path();
            const std::string name = path.filename().string();
            if (name.starts_with('.')) {
                walk.disable_recursion_pending();
                continue;
            }
            if (path.extension() != ".qlthumb") continue;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            files.push_back({path, status.st_mtim});
        }
    } catch (const std::exception&) {
        // Keep what was found before the walk failed.
    }
    if (files.size() <= static_cast<std::size_t>(maximumFiles)) return;

    std::stable_sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
        return a.modified.tv_nsec < b.modified.tv_nsec;
    });
    const std::size_t excess = files.size() - static_cast<std::size_t>(maximumFiles);
    for (std::size_t i = 0; i < excess; ++i) ::unlink(files[i].path.c_str());
    logger()->info("Thumbnail cache swept to {} files", maximumFiles);
}

} // namespace quillomar
