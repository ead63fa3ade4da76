/*
 * Decides whether a place offered as a copy is in fact on the phone, by two tests. The first
 * resolves the place and the source's local folder and checks, component by component, that the
 * place lies inside the folder. The second stats the place and the phone file's local path and
 * compares device and inode.
 */
#include "core/landing/phone_original.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// Each step falls back instead of throwing: a path that cannot be made absolute stays as given,
// and a failed weakly_canonical leaves the lexically normalized absolute path.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

// Whether `path` is `folder` or lies below it; both resolved.
bool isInside(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        // Components compare whole: /mnt/phone holds /mnt/phone/DCIM/a.jpg but not /mnt/phoneX.
        if (outer->empty()) continue; // the empty last element of a folder written with a trailing "/"
        if (inner == path.end() || *inner != *outer) return false;
    }
    return true;
}

} // namespace

bool liesOnThePhone(const fs::path& place, const MediaFile& file, const DeviceSource& source) {
    const std::optional<fs::path> folder = source.localFolder();
    if (!folder) return false;
    if (isInside(resolved(place), resolved(*folder))) return true;

    // stat follows links, so a link at `place` leading to the phone's file matches as well.
    fs::path original = *folder;
    for (const std::string& component : file.path.components()) original /= component;
    struct stat copyInfo {};
    struct stat originalInfo {};
    return ::stat(place.c_str(), &copyInfo) == 0 && ::stat(original.c_str(), &originalInfo) == 0 &&
           copyInfo.st_dev == originalInfo.st_dev && copyInfo.st_ino == originalInfo.st_ino;
}

} // namespace quillomar
