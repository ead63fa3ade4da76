#pragma once

// A Clock that moves only when a test advances it, so code that polls or backs off can be driven
// through its waits without sleeping.

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quillomar {

class ManualClock final : public Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    // Blocks until the clock is advanced to `deadline` or `stop` is requested.
    bool sleepUntil(TimePoint deadline, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++sleepsStarted_;
        changed_.notify_all();
        return changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    }

    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
        changed_.notify_all();
    }

    // How many sleeps have begun so far.
    std::size_t sleepsStarted() const {
        std::lock_guard lock(mutex_);
        return sleepsStarted_;
    }

    // Blocks until at least `count` sleeps have begun; false after `timeout` of real time.
    bool waitForSleeps(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return sleepsStarted_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_; // guarded by mutex_
    TimePoint now_{};                     // guarded by mutex_
    std::size_t sleepsStarted_ = 0;       // guarded by mutex_
};

} // namespace quillomar
