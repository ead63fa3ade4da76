#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace quillomar {

// The one time type of the project: a point on the system clock, in microseconds.
// Microseconds survive the import log's floating-point seconds exactly; finer ticks would not.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// Seconds between 1970-01-01 and 2001-01-01, both 00:00:00 UTC.
inline constexpr std::int64_t referenceDateOffsetSeconds = 978307200;

inline double secondsSince1970(Instant instant) {
    return static_cast<double>(instant.time_since_epoch().count()) / 1e6;
}

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored and displayed instants.
inline double secondsSinceReferenceDate(Instant instant) {
    return static_cast<double>(instant.time_since_epoch().count() - referenceDateOffsetSeconds * 1000000) / 1e6;
}

// The nearest microsecond to `seconds` since 1970. Values beyond what an Instant holds are
// clamped to its ends; NaN gives 1970.
inline Instant instantFromSecondsSince1970(double seconds) {
    const double micros = seconds * 1e6;
    if (std::isnan(micros)) return Instant{};
    if (micros >= 9.2e18) return Instant::max();
    if (micros <= -9.2e18) return Instant::min();
    return Instant(std::chrono::microseconds(std::llround(micros)));
}

inline Instant instantFromMicroseconds(std::int64_t microseconds) {
    return Instant(std::chrono::microseconds(microseconds));
}

inline Instant now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace quillomar
