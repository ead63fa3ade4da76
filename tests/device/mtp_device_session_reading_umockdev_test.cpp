// Reading through the session and the real libmtp, against the software phone on a faked USB bus:
// every byte on the phone's own thread, a full buffer, a reader that leaves, stops and failures.

#include "tests/device/mtp_session_test_support.h"

#include "core/device/bounded_chunk_buffer.h"
#include "core/device/mtp_device_session.h"
#include "core/device/mtp_error.h"
#include "tests/device/concurrency_test_support.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/error_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <pthread.h>
#include <set>
#include <thread>

namespace quillomar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace op = ptp::operation;
using namespace sessionTesting;

// --- Reading ----------------------------------------------------------------------------------

TEST_F(Session, StreamsEveryByteOnThePhonesOwnThread) {
    // A data container is the file plus a 12-byte header, sent in 512-byte packets.
    const std::vector<std::size_t> sizes = {0, 1, 500, 511, 512, 16372, 16384, 16385, 5 * 1024 * 1024 + 7};
    SoftwarePhone& phone = makePhone();
    std::vector<std::uint32_t> handles;
    // Each file is named by its size so no two collide, and handles keeps the order of sizes, so
    // index i pairs a handle with its expected bytes.
    for (std::size_t size : sizes)
        handles.push_back(phone.addFile("DCIM/" + std::to_string(size) + ".jpg", FileSpec(pattern(size, 3))));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    // Both sets gather entries across every read, so a single entry in each at the end means every
    // chunk of every file came from one thread.
    std::set<std::thread::id> threads;
    std::set<std::string> threadNames;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        Bytes received;
        // readObject blocks the test thread until the transfer ends and hands each chunk to the
        // sink; returning true asks for the next chunk.
        session->readObject(handles[i], "x.jpg", [&](Chunk chunk) {
            threads.insert(std::this_thread::get_id());
            threadNames.insert(currentThreadName());
            received.insert(received.end(), chunk.begin(), chunk.end());
            return true;
        });
        // The expected bytes are a new pattern with the same size and seed, so any lost, doubled
        // or reordered byte fails; the message shows how many arrived.
        EXPECT_TRUE(received == pattern(sizes[i], 3)) << "got " << received.size() << " bytes";
    }
    EXPECT_EQ(threads.size(), 1u);
    // The sink never ran on the test thread, so the transfer is carried out on another thread even
    // though readObject blocks.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_THAT(threadNames, ElementsAre("mtp-session"));
}

TEST_F(Session, AFullBufferHoldsTheTransferBackUntilTheReaderCatchesUp) {
    // Three buffer capacities plus 12345 bytes, so the transfer must stall on a full buffer and
    // its length is not a multiple of the capacity.
    const std::size_t size = 3 * BoundedChunkBuffer::readCapacity + 12345;
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(size, 5)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    // BufferedRead starts the transfer into a BoundedChunkBuffer without taking anything out, so
    // the producer fills the buffer and then waits.
    BufferedRead read(*session, video, "VID.mp4");
    ASSERT_TRUE(eventually([&] { return read.buffer().hasWaitingProducer(); }));
    // The amount buffered at the stall, checked below against the capacity and the largest chunk.
    const std::int64_t held = read.buffer().pendingBytes();
    // While the transfer waits, so does every other operation on the phone.
    auto serial = std::async(std::launch::async, [&] { return session->serialNumber(); });
    EXPECT_TRUE(staysPending(serial));

    Bytes received;
    std::size_t largestChunk = 0;
    // Draining the buffer lets the producer go on; next yields an empty optional only once the
    // stream has ended.
    while (auto chunk = read.next()) {
        largestChunk = std::max(largestChunk, chunk->size());
        received.insert(received.end(), chunk->begin(), chunk->end());
    }
    // A null outcome means the transfer ended without a failure.
    EXPECT_EQ(read.outcome(), nullptr);
    EXPECT_TRUE(received == pattern(size, 5)) << "got " << received.size() << " bytes";
    EXPECT_GE(held, BoundedChunkBuffer::readCapacity);
    // With capacity C and largest chunk L, a stall holds at least C and fewer than C + L bytes:
    // the buffer overshoots by less than one chunk.
    EXPECT_LT(held, BoundedChunkBuffer::readCapacity + static_cast<std::int64_t>(largestChunk));
    // The serial number query only completes once the reader has drained the transfer.
    ASSERT_TRUE(settles(serial));
    EXPECT_EQ(serial.get(), "QM7A1B2C3D");
}

