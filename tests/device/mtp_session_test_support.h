// What the tests of the session through the real libmtp share: a read through a bounded chunk
// buffer, a check that an error quotes libmtp, and the fixture.
#pragma once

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

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quillomar::testing::sessionTesting {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

inline std::chrono::sys_seconds at(int year, unsigned month, unsigned day, int hour) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour};
}

inline Instant instant(std::chrono::sys_seconds time) { return std::chrono::time_point_cast<std::chrono::microseconds>(time); }

inline std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The error's sentence must quote libmtp's texts, and each text must be logged.
inline void expectQuotesLibmtp(const MTPError& error, const std::string& sentence, const std::string& log) {
    EXPECT_THAT(error.messages(), Not(IsEmpty()));
    EXPECT_EQ(error.what(), sentence + mtpErrorDetail(error.messages()) + ".");
    for (const std::string& text : error.messages()) EXPECT_THAT(log, HasSubstr("error: libmtp: " + text + "\n"));
}

struct Read {
    Bytes bytes;
    std::size_t chunks = 0;
    std::size_t largestChunk = 0;
};

// A read through a bounded chunk buffer, as the phone source does it: the transfer is queued on
// the session and the reader takes chunks on its own thread.
class BufferedRead {
public:
    BufferedRead(MTPDeviceSession& session, std::uint32_t itemID, std::string name,
                 std::int64_t capacity = BoundedChunkBuffer::readCapacity)
        : buffer_(std::make_shared<BoundedChunkBuffer>(capacity)) {
        session.queueReadObject(
            itemID, std::move(name), [buffer = buffer_](Chunk chunk) { return buffer->send(std::move(chunk)); },
            [buffer = buffer_, ended = ended_](std::exception_ptr failure) {
                buffer->finish(failure);
                ended->set_value(failure);
            });
    }

    BoundedChunkBuffer& buffer() { return *buffer_; }
    std::optional<Chunk> next() { return buffer_->next(); }
    // What the transfer ended with, once it has ended.
    std::exception_ptr outcome() {
        auto future = ended_->get_future();
        EXPECT_TRUE(settles(future));
        return future.get();
    }

private:
    std::shared_ptr<BoundedChunkBuffer> buffer_;
    std::shared_ptr<std::promise<std::exception_ptr>> ended_ = std::make_shared<std::promise<std::exception_ptr>>();
};

class Session : public PhoneTest {};

} // namespace quillomar::testing::sessionTesting
