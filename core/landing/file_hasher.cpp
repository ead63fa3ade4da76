// SHA-256 digests of a file on the computer and of a file on the phone.

#include "core/landing/single_file_copy.h"

#include "core/concurrency/cancellation.h"
#include "core/landing/landing_files.h"
#include "platform/file_system_error.h"
#include "platform/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quillomar {

namespace fs = std::filesystem;
using landingFiles::UniqueFd;
using Operation = FileSystemError::Operation;

// Hashes the file in chunks of chunkSize bytes, checking stop before each read, and returns the
// hex digest with the bytes read. Only open, fstat and each read are marked as time on the drive,
// so hashing itself never counts as the drive keeping the crossing waiting.
FileDigest FileHasher::sha256OfLocalFile(const fs::path& path, std::size_t chunkSize, std::stop_token stop,
                                         DestinationWatch* watch) {
    throwIfCancelled(stop);
    UniqueFd fd;
    struct stat info {};
    {
        const DestinationWatch::OnTheDrive onTheDrive(watch);
        // Opened without blocking: a named pipe at the path would otherwise wait for a writer for good.
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd) throw FileSystemError::fromErrno(Operation::open, path);
        if (::fstat(fd.get(), &info) != 0) throw FileSystemError::fromErrno(Operation::inspect, path);
    }
    // Without blocking, a pipe or device could still be read, so only regular files are hashed: a
    // folder fails with EISDIR, anything else with EINVAL.
    if (!S_ISREG(info.st_mode)) throw FileSystemError(Operation::read, path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // A chunkSize of 0 would make an empty buffer whose reads return 0 at once, ending as an empty
    // file, so the buffer has at least one byte.
    std::vector<std::uint8_t> buffer(chunkSize > 0 ? chunkSize : 1);
    Sha256 hasher;
    std::uint64_t bytes = 0;
    while (true) {
        throwIfCancelled(stop);
        ssize_t count = 0;
        {
            const DestinationWatch::OnTheDrive onTheDrive(watch);
            count = ::read(fd.get(), buffer.data(), buffer.size());
        }
        if (count < 0) {
            // An interrupted read is retried without counting any bytes.
            if (errno == EINTR) continue;
            throw FileSystemError::fromErrno(Operation::read, path);
        }
        if (count == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(count));
        bytes += static_cast<std::uint64_t>(count);
    }
    return {toHex(hasher.finish()), bytes};
}

// Hashes the phone's file as the source streams it; no watch is marked, as these waits are on the
// phone, not on the destination drive.
FileDigest FileHasher::sha256(const MediaFile& file, DeviceSource& source, std::stop_token stop) {
    Sha256 hasher;
    std::uint64_t bytes = 0;
    Stream<Chunk> chunks = source.readFile(file);
    while (auto chunk = chunks.next(stop)) {
        hasher.update(*chunk);
        bytes += chunk->size();
    }
    return {toHex(hasher.finish()), bytes};
}

} // namespace quillomar
