/*
 * Makes a thumbnail from a phone file's content. Photos are read into memory up to a ceiling and
 * decoded. Videos are spooled into an exclusively created temporary file that video::readStill
 * opens by path. TemporaryCopy owns that file's descriptor and name, so every way out, including a
 * throw from a write or a cancellation, closes and unlinks it.
 */
#include "core/thumbnails/file_thumbnail_maker.h"

#include "core/concurrency/cancellation.h"
#include "core/thumbnails/random_uuid.h"
#include "core/thumbnails/thumbnail_decoder.h"
#include "core/thumbnails/video_still.h"
#include "platform/file_system_error.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

std::optional<MediaThumbnail> durationOnly(std::optional<double> duration) {
    // With no duration there would be neither image nor duration, so the result is empty instead.
    if (!duration) return std::nullopt;
    return MediaThumbnail{nullptr, duration};
}

std::vector<std::uint8_t> readIntoMemory(const MediaFile& file, DeviceSource& source, std::uint64_t ceiling,
                                         const std::stop_token& stop) {
    std::vector<std::uint8_t> bytes;
    // The reservation is capped at the ceiling, so a large recorded size cannot reserve more than
    // the read keeps.
    bytes.reserve(static_cast<std::size_t>(std::min(ceiling, file.size)));
    Stream<Chunk> chunks = source.readFile(file);
    while (auto chunk = chunks.next(stop)) {
        throwIfCancelled(stop);
        bytes.insert(bytes.end(), chunk->begin(), chunk->end());
        // The check follows the insert, so the result can pass the ceiling by up to one chunk, and
        // the decoder gets those bytes.
        if (bytes.size() > ceiling) break;
    }
    chunks.close();
    throwIfCancelled(stop);
    return bytes;
}

// Phone file names are outside input: only a plain extension goes into a temporary file's name.
std::string safeExtension(const MediaFile& file) {
    const std::string extension = file.path.fileExtension();
    const bool plain = !extension.empty() && extension.size() <= 16 &&
                       std::all_of(extension.begin(), extension.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    return plain ? "." + extension : std::string();
}

// The temporary copy of a video: removed, and its descriptor closed, on every way out.
class TemporaryCopy {
public:
    explicit TemporaryCopy(fs::path path) : path_(std::move(path)) {
        // Exclusive creation: never write through a file or link that someone else put there.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    }
    ~TemporaryCopy() {
        if (fd_ >= 0) ::close(fd_);
        // Unlinks only a file this object created, never one that O_EXCL refused to open.
        if (created()) ::unlink(path_.c_str());
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    bool created() const { return created_ || fd_ >= 0; }
    const fs::path& path() const { return path_; }

    void write(const Chunk& chunk) {
        std::size_t written = 0;
        while (written < chunk.size()) {
            const ssize_t count = ::write(fd_, chunk.data() + written, chunk.size() - written);
            // A write cut short by a signal is retried, and a short write continues from where it
            // stopped.
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) throw FileSystemError::fromErrno(FileSystemError::Operation::write, path_);
            written += static_cast<std::size_t>(count);
        }
    }

    void close() {
        // This is set before closing, so the destructor still unlinks the file when close fails
        // and throws.
        created_ = true;
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::write, path_);
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool created_ = false;
};

std::optional<MediaThumbnail> videoThumbnail(const MediaFile& file, DeviceSource& source, int maxPixelSize,
                                             std::optional<double> knownDuration, const std::stop_token& stop) {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error) return durationOnly(knownDuration);
    TemporaryCopy copy(folder / ("quillomar-thumb-" + randomUUIDString() + safeExtension(file)));
    if (!copy.created()) return durationOnly(knownDuration);

    {
        Stream<Chunk> chunks = source.readFile(file);
        std::uint64_t total = 0;
        while (auto chunk = chunks.next(stop)) {
            throwIfCancelled(stop);
            copy.write(*chunk);
            total += chunk->size();
            // Spooling stops after the chunk that passes the limit, and readStill then gets the
            // truncated file.
            if (total > FileThumbnailMaker::maximumVideoBytes) break;
        }
    }
    throwIfCancelled(stop);
    copy.close();

    video::Still still = video::readStill(copy.path(), maxPixelSize);
    // A duration supplied by the caller takes precedence over the one read from the file.
    const std::optional<double> duration = knownDuration ? knownDuration : still.duration;
    if (still.frame) return MediaThumbnail{still.frame, duration};
    log::category("Thumbnails")->debug("No frame decoded for one video; keeping the duration");
    return durationOnly(duration);
}

} // namespace

std::optional<MediaThumbnail> FileThumbnailMaker::make(const MediaFile& file, DeviceSource& source, int maxPixelSize,
                                                       std::optional<double> knownDuration, std::stop_token stop) {
    throwIfCancelled(stop);
    if (file.kind == MediaKind::video) {
        if (file.size > maximumVideoBytes) return durationOnly(knownDuration);
        return videoThumbnail(file, source, maxPixelSize, knownDuration, stop);
    }
    if (file.size > maximumPhotoBytes) return std::nullopt;
    const auto bytes = readIntoMemory(file, source, maximumPhotoBytes, stop);
    auto image = ThumbnailDecoder::decodeComplete(bytes, maxPixelSize, file.path.fileExtension());
    if (!image) return std::nullopt;
    return MediaThumbnail{std::move(image), knownDuration};
}

} // namespace quillomar
