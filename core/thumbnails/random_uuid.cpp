/*
 * Builds a version 4 UUID from 128 bits of a per-thread std::random_device and formats it as
 * hyphenated upper-case hexadecimal.
 */
#include "core/thumbnails/random_uuid.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace quillomar {

std::string randomUUIDString() {
    thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        // Each 32-bit draw fills four bytes, lowest byte first.
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant

    std::string text;
    text.reserve(36);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

} // namespace quillomar
