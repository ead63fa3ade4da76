/*
 * Checks that MTPSessionQueue runs every job on one thread named "mtp-session", one at a time, in
 * the order posted. run blocks its caller and gives back the job's result or rethrows its
 * exception. A stop token drops a job that has not begun but never cuts one short. A run from the
 * queue's own thread runs at once. Destruction, even from inside a job, lets queued jobs run
 * first. Gate parks the queue's thread inside a job, so that later jobs are shown to wait.
 */
#include "core/device/mtp_session_queue.h"

#include "tests/device/concurrency_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>

namespace quillomar {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::settles;
using testing::staysPending;

// Linux thread names hold at most 15 characters plus the terminating NUL, hence the 16-byte
// buffer.
std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Holds the queue's thread until released, so that later jobs have to wait their turn.
class Gate {
public:
    // Returns only once the queue's thread is inside the job, so anything posted afterwards is
    // queued behind a busy thread rather than racing to start.
    void holdOn(MTPSessionQueue& queue) {
        queue.post([this] {
            entered_.count_down();
            open_.wait();
        });
        entered_.wait();
    }
    void open() { open_.count_down(); }

private:
    std::latch entered_{1};
    std::latch open_{1};
};

TEST(MTPSessionQueue, RunsJobsOneAtATimeInOrderOnOneNamedThread) {
    MTPSessionQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    auto job = [&](int number) {
        // mostAtOnce keeps the highest number of jobs seen running together; the sleep widens the
        // window in which an overlap would show.
        mostAtOnce = std::max(mostAtOnce.load(), ++running);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            std::lock_guard lock(mutex);
            order.push_back(number);
            threads.insert(std::this_thread::get_id());
        }
        --running;
    };
    for (int i = 0; i < 5; ++i) queue.post([&, i] { job(i); });
    std::vector<std::jthread> callers;
    // The four callers race one another, so only the five posted jobs have a fixed order; clearing
    // the jthreads joins them, so all nine jobs have ended before the checks.
    for (int i = 5; i < 9; ++i) callers.emplace_back([&, i] { queue.run([&] { job(i); }); });
    callers.clear();
    EXPECT_EQ(queue.run([] { return currentThreadName(); }), "mtp-session");
    EXPECT_EQ(mostAtOnce.load(), 1);
    ASSERT_EQ(order.size(), 9u);
    EXPECT_THAT(std::vector(order.begin(), order.begin() + 5), ElementsAre(0, 1, 2, 3, 4));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(MTPSessionQueue, RunGivesTheResultOrRethrows) {
    MTPSessionQueue queue;
    EXPECT_EQ(queue.run([] { return 42; }), 42);
    EXPECT_EQ(queue.run([] { return std::string("text"); }), "text");
    EXPECT_THROW(queue.run([]() -> int { throw std::out_of_range("no"); }), std::out_of_range);
    EXPECT_THROW(queue.run([] { throw std::logic_error("void"); }), std::logic_error);
    EXPECT_EQ(queue.run([] { return 7; }), 7);
}

TEST(MTPSessionQueue, AStopBeforeTheJobBeginsDropsIt) {
    MTPSessionQueue queue;
    Gate gate;
    gate.holdOn(queue);
    std::stop_source stop;
    std::atomic<bool> ran = false;
    // While the gate holds the thread, run waits in the async thread; the stop arrives before the
    // job begins, so run throws CancellationError, and the empty run after the gate opens gives
    // the dropped job its turn to prove it never ran.
    auto waited = std::async(std::launch::async, [&] { queue.run([&] { ran = true; }, stop.get_token()); });
    EXPECT_TRUE(staysPending(waited));
    stop.request_stop();
    ASSERT_TRUE(settles(waited));
    EXPECT_THROW(waited.get(), CancellationError);
    gate.open();
    queue.run([] {});
    EXPECT_FALSE(ran);
}

TEST(MTPSessionQueue, AJobThatHasBegunRunsToItsEndDespiteAStop) {
    MTPSessionQueue queue;
    std::stop_source stop;
    std::latch began(1);
    std::latch release(1);
    auto waited = std::async(std::launch::async, [&] {
        return queue.run(
            [&] {
                began.count_down();
                release.wait();
                return 5;
            },
            stop.get_token());
    });
    began.wait();
    // The stop comes after the job has begun, so the job is let finish and its 5 still reaches the
    // caller.
    stop.request_stop();
    EXPECT_TRUE(staysPending(waited));
    release.count_down();
    ASSERT_TRUE(settles(waited));
    EXPECT_EQ(waited.get(), 5);
}

TEST(MTPSessionQueue, ARunFromTheQueuesOwnThreadRunsAtOnce) {
    MTPSessionQueue queue;
    EXPECT_FALSE(queue.isCurrentThread());
    // If the inner run waited its turn, it would wait for the outer job it sits in; it must run in
    // place and give 3.
    EXPECT_EQ(queue.run([&] { return queue.isCurrentThread() ? queue.run([] { return 3; }) : 0; }), 3);
}

TEST(MTPSessionQueue, DestructionLetsQueuedJobsRunFirst) {
    std::atomic<int> ran = 0;
    {
        MTPSessionQueue queue;
        Gate gate;
        gate.holdOn(queue);
        // These three are queued behind the gate; opening it before the scope ends leaves them to
        // the destructor, which must let all three run.
        for (int i = 0; i < 3; ++i) queue.post([&] { ++ran; });
        gate.open();
    }
    EXPECT_EQ(ran.load(), 3);
}

TEST(MTPSessionQueue, APostedJobThatThrowsDoesNotStopTheQueue) {
    MTPSessionQueue queue;
    // A posted job's exception has no caller to reach; the queue must swallow it and still serve
    // the next run.
    queue.post([] { throw std::runtime_error("dropped"); });
    EXPECT_EQ(queue.run([] { return 1; }), 1);
}

// The owner's last reference may go inside one of its own jobs: the jobs queued behind it still run.
TEST(MTPSessionQueue, CanBeDestroyedOnItsOwnThread) {
    auto queue = std::make_shared<MTPSessionQueue>();
    Gate gate;
    gate.holdOn(*queue);
    std::atomic<bool> destroyedOnItsThread = false;
    std::promise<void> laterJobRan;
    // The job's copy becomes the last owner once queue.reset() runs, so the destructor runs on the
    // queue's own thread inside that job, and the job posted after it must still run.
    queue->post([&, owned = queue]() mutable {
        owned.reset();
        destroyedOnItsThread = currentThreadName() == "mtp-session";
    });
    queue->post([&] { laterJobRan.set_value(); });
    queue.reset();
    gate.open();
    auto ran = laterJobRan.get_future();
    ASSERT_TRUE(settles(ran));
    EXPECT_TRUE(destroyedOnItsThread);
}

} // namespace
} // namespace quillomar
