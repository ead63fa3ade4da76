/*
 * Lists a fixture folder the way a phone would. walkMediaRoots checks that the root is a folder
 * and resolves each media root with resolve: an exact folder name first, else the first visible
 * entry that MediaLocations::matches. It skips a folder already walked and hands the rest to
 * Walker, which recurses depth first through entries sorted by their NFC names. openDirectory and
 * readEntries serve both the walk and resolve, and only the walk logs skipped names. A folder or
 * entry that cannot be read is logged and skipped, unless canList shows the root itself can no
 * longer be listed; then the error leaves the walk.
 */
#include "core/device/fixture_walk.h"

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_device_error.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillomar::fixture {

namespace {

namespace fs = std::filesystem;

// Lets unique_ptr close the DIR stream on every exit, including when readEntries throws.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// The raw name is what fstatat and the listed path use; sortKey only orders entries.
struct Entry {
    std::string name;
    std::string sortKey; // the name in NFC
};

Directory openDirectory(const fs::path& folder) {
    Directory directory(::opendir(folder.c_str()));
    if (!directory) throw FileSystemError::fromErrno(FileSystemError::Operation::list, folder);
    return directory;
}

// The visible entries of an open folder, in listing order. Names beginning with "." are left
// out; so are names that are not valid UTF-8, with a log line when `logSkips` is set.
std::vector<Entry> readEntries(DIR* directory, const fs::path& folder, bool logSkips) {
    std::vector<Entry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, so errno is cleared first to tell
        // the two apart.
        errno = 0;
        const dirent* item = ::readdir(directory);
        if (item == nullptr) {
            if (errno != 0) throw FileSystemError::fromErrno(FileSystemError::Operation::list, folder);
            break;
        }
        std::string name = item->d_name;
        if (MediaLocations::isHidden(name)) continue; // also "." and ".."
        if (!text::isValidUtf8(name)) {
            if (logSkips)
                log::category("Fixture")->debug("Fixture skipped {}/{}: the name is not valid UTF-8",
                                                text::escapingControls(folder.string()), text::escapingNonASCII(name));
            continue;
        }
        // Sorting on NFC keeps one text in one place whatever its spelling. A decomposed "é.jpg"
        // (e plus a combining accent) would sort before "f.jpg" by its raw bytes, but its NFC key
        // starts with the bytes C3 A9, so it sorts after it, like the precomposed spelling.
        std::string sortKey = text::nfc(name);
        entries.push_back({std::move(name), std::move(sortKey)});
    }
    // By code point (UTF-8 bytes compare in code point order); the raw name breaks ties between
    // two spellings of one text.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
        return a.name < b.name;
    });
    return entries;
}

// Holds references to walkMediaRoots' arguments, so a Walker is only valid for the length of that
// call.
class Walker {
public:
    Walker(const fs::path& root, const DeviceIdentifier& device, const MediaRoots& roots,
           const std::function<void(MediaFile)>& yield, std::stop_token stop)
        : root_(root), device_(device), roots_(roots), yield_(yield), stop_(std::move(stop)) {}

