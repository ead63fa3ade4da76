#include "core/landing/destination_file_system.h"

#include "platform/text.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// statfs f_type values (linux/magic.h; not every header has all of them).
constexpr long msdosMagic = 0x4d44;
constexpr long exfatMagic = 0x2011BAB0;
constexpr long fuseMagic = 0x65735546;
constexpr long ntfsMagic = 0x5346544e;
// File systems the C library's pathconf gives 64 file size bits or more: no limit worth telling.
constexpr long largeFileMagics[] = {
    0xEF53,     // ext2, ext3, ext4
    0x01021994, // tmpfs
    0x58465342, // xfs
    0x9123683E, // btrfs
    0xF2F52010, // f2fs
};

bool holdsLargeFiles(long type) {
    for (const long magic : largeFileMagics)
        if (magic == type) return true;
    return false;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

DestinationFileSystem::Family DestinationFileSystem::familyOf(std::string_view type) {
    const std::string lower = text::lowercase(type);
    const std::string_view name(lower);
    if (contains(name, "exfat")) return Family::exfat;
    if (name == "vfat" || name == "msdos" || name == "fat" || name == "umsdos") return Family::fat;
    const bool fuse = name.rfind("fuse", 0) == 0;
    if (fuse && contains(name, "fat")) return Family::fat;
    if (name == "fuseblk" || name == "ntfs" || name == "ntfs3" || (fuse && contains(name, "ntfs")))
        return Family::windowsNames;
    return Family::other;
}

DestinationFileSystem DestinationFileSystem::of(const fs::path& folder, const MountTable& mounts) {
    DestinationFileSystem result;
    struct statfs info {};
    int status;
    do {
        status = ::statfs(folder.c_str(), &info);
    } while (status != 0 && errno == EINTR);
    if (status == 0) {
        switch (static_cast<long>(info.f_type)) {
        case msdosMagic: result.type = "vfat"; break;
        case exfatMagic: result.type = "exfat"; break;
        case fuseMagic:
        case ntfsMagic:
            // Only the mount table names the driver behind a FUSE or NTFS mount.
            if (const auto mount = mounts.mountHolding(folder))
                result.type = mount->fileSystemType;
            else
                result.type = info.f_type == fuseMagic ? "fuse" : "ntfs";
            break;
        default: break;
        }
    }
    result.family = familyOf(result.type);

    // pathconf reads the same statfs for both: the name length is its f_namelen, and the file
    // size bits follow from the type, so it is asked only where the type does not settle them.
    if (status == 0 && info.f_namelen > 0) {
        result.nameMax = static_cast<std::size_t>(info.f_namelen);
    } else if (const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX); nameMax > 0) {
        result.nameMax = static_cast<std::size_t>(nameMax);
    }
    if (result.family == Family::fat) {
        result.maxFileSize = fatMaxFileSize;
    } else if (status == 0 && holdsLargeFiles(static_cast<long>(info.f_type))) {
        // No limit below the file system's own.
    } else if (const long bits = ::pathconf(folder.c_str(), _PC_FILESIZEBITS); bits > 32 && bits < 64) {
        // The bits hold a signed size.
        result.maxFileSize = (std::uint64_t{1} << (bits - 1)) - 1;
    }
    return result;
}

std::optional<Sentence> DestinationFileSystem::ruleRefusing(std::string_view name) const {
    if (family != Family::fat && family != Family::exfat) return std::nullopt;
    for (const char c : name) {
        if (c != ' ' && windowsForbiddenCharacters.find(c) != std::string_view::npos)
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "names there cannot contain : < > ? \" * | or \\"));
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "names there cannot contain control characters"));
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "names there cannot end with a dot or a space"));
    return std::nullopt;
}

} // namespace quillomar
