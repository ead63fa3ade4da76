#pragma once

#include "core/landing/moved_copies.h"
#include "platform/mount_table.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar::app {

// A folder that cannot be remembered.
class DestinationBookmarkError : public std::runtime_error {
public:
    enum class Code { folderMissing, noFileSystem, notUTF8 };

    explicit DestinationBookmarkError(Code code) : std::runtime_error(sentence(code)), code_(code) {}
    Code code() const { return code_; }
    // "The folder does not exist.", "No mounted filesystem holds the folder.", "The folder's
    // path is not valid UTF-8."
    static const char* sentence(Code code);

private:
    Code code_;
};

// How the destination folder is remembered from one run to the next: its absolute path, its path
// under the mount point of the filesystem that holds it, and that filesystem's identity: its UUID
// (the dev/disk/by-uuid link that leads to the mounted device), or its device number when it has
// none (a tmpfs, most network shares), with its label, type and size.
//
// It resolves only to a folder on that same filesystem: when a drive is unplugged its empty mount
// folder on the system disk does not count, so nothing can land there by mistake. When the same
// filesystem is mounted somewhere else (a drive plugged back in at another mount point), it
// resolves to the folder under the new mount point and is stale. A drive is recognised there by
// its UUID, which stays the same from one plug to the next; a device number does not, and is
// handed to the next filesystem once this one is gone: one without a UUID is recognised elsewhere
// only by its number together with its label, type and size (FileSystemIdentity::followsTo), and
// one without a label only where it was.
//
// It also keeps the mount points the filesystem had before (when a stale bookmark is stored again
// for the new place), so that copies landed under an old mount point are found under the new one.
struct DestinationBookmark {
    std::filesystem::path path;         // absolute, as chosen (symbolic links kept)
    std::filesystem::path relativePath; // under the mount point, links resolved; "." for the mount point itself
    std::optional<std::string> uuid;    // the filesystem's UUID, when it has one
    unsigned major = 0;                 // its device number, which identifies it when it has no UUID
    unsigned minor = 0;
    std::optional<std::string> label;  // its label, when it has one
    std::string fileSystemType;        // "ext4", "tmpfs", ...; empty in a bookmark stored without it
    std::optional<std::uint64_t> size; // its size in bytes; absent in a bookmark stored without it
    // Where the filesystem was mounted when the bookmark was made; absent for a bookmark stored
    // without it whose path does not end in its relative path.
    std::optional<std::filesystem::path> mountPoint;
    // The mount points it had before that, the most recent last; at most maxFormerMountPoints.
    std::vector<std::filesystem::path> formerMountPoints;

    static constexpr std::size_t maxFormerMountPoints = 16;

    // The bookmark of the existing `folder` (made absolute against the working folder), read from
    // `mounts`. Throws DestinationBookmarkError when the folder is missing, when no mount holds
    // it, or when a path is not UTF-8 (settings hold text only).
    static DestinationBookmark make(const std::filesystem::path& folder, const MountTable& mounts);

    // The bookmark of `folder`, the folder this one resolves to on its filesystem's new mount
    // point, keeping this one's mount point among the former ones. Throws as make() does.
    DestinationBookmark movedTo(const std::filesystem::path& folder, const MountTable& mounts) const;

    // The filesystem, and every mount point it is known to have had.
    FileSystemIdentity identity() const { return {uuid, major, minor, label, fileSystemType, size}; }
    DriveMounts drive() const;

    // Stored as a small JSON object: {"path", "relativePath", "uuid" or "device": "major:minor",
    // "label", "type", "size" (decimal text), "mountPoint", "formerMountPoints": [...]}; "label",
    // "type" and "size" only where known. A bookmark stored without them is read as one of a
    // filesystem without a label.
    QString toText() const;
    // Absent when `text` is not such an object, or a path in it is not absolute (path) or not
    // plainly below the mount point (relativePath: no ".."). Mount points that are not absolute
    // paths are left out.
    static std::optional<DestinationBookmark> fromText(const QString& text);

    struct Resolution {
        std::filesystem::path folder;
        bool stale = false; // the folder is no longer at `path`: remember it again
    };
    // The existing folder the bookmark names now: `path` itself when that is a folder on the
    // remembered filesystem (FileSystemIdentity::identifies); else `relativePath` under another
    // mount point of that filesystem (FileSystemIdentity::followsTo), stale. Absent when the
    // filesystem is not mounted where it may be followed, or the folder is gone. Reads the file
    // system afresh; never throws.
    std::optional<Resolution> resolve(const MountTable& mounts) const;

    bool operator==(const DestinationBookmark&) const = default;
};

} // namespace quillomar::app
