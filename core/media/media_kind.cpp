/*
 * Sorts phone files by kind from their extension and by source from their folder, and names both
 * in raw and display form. mediaSource() checks the narrower root lists before DCIM, using
 * MediaLocations::isUnder() as a case-insensitive prefix test. MediaRoots::allows() and
 * MediaLocations::roots() turn the same choices into a filter on sources and a list of folders.
 * The extension sets and root lists are function-local statics built once on first use.
 */
#include "core/media/media_kind.h"

#include "core/media/media_file.h"
#include "platform/text.h"

#include <unordered_set>

namespace quillomar {

namespace {

const std::unordered_set<std::string_view>& photoExtensions() {
    static const std::unordered_set<std::string_view> set{"jpg", "jpeg", "jpe",  "heic", "heif", "png",
                                                          "gif", "webp", "dng",  "raw",  "cr2",  "nef",
                                                          "arw", "tif",  "tiff", "bmp",  "avif"};
    return set;
}

const std::unordered_set<std::string_view>& videoExtensions() {
    static const std::unordered_set<std::string_view> set{"mp4",  "m4v", "mov", "3gp",  "3g2", "mkv",
                                                          "webm", "avi", "mts", "m2ts", "ts"};
    return set;
}

const std::vector<DevicePath>& dcimOnly() {
    static const std::vector<DevicePath> roots{DevicePath{"DCIM"}};
    return roots;
}

bool isUnderAny(const std::vector<DevicePath>& roots, const DevicePath& path) {
    for (const auto& root : roots)
        if (MediaLocations::isUnder(root, path)) return true;
    return false;
}

} // namespace

std::optional<MediaKind> mediaKind(std::string_view fileExtension) {
    // Lowercased first, so "JPG" and "jpg" both give photo; an extension in neither set gives
    // absent.
    const std::string lower = text::lowercase(fileExtension);
    if (photoExtensions().contains(lower)) return MediaKind::photo;
    if (videoExtensions().contains(lower)) return MediaKind::video;
    return std::nullopt;
}

std::optional<MediaKind> mediaKind(const DevicePath& path) { return mediaKind(path.fileExtension()); }

std::optional<MediaKind> mediaKindFromRawValue(std::string_view rawValue) {
    if (rawValue == "photo") return MediaKind::photo;
    if (rawValue == "video") return MediaKind::video;
    return std::nullopt;
}

// Any value other than photo is named "video".
std::string_view rawValue(MediaKind kind) { return kind == MediaKind::photo ? "photo" : "video"; }

MediaSource mediaSource(const DevicePath& path) {
    // Order matters: DCIM/Screenshots/a.png is also under DCIM, so screenshots are tested before
    // camera. Pictures/x.jpg matches none of these lists and is other, though Pictures is among
    // the camera roots.
    if (isUnderAny(MediaLocations::screenshotRoots(), path)) return MediaSource::screenshots;
    if (isUnderAny(MediaLocations::whatsAppMediaRoots(), path)) return MediaSource::whatsapp;
    if (isUnderAny(MediaLocations::downloadRoots(), path)) return MediaSource::downloads;
    if (isUnderAny(dcimOnly(), path)) return MediaSource::camera;
    return MediaSource::other;
}

std::optional<MediaSource> mediaSourceFromRawValue(std::string_view rawValue) {
    // Linear search with an exact comparison, so an unknown or differently cased text gives
    // absent.
    for (MediaSource source : allMediaSources)
        if (quillomar::rawValue(source) == rawValue) return source;
    return std::nullopt;
}

std::string_view rawValue(MediaSource source) {
    switch (source) {
    case MediaSource::camera: return "camera";
    case MediaSource::screenshots: return "screenshots";
    case MediaSource::whatsapp: return "whatsapp";
    case MediaSource::downloads: return "downloads";
    case MediaSource::other: return "other";
    }
    // Reached only for a value outside the enumerators.
    return "other";
}

std::string_view title(MediaSource source) {
    switch (source) {
    case MediaSource::camera: return "Camera";
    case MediaSource::screenshots: return "Screenshots";
    case MediaSource::whatsapp: return "WhatsApp";
    case MediaSource::downloads: return "Downloads";
    case MediaSource::other: return "Other";
    }
    return "Other";
}

std::vector<MediaSource> presentSources(const std::vector<MediaFile>& files) {
    // Indexed by each source's underlying value, which must be below allMediaSources.size(). The
    // loop stops early once every source has been seen.
    std::array<bool, allMediaSources.size()> seen{};
    std::size_t count = 0;
    for (const auto& file : files) {
        auto& flag = seen[static_cast<std::size_t>(file.source())];
        if (!flag) {
            flag = true;
            if (++count == seen.size()) break;
        }
    }
    std::vector<MediaSource> result;
    // The result follows the order of allMediaSources, not the order in which files appear.
    for (MediaSource source : allMediaSources)
        if (seen[static_cast<std::size_t>(source)]) result.push_back(source);
    return result;
}

std::vector<MediaFile> filterBySource(const std::vector<MediaFile>& files, std::optional<MediaSource> source) {
    // With no source chosen, a copy of every file is returned.
    if (!source) return files;
    std::vector<MediaFile> result;
    for (const auto& file : files)
        if (file.source() == *source) result.push_back(file);
    return result;
}

bool MediaRoots::allows(MediaSource source) const {
    switch (source) {
    case MediaSource::camera:
    // Camera and other files are always allowed; only the three optional sources depend on the
    // flags.
    case MediaSource::other: return true;
    case MediaSource::screenshots: return includesScreenshots;
    case MediaSource::whatsapp: return includesWhatsAppMedia;
    case MediaSource::downloads: return includesDownloads;
    }
    return true;
}

const std::vector<DevicePath>& MediaLocations::cameraRoots() {
    static const std::vector<DevicePath> roots{DevicePath{"DCIM"}, DevicePath{"Pictures"}, DevicePath{"Movies"}};
    return roots;
}

const std::vector<DevicePath>& MediaLocations::screenshotRoots() {
    static const std::vector<DevicePath> roots{DevicePath{"Pictures", "Screenshots"},
                                               DevicePath{"DCIM", "Screenshots"}};
    return roots;
}

const std::vector<DevicePath>& MediaLocations::downloadRoots() {
    static const std::vector<DevicePath> roots{DevicePath{"Download"}, DevicePath{"Downloads"}};
    return roots;
}

const std::vector<DevicePath>& MediaLocations::whatsAppMediaRoots() {
    static const std::vector<DevicePath> roots{DevicePath{"WhatsApp", "Media"},
                                               DevicePath{"Android", "media", "com.whatsapp"}};
    return roots;
}

std::vector<DevicePath> MediaLocations::roots(const MediaRoots& roots) {
    // Screenshot roots are not appended because both lie under DCIM or Pictures, which are already
    // in cameraRoots. Download roots, then WhatsApp roots, follow in that order.
    std::vector<DevicePath> result = cameraRoots();
    if (roots.includesDownloads) result.insert(result.end(), downloadRoots().begin(), downloadRoots().end());
    if (roots.includesWhatsAppMedia)
        result.insert(result.end(), whatsAppMediaRoots().begin(), whatsAppMediaRoots().end());
    return result;
}

bool MediaLocations::matches(std::string_view a, std::string_view b) { return text::equalIgnoringCase(a, b); }

bool MediaLocations::isUnder(const DevicePath& root, const DevicePath& path) {
    // A root longer than the path cannot contain it. Otherwise each root component is compared
    // case-insensitively with the path's component at the same place, so DCIM covers
    // dcim/Camera/x.jpg, and a path equal to the root also counts.
    if (root.size() > path.size()) return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (!matches(root.components()[i], path.components()[i])) return false;
    return true;
}

} // namespace quillomar
