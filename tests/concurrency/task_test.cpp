#include "core/concurrency/stream.h"
#include "core/concurrency/task.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <set>
#include <thread>

namespace quillomar {
namespace {

using namespace std::chrono_literals;

TEST(Task, StreamsReadOneAfterAnotherShareTheirProducersThread) {
    // As a crossing reads its files: each stream read to its end and dropped before the next.
    std::set<pid_t> producers;
    for (int i = 0; i < 20; ++i) {
        auto stream = spawnStream<pid_t>("test", [](StreamSender<pid_t>& out) { out.send(::gettid()); });
        producers.insert(stream.collect().at(0));
    }
    EXPECT_LE(producers.size(), 2u) << "a new thread for each stream";
}

TEST(Task, JoinWaitsUntilTheWorkHasLetGoOfWhatItHeld) {
    // Whatever the work captured may hold a file or a phone's session: it must be gone, however
    // slowly it goes, once join() returns.
    struct SlowToRelease {
        std::atomic<bool>& released;
        ~SlowToRelease() {
            std::this_thread::sleep_for(20ms);
            released = true;
        }
    };
    std::atomic<bool> released{false};
    Task task("test", [held = std::make_shared<SlowToRelease>(released)](std::stop_token) {});
    task.join();
    EXPECT_TRUE(released);
    EXPECT_FALSE(task.joinable());
}

TEST(Task, WorkThatWaitsForLaterWorkDoesNotHoldItUp) {
    std::latch laterRan(1);
    Task waiting("test", [&](std::stop_token) { laterRan.wait(); });
    Task later("test", [&](std::stop_token) { laterRan.count_down(); });
    later.join();
    waiting.join();
}

TEST(Task, DestroyingRequestsStopAndWaits) {
    std::atomic<bool> sawStop{false};
    {
        Task task("test", [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            sawStop = true;
        });
        Task moved = std::move(task);
        EXPECT_FALSE(task.joinable());
        EXPECT_TRUE(moved.joinable());
    }
    EXPECT_TRUE(sawStop);
}

TEST(Task, AChildMadeByForkRunsTasksOfItsOwn) {
    // Leaves an idle shared thread behind, which the child does not have.
    Task("test", [](std::stop_token) {}).join();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        std::atomic<bool> ran{false};
        Task("test", [&](std::stop_token) { ran = true; }).join();
        ::_exit(ran ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's task never ran";
}

} // namespace
} // namespace quillomar
