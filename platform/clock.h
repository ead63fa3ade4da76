#pragma once

#include <chrono>
#include <stop_token>

namespace quillomar {

// A monotonic clock for timeouts, back-off, heartbeats and tickers. Code that waits takes a
// Clock so that tests can replace it with one they advance by hand.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // Blocks until `deadline` or until `stop` is requested, whichever comes first.
    // Returns true when the deadline was reached, false when stopped.
    virtual bool sleepUntil(TimePoint deadline, std::stop_token stop) = 0;

    bool sleepFor(Duration duration, std::stop_token stop) { return sleepUntil(now() + duration, stop); }

    // The process-wide steady clock.
    static Clock& system();
};

// Seconds as a clock duration, for the fractional-second values designs are written in.
constexpr Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(value));
}

} // namespace quillomar
