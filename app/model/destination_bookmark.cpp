/*
 * Builds, moves, stores, reads back and resolves DestinationBookmark records. make() canonicalises
 * an existing folder, asks MountTable for the mount holding it and records the folder's path under
 * that mount point with the filesystem's identity, throwing DestinationBookmarkError when it
 * cannot. movedTo() calls make() and carries the older mount points over. toText() and fromText()
 * turn a bookmark into a compact JSON object and back, with fromText() returning nothing for
 * malformed input. resolve() tries the stored path first, then the relative path under each mount
 * the identity may follow to, newest mount first.
 */
#include "app/model/destination_bookmark.h"

#include "platform/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <system_error>

namespace quillomar::app {

namespace fs = std::filesystem;

namespace {

// These keys are shared by toText() and fromText(); renaming one makes bookmarks already stored
// unreadable by that key.
const QString pathKey = QStringLiteral("path");
const QString relativePathKey = QStringLiteral("relativePath");
const QString uuidKey = QStringLiteral("uuid");
const QString deviceKey = QStringLiteral("device");
const QString labelKey = QStringLiteral("label");
const QString typeKey = QStringLiteral("type");
const QString sizeKey = QStringLiteral("size");
const QString mountPointKey = QStringLiteral("mountPoint");
const QString formerMountPointsKey = QStringLiteral("formerMountPoints");

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The mount point that `path` lies under by `relative`: `path` without the trailing components
// that `relative` names; absent when it does not end so.
std::optional<fs::path> mountPointOf(const fs::path& path, const fs::path& relative) {
    // Example: path /media/u/Disk/Photos with relative Photos strips one name and gives
    // /media/u/Disk; with relative "." nothing is stripped and the path itself is returned.
    fs::path mountPoint = path.lexically_normal();
    // A normalised "/a/b/" has an empty filename; dropping it makes filename() compare the last
    // real name, "b".
    if (!mountPoint.has_filename()) mountPoint = mountPoint.parent_path();
    std::vector<fs::path> components(relative.begin(), relative.end());
    for (auto component = components.rbegin(); component != components.rend(); ++component) {
        if (*component == "." || component->empty()) continue;
        // Example: path /x/Other with relative Photos fails here, so no mount point can be
        // derived.
        if (mountPoint.filename() != *component) return std::nullopt;
        mountPoint = mountPoint.parent_path();
    }
    return mountPoint;
}

// Base 10 only; an empty, negative, non-numeric or out-of-range text sets ok to false and yields
// nothing.
std::optional<unsigned> number(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

const char* DestinationBookmarkError::sentence(Code code) {
    switch (code) {
    case Code::folderMissing: return "The folder does not exist.";
    case Code::noFileSystem: return "No mounted filesystem holds the folder.";
    case Code::notUTF8: break;
    }
    // Reached for notUTF8 and also for any value outside the enum's cases.
    return "The folder's path is not valid UTF-8.";
}

DestinationBookmark DestinationBookmark::make(const fs::path& folder, const MountTable& mounts) {
    std::error_code error;
    // The path kept in the bookmark is only normalised, so symbolic links in it stay as the user
    // chose them; links are resolved only in `resolved`.
    const fs::path absolute = fs::absolute(folder, error).lexically_normal();
    // When absolute() fails, canonical() is skipped and the error check below throws
    // folderMissing; canonical() itself fails for a path that does not exist.
    const fs::path resolved = error ? fs::path() : fs::canonical(absolute, error);
    if (error || !isFolder(resolved)) throw DestinationBookmarkError(DestinationBookmarkError::Code::folderMissing);
    const auto mount = mounts.mountHolding(resolved);
    if (!mount) throw DestinationBookmarkError(DestinationBookmarkError::Code::noFileSystem);
    // At the mount point itself this gives ".", not empty; an empty result or a leading ".." means
    // the mount does not actually contain the folder.
    fs::path relative = resolved.lexically_relative(mount->mountPoint);
    if (relative.empty() || *relative.begin() == "..")
        throw DestinationBookmarkError(DestinationBookmarkError::Code::noFileSystem);

    DestinationBookmark bookmark;
    // A trailing separator is dropped: "/data/Photos/" becomes "/data/Photos"; "/" is kept as it
    // is, since it has no filename but is its own root.
    bookmark.path = absolute.has_filename() || absolute == absolute.root_path() ? absolute : absolute.parent_path();
    bookmark.relativePath = relative;
    bookmark.uuid = mounts.uuid(*mount);
    bookmark.major = mount->major;
    bookmark.minor = mount->minor;
    bookmark.label = mounts.label(*mount);
    bookmark.fileSystemType = mount->fileSystemType;
    bookmark.size = MountTable::totalBytes(mount->mountPoint);
    bookmark.mountPoint = mount->mountPoint;
    // Paths and the UUID are stored as JSON text, so a non-UTF-8 one makes the whole bookmark
    // unusable and throws.
    for (const auto* text : {&bookmark.path.native(), &bookmark.relativePath.native(), &mount->mountPoint.native()})
        if (!text::isValidUtf8(*text)) throw DestinationBookmarkError(DestinationBookmarkError::Code::notUTF8);
    if (bookmark.uuid && !text::isValidUtf8(*bookmark.uuid))
        throw DestinationBookmarkError(DestinationBookmarkError::Code::notUTF8);
    // A label or type that is not text cannot be stored; without them the filesystem is only
    // known where it was.
    if (bookmark.label && !text::isValidUtf8(*bookmark.label)) bookmark.label.reset();
    // The type is cleared rather than rejected, like the label above.
    if (!text::isValidUtf8(bookmark.fileSystemType)) bookmark.fileSystemType.clear();
    return bookmark;
}

DestinationBookmark DestinationBookmark::movedTo(const fs::path& folder, const MountTable& mounts) const {
    DestinationBookmark moved = make(folder, mounts);
    // The old former mount points first, then the current one, so the list stays ordered oldest to
    // newest.
    std::vector<fs::path> former = formerMountPoints;
    if (mountPoint) former.push_back(*mountPoint);
    for (const fs::path& place : former) {
        // The new mount point is never also a former one, and non-UTF-8 places are dropped because
        // they could not be stored.
        if (place == moved.mountPoint || !text::isValidUtf8(place.native())) continue;
        // Erasing before appending moves a repeated place to the end, so each place appears once
        // at its latest position: [A, B, A] becomes [B, A].
        std::erase(moved.formerMountPoints, place);
        moved.formerMountPoints.push_back(place);
    }
    // Only the newest maxFormerMountPoints survive: with 20 entries the first 4 are erased.
    if (moved.formerMountPoints.size() > maxFormerMountPoints) {
        moved.formerMountPoints.erase(moved.formerMountPoints.begin(),
                                      moved.formerMountPoints.end() - maxFormerMountPoints);
    }
    return moved;
}

DriveMounts DestinationBookmark::drive() const {
    // The current mount point goes last, after the former ones, keeping the oldest-to-newest
    // order.
    DriveMounts drive{identity(), formerMountPoints};
    if (mountPoint) drive.mountPoints.push_back(*mountPoint);
    return drive;
}

QString DestinationBookmark::toText() const {
    QJsonObject object{{pathKey, QString::fromStdString(path.string())},
                       {relativePathKey, QString::fromStdString(relativePath.string())}};
    // A UUID replaces the device number in the text; without one the device is written as
    // "major:minor", for example "8:17".
    if (uuid) {
        object.insert(uuidKey, QString::fromStdString(*uuid));
    } else {
        object.insert(deviceKey, QString::number(major) + QLatin1Char(':') + QString::number(minor));
    }
    if (label) object.insert(labelKey, QString::fromStdString(*label));
    if (!fileSystemType.empty()) object.insert(typeKey, QString::fromStdString(fileSystemType));
    // The size is written as decimal text because a JSON number is a double and cannot hold every
    // 64-bit byte count exactly.
    if (size) object.insert(sizeKey, QString::number(*size));
    if (mountPoint) object.insert(mountPointKey, QString::fromStdString(mountPoint->string()));
    if (!formerMountPoints.empty()) {
        QJsonArray former;
        for (const fs::path& place : formerMountPoints) former.append(QString::fromStdString(place.string()));
        object.insert(formerMountPointsKey, former);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<DestinationBookmark> DestinationBookmark::fromText(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error or a top-level value that is not an object, such as an array, rejects the
    // whole text.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(pathKey).isString() || !object.value(relativePathKey).isString()) return std::nullopt;

    DestinationBookmark bookmark;
    bookmark.path = fs::path(object.value(pathKey).toString().toStdString());
    bookmark.relativePath = fs::path(object.value(relativePathKey).toString().toStdString());
    if (!bookmark.path.is_absolute() || bookmark.relativePath.empty() || bookmark.relativePath.is_absolute())
        return std::nullopt;
    // No ".." component is allowed, so relativePath under any mount point can never climb out of
    // it in resolve().
    for (const auto& component : bookmark.relativePath)
        if (component == "..") return std::nullopt;
    // Used for the mount point and the former ones alike: a non-string or relative value yields
    // nothing.
    const auto absolutePath = [](const QJsonValue& value) -> std::optional<fs::path> {
        if (!value.isString()) return std::nullopt;
        fs::path place(value.toString().toStdString());
        if (!place.is_absolute()) return std::nullopt;
        return place;
    };
    // When the key is present but invalid, the mount point stays absent; it is derived from the
    // path only when the key is missing altogether.
    bookmark.mountPoint = object.contains(mountPointKey) ? absolutePath(object.value(mountPointKey))
                                                         : mountPointOf(bookmark.path, bookmark.relativePath);
    for (const QJsonValue value : object.value(formerMountPointsKey).toArray()) {
        if (auto place = absolutePath(value)) bookmark.formerMountPoints.push_back(std::move(*place));
    }
    if (const QJsonValue label = object.value(labelKey); label.isString())
        bookmark.label = label.toString().toStdString();
    if (const QJsonValue type = object.value(typeKey); type.isString())
        bookmark.fileSystemType = type.toString().toStdString();
    // Size is optional: a missing key or text that does not parse leaves it absent instead of
    // rejecting the bookmark.
    if (const QJsonValue size = object.value(sizeKey); size.isString()) {
        bool ok = false;
        const qulonglong bytes = size.toString().toULongLong(&ok, 10);
        if (ok) bookmark.size = bytes;
    }

    // A non-empty UUID ends parsing here and any device entry is ignored; an empty UUID falls
    // through to the device number.
    if (const QJsonValue uuid = object.value(uuidKey); uuid.isString() && !uuid.toString().isEmpty()) {
        bookmark.uuid = uuid.toString().toStdString();
        return bookmark;
    }
    const QStringList device = object.value(deviceKey).toString().split(QLatin1Char(':'));
    // Exactly two parts are required: "8:17" gives major 8 and minor 17, while "8" or "8:17:1" is
    // rejected.
    if (device.size() != 2) return std::nullopt;
    const auto major = number(device[0]);
    const auto minor = number(device[1]);
    if (!major || !minor) return std::nullopt;
    bookmark.major = *major;
    bookmark.minor = *minor;
    return bookmark;
}

std::optional<DestinationBookmark::Resolution> DestinationBookmark::resolve(const MountTable& mounts) const {
    // A candidate counts only if it is an existing folder whose holding mount is the remembered
    // filesystem, so an empty mount folder on another disk never matches.
    const auto onThisFileSystem = [&](const fs::path& folder) {
        if (!isFolder(folder)) return false;
        const auto mount = mounts.mountHolding(folder);
        return mount && identity().identifies(*mount, mounts);
    };
    // The stored path is tried first and is not stale when it still holds.
    if (onThisFileSystem(path)) return Resolution{path, false};
    const auto all = mounts.mounts();
    // Later mounts lie on top of earlier ones.
    for (auto mount = all.rbegin(); mount != all.rend(); ++mount) {
        if (!identity().followsTo(*mount, mounts)) continue;
        // A relativePath of "." normalises to the mount point itself.
        const fs::path folder = (mount->mountPoint / relativePath).lexically_normal();
        const fs::path trimmed = folder.has_filename() || folder == folder.root_path() ? folder : folder.parent_path();
        // The stored path is skipped here, since it already failed the check above.
        if (trimmed != path && onThisFileSystem(trimmed)) return Resolution{trimmed, true};
    }
    return std::nullopt;
}

} // namespace quillomar::app
