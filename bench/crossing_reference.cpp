// The reference of bench/crossing: plain C calls but for the thread and its lock, with no check
// beyond what a careful copier needs.

#include "bench/crossing_reference.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace reference {

namespace {

// Makes `path` when missing and flushes its new name into its parent.
int makeFolder(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0) return 0;
    if (mkdir(path, 0777) != 0) return -1;
    char parent[4096];
    if (snprintf(parent, sizeof parent, "%s", path) >= (int)sizeof parent) return -1;
    *strrchr(parent, '/') = '\0';
    int fd = open(parent, O_RDONLY | O_DIRECTORY);
    if (fd < 0 || fsync(fd) != 0) return -1;
    close(fd);
    return 0;
}

// The log of the reference with a log: each landed file appends what a write-ahead log's commit
// of one record writes (four 4 KiB pages with their frame headers) and flushes it, before the
// next file is landed. Like such a log, it grows to 4 MiB and then starts again from its
// beginning, so that most flushes overwrite bytes already on the drive. -1 for no log.
int logFd = -1;
long long logAt = 0;

int record() {
    static unsigned char frames[4 * (4096 + 24)];
    if (logFd < 0) return 0;
    if (pwrite(logFd, frames, sizeof frames, logAt) != (ssize_t)sizeof frames) return -1;
    logAt = (logAt + (long long)sizeof frames) % (4 << 20);
    return fdatasync(logFd);
}

struct Source {
    std::string path, name;
};

// A file copied whole into its partial file, flushed, waiting to be moved into place.
struct Copied {
    int folder = -1;
    std::string partial, name;
};

int copy(const Source& source, const char* destination, Copied& copied) {
    int in = open(source.path.c_str(), O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) return -1;
    struct tm when;
    localtime_r(&st.st_mtime, &when);
    char year[4096], month[4096];
    if (snprintf(year, sizeof year, "%s/%04d", destination, when.tm_year + 1900) >= (int)sizeof year) return -1;
    if (snprintf(month, sizeof month, "%s/%02d", year, when.tm_mon + 1) >= (int)sizeof month) return -1;
    if (makeFolder(year) != 0 || makeFolder(month) != 0) return -1;
    copied.folder = open(month, O_RDONLY | O_DIRECTORY);
    copied.partial = ".reference-partial-" + source.name;
    copied.name = source.name;
    int out = openat(copied.folder, copied.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (copied.folder < 0 || out < 0) return -1;
    EVP_MD_CTX* hash = EVP_MD_CTX_new();
    EVP_DigestInit_ex(hash, EVP_sha256(), NULL);
    // On the heap, and only in the reference's own process: a buffer in thread-local storage
    // would be set up, and counted in the peak memory, in every process of this program.
    static thread_local std::vector<unsigned char> buffer;
    buffer.resize(1 << 20);
    long long total = 0;
    ssize_t count;
    while ((count = read(in, buffer.data(), buffer.size())) > 0) {
        EVP_DigestUpdate(hash, buffer.data(), (size_t)count);
        if (write(out, buffer.data(), (size_t)count) != count) return -1;
        total += count;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash, digest, &length);
    EVP_MD_CTX_free(hash);
    close(in);
    if (count < 0 || total != st.st_size || fsync(out) != 0 || close(out) != 0) return -1;
    return 0;
}

int land(const Copied& copied) {
    if (renameat2(copied.folder, copied.partial.c_str(), copied.folder, copied.name.c_str(), RENAME_NOREPLACE) != 0)
        return -1;
    if (fsync(copied.folder) != 0) return -1;
    close(copied.folder);
    return record();
}

int walk(const char* folder, std::vector<Source>& files) {
    DIR* listing = opendir(folder);
    if (listing == NULL) return -1;
    struct dirent* entry;
    int result = 0;
    while (result == 0 && (entry = readdir(listing)) != NULL) {
        if (entry->d_name[0] == '.') continue;
        char path[4096];
        if (snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) >= (int)sizeof path) return -1;
        struct stat st;
        if (lstat(path, &st) != 0) return -1;
        if (S_ISDIR(st.st_mode)) {
            result = walk(path, files);
        } else if (S_ISREG(st.st_mode) && st.st_size > 0) {
            files.push_back({path, entry->d_name});
        }
    }
    closedir(listing);
    return result;
}

int oneByOne(const std::vector<Source>& files, const char* destination) {
    for (const Source& file : files) {
        Copied copied;
        if (copy(file, destination, copied) != 0 || land(copied) != 0) return -1;
    }
    return 0;
}

// The copier copies file k once file k - 1 is being landed, and hands it over.
int nextCopiedMeanwhile(const std::vector<Source>& files, const char* destination) {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t landingsStarted = 0; // the files whose landing has started
    std::vector<Copied> copied(files.size());
    std::size_t copiedCount = 0;
    bool failed = false;
    std::thread copier([&] {
        for (std::size_t k = 0; k < files.size(); ++k) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return landingsStarted >= k || failed; });
                if (failed) return;
            }
            const int result = copy(files[k], destination, copied[k]);
            const std::lock_guard lock(mutex);
            if (result != 0) failed = true;
            else copiedCount = k + 1;
            changed.notify_all();
            if (failed) return;
        }
    });
    int result = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return copiedCount > k || failed; });
            if (copiedCount <= k) {
                result = -1;
                break;
            }
            landingsStarted = k + 1;
            changed.notify_all();
        }
        if (land(copied[k]) != 0) {
            result = -1;
            break;
        }
    }
    {
        const std::lock_guard lock(mutex);
        if (result != 0) failed = true;
        landingsStarted = files.size();
        changed.notify_all();
    }
    copier.join();
    return result;
}

} // namespace

int landAll(const char* phone, const char* destination, const char* logFile, Landing landing) {
    if (mkdir(destination, 0777) != 0) return 1;
    if (logFile != nullptr && (logFd = open(logFile, O_RDWR | O_CREAT | O_TRUNC, 0666)) < 0) return 1;
    std::vector<Source> files;
    const int result = walk(phone, files) != 0                 ? -1
                       : landing == Landing::oneByOne ? oneByOne(files, destination)
                                                              : nextCopiedMeanwhile(files, destination);
    if (result != 0) {
        perror("reference");
        return 1;
    }
    return 0;
}

} // namespace reference
