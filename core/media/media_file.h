#pragma once

#include "core/media/device_identity.h"
#include "core/media/media_kind.h"
#include "platform/instant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// A source's own text reference to a file. Only the source that made it reads it back.
class SourceHandle {
public:
    SourceHandle() = default;
    explicit SourceHandle(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    const std::string& rawValue() const { return rawValue_; }
    bool operator==(const SourceHandle&) const = default;

private:
    std::string rawValue_;
};

// What identifies a file from one connection of its phone to the next.
struct MediaFileIdentity {
    DeviceIdentifier device;
    std::optional<std::string> volume;
    DevicePath path;
    std::uint64_t size = 0;
    std::optional<Instant> modifiedAt;

    // The identity key: lower-case hex SHA-256 of the UTF-8 text
    //   device NUL ("v-" | "v:" volume) NUL path NUL size NUL ("-" | milliseconds since 1970)
    // where the milliseconds are rounded half away from zero. Stored in the import log and used to
    // name thumbnail cache files, so it never changes form. Computed afresh on every call.
    std::string key() const;

    // The text the key is the digest of.
    std::string keyPreimage() const;

    bool operator==(const MediaFileIdentity&) const = default;
};

// Whole milliseconds since 1970 of `instant`, rounded half away from zero.
std::int64_t roundedMilliseconds(Instant instant);

// One photo or video on a phone, as a device source lists it.
class MediaFile {
public:
    MediaFile() = default;
    MediaFile(DeviceIdentifier device, std::optional<std::string> volume, DevicePath path, std::uint64_t size,
              std::optional<Instant> modifiedAt, MediaKind kind, SourceHandle handle)
        : device(std::move(device)), volume(std::move(volume)), path(std::move(path)), size(size),
          modifiedAt(modifiedAt), kind(kind), handle(std::move(handle)) {}

    DeviceIdentifier device;
    std::optional<std::string> volume;
    DevicePath path;
    std::uint64_t size = 0;
    std::optional<Instant> modifiedAt;
    MediaKind kind = MediaKind::photo;
    SourceHandle handle;

    // The path's last component; empty for an empty path.
    std::string name() const;
    MediaFileIdentity identity() const { return {device, volume, path, size, modifiedAt}; }
    MediaFileIdentity id() const { return identity(); }
    MediaSource source() const { return mediaSource(path); }

    bool operator==(const MediaFile&) const = default;
};

// A decoded picture: 8-bit RGBA, rows top to bottom, no padding between rows (stride = 4 * width).
// Shared immutably between threads; the GUI wraps the pixels without decoding again.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    static std::shared_ptr<const Image> make(int width, int height, std::vector<std::uint8_t> rgba);
};

// A preview and, for a video, its duration in seconds. Empty when it has neither.
struct MediaThumbnail {
    std::shared_ptr<const Image> image;
    std::optional<double> duration;

    bool isEmpty() const { return image == nullptr && !duration.has_value(); }
};

} // namespace quillomar

template <>
struct std::hash<quillomar::MediaFileIdentity> {
    std::size_t operator()(const quillomar::MediaFileIdentity& identity) const noexcept;
};

template <>
struct std::hash<quillomar::SourceHandle> {
    std::size_t operator()(const quillomar::SourceHandle& handle) const noexcept {
        return std::hash<std::string>{}(handle.rawValue());
    }
};

template <>
struct std::hash<quillomar::MediaFile> {
    std::size_t operator()(const quillomar::MediaFile& file) const noexcept;
};
