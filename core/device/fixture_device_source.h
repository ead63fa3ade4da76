#pragma once

#include "core/device/fixture_device_error.h"
#include "core/media/device_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quillomar {

// Makes the preview of a fixture file: `file` is its place on disk, `kind` says whether it is a
// photo or a video. Returns an image no side of which exceeds `maxPixelSize` and, for a video,
// its duration in seconds when known; nothing when it cannot. It may throw; the source then gives
// no thumbnail (CancellationError passes through). Called on the caller's thread, possibly from
// several threads at once.
using FixtureThumbnailMaker = std::function<std::optional<MediaThumbnail>(
    const std::filesystem::path& file, MediaKind kind, int maxPixelSize, std::stop_token stop)>;

// A folder laid out like a phone's storage, standing in for a phone. The folder's top level
// plays the storage root: DCIM/Camera/a.jpg under it is listed like the same file on a phone.
//
// Identifier "fixture:<folder name>" unless one is given, display name "Fixture <folder name>",
// no volume, and each file's handle is its absolute path (never read back: reads, deletions and
// thumbnails find the file from its DevicePath through url()).
//
// The source keeps a plugged flag, true from construction; simulateDisconnection() and
// simulateReconnection() switch it to make the fixture behave like a phone that is unplugged and
// plugged in again. While unplugged, listing, reading and deleting fail with
// FixtureDeviceError::disconnected and isConnected() answers false; storage() and thumbnail()
// carry on.
//
// Every member may be called from any thread at once. Streams keep working after the source is
// destroyed.
class FixtureDeviceSource final : public DeviceSource {
public:
    // The chunk size the discovery reads with.
    static constexpr std::int64_t defaultReadChunkSize = 1048576;
    // How many chunks a read runs ahead of its consumer.
    static constexpr std::size_t readAheadChunks = 8;

    // Makes `rootURL` absolute, resolves its symbolic links and takes the identifier (unless
    // given) and the display name from the resolved folder's name. A chunk size below 1 counts as
    // 1. Neither lists nor tests the folder: a missing folder shows only when the source is used.
    // Without a thumbnail maker the source has no previews. Never throws.
    explicit FixtureDeviceSource(const std::filesystem::path& rootURL,
                                 std::optional<DeviceIdentifier> identifier = std::nullopt,
                                 std::int64_t readChunkSize = defaultReadChunkSize,
                                 FixtureThumbnailMaker thumbnailMaker = {});

    DeviceIdentifier identifier() const override { return identifier_; }
    std::string displayName() const override { return displayName_.english(); }
    Sentence displayNameSentence() const override { return displayName_; }

    // Lists in a phone's order (see fixture::walkMediaRoots), without waiting for the consumer.
    // Fails with FixtureDeviceError::disconnected when unplugged as the listing starts,
    // FixtureDeviceError::rootNotFound when the folder is missing or not a folder, and
    // FileSystemError when a folder below cannot be listed or an entry cannot be inspected.
    // Logs the count at debug level.
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots) override;
    using DeviceSource::listMediaFiles;

    // Reads url(file.path) in chunks of at most readChunkSize bytes, at most readAheadChunks
    // ahead of the consumer on a thread of its own; a file listed smaller than one chunk is read
    // on the consumer's thread as its chunks are asked for. Fails with FixtureDeviceError::fileBelongsToAnotherDevice,
    // ::disconnected (also when unplugged before any later chunk), ::unreadable when the file
    // cannot be opened or is neither a regular file nor a folder (a named pipe is never waited
    // on), and FileSystemError when a read fails (a folder: EISDIR).
    Stream<Chunk> readFile(const MediaFile& file) override;

    // The figures of the file system the folder is on; nothing when they are not known.
    // Throws FileSystemError when they cannot be read.
    std::optional<DeviceStorage> storage(std::stop_token stop) override;

    // Plugged, and the folder's contents can be listed. Never throws.
    bool isConnected(std::stop_token stop) override;

    // Removes the regular file at url(file.path). Throws FixtureDeviceError::
    // fileBelongsToAnotherDevice, ::disconnected, ::notAFile for anything but a regular file
    // (folders and symbolic links included; nothing is removed), and FileSystemError when the
    // item cannot be inspected or removed.
    void deleteFile(const MediaFile& file, std::stop_token stop) override;
    // The file with the size and modification time of the regular file at url(file.path) now;
    // absent for a file of another device, while unplugged, or when nothing regular stands there.
    std::optional<MediaFile> describeAgain(const MediaFile& file, std::stop_token stop) override;

    // The thumbnail maker's preview of url(file.path). Throws
    // FixtureDeviceError::fileBelongsToAnotherDevice; an item there that is no regular file, any
    // failure of the maker, or a result without an image, gives nothing. A photo's preview
    // carries no duration, a video's only a finite one.
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override;

    // phoneGone while unplugged or the folder cannot be listed; fileGone when nothing stands
    // where `file` was listed; otherwise unknown. The sentence is the failure's what().
    FailureCause causeOf(const std::exception_ptr& failure, const MediaFile* file, std::stop_token stop) override;

    // The fixture folder, symbolic links resolved.
    std::optional<std::filesystem::path> localFolder() const override { return rootURL_; }

    // Unplugs and plugs the fixture back in. Each logs at debug level.
    void simulateDisconnection();
    void simulateReconnection();

    // The folder with each component of `path` appended, spelled exactly as in the path.
    std::filesystem::path url(const DevicePath& path) const;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    std::int64_t readChunkSize() const { return readChunkSize_; }

    class Plug;

private:
    DeviceIdentifier identifier_;
    Sentence displayName_;
    std::filesystem::path rootURL_;
    std::int64_t readChunkSize_;
    FixtureThumbnailMaker thumbnailMaker_;
    std::shared_ptr<Plug> plug_; // shared with running streams
};

} // namespace quillomar
