#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// One mounted filesystem, as a line of /proc/self/mountinfo describes it.
struct Mount {
    std::filesystem::path mountPoint; // octal escapes (\040 for a space, ...) decoded
    std::string source;               // "/dev/sdb1", "tmpfs", ...
    std::string fileSystemType;       // "ext4", "vfat", "tmpfs", ...
    unsigned major = 0;               // the device number that stat() reports for files on it
    unsigned minor = 0;

    bool operator==(const Mount&) const = default;
};

// The mounted filesystems of this process's mount namespace: the volume that holds a path, its
// label and its free space. Never throws: what cannot be read is absent. A small immutable value;
// any thread may use it.
//
// The system's table (root "/") is read again only once the kernel reports that the mounts
// changed (mountInfoWatch), so every answer still reflects the mounts of the moment; a table of
// another root is read afresh on every call.
//
// `root` is prepended to the system files read (proc/self/mountinfo, falling back to
// proc/mounts, and dev/disk/by-label), so that tests can lay out a table of their own. Paths
// asked about and the paths in the table are never prefixed: they are this namespace's paths.
class MountTable {
public:
    explicit MountTable(std::filesystem::path root = "/");

    // The table of the running system (root "/").
    static const MountTable& system();

    // Every mount, in the order the kernel lists them (a later mount at the same place hides an
    // earlier one). Empty when the table cannot be read.
    std::vector<Mount> mounts() const;

    // The mount that holds `path`, which must exist: symbolic links are resolved, then the mount
    // whose mount point is the longest leading part of the resolved path, preferring mounts of the
    // same device number as the path's. Absent when the path cannot be resolved or nothing matches.
    // In the system's table, the only mount of the path's device number is taken at once, without
    // resolving the path: it is the one that holds it.
    std::optional<Mount> mountHolding(const std::filesystem::path& path) const;
    // The same for a path whose device number (stat's st_dev) the caller has just read.
    std::optional<Mount> mountHolding(const std::filesystem::path& path, std::uint64_t device) const;

    // The filesystem's label, from the links in dev/disk/by-label that lead to the mount's device
    // (udev's \xHH escapes decoded); absent when it has none.
    std::optional<std::string> label(const Mount& mount) const;

    // The filesystem's UUID, from the links in dev/disk/by-uuid that lead to the mount's device,
    // as udev names them; absent when it has none (a tmpfs, most network shares).
    std::optional<std::string> uuid(const Mount& mount) const;

    // Bytes that an unprivileged user may still write on the filesystem that holds `path`
    // (statvfs: available blocks times fragment size). Absent when statvfs fails, for example
    // because nothing exists at `path`.
    static std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path);
    // The size of that filesystem (statvfs: blocks times fragment size); 0 for one that keeps no
    // figures (some FUSE drivers). Absent when statvfs fails.
    static std::optional<std::uint64_t> totalBytes(const std::filesystem::path& path);
    // File entries (inodes) that an unprivileged user may still make on that filesystem (statvfs:
    // f_favail). Absent when statvfs fails or the filesystem counts none (FAT, exFAT, many FUSE
    // drivers report 0 entries in all).
    static std::optional<std::uint64_t> availableFileEntries(const std::filesystem::path& path);

    // The pure part of mountHolding: among `mounts`, the one holding the already resolved
    // absolute `path` whose file lives on `device` (a dev_t, when known).
    static std::optional<Mount> pick(const std::vector<Mount>& mounts, const std::filesystem::path& path,
                                     std::optional<std::uint64_t> device);

    // Parses the text of /proc/self/mountinfo; lines that do not parse are skipped.
    static std::vector<Mount> parseMountInfo(const std::string& text);
    // Parses the text of /proc/mounts (no device numbers); lines that do not parse are skipped.
    static std::vector<Mount> parseMounts(const std::string& text);

private:
    bool isSystem() const;
    // The table as the files under the root hold it now.
    std::vector<Mount> readMounts() const;
    // mountHolding once the path must be resolved: `watched`, the system's table when this is it.
    std::optional<Mount> resolvedHolding(const std::filesystem::path& path, std::optional<std::uint64_t> device,
                                         const std::shared_ptr<const std::vector<Mount>>& watched) const;
    // The decoded name of the first link in `folder` (under the root) that leads to the mount's
    // device: the same device number, or the mount's source path.
    std::optional<std::string> linkNameFor(const Mount& mount, const std::filesystem::path& folder) const;

    std::filesystem::path root_;
    bool system_; // whether root_ is "/"
};

} // namespace quillomar
