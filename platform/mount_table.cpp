/*
 * Finds which mount holds a path, plus that mount's label, UUID and space figures, either for the
 * real root or for a tree under another root folder. For the system root, mounts come from the
 * watched table. Otherwise they are read from mountinfo, or from /proc/mounts as a fallback, under
 * the root. mountHolding matches a device number against the mounts, and pick chooses among mount
 * points that lead to a resolved path. Labels and UUIDs come from scanning the udev link folders
 * for a block device or link target matching the mount.
 */
#include "platform/mount_table.h"

#include "platform/mount_info_watch.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// An open failure or a read error gives nothing; an empty file gives an empty string.
std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in mount paths as \ooo.
std::string decodeOctalEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded: "\040" gives 0*64+4*8+0 =
        // 32, a space. A shorter or non-octal sequence is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes unsafe bytes of a label (a space, "/", ...) as \xHH in the link's name.
std::string decodeHexEscapes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\x20" gives 2*16+0 = 32, a space; an incomplete escape is kept verbatim.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (in >> field) fields.push_back(field);
    return fields;
}

// Whether `prefix` is `path` or one of its ancestors, compared component by component.
bool isLeadingPart(const fs::path& prefix, const fs::path& path) {
    auto p = path.begin();
    for (const auto& component : prefix) {
        if (component.empty()) continue; // a trailing separator
        // Whole components are compared rather than characters, so /media/usb is not a leading
        // part of /media/usb2.
        if (p == path.end() || *p != component) return false;
        ++p;
    }
    return true;
}

std::size_t componentCount(const fs::path& path) {
    std::size_t count = 0;
    for (const auto& component : path)
        if (!component.empty()) ++count;
    return count;
}

fs::path underRoot(const fs::path& root, const fs::path& path) {
    // relative_path drops the path's root, so /proc/self/mountinfo under root /mnt/x becomes
    // /mnt/x/proc/self/mountinfo, and under "/" it is unchanged.
    return (root / path.relative_path()).lexically_normal();
}

fs::path resolvedOrLexical(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    // weakly_canonical resolves links through the parts that exist; on any error the path is only
    // normalized as text.
    return error ? path.lexically_normal() : resolved;
}

} // namespace

// Only a root that normalizes to "/" counts as the system's, and only that table consults
// mountInfoWatch.
MountTable::MountTable(fs::path root) : root_(std::move(root)), system_(root_.lexically_normal() == "/") {}

bool MountTable::isSystem() const { return system_; }

const MountTable& MountTable::system() {
    static const MountTable table("/");
    return table;
}

