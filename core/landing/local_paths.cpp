/*
 * Answers questions about local paths using textual normalising, symlink walking and stat calls.
 * standardized underlies the others, so every path is compared in one absolute, separator-trimmed
 * form. status, throughLinks and nearestExistingFolder report failure by errno, by keeping the
 * rest of the path as written, or by absence, never by throwing.
 */
#include "core/landing/local_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <system_error>
#include <vector>

namespace quillomar::localPaths {

namespace fs = std::filesystem;

fs::path standardized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // If the working folder cannot be read, the path is kept as given.
    if (error) absolute = path;
    fs::path normal = absolute.lexically_normal();
    // Drops the trailing separator: "/a/b/" normalises to "/a/b/" with an empty filename, and its
    // parent_path is "/a/b". "/" has no relative path and stays "/".
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

fs::path parent(const fs::path& path) {
    const fs::path current = standardized(path);
    return standardized(current.parent_path());
}

fs::path throughLinks(const fs::path& path) {
    const fs::path whole = standardized(path);
    // The components after the root, still to resolve; a link's target is pushed onto the front of
    // this queue.
    std::deque<fs::path> rest(std::next(whole.begin()), whole.end());
    fs::path done = whole.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path component = std::move(rest.front());
        rest.pop_front();
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // ".." applies to what has been resolved so far, so it climbs from a link's target,
            // not from the link as written.
            done = done.parent_path();
            continue;
        }
        fs::path next = done / component;
        struct stat info {};
        const bool exists = ::lstat(next.c_str(), &info) == 0;
        if (!exists || (S_ISLNK(info.st_mode) && ++links > 40)) {
            // Nothing further to follow: the rest as written.
            for (const fs::path& left : rest) next /= left;
            return standardized(next);
        }
        if (!S_ISLNK(info.st_mode)) {
            done = std::move(next);
            continue;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(next, error);
        if (error) {
            for (const fs::path& left : rest) next /= left;
            return standardized(next);
        }
        if (target.is_absolute()) done = target.root_path();
        const auto first = target.is_absolute() ? std::next(target.begin()) : target.begin();
        // A relative target resolves from the link's folder, because `done` has not been advanced
        // past the link. For example, /a/l leading to ../b turns /a/l/x into /a, then /, then
        // /b/x.
        rest.insert(rest.begin(), first, target.end());
    }
    return standardized(done);
}

std::optional<fs::path> nearestExistingFolder(const fs::path& path) {
    fs::path current = standardized(path);
    while (true) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return current;
        fs::path up = parent(current);
        // Only "/" is its own parent, so the climb stops there.
        if (up == current) return std::nullopt;
        current = std::move(up);
    }
}

int status(const fs::path& path, struct ::stat& info) {
    if (::stat(path.c_str(), &info) == 0) return 0;
    // Any error other than a name too long for one call is final.
    if (errno != ENAMETOOLONG) return errno;
    const fs::path whole = standardized(path);
    int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    int result = ENOENT;
    for (auto component = std::next(whole.begin()); component != whole.end(); ++component) {
        if (std::next(component) == whole.end()) {
            result = ::fstatat(folder, component->c_str(), &info, 0) == 0 ? 0 : errno;
            break;
        }
        const int next = ::openat(folder, component->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(folder);
        if (next < 0) return error;
        folder = next;
    }
    ::close(folder);
    return result;
}

bool isUnpluggedDriveFolder(const fs::path& folder, const std::string& user) {
    const fs::path place = standardized(folder);
    std::vector<fs::path> folders{"/", "/media", "/run/media", "/mnt"};
    // Only a single plain name is joined; "", ".", ".." or a name with a slash would make the join
    // name another folder.
    if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
        folders.push_back(fs::path("/media") / user);
        folders.push_back(fs::path("/run/media") / user);
    }
    for (const auto& candidate : folders)
        if (place == candidate) return true;
    return false;
}

bool isUnpluggedDriveFolder(const fs::path& folder) { return isUnpluggedDriveFolder(folder, currentUserName()); }

std::string currentUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to suggest.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    // Used when the password database has no entry for the effective user.
    for (const char* name : {"USER", "LOGNAME"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
    }
    return {};
}

} // namespace quillomar::localPaths
