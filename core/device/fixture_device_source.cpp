#include "core/device/fixture_device_source.h"

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_walk.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <cerrno>
#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillomar {

namespace fs = std::filesystem;

// The plugged flag, shared by the source and the streams it started.
class FixtureDeviceSource::Plug {
public:
    bool isPlugged() const {
        std::lock_guard lock(mutex_);
        return plugged_;
    }
    void set(bool plugged) {
        std::lock_guard lock(mutex_);
        plugged_ = plugged;
    }

private:
    mutable std::mutex mutex_;
    bool plugged_ = true; // guarded by mutex_
};

namespace {

fs::path standardizedResolved(const fs::path& given) {
    std::error_code error;
    fs::path absolute = fs::absolute(given, error);
    if (error) absolute = given;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string lastComponent(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name.empty() ? folder.string() : name;
}

fs::path urlFor(const fs::path& root, const DevicePath& path) {
    fs::path url = root;
    for (const std::string& component : path.components()) url /= component;
    return url;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { ::close(descriptor_); } // a failure to close a file only read from changes nothing
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

void checkDevice(const DeviceIdentifier& own, const MediaFile& file) {
    if (file.device != own) throw FixtureDeviceError::fileBelongsToAnotherDevice(own, file.device);
}

} // namespace

FixtureDeviceSource::FixtureDeviceSource(const fs::path& rootURL, std::optional<DeviceIdentifier> identifier,
                                         std::int64_t readChunkSize, FixtureThumbnailMaker thumbnailMaker)
    : rootURL_(standardizedResolved(rootURL)), readChunkSize_(std::max<std::int64_t>(readChunkSize, 1)),
      thumbnailMaker_(std::move(thumbnailMaker)), plug_(std::make_shared<Plug>()) {
    const std::string name = lastComponent(rootURL_);
    identifier_ = identifier ? std::move(*identifier) : DeviceIdentifier("fixture:" + name);
    displayName_ = "Fixture " + name;
}

Stream<MediaFile> FixtureDeviceSource::listMediaFiles(const MediaRoots& roots) {
    return spawnStream<MediaFile>(
        "fixture-list", [plug = plug_, root = rootURL_, device = identifier_, roots](StreamSender<MediaFile>& sender) {
            if (!plug->isPlugged()) throw FixtureDeviceError::disconnected();
            long count = 0;
            fixture::walkMediaRoots(
                root, device, roots,
                [&](MediaFile file) {
                    if (!sender.send(std::move(file))) throw CancellationError();
                    ++count;
                },
                sender.stopToken());
            log::category("Fixture")->debug("Fixture scan found {} media files", count);
        });
}

Stream<Chunk> FixtureDeviceSource::readFile(const MediaFile& file) {
    return spawnStream<Chunk>(
        "fixture-read",
        [plug = plug_, root = rootURL_, device = identifier_, chunkSize = static_cast<std::size_t>(readChunkSize_),
         file](StreamSender<Chunk>& sender) {
            checkDevice(device, file);
            if (!plug->isPlugged()) throw FixtureDeviceError::disconnected();
            const fs::path url = urlFor(root, file.path);
            // Opened without blocking, and only a regular file is read: a named pipe put at the
            // file's name since the listing would otherwise wait for a writer for good.
            const int descriptor = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (descriptor < 0) throw FixtureDeviceError::unreadable(url);
            const FileDescriptor opened(descriptor);
            struct stat status {};
            if (::fstat(opened.get(), &status) != 0) throw FixtureDeviceError::unreadable(url);
            if (S_ISDIR(status.st_mode)) throw FileSystemError(FileSystemError::Operation::read, url, EISDIR);
            if (!S_ISREG(status.st_mode)) throw FixtureDeviceError::unreadable(url);
            throwIfCancelled(sender.stopToken());
            for (;;) {
                if (!plug->isPlugged()) throw FixtureDeviceError::disconnected();
                Chunk chunk(chunkSize);
                ssize_t count = 0;
                do count = ::read(opened.get(), chunk.data(), chunk.size());
                while (count < 0 && errno == EINTR);
                if (count < 0) throw FileSystemError::fromErrno(FileSystemError::Operation::read, url);
                if (count == 0) return;
                chunk.resize(static_cast<std::size_t>(count));
                if (!sender.send(std::move(chunk))) return;
                throwIfCancelled(sender.stopToken());
            }
        },
        readAheadChunks);
}

std::optional<DeviceStorage> FixtureDeviceSource::storage(std::stop_token) {
    struct statvfs figures {};
    if (::statvfs(rootURL_.c_str(), &figures) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Operation::inspect, rootURL_);
    const std::uint64_t unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    return DeviceStorage{static_cast<std::uint64_t>(figures.f_blocks) * unit,
                         static_cast<std::uint64_t>(figures.f_bavail) * unit};
}

bool FixtureDeviceSource::isConnected(std::stop_token) { return plug_->isPlugged() && fixture::canList(rootURL_); }

void FixtureDeviceSource::deleteFile(const MediaFile& file, std::stop_token) {
    checkDevice(identifier_, file);
    if (!plug_->isPlugged()) throw FixtureDeviceError::disconnected();
    const fs::path item = url(file.path);
    struct stat status {};
    if (::lstat(item.c_str(), &status) != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::remove, item);
    if (!S_ISREG(status.st_mode)) throw FixtureDeviceError::notAFile(item);
    if (::unlink(item.c_str()) != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::remove, item);
}

FailureCause FixtureDeviceSource::causeOf(const std::exception_ptr& failure, const MediaFile* file,
                                          std::stop_token stop) {
    FailureCause cause = DeviceSource::causeOf(failure, file, stop);
    if (!isConnected(std::move(stop))) {
        cause.kind = FailureCause::Kind::phoneGone;
    } else if (file != nullptr && file->device == identifier_) {
        struct stat status {};
        if (::lstat(url(file->path).c_str(), &status) != 0 && errno == ENOENT)
            cause.kind = FailureCause::Kind::fileGone;
    }
    return cause;
}

std::optional<MediaThumbnail> FixtureDeviceSource::thumbnail(const MediaFile& file, int maxPixelSize,
                                                             std::stop_token stop) {
    checkDevice(identifier_, file);
    if (!thumbnailMaker_) return std::nullopt;
    const fs::path location = url(file.path);
    // Only a regular file has a preview; the maker would wait for good on a named pipe.
    struct stat status {};
    if (::stat(location.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::optional<MediaThumbnail> made;
    try {
        made = thumbnailMaker_(location, file.kind, maxPixelSize, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        log::category("Fixture")->debug("Fixture made no thumbnail of {}: {}", text::loggable(location.string()),
                                        text::loggable(error.what()));
        return std::nullopt;
    }
    if (!made || !made->image) return std::nullopt;
    if (file.kind == MediaKind::photo || (made->duration && !std::isfinite(*made->duration))) made->duration.reset();
    return made;
}

void FixtureDeviceSource::simulateDisconnection() {
    plug_->set(false);
    log::category("Fixture")->debug("Fixture disconnected");
}

void FixtureDeviceSource::simulateReconnection() {
    plug_->set(true);
    log::category("Fixture")->debug("Fixture reconnected");
}

fs::path FixtureDeviceSource::url(const DevicePath& path) const { return urlFor(rootURL_, path); }

} // namespace quillomar
