/*
 * Tests BoundedChunkBuffer, the hand-off between a producer that sends chunks of bytes and a
 * reader that takes them. A send is accepted while the unread bytes stay below the capacity and
 * waits once they reach it. A reader that is already waiting gets a chunk directly. finish ends
 * the stream with nothing or with an exception, and each later next repeats that ending once the
 * queued chunks have been read. cancel, or a stop on a waiting reader's token, drops whatever is
 * queued and fails every later send and next. sendLater and nextLater run the blocking calls on
 * other threads, and eventually, settles and staysPending tell a call that is waiting from one
 * that has finished.
 */
#include "core/device/bounded_chunk_buffer.h"

#include "core/concurrency/cancellation.h"
#include "tests/device/concurrency_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <stdexcept>
#include <thread>

namespace quillomar {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::settles;
using testing::staysPending;
using ::testing::ThrowsMessage;

// Every test except the two full-speed ones uses the buffer's own read capacity, which the next
// test pins at 8388608 bytes.
constexpr std::int64_t capacity = BoundedChunkBuffer::readCapacity;

// Fills size bytes with value; chunks compare by content, so different values tell chunks apart.
Chunk bytes(std::size_t size, std::uint8_t value = 7) { return Chunk(size, value); }

// std::async with launch::async puts the blocking send on its own thread, and the future's
// destructor waits for that thread, so each test must unblock the send before the future goes out
// of scope.
std::future<bool> sendLater(BoundedChunkBuffer& buffer, Chunk chunk) {
    return std::async(std::launch::async,
                      [&buffer, chunk = std::move(chunk)]() mutable { return buffer.send(std::move(chunk)); });
}

// A default stop_token can never be stopped, so by default the read waits without a cancellation
// path.
std::future<std::optional<Chunk>> nextLater(BoundedChunkBuffer& buffer, std::stop_token stop = {}) {
    return std::async(std::launch::async, [&buffer, stop] { return buffer.next(stop); });
}

TEST(BoundedChunkBuffer, TheReadCapacityIsEightMebibytes) { EXPECT_EQ(BoundedChunkBuffer::readCapacity, 8388608); }

struct BoundaryCase {
    std::string name;
    std::vector<std::size_t> queued; // sent first, none read
    std::size_t next;                // the chunk sent after them
    // Whether the send of next must block until a chunk is taken.
    bool waits;
};

class BufferBoundary : public ::testing::TestWithParam<BoundaryCase> {};

// The rule under test is that a send blocks only while pendingBytes is at or above the capacity.
// Below the capacity, any chunk goes in, even one that overshoots it.
TEST_P(BufferBoundary, ASendWaitsOnlyOnceTheCapacityIsPending) {
    const BoundaryCase& c = GetParam();
    BoundedChunkBuffer buffer(capacity);
    std::int64_t queued = 0;
    for (std::size_t size : c.queued) {
        ASSERT_TRUE(buffer.send(bytes(size)));
        queued += static_cast<std::int64_t>(size);
    }
    // Confirms that every queued size was counted; zero-sized chunks add nothing.
    ASSERT_EQ(buffer.pendingBytes(), queued);

    auto sent = sendLater(buffer, bytes(c.next, 9));
    if (!c.waits) {
        ASSERT_TRUE(settles(sent));
        EXPECT_TRUE(sent.get());
        EXPECT_EQ(buffer.pendingBytes(), queued + static_cast<std::int64_t>(c.next));
        return;
    }
    // The test first waits until the sending thread is actually blocked inside the buffer, so that
    // staysPending cannot pass merely because the thread had not started yet.
    ASSERT_TRUE(eventually([&] { return buffer.hasWaitingProducer(); }));
    EXPECT_TRUE(staysPending(sent));
    // Taking one chunk makes room; the waiting chunk then goes in behind the others.
    ASSERT_TRUE(buffer.next().has_value());
    ASSERT_TRUE(settles(sent));
    EXPECT_TRUE(sent.get());
    // For FullWaits this is 8388608 − 4194304 + 1 = 4194305: the first chunk has left and the
    // waiting byte has joined.
    EXPECT_EQ(buffer.pendingBytes(),
              queued - static_cast<std::int64_t>(c.queued.front()) + static_cast<std::int64_t>(c.next));
}

// OneByteShortAcceptsAnyChunk: 8388607 pending is below 8388608, so a further 8388608 bytes go in,
// for 16777215 pending. OverfullWaits: 8388609 pending is at or above the capacity, so even one
// byte waits. FullWaits shows that reaching exactly the capacity already blocks.
INSTANTIATE_TEST_SUITE_P(Cases, BufferBoundary,
                         ::testing::Values(BoundaryCase{"OneByteShortAcceptsAByte", {8388606, 1}, 1, false},
                                           BoundaryCase{"OneByteShortAcceptsAnyChunk", {8388607}, 8388608, false},
                                           BoundaryCase{"FullWaits", {4194304, 4194304}, 1, true},
                                           BoundaryCase{"OverfullWaits", {8388607, 2}, 1, true},
                                           BoundaryCase{
                                               "EmptyAcceptsAChunkLargerThanTheCapacity", {}, 3 * 8388608, false},
                                           BoundaryCase{"EmptyChunksCountNothing", {0, 0, 0}, 8388608, false}),
                         [](const auto& info) { return info.param.name; });

// With a reader already blocked in next, the chunk never counts toward pendingBytes.
TEST(BoundedChunkBuffer, AChunkSentToAWaitingReaderIsHandedOverWithoutQueueing) {
    BoundedChunkBuffer buffer(capacity);
    auto taken = nextLater(buffer);
    ASSERT_TRUE(eventually([&] { return buffer.hasWaitingConsumer(); }));
    EXPECT_TRUE(buffer.send(bytes(5, 1)));
    EXPECT_EQ(buffer.pendingBytes(), 0);
    ASSERT_TRUE(settles(taken));
    EXPECT_EQ(taken.get(), bytes(5, 1));
    EXPECT_FALSE(buffer.hasWaitingConsumer());
}

// The failure is raised only after all three queued chunks, and every later next rethrows it.
TEST(BoundedChunkBuffer, QueuedChunksComeBeforeTheFailureWhichRepeats) {
    BoundedChunkBuffer buffer(capacity);
    for (std::uint8_t value : {1, 2, 3}) ASSERT_TRUE(buffer.send(bytes(10, value)));
    buffer.finish(std::make_exception_ptr(std::runtime_error("cable out")));
    EXPECT_EQ(buffer.next(), bytes(10, 1));
    EXPECT_EQ(buffer.next(), bytes(10, 2));
    EXPECT_EQ(buffer.next(), bytes(10, 3));
    EXPECT_THAT([&] { buffer.next(); }, ThrowsMessage<std::runtime_error>("cable out"));
    EXPECT_THAT([&] { buffer.next(); }, ThrowsMessage<std::runtime_error>("cable out"));
}

TEST(BoundedChunkBuffer, QueuedChunksComeBeforeTheEndWhichRepeats) {
    BoundedChunkBuffer buffer(capacity);
    ASSERT_TRUE(buffer.send(bytes(3)));
    buffer.finish();
    EXPECT_EQ(buffer.next(), bytes(3));
    EXPECT_EQ(buffer.next(), std::nullopt);
    EXPECT_EQ(buffer.next(), std::nullopt);
}

TEST(BoundedChunkBuffer, FinishingWakesAWaitingReader) {
    BoundedChunkBuffer ended(capacity);
    auto end = nextLater(ended);
    ASSERT_TRUE(eventually([&] { return ended.hasWaitingConsumer(); }));
    ended.finish();
    ASSERT_TRUE(settles(end));
    EXPECT_EQ(end.get(), std::nullopt);

    BoundedChunkBuffer failed(capacity);
    auto failure = nextLater(failed);
    ASSERT_TRUE(eventually([&] { return failed.hasWaitingConsumer(); }));
    failed.finish(std::make_exception_ptr(std::runtime_error("gone")));
    ASSERT_TRUE(settles(failure));
    EXPECT_THROW(failure.get(), std::runtime_error);
}

// Sending exactly the capacity fills the buffer, so the next send blocks. cancel wakes it with
// false, refuses every later send (even an empty one), and drops the queued chunk, leaving
// pendingBytes at 0.
TEST(BoundedChunkBuffer, CancellingWakesABlockedProducerAndRefusesEveryLaterSend) {
    BoundedChunkBuffer buffer(capacity);
    ASSERT_TRUE(buffer.send(bytes(capacity)));
    auto sent = sendLater(buffer, bytes(1));
    ASSERT_TRUE(eventually([&] { return buffer.hasWaitingProducer(); }));
    buffer.cancel();
    ASSERT_TRUE(settles(sent));
    EXPECT_FALSE(sent.get());
    EXPECT_FALSE(buffer.send(bytes(1)));
    EXPECT_FALSE(buffer.send(bytes(0)));
    EXPECT_EQ(buffer.pendingBytes(), 0);
}

TEST(BoundedChunkBuffer, CancellingDropsQueuedChunksAndFailsTheReader) {
    BoundedChunkBuffer buffer(capacity);
    ASSERT_TRUE(buffer.send(bytes(100)));
    ASSERT_TRUE(buffer.send(bytes(100)));
    buffer.cancel();
    // A second cancel is harmless, and every read after cancel throws CancellationError.
    buffer.cancel();
    EXPECT_EQ(buffer.pendingBytes(), 0);
    EXPECT_THROW(buffer.next(), CancellationError);
    EXPECT_THROW(buffer.next(), CancellationError);
}

// Cancelling replaces both the queued 100 bytes and the normal end that followed them.
TEST(BoundedChunkBuffer, CancellingAfterTheEndOverridesIt) {
    BoundedChunkBuffer buffer(capacity);
    ASSERT_TRUE(buffer.send(bytes(100)));
    buffer.finish();
    buffer.cancel();
    EXPECT_THROW(buffer.next(), CancellationError);
}

TEST(BoundedChunkBuffer, CancellingFailsAWaitingReader) {
    BoundedChunkBuffer buffer(capacity);
    auto taken = nextLater(buffer);
    ASSERT_TRUE(eventually([&] { return buffer.hasWaitingConsumer(); }));
    buffer.cancel();
    ASSERT_TRUE(settles(taken));
    EXPECT_THROW(taken.get(), CancellationError);
}

// A stop on the reader's token does more than end that one read: it cancels the buffer, so the
// producer's next send is refused too.
TEST(BoundedChunkBuffer, StoppingAWaitingReaderCancelsTheWholeBuffer) {
    BoundedChunkBuffer buffer(capacity);
    std::stop_source stop;
    auto taken = nextLater(buffer, stop.get_token());
    ASSERT_TRUE(eventually([&] { return buffer.hasWaitingConsumer(); }));
    stop.request_stop();
    ASSERT_TRUE(settles(taken));
    EXPECT_THROW(taken.get(), CancellationError);
    EXPECT_FALSE(buffer.send(bytes(1)));
    EXPECT_THROW(buffer.next(), CancellationError);
}

TEST(BoundedChunkBuffer, AReaderAlreadyStoppedCancelsEvenWithChunksQueued) {
    BoundedChunkBuffer buffer(capacity);
    ASSERT_TRUE(buffer.send(bytes(1)));
    std::stop_source stop;
    stop.request_stop();
    // The stopped token is checked before the queued chunk is handed out, and the buffer is
    // cancelled as a result.
    EXPECT_THROW(buffer.next(stop.get_token()), CancellationError);
    EXPECT_FALSE(buffer.send(bytes(1)));
}

// A token matters only while its read is in progress; stopping it afterwards leaves the buffer
// working.
TEST(BoundedChunkBuffer, AStopAfterTheReadReturnedChangesNothing) {
    BoundedChunkBuffer buffer(capacity);
    std::stop_source stop;
    ASSERT_TRUE(buffer.send(bytes(1, 1)));
    ASSERT_TRUE(buffer.send(bytes(1, 2)));
    EXPECT_EQ(buffer.next(stop.get_token()), bytes(1, 1));
    stop.request_stop();
    EXPECT_TRUE(buffer.send(bytes(1, 3)));
    EXPECT_EQ(buffer.next(), bytes(1, 2));
}

// A producer and a reader at full speed through a small buffer: every byte arrives in order and
// the unread bytes never pass the capacity by more than one chunk.
TEST(BoundedChunkBuffer, StreamsEveryByteInOrderUnderBackPressure) {
    // With a capacity of 4096 and chunks of at most 1500 bytes, a send is accepted only below
    // 4096, so pending can reach at most 4095 + 1500. That is the strict bound checked at the end.
    constexpr std::int64_t small = 4096;
    constexpr std::size_t largestChunk = 1500;
    BoundedChunkBuffer buffer(small);
    Chunk sent;
    // A fixed seed makes a failing run repeat with the same chunk sizes and bytes; sizes run from
    // 0 to 1500, so empty chunks are included.
    std::mt19937 random(42);
    std::vector<Chunk> chunks;
    for (int i = 0; i < 3000; ++i) {
        Chunk chunk(random() % (largestChunk + 1));
        for (auto& byte : chunk) byte = static_cast<std::uint8_t>(random());
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        chunks.push_back(std::move(chunk));
    }
    std::jthread producer([&] {
        for (Chunk& chunk : chunks)
            if (!buffer.send(std::move(chunk))) return;
        buffer.finish();
    });
    Chunk received;
    std::int64_t mostPending = 0;
    // The loop ends on the nullopt that finish produces after the last chunk.
    while (auto chunk = buffer.next()) {
        received.insert(received.end(), chunk->begin(), chunk->end());
        mostPending = std::max(mostPending, buffer.pendingBytes());
    }
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
    EXPECT_LT(mostPending, small + static_cast<std::int64_t>(largestChunk));
}

// The reader leaves mid-stream from its own thread while the producer is at full speed.
TEST(BoundedChunkBuffer, AReaderThatLeavesStopsAProducerAtFullSpeed) {
    // Round n takes n chunks and then cancels. With 100-byte chunks and a capacity of 1024, the
    // producer blocks after 11 unread chunks, so cancel finds it either blocked or mid-send.
    for (int round = 0; round < 20; ++round) {
        BoundedChunkBuffer buffer(1024);
        std::atomic<int> accepted = 0;
        std::jthread producer([&] {
            while (buffer.send(bytes(100))) ++accepted;
            buffer.finish(std::make_exception_ptr(CancellationError()));
        });
        for (int i = 0; i < round; ++i) ASSERT_TRUE(buffer.next().has_value());
        buffer.cancel();
        // The join returns only because cancel made the producer's send answer false.
        producer.join();
        // Each chunk the reader took had been accepted, so at least round sends succeeded.
        EXPECT_GE(accepted.load(), round);
        // The producer's own finish with CancellationError, after the cancel, leaves the reads
        // failing with CancellationError.
        EXPECT_THROW(buffer.next(), CancellationError);
    }
}

} // namespace
} // namespace quillomar
