/*
 * Tests that Clock's sleepFor returns true at its deadline and false when stopped early, and that
 * seconds takes fractions.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillomar {
namespace {

using namespace std::chrono_literals;

TEST(Clock, SleepReachesItsDeadline) {
    auto& clock = Clock::system();
    const auto start = clock.now();
    EXPECT_TRUE(clock.sleepFor(seconds(0.02), {}));
    EXPECT_GE(clock.now() - start, 20ms);
}

TEST(Clock, StopEndsTheSleepEarly) {
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto start = Clock::system().now();
    // A stop after 10 ms ends a 30 s sleep; the 5 s bound leaves room for a slow machine.
    EXPECT_FALSE(Clock::system().sleepFor(seconds(30), stop.get_token()));
    EXPECT_LT(Clock::system().now() - start, 5s);
}

TEST(Clock, FractionalSeconds) { EXPECT_EQ(seconds(0.05), std::chrono::duration_cast<Clock::Duration>(50ms)); }

} // namespace
} // namespace quillomar
