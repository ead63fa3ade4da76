#pragma once

#include "core/media/device_identity.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace quillomar {

class MediaFile;

// Photo or video, decided by the lower-cased file extension alone.
enum class MediaKind { photo, video };

inline constexpr std::array<MediaKind, 2> allMediaKinds{MediaKind::photo, MediaKind::video};

// The kind of a file with this extension (any case), or nothing for a file that is not media.
std::optional<MediaKind> mediaKind(std::string_view fileExtension);
std::optional<MediaKind> mediaKind(const DevicePath& path);
std::optional<MediaKind> mediaKindFromRawValue(std::string_view rawValue);
std::string_view rawValue(MediaKind kind);

// The folder family a file comes from, decided by its path alone.
enum class MediaSource { camera, screenshots, whatsapp, downloads, other };

inline constexpr std::array<MediaSource, 5> allMediaSources{
    MediaSource::camera, MediaSource::screenshots, MediaSource::whatsapp, MediaSource::downloads, MediaSource::other};

// Screenshots, WhatsApp and downloads folders are tried first, then DCIM for the camera;
// anything else is other.
MediaSource mediaSource(const DevicePath& path);
std::optional<MediaSource> mediaSourceFromRawValue(std::string_view rawValue);
std::string_view rawValue(MediaSource source);
// The name the screens show: "Camera", "Screenshots", "WhatsApp", "Downloads", "Other".
std::string_view title(MediaSource source);

// The sources that occur among `files`, each once, in case order.
std::vector<MediaSource> presentSources(const std::vector<MediaFile>& files);
// The files of `source`, in the order given; all of them when `source` is absent.
std::vector<MediaFile> filterBySource(const std::vector<MediaFile>& files, std::optional<MediaSource> source);

// The user's switches for the optional phone folders.
struct MediaRoots {
    bool includesScreenshots = true;
    bool includesDownloads = false;
    bool includesWhatsAppMedia = false;

    static MediaRoots defaults() { return {}; }

    // Camera and other are always allowed.
    bool allows(MediaSource source) const;
    bool allows(const DevicePath& path) const { return allows(mediaSource(path)); }

    bool operator==(const MediaRoots&) const = default;
};

// The phone folders searched for media, and the path tests the device walks use.
struct MediaLocations {
    static const std::vector<DevicePath>& cameraRoots();        // DCIM; Pictures; Movies
    static const std::vector<DevicePath>& screenshotRoots();    // Pictures/Screenshots; DCIM/Screenshots
    static const std::vector<DevicePath>& downloadRoots();      // Download; Downloads
    static const std::vector<DevicePath>& whatsAppMediaRoots(); // WhatsApp/Media; Android/media/com.whatsapp

    // The folders a scan searches: the camera roots, then the download and WhatsApp roots when
    // switched on. Screenshot folders lie under camera roots; allows() keeps or drops them.
    static std::vector<DevicePath> roots(const MediaRoots& roots);

    // Whether two names are equal ignoring case (Unicode case folding, no locale).
    static bool matches(std::string_view a, std::string_view b);
    static bool isHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }
    // Whether `path` begins with `root`'s components, ignoring case. A path is under itself.
    static bool isUnder(const DevicePath& root, const DevicePath& path);
};

} // namespace quillomar