std::vector<Mount> MountTable::parseMountInfo(const std::string& text) {
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = splitFields(line);
        // id parent major:minor root mountPoint options [optional...] - type source superOptions
        if (fields.size() < 9) continue;
        // The optional fields between the options and the "-" vary in number, so the separator is
        // searched from index 6 on. A line needs the type and source after it, or it is skipped.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 2 >= fields.size()) continue;
        Mount mount;
        const auto colon = fields[2].find(':');
        if (colon == std::string::npos) continue;
        // A malformed major:minor skips the line: stoul throws on text that is not a number and on
        // values out of range.
        try {
            mount.major = static_cast<unsigned>(std::stoul(fields[2].substr(0, colon)));
            mount.minor = static_cast<unsigned>(std::stoul(fields[2].substr(colon + 1)));
        } catch (const std::exception&) {
            continue;
        }
        mount.mountPoint = decodeOctalEscapes(fields[4]);
        mount.fileSystemType = decodeOctalEscapes(fields[dash + 1]);
        mount.source = decodeOctalEscapes(fields[dash + 2]);
        if (!mount.mountPoint.is_absolute()) continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Mount> MountTable::parseMounts(const std::string& text) {
    std::vector<Mount> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto fields = splitFields(line);
        // source mountPoint type options dump pass
        if (fields.size() < 3) continue;
        Mount mount;
        mount.source = decodeOctalEscapes(fields[0]);
        mount.mountPoint = decodeOctalEscapes(fields[1]);
        mount.fileSystemType = decodeOctalEscapes(fields[2]);
        if (!mount.mountPoint.is_absolute()) continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Mount> MountTable::mounts() const {
    if (isSystem()) {
        if (auto watched = mountInfoWatch::current()) return *watched;
    }
    return readMounts();
}

std::vector<Mount> MountTable::readMounts() const {
    if (auto text = readWholeFile(underRoot(root_, "/proc/self/mountinfo"))) {
        auto mounts = parseMountInfo(*text);
        if (!mounts.empty()) return mounts;
    }
    // Reached when mountinfo is unreadable or parses empty; mounts from /proc/mounts carry no
    // major or minor number.
    if (auto text = readWholeFile(underRoot(root_, "/proc/mounts"))) return parseMounts(*text);
    return {};
}

std::optional<Mount> MountTable::pick(const std::vector<Mount>& mounts, const fs::path& path,
                                      std::optional<std::uint64_t> device) {
    const Mount* best = nullptr;
    bool bestMatchesDevice = false;
    for (const auto& mount : mounts) {
        if (!isLeadingPart(mount.mountPoint, path)) continue;
        // Without a known device no mount matches, and the choice rests on depth and order alone.
        const bool matchesDevice = device && makedev(mount.major, mount.minor) == *device;
        if (best != nullptr) {
            // A device match outranks depth: a matching mount replaces a non-matching best, and a
            // non-matching one never replaces a matching best.
            if (bestMatchesDevice && !matchesDevice) continue;
            // A later line at the same or a deeper place wins: it is mounted over the earlier one.
            if (bestMatchesDevice == matchesDevice &&
                componentCount(mount.mountPoint) < componentCount(best->mountPoint)) {
                continue;
            }
        }
        best = &mount;
        bestMatchesDevice = matchesDevice;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<Mount> MountTable::mountHolding(const fs::path& path) const {
    struct stat info {};
    // When stat fails there is no device; resolvedHolding then needs canonical to succeed, so a
    // path that does not exist gives nothing.
    if (::stat(path.c_str(), &info) == 0) return mountHolding(path, static_cast<std::uint64_t>(info.st_dev));
    return resolvedHolding(path, std::nullopt, isSystem() ? mountInfoWatch::current() : nullptr);
}

std::optional<Mount> MountTable::mountHolding(const fs::path& path, std::uint64_t device) const {
    const auto watched = isSystem() ? mountInfoWatch::current() : nullptr;
    if (watched) {
        // In the system's own table, a device mounted at one place only holds its files there,
        // wherever the links on the way to them lead: the path need not be resolved.
        const Mount* only = nullptr;
        int count = 0;
        for (const auto& mount : *watched) {
            if ((mount.major != 0 || mount.minor != 0) && makedev(mount.major, mount.minor) == device) {
                only = &mount;
                ++count;
            }
        }
        // Two or more mounts of the same device, such as a bind mount, leave the choice to the
        // resolved path.
        if (count == 1) return *only;
    }
    return resolvedHolding(path, device, watched);
}

std::optional<Mount> MountTable::resolvedHolding(const fs::path& path, std::optional<std::uint64_t> device,
                                                 const std::shared_ptr<const std::vector<Mount>>& watched) const {
    std::error_code error;
    // canonical fails for a missing path or a broken link, and then no mount is returned.
    const fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    if (!device) {
        struct stat info {};
        // The device is taken from the resolved path; if stat fails there too, pick goes by mount
        // point alone.
        if (::stat(resolved.c_str(), &info) == 0) device = static_cast<std::uint64_t>(info.st_dev);
    }
    return pick(watched ? *watched : readMounts(), resolved, device);
}

std::optional<std::string> MountTable::label(const Mount& mount) const {
    return linkNameFor(mount, "/dev/disk/by-label");
}

std::optional<std::string> MountTable::uuid(const Mount& mount) const {
    return linkNameFor(mount, "/dev/disk/by-uuid");
}

std::optional<std::string> MountTable::linkNameFor(const Mount& mount, const fs::path& linkFolder) const {
    const fs::path folder = underRoot(root_, linkFolder);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    // Sources such as "tmpfs" are not paths, so only the device number can match them.
    const bool sourceIsPath = !mount.source.empty() && mount.source.front() == '/';
    const fs::path source = sourceIsPath ? resolvedOrLexical(underRoot(root_, mount.source)) : fs::path();
    for (const auto& entry : entries) {
        const fs::path link = entry.path();
        struct stat info {};
        // stat follows the link, so a link to a block device with the mount's numbers names that
        // mount directly.
        if ((mount.major != 0 || mount.minor != 0) && ::stat(link.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
            info.st_rdev == makedev(mount.major, mount.minor)) {
            return decodeHexEscapes(link.filename().string());
        }
        if (!sourceIsPath) continue;
        const fs::path target = fs::read_symlink(link, error);
        if (error) continue;
        // A relative link target is resolved against the link folder, so "../../sda1" in
        // /dev/disk/by-label becomes /dev/sda1 before it is compared with the resolved source.
        if (resolvedOrLexical(folder / target) == source) return decodeHexEscapes(link.filename().string());
    }
    return std::nullopt;
}

namespace {

std::optional<struct statvfs> fileSystemFigures(const fs::path& path) {
    struct statvfs info {};
    int result;
    do {
        result = ::statvfs(path.c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    return info;
}

} // namespace

std::optional<std::uint64_t> MountTable::availableBytes(const fs::path& path) {
    const auto info = fileSystemFigures(path);
    if (!info) return std::nullopt;
    // Counts the blocks available to unprivileged users, in fragment-size units: 1000 blocks of
    // 4096 bytes give 4096000 bytes.
    return static_cast<std::uint64_t>(info->f_bavail) * static_cast<std::uint64_t>(info->f_frsize);
}

std::optional<std::uint64_t> MountTable::totalBytes(const fs::path& path) {
    const auto info = fileSystemFigures(path);
    if (!info) return std::nullopt;
    return static_cast<std::uint64_t>(info->f_blocks) * static_cast<std::uint64_t>(info->f_frsize);
}

std::optional<std::uint64_t> MountTable::availableFileEntries(const fs::path& path) {
    const auto info = fileSystemFigures(path);
    // A total of zero file entries gives nothing rather than a count of 0.
    if (!info || info->f_files == 0) return std::nullopt;
    return static_cast<std::uint64_t>(info->f_favail);
}

} // namespace quillomar