TEST_F(Session, AReaderThatLeavesAbortsTheTransferAndThePhoneGoesOn) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    // Three buffers long, so the video cannot finish before the reader leaves.
    const std::uint32_t video =
        phone.addFile("DCIM/VID.mp4", FileSpec(pattern(3 * BoundedChunkBuffer::readCapacity, 6)));
    const std::uint32_t photo = phone.addFile("DCIM/IMG.jpg", FileSpec(pattern(70'000, 7)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    BufferedRead read(*session, video, "VID.mp4");
    // Taking one chunk first proves the transfer had started before the cancel.
    ASSERT_TRUE(read.next().has_value());
    // Cancelling the buffer stands for the reader leaving; the transfer on the session thread ends
    // because of it.
    read.buffer().cancel();
    // The outcome is a CancellationError, not a success and not an MTPError.
    const std::exception_ptr outcome = read.outcome();
    EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
    EXPECT_TRUE(phone.operations().back().cancelled);
    ASSERT_THAT(phone.classRequests(), Not(IsEmpty()));
    // The first class request the phone received is the cancel request, so the abort reached the
    // phone over USB and not only inside the session.
    EXPECT_EQ(phone.classRequests().front().request, ptp::classRequest::cancel);

    Bytes received;
    // A complete read of another file after the abort shows the session and the phone take new
    // operations.
    session->readObject(photo, "IMG.jpg", [&](Chunk chunk) {
        received.insert(received.end(), chunk.begin(), chunk.end());
        return true;
    });
    EXPECT_TRUE(received == pattern(70'000, 7));
    // No libmtp text reached the log, so the abort is not reported as a libmtp failure.
    EXPECT_THAT(log.text(), Not(HasSubstr("libmtp:")));
}

TEST_F(Session, ASinkThatStopsOnTheFirstChunkEndsInCancellationNotFailure) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(2 * 1024 * 1024)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    int chunks = 0;
    // A sink returning false ends the read with CancellationError rather than an MTPError.
    EXPECT_THROW(session->readObject(video, "VID.mp4",
                                     [&](Chunk) {
                                         ++chunks;
                                         return false;
                                     }),
                 CancellationError);
    // After the sink declines, no further chunk is delivered.
    EXPECT_EQ(chunks, 1);
    EXPECT_THAT(log.text(), IsEmpty());
    // A storage query right afterwards succeeds, so the stopped transfer left the session usable.
    EXPECT_EQ(session->storages().size(), 1u);
}

TEST_F(Session, AStopEndsARunningTransferAtItsNextChunk) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(4 * 1024 * 1024)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    std::stop_source stop;
    int chunks = 0;
    EXPECT_THROW(session->readObject(
                     video, "VID.mp4",
                     [&](Chunk) {
                         // The stop is raised from inside the sink on its second chunk.
                         if (++chunks == 2) stop.request_stop();
                         return true;
                     },
                     stop.get_token()),
                 CancellationError);
    // Two chunks, not three: the stop is checked before the next chunk is handed over.
    EXPECT_EQ(chunks, 2);
    EXPECT_TRUE(phone.operations().back().cancelled);
}

TEST_F(Session, AStopBeforeItsTurnSkipsTheTransfer) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(1024 * 1024)));
    const std::uint32_t photo = phone.addFile("DCIM/IMG.jpg", FileSpec(pattern(1000)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    // The first transfer holds the phone's thread in its sink.
    std::latch inSink(1), release(1);
    std::promise<std::exception_ptr> firstEnded;
    // queueReadObject returns at once; its completion callback receives a null exception_ptr on
    // success or the failure.
    session->queueReadObject(
        video, "VID.mp4",
        [&, first = true](Chunk) mutable {
            // std::exchange makes only the first chunk block; every later chunk passes straight
            // through.
            if (std::exchange(first, false)) {
                inSink.count_down();
                release.wait();
            }
            return true;
        },
        [&](std::exception_ptr failure) { firstEnded.set_value(failure); });
    // From here the session thread is stuck in the first sink, so every read issued next waits its
    // turn.
    inSink.wait();

    std::stop_source stop;
    // The blocking read runs on its own thread, since it cannot return while the first transfer
    // holds the session.
    auto second = std::async(std::launch::async, [&] {
        session->readObject(
            photo, "IMG.jpg", [](Chunk) { return true; }, stop.get_token());
    });
    std::stop_source queuedStop;
    std::promise<std::exception_ptr> thirdEnded;
    session->queueReadObject(
        photo, "IMG.jpg", [](Chunk) { return true; },
        [&](std::exception_ptr failure) { thirdEnded.set_value(failure); }, queuedStop.get_token());
    // The second read is waiting, not finished.
    EXPECT_TRUE(staysPending(second));
    // Both stops are raised while their reads are still waiting behind the first transfer.
    stop.request_stop();
    queuedStop.request_stop();
    // The waiting blocking read returns while the first transfer is still held, so a stop ends it
    // without waiting for its turn.
    ASSERT_TRUE(settles(second));
    EXPECT_THROW(second.get(), CancellationError);

    release.count_down();
    auto first = firstEnded.get_future();
    ASSERT_TRUE(settles(first));
    // The first transfer ignores the other reads' stops and ends without error.
    EXPECT_EQ(first.get(), nullptr);
    auto third = thirdEnded.get_future();
    ASSERT_TRUE(settles(third));
    // The queued read reports its cancellation through its callback rather than by throwing.
    EXPECT_THROW(std::rethrow_exception(third.get()), CancellationError);
    // Only one GetObject reached the phone: neither stopped read sent its own.
    EXPECT_EQ(phone.count(op::getObject), 1u);
}

TEST_F(Session, WhatTheSinkThrowsAbortsTheTransferAndComesBack) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(2 * 1024 * 1024)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // An exception thrown by the sink ends the transfer and comes out of readObject with its own
    // type, not wrapped in an MTPError.
    EXPECT_THROW(session->readObject(video, "VID.mp4", [](Chunk) -> bool { throw std::length_error("disk full"); }),
                 std::length_error);
    EXPECT_TRUE(phone.operations().back().cancelled);
    // The session still answers after the aborted transfer.
    EXPECT_EQ(session->serialNumber(), "QM7A1B2C3D");
}

