/*
 * Tests the Stream pull interface and the Channel beneath it. Values from a producer run by
 * spawnStream arrive in order, and then the end repeats. A producer's exception is rethrown once,
 * after what it sent. Dropping a stream stops its producer through its sender and waits for it to
 * return, while a consumer's stop token cancels only that one wait. Stream::of, failing and
 * collect build and drain streams without a producer, and Channel's bound makes a send wait for a
 * receive.
 */
#include "core/concurrency/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace quillomar {
namespace {

using namespace std::chrono_literals;

// A default-constructed stream has no producer and answers the end at once.
TEST(Stream, EmptyStreamHasEnded) {
    Stream<int> stream;
    EXPECT_FALSE(stream.next());
}

TEST(Stream, DeliversInOrderThenEnds) {
    auto stream = spawnStream<int>("test", [](StreamSender<int>& out) {
        for (int i = 0; i < 100; ++i) out.send(i);
    });
    for (int i = 0; i < 100; ++i) EXPECT_EQ(stream.next(), i);
    EXPECT_FALSE(stream.next());
    // Asking again after the end keeps answering nothing rather than blocking or throwing.
    EXPECT_FALSE(stream.next());
}

TEST(Stream, RethrowsTheProducersErrorAfterWhatWasSentAndNothingAfter) {
    auto stream = spawnStream<int>("test", [](StreamSender<int>& out) {
        out.send(1);
        throw std::runtime_error("phone gone");
    });
    EXPECT_EQ(stream.next(), 1);
    // The inner try checks that the exception carries the producer's own message, then rethrows it
    // so that EXPECT_THROW sees the type.
    EXPECT_THROW(
        {
            try {
                stream.next();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "phone gone");
                throw;
            }
        },
        std::runtime_error);
    // The failure is rethrown once only: after it, the stream has simply ended.
    EXPECT_FALSE(stream.next());
}

TEST(Stream, DroppingTheStreamStopsTheProducerAndWaitsForIt) {
    std::atomic<int> sent{0};
    std::atomic<bool> producerReturned{false};
    {
        auto stream = spawnStream<int>(
            "test",
            [&](StreamSender<int>& out) {
                for (int i = 0;; ++i) {
                    // send answers false once the stream has been dropped, and that is the only
                    // thing that ends this otherwise endless loop.
                    if (!out.send(i)) break;
                    ++sent;
                }
                producerReturned = true;
            },
            4);
        EXPECT_EQ(stream.next(), 0);
    }
    EXPECT_TRUE(producerReturned);
    EXPECT_LE(sent.load(), 6); // bounded: the producer never ran far ahead
}

// A producer that never sends again cannot learn of the drop from send, so the drop must also
// request its stop token.
TEST(Stream, StopTokenOnTheProducerSideIsRequestedWhenDropped) {
    std::atomic<bool> sawStop{false};
    {
        auto stream = spawnStream<int>("test", [&](StreamSender<int>& out) {
            out.send(1);
            while (!out.stopToken().stop_requested()) std::this_thread::sleep_for(1ms);
            sawStop = true;
        });
        EXPECT_EQ(stream.next(), 1);
    }
    EXPECT_TRUE(sawStop);
}

// After 20 ms the canceller stops only the consumer's wait. The producer is still held by release,
// so next throws CancellationError; a later next without a token still gets the 7 sent once
// release is set.
TEST(Stream, ConsumerCancellationThrowsAndLeavesTheStreamUsable) {
    std::stop_source stop;
    std::atomic<bool> release{false};
    auto stream = spawnStream<int>("test", [&](StreamSender<int>& out) {
        while (!release) std::this_thread::sleep_for(1ms);
        out.send(7);
    });
    std::jthread canceller([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    EXPECT_THROW(stream.next(stop.get_token()), CancellationError);
    release = true;
    EXPECT_EQ(stream.next(), 7);
}

TEST(Stream, AlreadyCancelledTokenThrowsAtOnce) {
    std::stop_source stop;
    stop.request_stop();
    // A token already stopped throws even though a value is ready to be taken.
    auto stream = Stream<int>::of({1});
    EXPECT_THROW(stream.next(stop.get_token()), CancellationError);
}

TEST(Stream, OfAndFailingAndCollect) {
    EXPECT_EQ(Stream<int>::of({1, 2, 3}).collect(), (std::vector{1, 2, 3}));
    auto failing = Stream<int>::failing(std::make_exception_ptr(std::logic_error("x")));
    EXPECT_THROW(failing.next(), std::logic_error);
}

// With capacity 2, the first two sends return at once and the third blocks until a receive takes
// the 1.
TEST(Channel, BoundedSendWaitsForTheConsumer) {
    Channel<int> channel(2);
    EXPECT_TRUE(channel.send(1));
    EXPECT_TRUE(channel.send(2));
    std::atomic<bool> thirdSent{false};
    std::jthread producer([&] {
        channel.send(3);
        thirdSent = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(thirdSent);
    EXPECT_EQ(channel.receive(), 1);
    producer.join();
    EXPECT_TRUE(thirdSent);
    channel.close();
    // After close, send refuses with false instead of blocking.
    EXPECT_FALSE(channel.send(4));
}

} // namespace
} // namespace quillomar
