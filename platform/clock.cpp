#include "platform/clock.h"

#include <condition_variable>
#include <mutex>

namespace quillomar {

namespace {

class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    bool sleepUntil(TimePoint deadline, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Only a stop request ends the wait early; the predicate is the request itself.
        wake.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

Clock& Clock::system() {
    static SteadyClock clock;
    return clock;
}

} // namespace quillomar
