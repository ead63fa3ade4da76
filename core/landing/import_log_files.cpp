/*
 * Tells whether a folder lies on a network file system, and moves a damaged database and its
 * SQLite companions out of the way under a dated name. networkFileSystem finds the mount that
 * holds the folder and matches its type against known network types. setAside opens the folder
 * once and does every check and move by name relative to that descriptor. It picks a name that is
 * free for the file and for every companion suffix, moves the companions that exist before the
 * file itself without replacing anything, then flushes the folder.
 */
#include "core/landing/import_log_files.h"

#include "core/landing/landing_files.h"
#include "platform/file_system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace quillomar::importLogFiles {

namespace fs = std::filesystem;
using landingFiles::UniqueFd;
using Operation = FileSystemError::Operation;

std::optional<std::string> networkFileSystem(const fs::path& folder, const MountTable& mounts) {
    const auto mount = mounts.mountHolding(folder);
    if (!mount) return std::nullopt;
    const std::string& type = mount->fileSystemType;
    static constexpr std::array<std::string_view, 4> families{"nfs", "cifs", "smb", "fuse.smb"};
    for (const auto family : families) {
        // A prefix test, so variants match too: "nfs4" matches "nfs", and "smb3" matches "smb".
        if (type.rfind(family, 0) == 0) return type;
    }
    static constexpr std::array<std::string_view, 18> network{
        "9p",        "afs",        "ceph",           "coda",        "davfs",           "glusterfs",
        "gfs2",      "lustre",     "ncpfs",          "ocfs2",       "fuse.sshfs",      "fuse.rclone",
        "fuse.s3fs", "fuse.davfs", "fuse.glusterfs", "fuse.cephfs", "fuse.gvfsd-fuse", "beegfs"};
    // Only exact names match here, so "fuse.sshfs2" is treated as local.
    for (const auto name : network) {
        if (type == name) return type;
    }
    return std::nullopt;
}

namespace {

bool taken(int folder, const std::string& name) {
    struct stat info {};
    // Any failure other than ENOENT (EACCES, say) counts as taken, so a name that cannot be
    // checked is never chosen. A dangling symbolic link also counts as taken, since it is not
    // followed.
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

} // namespace

fs::path setAside(const fs::path& file, std::time_t when) {
    const fs::path folder = file.parent_path();
    // Checks and moves all go through this descriptor, so they refer to the same folder even if
    // its path changes meanwhile.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) throw FileSystemError::fromErrno(Operation::open, folder);

    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // For "import-log.sqlite" the name becomes "import-log.damaged-<stamp>.sqlite".
    const std::string stem = file.stem().string() + ".damaged-" + stamp;
    const std::string extension = file.extension().string();

    // A name free for the file and every companion alike.
    std::string name;
    for (int attempt = 1;; ++attempt) {
        // The error names the last name tried, and EEXIST as its cause.
        if (attempt > 1000) throw FileSystemError(Operation::move, file, folder / name, EEXIST);
        // Attempt 1 adds nothing; attempt 2 gives "<stem>-2<extension>", and so on.
        name = stem + (attempt == 1 ? std::string() : "-" + std::to_string(attempt)) + extension;
        bool free = !taken(directory.get(), name);
        // A name is free only when "-wal", "-shm" and "-journal" added to it are free as well.
        for (const char* suffix : companionSuffixes) free = free && !taken(directory.get(), name + suffix);
        if (free) break;
    }

    const std::string original = file.filename().string();
    const auto move = [&](const std::string& from, const std::string& to) {
        if (int error = landingFiles::moveWithoutReplacing(directory.get(), from.c_str(), to.c_str()))
            throw FileSystemError(Operation::move, folder / from, folder / to, error);
    };
    for (const char* suffix : companionSuffixes) {
        // Only companions that are present, or that cannot be checked, are moved; a failed move
        // throws with both paths.
        if (taken(directory.get(), original + suffix)) move(original + suffix, name + suffix);
    }
    move(original, name);
    // Flushing the folder makes the renames survive a power cut.
    if (int error = landingFiles::syncFolder(directory.get())) throw FileSystemError(Operation::flush, folder, error);
    return folder / name;
}

} // namespace quillomar::importLogFiles
