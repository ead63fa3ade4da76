#pragma once

// A Clock that moves only when a test moves it, and that knows who sleeps on it: the test waits
// until the code under test has settled into its sleeps, then wakes the earliest sleeper by moving
// the clock to its deadline. So code with several threads that pause and back off can be driven
// through its exact schedule without sleeping.

#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillomar::testing {

class SteppedClock final : public Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    bool sleepUntil(TimePoint deadline, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        const std::size_t id = nextID_++;
        sleeping_.emplace(id, deadline);
        deadlines_.push_back(deadline);
        changed_.notify_all();
        const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
        sleeping_.erase(id);
        changed_.notify_all();
        return reached;
    }

    // The time since the clock's start, in milliseconds.
    std::int64_t elapsed() const {
        std::lock_guard lock(mutex_);
        return millisecondsOf(now_);
    }

    // Waits (in real time, up to `patience`) until exactly `count` sleeps are under way.
    bool waitForSleepers(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return sleeping_.size() == count; });
    }

    // Waits until exactly `count` sleeps are under way, then moves the clock to the earliest of
    // their deadlines, which wakes that sleeper (and any other sleeper due by then): they are no
    // longer counted as sleeping from here on. Returns the new time in milliseconds, or nothing
    // when the sleepers never settled.
    std::optional<std::int64_t> wakeNext(std::size_t sleepers,
                                         std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patience, [&] { return sleeping_.size() == sleepers && sleepers > 0; }))
            return std::nullopt;
        TimePoint earliest = TimePoint::max();
        for (const auto& [id, deadline] : sleeping_) earliest = std::min(earliest, deadline);
        now_ = std::max(now_, earliest);
        std::erase_if(sleeping_, [&](const auto& entry) { return entry.second <= now_; });
        changed_.notify_all();
        return millisecondsOf(now_);
    }

    // Every sleep's deadline so far, in milliseconds since the clock's start, in the order they
    // began.
    std::vector<std::int64_t> deadlines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> result;
        for (TimePoint deadline : deadlines_) result.push_back(millisecondsOf(deadline));
        return result;
    }

    std::size_t sleepersNow() const {
        std::lock_guard lock(mutex_);
        return sleeping_.size();
    }

private:
    static std::int64_t millisecondsOf(TimePoint time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    }

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;       // guarded by mutex_
    TimePoint now_{};                           // guarded by mutex_
    std::map<std::size_t, TimePoint> sleeping_; // guarded by mutex_
    std::vector<TimePoint> deadlines_;          // guarded by mutex_
    std::size_t nextID_ = 0;                    // guarded by mutex_
};

} // namespace quillomar::testing
