#pragma once

#include "core/media/sentence.h"

#include "platform/mount_table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillomar {

// What the file system holding a destination folder can store: which names, how long a name, how
// large a file. A copy asks before it writes anything, so that a file the drive cannot take fails
// at once, as that file's own failure, instead of after its bytes have crossed. A value; any
// thread may use it.
struct DestinationFileSystem {
    // The families whose rules differ from a Linux file system's.
    enum class Family {
        other,        // ext4, btrfs, xfs, tmpfs, NFS, ...: any name without "/" and NUL
        fat,          // FAT12/16/32, through the kernel (vfat, msdos) or FUSE (fuse.fusefat, ...)
        exfat,        // exFAT, kernel or FUSE
        windowsNames, // a FUSE block device or NTFS: may refuse what Windows refuses, may not
    };

    // Names longer than this many bytes are refused (statfs f_namelen): 255 on most.
    static constexpr std::size_t defaultNameMax = 255;
    // Paths of this many bytes or more cannot be handed to the system (PATH_MAX, NUL included).
    static constexpr std::size_t pathMax = 4096;
    // The largest file a FAT file system holds: 4 GiB less one byte.
    static constexpr std::uint64_t fatMaxFileSize = (std::uint64_t{1} << 32) - 1;

    Family family = Family::other;
    std::string type;                         // as the mount table names it ("vfat", "fuse.fusefat"); may be empty
    std::size_t nameMax = defaultNameMax;     // the longest name, in bytes
    std::optional<std::uint64_t> maxFileSize; // the largest file, in bytes; absent when there is no known limit

    // Looks at the existing folder `folder`: one statfs for the kind of file system (the mount
    // table for FUSE and NTFS, whose driver only it names) and the longest name (what pathconf
    // _PC_NAME_MAX answers from it). The largest file is 4 GiB - 1 on FAT, none on the file
    // systems that hold files of 2^63 bytes (ext4, tmpfs, xfs, btrfs, f2fs), and otherwise taken
    // from pathconf _PC_FILESIZEBITS only when it answers more than 32 bits: 32 is what the C
    // library says of every file system it does not know (FUSE among them), not an answer. Blocks
    // briefly; never throws: what cannot be read keeps its default.
    static DestinationFileSystem of(const std::filesystem::path& folder,
                                    const MountTable& mounts = MountTable::system());

    // The family of a type as the mount table writes it: "vfat", "msdos", "fat", "umsdos" and
    // FUSE types naming FAT ("fuse.fusefat", "fuseblk.vfat", ...) are fat; anything naming exFAT
    // is exfat; "fuseblk", "ntfs", "ntfs3" and FUSE NTFS drivers are windowsNames.
    static Family familyOf(std::string_view type);

    // Why this file system refuses `name` by the rules of its family, before anything is tried:
    // on FAT and exFAT, a character among \ : * ? " < > |, a control character, or a name ending
    // in a dot or a space (which FAT would store shortened). Absent when the rules allow it, and
    // always on other families, whose refusals only creating the file tells.
    std::optional<Sentence> ruleRefusing(std::string_view name) const;

    bool operator==(const DestinationFileSystem&) const = default;
};

// The characters that FAT and exFAT never take in a name, spaced out.
inline constexpr std::string_view windowsForbiddenCharacters = ": < > ? \" * | \\";

} // namespace quillomar
