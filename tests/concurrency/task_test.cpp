#include "core/concurrency/stream.h"
#include "core/concurrency/task.h"
#include "tests/support/process_threads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace quillomar {
namespace {

using namespace std::chrono_literals;

using testing::threadsNow;
using testing::threadsBeyond;

TEST(TaskThreads, StreamsReadOneAfterAnotherShareTheirProducersThread) {
    // As a crossing reads its files: each stream read to its end and dropped before the next.
    TaskThreads threads;
    const TaskThreads::Use use(threads);
    std::set<pid_t> producers;
    for (int i = 0; i < 20; ++i) {
        auto stream = spawnStream<pid_t>("test", [](StreamSender<pid_t>& out) { out.send(::gettid()); });
        producers.insert(stream.collect().at(0));
    }
    EXPECT_EQ(producers.size(), 1u);
}

TEST(TaskThreads, EndWithTheirOwnerAndLeaveTheThreadsThatWereThere) {
    // ThreadSanitizer starts a thread of its own along with the process's second one.
    std::thread([] {}).join();
    const std::set<std::string> before = threadsNow();
    {
        TaskThreads threads;
        const TaskThreads::Use use(threads);
        std::latch bothRunning(2);
        Task first("test", [&](std::stop_token) { bothRunning.arrive_and_wait(); });
        Task second("test", [&](std::stop_token) { bothRunning.arrive_and_wait(); });
    }
    EXPECT_EQ(threadsBeyond(before), std::set<std::string>());
    // Without threads in use, a task has a thread of its own, gone once joined.
    Task("test", [](std::stop_token) {}).join();
    EXPECT_EQ(threadsBeyond(before), std::set<std::string>());
}

TEST(TaskThreads, JoinWaitsUntilTheWorkHasLetGoOfWhatItHeld) {
    // Whatever the work captured may hold a file or a phone's session: it must be gone, however
    // slowly it goes, once join() returns.
    struct SlowToRelease {
        std::atomic<bool>& released;
        ~SlowToRelease() {
            std::this_thread::sleep_for(20ms);
            released = true;
        }
    };
    TaskThreads threads;
    const TaskThreads::Use use(threads);
    std::atomic<bool> released{false};
    Task task("test", [held = std::make_shared<SlowToRelease>(released)](std::stop_token) {});
    task.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(task.joinable());
}

TEST(TaskThreads, ATaskThatWaitsForALaterOneDoesNotHoldItUp) {
    TaskThreads threads;
    const TaskThreads::Use use(threads);
    std::latch laterRan(1);
    Task waiting("test", [&](std::stop_token) { laterRan.wait(); });
    Task later("test", [&](std::stop_token) { laterRan.count_down(); });
    later.join();
    waiting.join();
}

TEST(Task, DestroyingOrAssigningRequestsStopAndWaits) {
    TaskThreads threads;
    const TaskThreads::Use use(threads);
    std::atomic<int> stopped{0};
    const auto untilStopped = [&](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        ++stopped;
    };
    {
        Task task("test", untilStopped);
        Task moved = std::move(task);
        moved = Task("test", untilStopped);
        EXPECT_EQ(stopped, 1);
    }
    EXPECT_EQ(stopped, 2);
}

} // namespace
} // namespace quillomar
