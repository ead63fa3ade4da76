#pragma once

// Contents for software phones: deterministic bytes, and a camera folder of dated photos.

#include "tests/mtp_phone/software_phone.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace quillomar::testing {

// Deterministic bytes that differ from one seed to the next.
inline Bytes pattern(std::size_t size, unsigned seed = 1) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Photos DCIM/Camera/IMG_<first>.jpg ... (five digits), a day apart from March 2024 on, each of
// its own bytes, on `storage` (the phone's first when not named), in the phone's order; their
// handles.
inline std::vector<std::uint32_t> addPhotos(SoftwarePhone& phone, int count, std::optional<std::uint32_t> storage = {},
                                            int first = 1) {
    std::vector<std::uint32_t> handles;
    const std::chrono::sys_seconds start{std::chrono::sys_days{std::chrono::year(2024) / 3 / 1} +
                                         std::chrono::hours(12)};
    for (int i = first; i < first + count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DCIM/Camera/IMG_%05d.jpg", i);
        handles.push_back(phone.addFile(name,
                                        FileSpec(pattern(2000 + static_cast<std::size_t>(i), static_cast<unsigned>(i)))
                                            .modified(start + std::chrono::days(i)),
                                        storage));
    }
    return handles;
}

} // namespace quillomar::testing
