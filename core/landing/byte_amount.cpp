/*
 * Divides by 1000 until the value is below 1000 or the unit is PB, then prints it with to_chars.
 * Example: 4,800,000,000 bytes becomes 4800000 KB, then 4800 MB, then 4.8 GB.
 */
#include "core/landing/byte_amount.h"

#include <array>
#include <charconv>

namespace quillomar {

std::string byteAmount(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The loop stops at PB, so very large counts keep growing digits, for example 2000 PB.
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // to_chars, unlike printf, ignores the process's locale: the sentences are English.
    char digits[64];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, value < 100.0 ? 1 : 0);
    return std::string(digits, written.ptr) + " " + units[unit];
}

} // namespace quillomar
