#pragma once

#include "core/media/media_file.h"
#include "platform/instant.h"

#include <filesystem>
#include <string>

namespace quillomar {

// One landed copy: which phone file, the digest of the bytes that landed, where the copy stands
// (the file itself, not its folder) and when it was recorded.
struct LandedFile {
    MediaFileIdentity identity;
    std::string sha256; // 64 lower-case hexadecimal digits
    std::filesystem::path destination;
    Instant landedAt;

    bool operator==(const LandedFile&) const = default;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::LandedFile> {
    std::size_t operator()(const quillomar::LandedFile& file) const noexcept;
};
