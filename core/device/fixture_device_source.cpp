/*
 * Serves a folder as if it were a phone. Listing walks the media roots on a stream thread, while a
 * file is read with POSIX calls either in place or ahead on a thread of its own. Deletion,
 * re-description and thumbnails act on the path made by joining rootURL_ with the device path's
 * components. A shared Plug flag, held by the source and by the listing and read streams it
 * starts, lets simulateDisconnection make those operations fail with disconnected. deleteFile,
 * thumbnail and every read first check that the file carries this source's identifier.
 */
#include "core/device/fixture_device_source.h"

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_walk.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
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
    // A new source starts plugged.
    bool plugged_ = true; // guarded by mutex_
};

namespace {

// Makes the root absolute and resolves links where it can, falling back on the lexical form.
// Trailing slashes are trimmed so "/tmp/phone/" and "/tmp/phone" give the same root and name,
// while "/" stays "/".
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

// For "/" the filename is empty, so the whole text "/" becomes the name.
std::string lastComponent(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name.empty() ? folder.string() : name;
}

// Components are appended one at a time: root "/r" with {"DCIM", "a.jpg"} gives "/r/DCIM/a.jpg".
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

// The source's own identifier is passed as the expected one.
void checkDevice(const DeviceIdentifier& own, const MediaFile& file) {
    if (file.device != own) throw FixtureDeviceError::fileBelongsToAnotherDevice(own, file.device);
}

} // namespace

FixtureDeviceSource::FixtureDeviceSource(const fs::path& rootURL, std::optional<DeviceIdentifier> identifier,
                                         std::int64_t readChunkSize, FixtureThumbnailMaker thumbnailMaker)
    : rootURL_(standardizedResolved(rootURL)), readChunkSize_(std::max<std::int64_t>(readChunkSize, 1)),
      thumbnailMaker_(std::move(thumbnailMaker)), plug_(std::make_shared<Plug>()) {
    const std::string name = lastComponent(rootURL_);
    // Example: a root of "/tmp/Pixel" gives the identifier "fixture:Pixel" and the display name
    // "Fixture Pixel".
    identifier_ = identifier ? std::move(*identifier) : DeviceIdentifier("fixture:" + name);
    displayName_ = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Fixture %1"), {Sentence::text(name)});
}

Stream<MediaFile> FixtureDeviceSource::listMediaFiles(const MediaRoots& roots) {
    return spawnStream<MediaFile>(
        "fixture-list", [plug = plug_, root = rootURL_, device = identifier_, roots](StreamSender<MediaFile>& sender) {
            // The plug is looked at only before the walk; the walk itself is not handed it.
            if (!plug->isPlugged()) throw FixtureDeviceError::disconnected();
            long count = 0;
            fixture::walkMediaRoots(
                root, device, roots,
                [&](MediaFile file) {
                    // A false send means the receiver is gone; throwing unwinds the walk out of
                    // walkMediaRoots.
                    if (!sender.send(std::move(file))) throw CancellationError();
                    ++count;
                },
                sender.stopToken());
            // Counts only the files that were sent.
            log::category("Fixture")->debug("Fixture scan found {} media files", count);
        });
}

namespace {

// One read of a fixture file: opened at the first chunk asked for, then read in chunks of at most
// `chunkSize` bytes, each read into one buffer kept for the file, sized for it and never cleared.
class FileRead {
public:
    FileRead(std::shared_ptr<FixtureDeviceSource::Plug> plug, fs::path root, DeviceIdentifier device,
             std::size_t chunkSize, MediaFile file)
        : plug_(std::move(plug)), root_(std::move(root)), device_(std::move(device)), chunkSize_(chunkSize),
          file_(std::move(file)) {}

    // The next chunk, or nothing at the end of the file.
    std::optional<Chunk> next(const std::stop_token& stop) {
        // Opening waits until the first chunk is asked for, so making the stream touches nothing
        // on disk. The plug is checked before every read, so a disconnection fails the next chunk.
        if (!opened_) open(stop);
        if (!plug_->isPlugged()) throw FixtureDeviceError::disconnected();
        ssize_t count = 0;
        // A read interrupted by a signal is retried.
        do count = ::read(opened_->get(), buffer_.get(), bufferSize_);
        while (count < 0 && errno == EINTR);
        if (count < 0) throw FileSystemError::fromErrno(FileSystemError::Operation::read, url_);
        if (count == 0) return std::nullopt;
        // Each chunk copies its bytes out of the one buffer, which the next read reuses.
        return Chunk(buffer_.get(), buffer_.get() + count);
    }

private:
    void open(const std::stop_token& stop) {
        checkDevice(device_, file_);
        if (!plug_->isPlugged()) throw FixtureDeviceError::disconnected();
        url_ = urlFor(root_, file_.path);
        // Opened without blocking, and only a regular file is read: a named pipe put at the
        // file's name since the listing would otherwise wait for a writer for good.
        const int descriptor = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // Any failure to open is reported as unreadable, whatever errno says.
        if (descriptor < 0) throw FixtureDeviceError::unreadable(url_);
        // The descriptor is owned before fstat, so each throw below closes it.
        opened_.emplace(descriptor);
        struct stat status {};
        if (::fstat(opened_->get(), &status) != 0) throw FixtureDeviceError::unreadable(url_);
        // A directory is reported with EISDIR; any other kind of item that is not a regular file
        // is unreadable.
        if (S_ISDIR(status.st_mode)) throw FileSystemError(FileSystemError::Operation::read, url_, EISDIR);
        if (!S_ISREG(status.st_mode)) throw FixtureDeviceError::unreadable(url_);
        throwIfCancelled(stop);
        // One byte more than the file holds, so that a file read whole ends at the next read.
        const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
        // Example: with 1 MiB chunks, a 300-byte file gets a 301-byte buffer, so the first read
        // returns 300 and the second 0. A 5 MiB file gets a 1 MiB buffer, and a negative size is
        // clamped to 0, which gives a 1-byte buffer.
        bufferSize_ = static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, chunkSize_));
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_);
    }

    std::shared_ptr<FixtureDeviceSource::Plug> plug_;
    fs::path root_;
    DeviceIdentifier device_;
    std::size_t chunkSize_;
    MediaFile file_;
    fs::path url_;
    std::optional<FileDescriptor> opened_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
};