    void walk(const fs::path& folder, const DevicePath& path) {
        Directory directory;
        std::vector<Entry> entries;
        try {
            // A folder that cannot be opened or read goes through skip, which either logs it and
            // lists nothing from it, or rethrows when the root is gone.
            directory = openDirectory(folder);
            entries = readEntries(directory.get(), folder, true);
        } catch (const FileSystemError& error) {
            skip(error);
            return;
        }
        // Inspecting entries relative to the open folder's descriptor looks in the folder that was
        // actually listed.
        const int descriptor = ::dirfd(directory.get());

        for (const Entry& entry : entries) {
            throwIfCancelled(stop_);
            const fs::path url = folder / entry.name;
            struct stat status {};
            // AT_SYMLINK_NOFOLLOW makes a symbolic link show as a link. Neither the folder test
            // nor the regular-file test below matches a link, so links are dropped.
            if (::fstatat(descriptor, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                skip(FileSystemError::fromErrno(FileSystemError::Operation::inspect, url));
                continue;
            }

            DevicePath entryPath = path.appending(entry.name);
            // Tested before descending, so a folder the roots do not allow is never opened, and
            // nothing beneath it is listed.
            if (!roots_.allows(entryPath)) continue;
            if (S_ISDIR(status.st_mode)) {
                // The recursion runs at the sub-folder's place in the sorted order. A folder "B"
                // between files "A.jpg" and "C.jpg" yields A.jpg, everything under B, then C.jpg.
                walk(url, entryPath);
                continue;
            }
            if (!S_ISREG(status.st_mode)) continue;
            const std::optional<MediaKind> kind = mediaKind(entryPath);
            if (!kind) continue;

            // The handle is the absolute path text, and the size is st_size as read at inspection
            // time.
            yield_(MediaFile(device_, std::nullopt, std::move(entryPath), static_cast<std::uint64_t>(status.st_size),
                             modificationInstant(status), *kind, SourceHandle(url.string())));
        }
    }

private:
    // What cannot be read (a folder it may not list, a link that loops, an entry gone meanwhile)
    // is left out with a log line, and the rest is listed; unless the whole phone went away.
    void skip(const FileSystemError& error) const {
        // canList probes the root afresh. Failing there means the whole fixture went away, so the
        // original error ends the walk instead of being logged.
        if (!canList(root_)) throw error;
        log::category("Fixture")->error("Fixture skipped what it cannot read: {}", text::loggable(error.what()));
    }

    const fs::path& root_;
    const DeviceIdentifier& device_;
    const MediaRoots& roots_;
    const std::function<void(MediaFile)>& yield_;
    std::stop_token stop_;
};

// stat follows symbolic links, so a link to a folder counts as a folder here, unlike entries met
// during the walk.
bool isDirectory(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

// Nanoseconds are cut down to whole microseconds, not rounded: 5 s and 999999999 ns give 5999999
// µs.
Instant modificationInstant(const struct stat& status) {
    return instantFromMicroseconds(static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000 +
                                   status.st_mtim.tv_nsec / 1000);
}

// Each component is first tried by its exact spelling as a folder. Only when that fails is the
// current folder listed, and the first entry in sorted order that matches is taken.
std::optional<fs::path> resolve(const fs::path& root, const DevicePath& path) {
    fs::path current = root;
    for (const std::string& component : path.components()) {
        if (isDirectory(current / component)) {
            current /= component;
            continue;
        }
        std::vector<Entry> entries;
        try {
            const Directory directory = openDirectory(current);
            entries = readEntries(directory.get(), current, false);
        } catch (const FileSystemError&) {
            // An unreadable folder on the way means the root is treated as absent, and no error is
            // raised.
            return std::nullopt;
        }
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
            return MediaLocations::matches(entry.name, component);
        });
        if (match == entries.end()) return std::nullopt;
        current /= match->name; // stepped into even when it is not a folder: the walk then fails
    }
    return current;
}

void walkMediaRoots(const fs::path& root, const DeviceIdentifier& device, const MediaRoots& roots,
                    const std::function<void(MediaFile)>& yield, std::stop_token stop) {
    // The root itself is tested once, following links; resolve and the walk assume it is a folder
    // from here on.
    if (!isDirectory(root)) throw FixtureDeviceError::rootNotFound(root);

    Walker walker(root, device, roots, yield, stop);
    // Keys are lexically normal path texts. When a second media root resolves to a folder already
    // walked, it is skipped, and those files stay listed under the first root's path.
    std::unordered_set<std::string> walked;
    for (const DevicePath& mediaRoot : MediaLocations::roots(roots)) {
        const std::optional<fs::path> folder = resolve(root, mediaRoot);
        if (!folder) continue;
        if (!walked.insert(folder->lexically_normal().string()).second) continue;
        // The walk is given mediaRoot, not the folder's spelling on disk, so listed paths carry
        // MediaLocations' spelling even when a case-insensitive match found the folder.
        walker.walk(*folder, mediaRoot);
    }
}

// Every entry is read, so a folder that opens but fails partway through its listing counts as not
// listable.
bool canList(const fs::path& folder) {
    const Directory directory(::opendir(folder.c_str()));
    if (!directory) return false;
    for (;;) {
        errno = 0;
        if (::readdir(directory.get()) != nullptr) continue;
        return errno == 0;
    }
}

} // namespace quillomar::fixture
