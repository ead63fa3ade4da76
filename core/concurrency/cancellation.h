#pragma once

#include <exception>
#include <stop_token>

namespace quillomar {

// The one way cancellation surfaces: a call given a std::stop_token throws this once stop is
// requested. Runners let it through untouched; it is never a failure and never a summary.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

} // namespace quillomar
