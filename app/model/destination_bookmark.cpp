#include "app/model/destination_bookmark.h"

#include "platform/text.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <system_error>

namespace quillomar::app {

namespace fs = std::filesystem;

namespace {

const QString pathKey = QStringLiteral("path");
const QString relativePathKey = QStringLiteral("relativePath");
const QString uuidKey = QStringLiteral("uuid");
const QString deviceKey = QStringLiteral("device");

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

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
    return "The folder's path is not valid UTF-8.";
}

DestinationBookmark DestinationBookmark::make(const fs::path& folder, const MountTable& mounts) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error).lexically_normal();
    const fs::path resolved = error ? fs::path() : fs::canonical(absolute, error);
    if (error || !isFolder(resolved)) throw DestinationBookmarkError(DestinationBookmarkError::Code::folderMissing);
    const auto mount = mounts.mountHolding(resolved);
    if (!mount) throw DestinationBookmarkError(DestinationBookmarkError::Code::noFileSystem);
    fs::path relative = resolved.lexically_relative(mount->mountPoint);
    if (relative.empty() || *relative.begin() == "..")
        throw DestinationBookmarkError(DestinationBookmarkError::Code::noFileSystem);

    DestinationBookmark bookmark;
    bookmark.path = absolute.has_filename() || absolute == absolute.root_path() ? absolute : absolute.parent_path();
    bookmark.relativePath = relative;
    bookmark.uuid = mounts.uuid(*mount);
    bookmark.major = mount->major;
    bookmark.minor = mount->minor;
    for (const auto* text : {&bookmark.path.native(), &bookmark.relativePath.native()})
        if (!text::isValidUtf8(*text)) throw DestinationBookmarkError(DestinationBookmarkError::Code::notUTF8);
    if (bookmark.uuid && !text::isValidUtf8(*bookmark.uuid))
        throw DestinationBookmarkError(DestinationBookmarkError::Code::notUTF8);
    return bookmark;
}

QString DestinationBookmark::toText() const {
    QJsonObject object{{pathKey, QString::fromStdString(path.string())},
                       {relativePathKey, QString::fromStdString(relativePath.string())}};
    if (uuid) {
        object.insert(uuidKey, QString::fromStdString(*uuid));
    } else {
        object.insert(deviceKey, QString::number(major) + QLatin1Char(':') + QString::number(minor));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<DestinationBookmark> DestinationBookmark::fromText(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(pathKey).isString() || !object.value(relativePathKey).isString()) return std::nullopt;

    DestinationBookmark bookmark;
    bookmark.path = fs::path(object.value(pathKey).toString().toStdString());
    bookmark.relativePath = fs::path(object.value(relativePathKey).toString().toStdString());
    if (!bookmark.path.is_absolute() || bookmark.relativePath.empty() || bookmark.relativePath.is_absolute())
        return std::nullopt;
    for (const auto& component : bookmark.relativePath)
        if (component == "..") return std::nullopt;

    if (const QJsonValue uuid = object.value(uuidKey); uuid.isString() && !uuid.toString().isEmpty()) {
        bookmark.uuid = uuid.toString().toStdString();
        return bookmark;
    }
    const QStringList device = object.value(deviceKey).toString().split(QLatin1Char(':'));
    if (device.size() != 2) return std::nullopt;
    const auto major = number(device[0]);
    const auto minor = number(device[1]);
    if (!major || !minor) return std::nullopt;
    bookmark.major = *major;
    bookmark.minor = *minor;
    return bookmark;
}

bool DestinationBookmark::identifies(const Mount& mount, const MountTable& mounts) const {
    if (uuid) return mounts.uuid(mount) == uuid;
    return mount.major == major && mount.minor == minor;
}

std::optional<DestinationBookmark::Resolution> DestinationBookmark::resolve(const MountTable& mounts) const {
    const auto onThisFileSystem = [&](const fs::path& folder) {
        if (!isFolder(folder)) return false;
        const auto mount = mounts.mountHolding(folder);
        return mount && identifies(*mount, mounts);
    };
    if (onThisFileSystem(path)) return Resolution{path, false};
    const auto all = mounts.mounts();
    // Later mounts lie on top of earlier ones.
    for (auto mount = all.rbegin(); mount != all.rend(); ++mount) {
        if (!identifies(*mount, mounts)) continue;
        const fs::path folder = (mount->mountPoint / relativePath).lexically_normal();
        const fs::path trimmed = folder.has_filename() || folder == folder.root_path() ? folder : folder.parent_path();
        if (trimmed != path && onThisFileSystem(trimmed)) return Resolution{trimmed, true};
    }
    return std::nullopt;
}

} // namespace quillomar::app