// A read that runs on the consumer's thread, a chunk at a time as they are asked for.
class ReadInPlace final : public Stream<Chunk>::Source {
public:
    explicit ReadInPlace(std::unique_ptr<FileRead> read) : read_(std::move(read)) {}
    std::optional<Chunk> next(std::stop_token stop) override { return read_->next(stop); }

private:
    std::unique_ptr<FileRead> read_;
};

} // namespace

Stream<Chunk> FixtureDeviceSource::readFile(const MediaFile& file) {
    // The choice rests on the size the listing recorded, not on what is on disk now.
    const auto chunkSize = static_cast<std::size_t>(readChunkSize_);
    auto read = std::make_unique<FileRead>(plug_, rootURL_, identifier_, chunkSize, file);
    // A file of one chunk gains nothing from a read running ahead: it is read when asked for,
    // without a thread and a queue of its own.
    if (file.size < chunkSize) return Stream<Chunk>(std::make_unique<ReadInPlace>(std::move(read)));
    return spawnStream<Chunk>(
        "fixture-read",
        [read = std::shared_ptr<FileRead>(std::move(read))](StreamSender<Chunk>& sender) {
            while (auto chunk = read->next(sender.stopToken())) {
                // A false send means the reader dropped the stream; the check after each send ends
                // the read once stop is requested.
                if (!sender.send(std::move(*chunk))) return;
                throwIfCancelled(sender.stopToken());
            }
        },
        readAheadChunks);
}

std::optional<DeviceStorage> FixtureDeviceSource::storage(std::stop_token) {
    struct statvfs figures {};
    if (::statvfs(rootURL_.c_str(), &figures) != 0)
        throw FileSystemError::fromErrno(FileSystemError::Operation::inspect, rootURL_);
    // The fragment size is the unit of f_blocks and f_bavail; when it is 0 the block size is used.
    // Example: 1000 blocks of 4096 bytes give 4096000 bytes in all, and f_bavail counts what an
    // unprivileged user may still use.
    const std::uint64_t unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    return DeviceStorage{static_cast<std::uint64_t>(figures.f_blocks) * unit,
                         static_cast<std::uint64_t>(figures.f_bavail) * unit};
}

// Connected needs both the plug and a root that can be listed.
bool FixtureDeviceSource::isConnected(std::stop_token) { return plug_->isPlugged() && fixture::canList(rootURL_); }

void FixtureDeviceSource::deleteFile(const MediaFile& file, std::stop_token) {
    checkDevice(identifier_, file);
    if (!plug_->isPlugged()) throw FixtureDeviceError::disconnected();
    const fs::path item = url(file.path);
    struct stat status {};
    // lstat does not follow a link, so a link to a file is reported as notAFile and neither it nor
    // its target is removed.
    if (::lstat(item.c_str(), &status) != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::remove, item);
    if (!S_ISREG(status.st_mode)) throw FixtureDeviceError::notAFile(item);
    if (::unlink(item.c_str()) != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::remove, item);
}

std::optional<MediaFile> FixtureDeviceSource::describeAgain(const MediaFile& file, std::stop_token) {
    // Gives nothing for another device's file, when unplugged, or for an item that is missing or
    // not a regular file; stat here follows links, unlike deleteFile.
    if (file.device != identifier_ || !plug_->isPlugged()) return std::nullopt;
    struct stat status {};
    if (::stat(url(file.path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    MediaFile now = file;
    now.size = static_cast<std::uint64_t>(status.st_size);
    now.modifiedAt = fixture::modificationInstant(status);
    return now;
}

FailureCause FixtureDeviceSource::causeOf(const std::exception_ptr& failure, const MediaFile* file,
                                          std::stop_token stop) {
    // Starts from the base classification and overrides its kind: phoneGone when the plug is out
    // or the root cannot be listed, otherwise fileGone for this source's file when lstat fails
    // with ENOENT and no other error.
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
    // Without a maker the source makes no thumbnails.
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
    // A photo keeps no duration, and a duration that is NaN or infinite is dropped.
    if (file.kind == MediaKind::photo || (made->duration && !std::isfinite(*made->duration))) made->duration.reset();
    return made;
}

void FixtureDeviceSource::simulateDisconnection() {
    // Every stream holding plug_ sees the change at its next check.
    plug_->set(false);
    log::category("Fixture")->debug("Fixture disconnected");
}

void FixtureDeviceSource::simulateReconnection() {
    plug_->set(true);
    log::category("Fixture")->debug("Fixture reconnected");
}

// The same joining as reads use, so every operation acts on one location for a given device path.
fs::path FixtureDeviceSource::url(const DevicePath& path) const { return urlFor(rootURL_, path); }

} // namespace quillomar