TEST_F(Session, AFailedReadQuotesLibmtp) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(100)));
    // The phone answers a GetObject for this handle with a general error response.
    phone.failOperation({op::getObject, ptp::response::generalError, photo});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    int chunks = 0;
    const auto error = testing::errorOf<MTPError>([&] {
        session->readObject(photo, "a.jpg", [&](Chunk) {
            ++chunks;
            return true;
        });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::readFailed);
    // The subject is the name passed to readObject.
    EXPECT_EQ(error->subject(), "a.jpg");
    expectQuotesLibmtp(*error, "The phone stopped sending a.jpg", log.text());
    // When the phone refuses from the start, the sink gets no chunk.
    EXPECT_EQ(chunks, 0);
}

TEST_F(Session, AnUnpluggedPhoneEndsTheReadWithAnErrorNeverAShortStream) {
    CapturedLog log("MTP");
    const std::size_t size = 4 * 1024 * 1024;
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(size, 8)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    // The cable goes after one MiB of the four, in the middle of the transfer.
    phone.pullCableAfter(1024 * 1024);
    BufferedRead read(*session, video, "VID.mp4");
    Bytes received;
    const auto error = testing::errorOf<MTPError>([&] {
        while (auto chunk = read.next()) received.insert(received.end(), chunk->begin(), chunk->end());
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::readFailed);
    expectQuotesLibmtp(*error, "The phone stopped sending VID.mp4", log.text());
    EXPECT_LT(received.size(), size);
    // What did arrive is an unbroken prefix of the file.
    EXPECT_TRUE(std::equal(received.begin(), received.end(), pattern(size, 8).begin()));
    // The error stays: a reader that asks again never sees an end.
    EXPECT_THROW(read.next(), MTPError);

    // Once unplugged, the session reports neither answers nor storage, and storages throws.
    EXPECT_FALSE(session->isAnswering());
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_THROW(session->storages(), MTPError);
    // close on a phone that is gone is still called and must not throw.
    session->close();
}

} // namespace
} // namespace quillomar::testing
