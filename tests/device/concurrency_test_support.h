#pragma once

// Waiting helpers for the tests of code that blocks on other threads.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace quillomar::testing {

// Far longer than anything here takes, short enough that a hang fails the test rather than the
// whole run.
inline constexpr std::chrono::seconds patience{20};

// Polls `condition` until it holds; false when it still does not after `patience`.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the future is ready within `patience`.
template <class T>
bool settles(std::future<T>& future) {
    return future.wait_for(patience) == std::future_status::ready;
}

// Whether the future is still pending after a moment in which it would have settled if it could.
template <class T>
bool staysPending(std::future<T>& future) {
    return future.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
}

} // namespace quillomar::testing
