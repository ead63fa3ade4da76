#pragma once

// Writes folders laid out like a phone's storage, for tests and benchmarks that need a fixture
// phone of a given size. Contents are generated, never copied from anywhere.

#include "core/media/device_identity.h"
#include "core/media/media_kind.h"
#include "platform/instant.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillomar {

// Writes `size` bytes (a pattern that depends on `seed`, so files differ) to root/path, making the
// folders on the way, and sets the file's modification time when one is given. Replaces a file
// that is there. Throws std::runtime_error when the file cannot be written.
inline void writePhoneFile(const std::filesystem::path& root, const DevicePath& path, std::uint64_t size,
                           std::optional<Instant> modifiedAt = std::nullopt, std::uint64_t seed = 0) {
    std::filesystem::path file = root;
    for (const auto& component : path.components()) file /= component;
    std::filesystem::create_directories(file.parent_path());

    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot create " + file.string());
    // A buffer of fixed size: g++ 12 at -O3 takes filling a vector sized for an empty file for a
    // write past its end.
    static thread_local std::array<unsigned char, 1 << 16> buffer;
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(seed * 131 + i * 7);
    std::uint64_t left = size;
    bool ok = true;
    while (ok && left > 0) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        ok = ::write(descriptor, buffer.data(), count) == static_cast<ssize_t>(count);
        left -= count;
    }
    if (ok && modifiedAt) {
        const auto since1970 = modifiedAt->time_since_epoch();
        const auto whole = std::chrono::floor<std::chrono::seconds>(since1970);
        const timespec time{static_cast<time_t>(whole.count()),
                            static_cast<long>(std::chrono::nanoseconds(since1970 - whole).count())};
        const timespec times[2] = {time, time};
        ok = ::futimens(descriptor, times) == 0;
    }
    ok = ::close(descriptor) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

// A phone of `count` camera files, PXL_<n>.jpg with every `videoEvery`-th a video PXL_<n>.mp4,
// numbered so that a listing gives them in the order written: the first `filesPerFolder` in
// DCIM/Camera, the rest in sub-folders DCIM/Camera/Set001, Set002, ... of that many each. They
// are dated `step` apart going back from `newest`, with sizes spread between `minimumSize` and
// `maximumSize`. Writes tens of thousands of small files a second.
struct GeneratedPhone {
    std::size_t count = 100;
    std::size_t filesPerFolder = 10000;
    std::size_t videoEvery = 10;
    std::uint64_t minimumSize = 1;
    std::uint64_t maximumSize = 4096;
    Instant newest = instantFromSecondsSince1970(1718000000); // June 2024
    std::chrono::seconds step = std::chrono::hours(7);

    struct File {
        DevicePath path;
        std::uint64_t size = 0;
        Instant modifiedAt;
        MediaKind kind = MediaKind::photo;
    };

    // Writes the files under `root` and returns them, in the order they were written.
    std::vector<File> writeTo(const std::filesystem::path& root) const {
        std::vector<File> files;
        files.reserve(count);
        const std::uint64_t span = maximumSize >= minimumSize ? maximumSize - minimumSize + 1 : 1;
        for (std::size_t i = 0; i < count; ++i) {
            const bool video = videoEvery > 0 && i % videoEvery == videoEvery - 1;
            char name[32];
            std::snprintf(name, sizeof name, video ? "PXL_%06zu.mp4" : "PXL_%06zu.jpg", i);
            DevicePath path{"DCIM", "Camera"};
            if (filesPerFolder > 0 && i >= filesPerFolder) {
                char folder[32];
                std::snprintf(folder, sizeof folder, "Set%03zu", i / filesPerFolder);
                path = path.appending(folder);
            }
            path = path.appending(name);
            // A multiplicative hash spreads the sizes without a generator's state.
            const std::uint64_t size = minimumSize + (static_cast<std::uint64_t>(i) * 2654435761u) % span;
            const Instant modifiedAt = newest - std::chrono::duration_cast<std::chrono::microseconds>(step * i);
            writePhoneFile(root, path, size, modifiedAt, i);
            files.push_back({std::move(path), size, modifiedAt, video ? MediaKind::video : MediaKind::photo});
        }
        return files;
    }
};

} // namespace quillomar
