// The session through the real libmtp, against the software phone on a faked USB bus.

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

std::chrono::sys_seconds at(int year, unsigned month, unsigned day, int hour) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour};
}

Instant instant(std::chrono::sys_seconds time) { return std::chrono::time_point_cast<std::chrono::microseconds>(time); }

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The error's sentence must quote libmtp's texts, and each text must be logged.
void expectQuotesLibmtp(const MTPError& error, const std::string& sentence, const std::string& log) {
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

// --- Facts ----------------------------------------------------------------------------------

TEST_F(Session, ReportsThePhonesFacts) {
    SoftwarePhone& phone = makePhone();
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->serialNumber(), "QM7A1B2C3D");
    EXPECT_EQ(session->friendlyName(), "Ada's Model 7");
    EXPECT_EQ(session->manufacturerName(), "Acme");
    EXPECT_EQ(session->modelName(), "Model 7");
}

TEST_F(Session, APhoneWithAnEmptySerialNumberHasNone) {
    PhoneIdentity identity;
    identity.serialNumber = "";
    identity.friendlyName.reset();
    SoftwarePhone& phone = makePhone(identity);
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    const auto error = testing::errorOf<MTPError>([&] { session->serialNumber(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::noSerialNumber);
    EXPECT_EQ(session->friendlyName(), std::nullopt);
}

// --- Storages ---------------------------------------------------------------------------------

TEST_F(Session, ListsEveryStorageInThePhonesOrder) {
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "";
    card.capacity = 128'000'000'000;
    card.freeBytes = 5'000'000'000;
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // PTP has no absent text: a storage without a description arrives as the empty one.
    EXPECT_THAT(session->storages(),
                ElementsAre(MTPStorage{mainStorage, "Internal shared storage", 64'000'000'000, 21'000'000'000},
                            MTPStorage{0x00020001, "", 128'000'000'000, 5'000'000'000}));
    EXPECT_TRUE(session->reportsStorage());
}

TEST_F(Session, ALockedPhoneReportsNoStorageButStillAnswers) {
    SoftwarePhone& phone = makePhone({}, std::vector<StorageSpec>{});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    const auto error = testing::errorOf<MTPError>([&] { session->storages(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::storageUnavailable);
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_TRUE(session->isAnswering());
}

TEST_F(Session, AFailedStorageQueryIsNoStorageAndLeavesNoTextBehind) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(10)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    session->deleteObject(photo, "a.jpg");
    const auto alone = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });

    phone.failOperation({op::getStorageIDs, ptp::response::generalError, std::nullopt});
    const auto storage = testing::errorOf<MTPError>([&] { session->storages(); });
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->code(), MTPError::Code::storageUnavailable);
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_EQ(session->thumbnailData(photo), std::nullopt);
    EXPECT_EQ(session->videoDuration(photo), std::nullopt);
    // The failures above were cleared from libmtp's error stack: the next error quotes only its own.
    const auto afterwards = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });
    ASSERT_TRUE(alone && afterwards);
    EXPECT_EQ(afterwards->messages(), alone->messages());
}

// --- Listing ----------------------------------------------------------------------------------

TEST_F(Session, ListsOneLevelOfAFolderInThePhonesOrder) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo =
        phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(1234)).modified(at(2023, 7, 14, 10)));
    const std::uint32_t video =
        phone.addFile("DCIM/Camera/VID_0002.mp4", FileSpec(pattern(99)).modified(at(2024, 1, 2, 3)));
    const std::uint32_t nameless =
        phone.addObject(mainStorage, *phone.handleOf("DCIM/Camera"), "", false, FileSpec(pattern(3)));
    const std::uint32_t folder = phone.addFolder("DCIM/Camera/Überraschung");
    phone.addFolder("Music");
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    std::vector<std::string> root;
    for (const MTPObject& object : session->children(LIBMTP_FILES_AND_FOLDERS_ROOT, mainStorage, "/"))
        root.push_back(object.name + (object.isFolder ? "/" : ""));
    EXPECT_THAT(root, ElementsAre("DCIM/", "Music/"));

    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    EXPECT_THAT(
        session->children(camera, mainStorage, "DCIM/Camera"),
        ElementsAre(MTPObject{photo, camera, mainStorage, "IMG_0001.jpg", 1234, instant(at(2023, 7, 14, 10)), false},
                    MTPObject{video, camera, mainStorage, "VID_0002.mp4", 99, instant(at(2024, 1, 2, 3)), false},
                    // No name and no time: the empty name, and no date rather than 1970.
                    MTPObject{nameless, camera, mainStorage, "", 3, std::nullopt, false},
                    MTPObject{folder, camera, mainStorage, "Überraschung", 0, std::nullopt, true}));
}

TEST_F(Session, AnEmptyFolderIsAnEmptyList) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t music = phone.addFolder("Music");
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    EXPECT_THAT(session->children(music, mainStorage, "Music"), IsEmpty());
}

TEST_F(Session, AFolderThatCannotBeListedNamesItAndQuotesLibmtp) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    const auto error = testing::errorOf<MTPError>([&] { session->children(camera, mainStorage, "DCIM/Camera"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::enumerationFailed);
    EXPECT_EQ(error->subject(), "DCIM/Camera");
    expectQuotesLibmtp(*error, "Could not list the folder DCIM/Camera", log.text());
    // The phone stays open.
    EXPECT_EQ(session->children(LIBMTP_FILES_AND_FOLDERS_ROOT, mainStorage, "/").size(), 1u);
}

// --- Reading ----------------------------------------------------------------------------------

TEST_F(Session, StreamsEveryByteOnThePhonesOwnThread) {
    // A data container is the file plus a 12-byte header, sent in 512-byte packets.
    const std::vector<std::size_t> sizes = {0, 1, 500, 511, 512, 16372, 16384, 16385, 5 * 1024 * 1024 + 7};
    SoftwarePhone& phone = makePhone();
    std::vector<std::uint32_t> handles;
    for (std::size_t size : sizes)
        handles.push_back(phone.addFile("DCIM/" + std::to_string(size) + ".jpg", FileSpec(pattern(size, 3))));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    std::set<std::thread::id> threads;
    std::set<std::string> threadNames;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        Bytes received;
        session->readObject(handles[i], "x.jpg", [&](Chunk chunk) {
            threads.insert(std::this_thread::get_id());
            threadNames.insert(currentThreadName());
            received.insert(received.end(), chunk.begin(), chunk.end());
            return true;
        });
        EXPECT_TRUE(received == pattern(sizes[i], 3)) << "got " << received.size() << " bytes";
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_THAT(threadNames, ElementsAre("mtp-session"));
}

TEST_F(Session, AFullBufferHoldsTheTransferBackUntilTheReaderCatchesUp) {
    const std::size_t size = 3 * BoundedChunkBuffer::readCapacity + 12345;
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(size, 5)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    BufferedRead read(*session, video, "VID.mp4");
    ASSERT_TRUE(eventually([&] { return read.buffer().hasWaitingProducer(); }));
    const std::int64_t held = read.buffer().pendingBytes();
    // While the transfer waits, so does every other operation on the phone.
    auto serial = std::async(std::launch::async, [&] { return session->serialNumber(); });
    EXPECT_TRUE(staysPending(serial));

    Bytes received;
    std::size_t largestChunk = 0;
    while (auto chunk = read.next()) {
        largestChunk = std::max(largestChunk, chunk->size());
        received.insert(received.end(), chunk->begin(), chunk->end());
    }
    EXPECT_EQ(read.outcome(), nullptr);
    EXPECT_TRUE(received == pattern(size, 5)) << "got " << received.size() << " bytes";
    EXPECT_GE(held, BoundedChunkBuffer::readCapacity);
    EXPECT_LT(held, BoundedChunkBuffer::readCapacity + static_cast<std::int64_t>(largestChunk));
    ASSERT_TRUE(settles(serial));
    EXPECT_EQ(serial.get(), "QM7A1B2C3D");
}

TEST_F(Session, AReaderThatLeavesAbortsTheTransferAndThePhoneGoesOn) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video =
        phone.addFile("DCIM/VID.mp4", FileSpec(pattern(3 * BoundedChunkBuffer::readCapacity, 6)));
    const std::uint32_t photo = phone.addFile("DCIM/IMG.jpg", FileSpec(pattern(70'000, 7)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    BufferedRead read(*session, video, "VID.mp4");
    ASSERT_TRUE(read.next().has_value());
    read.buffer().cancel();
    const std::exception_ptr outcome = read.outcome();
    EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
    EXPECT_TRUE(phone.operations().back().cancelled);
    ASSERT_THAT(phone.classRequests(), Not(IsEmpty()));
    EXPECT_EQ(phone.classRequests().front().request, ptp::classRequest::cancel);

    Bytes received;
    session->readObject(photo, "IMG.jpg", [&](Chunk chunk) {
        received.insert(received.end(), chunk.begin(), chunk.end());
        return true;
    });
    EXPECT_TRUE(received == pattern(70'000, 7));
    EXPECT_THAT(log.text(), Not(HasSubstr("libmtp:")));
}

TEST_F(Session, ASinkThatStopsOnTheFirstChunkEndsInCancellationNotFailure) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(2 * 1024 * 1024)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    int chunks = 0;
    EXPECT_THROW(session->readObject(video, "VID.mp4",
                                     [&](Chunk) {
                                         ++chunks;
                                         return false;
                                     }),
                 CancellationError);
    EXPECT_EQ(chunks, 1);
    EXPECT_THAT(log.text(), IsEmpty());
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
                         if (++chunks == 2) stop.request_stop();
                         return true;
                     },
                     stop.get_token()),
                 CancellationError);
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
    session->queueReadObject(
        video, "VID.mp4",
        [&, first = true](Chunk) mutable {
            if (std::exchange(first, false)) {
                inSink.count_down();
                release.wait();
            }
            return true;
        },
        [&](std::exception_ptr failure) { firstEnded.set_value(failure); });
    inSink.wait();

    std::stop_source stop;
    auto second = std::async(std::launch::async, [&] {
        session->readObject(
            photo, "IMG.jpg", [](Chunk) { return true; }, stop.get_token());
    });
    std::stop_source queuedStop;
    std::promise<std::exception_ptr> thirdEnded;
    session->queueReadObject(
        photo, "IMG.jpg", [](Chunk) { return true; },
        [&](std::exception_ptr failure) { thirdEnded.set_value(failure); }, queuedStop.get_token());
    EXPECT_TRUE(staysPending(second));
    stop.request_stop();
    queuedStop.request_stop();
    ASSERT_TRUE(settles(second));
    EXPECT_THROW(second.get(), CancellationError);

    release.count_down();
    auto first = firstEnded.get_future();
    ASSERT_TRUE(settles(first));
    EXPECT_EQ(first.get(), nullptr);
    auto third = thirdEnded.get_future();
    ASSERT_TRUE(settles(third));
    EXPECT_THROW(std::rethrow_exception(third.get()), CancellationError);
    EXPECT_EQ(phone.count(op::getObject), 1u);
}

TEST_F(Session, WhatTheSinkThrowsAbortsTheTransferAndComesBack) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/VID.mp4", FileSpec(pattern(2 * 1024 * 1024)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    EXPECT_THROW(session->readObject(video, "VID.mp4", [](Chunk) -> bool { throw std::length_error("disk full"); }),
                 std::length_error);
    EXPECT_TRUE(phone.operations().back().cancelled);
    EXPECT_EQ(session->serialNumber(), "QM7A1B2C3D");
}

TEST_F(Session, AFailedReadQuotesLibmtp) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(100)));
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
    EXPECT_EQ(error->subject(), "a.jpg");
    expectQuotesLibmtp(*error, "The phone stopped sending a.jpg", log.text());
    EXPECT_EQ(chunks, 0);
}

TEST_F(Session, AnUnpluggedPhoneEndsTheReadWithAnErrorNeverAShortStream) {
    CapturedLog log("MTP");
    const std::size_t size = 4 * 1024 * 1024;
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(size, 8)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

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
    EXPECT_TRUE(std::equal(received.begin(), received.end(), pattern(size, 8).begin()));
    // The error stays: a reader that asks again never sees an end.
    EXPECT_THROW(read.next(), MTPError);

    EXPECT_FALSE(session->isAnswering());
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_THROW(session->storages(), MTPError);
    session->close();
}

// --- Previews and properties ------------------------------------------------------------------

TEST_F(Session, ThumbnailsSamplesAndDurations) {
    PhoneIdentity identity;
    identity.representativeSamples = true;
    SoftwarePhone& phone = makePhone(identity);
    const std::uint32_t withPreview =
        phone.addFile("DCIM/a.jpg", FileSpec(pattern(5000)).withThumbnail(pattern(3000, 9)));
    const std::uint32_t withoutPreview = phone.addFile("DCIM/b.jpg", FileSpec(pattern(5000)));
    const std::uint32_t video =
        phone.addFile("DCIM/VID.mp4", FileSpec(pattern(100)).withDuration(12345).withSample(pattern(700, 2)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    EXPECT_EQ(session->thumbnailData(withPreview), pattern(3000, 9));
    EXPECT_EQ(session->thumbnailData(withoutPreview), std::nullopt);
    EXPECT_EQ(session->representativeSampleData(video), pattern(700, 2));
    EXPECT_EQ(session->representativeSampleData(withoutPreview), std::nullopt);
    EXPECT_EQ(session->videoDuration(video), 12.345);
    EXPECT_EQ(session->videoDuration(withoutPreview), std::nullopt);
}

struct PartialCase {
    std::string name;
    bool partialObject;
    bool partialObject64;
    std::optional<std::uint16_t> operation; // none: the phone cannot read partially
};

class PartialReads : public PhoneTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialReads, ReadTheAskedRangeWhereThePhoneCan) {
    const PartialCase& c = GetParam();
    PhoneIdentity identity;
    identity.partialObject = c.partialObject;
    identity.partialObject64 = c.partialObject64;
    SoftwarePhone& phone = makePhone(identity);
    const Bytes whole = pattern(300'000);
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(whole));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    EXPECT_EQ(session->supportsPartialObject(), c.operation.has_value());
    const auto head = session->partialObject(photo, 0, 262'144);
    const auto tail = session->partialObject(photo, 299'990, 100);
    if (!c.operation) {
        EXPECT_EQ(head, std::nullopt);
        return;
    }
    EXPECT_EQ(head, Bytes(whole.begin(), whole.begin() + 262'144));
    EXPECT_EQ(tail, Bytes(whole.end() - 10, whole.end()));
    EXPECT_EQ(phone.count(*c.operation), 2u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PartialReads,
                         ::testing::Values(PartialCase{"Android64BitForm", true, true, op::getPartialObject64},
                                           PartialCase{"Classic32BitForm", true, false, op::getPartialObject},
                                           PartialCase{"None", false, false, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct AnsweringCase {
    std::string name;
    std::optional<std::string> friendlyName;
    std::optional<std::uint8_t> batteryLevel;
    bool storage;
    bool answers;
};

class Answering : public PhoneTest, public ::testing::WithParamInterface<AnsweringCase> {};

TEST_P(Answering, AsksTheNameThenTheBatteryThenTheStorage) {
    const AnsweringCase& c = GetParam();
    PhoneIdentity identity;
    identity.friendlyName = c.friendlyName;
    identity.batteryLevel = c.batteryLevel;
    SoftwarePhone& phone = makePhone(identity, c.storage ? std::nullopt : std::optional(std::vector<StorageSpec>{}));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->isAnswering(), c.answers);
    phone.pullCable();
    EXPECT_FALSE(session->isAnswering());
}

INSTANTIATE_TEST_SUITE_P(Phones, Answering,
                         ::testing::Values(AnsweringCase{"ByName", "Ada's Model 7", std::nullopt, false, true},
                                           AnsweringCase{"ByBattery", std::nullopt, 50, false, true},
                                           AnsweringCase{"ByStorage", std::nullopt, std::nullopt, true, true},
                                           AnsweringCase{"Locked", std::nullopt, std::nullopt, false, false}),
                         [](const auto& info) { return info.param.name; });

// --- Deleting ---------------------------------------------------------------------------------

TEST_F(Session, DeletesAFileAndRefusesASecondTime) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(50)));
    const std::uint32_t other = phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(60)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    session->deleteObject(photo, "a.jpg");
    EXPECT_FALSE(phone.hasObject(photo));
    EXPECT_TRUE(phone.hasObject(other));
    EXPECT_THAT(log.text(), IsEmpty());

    const auto error = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::deleteFailed);
    EXPECT_EQ(error->subject(), "a.jpg");
    expectQuotesLibmtp(*error, "The phone would not delete a.jpg", log.text());
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(Session, AClosedSessionAnswersAsAPhoneThatIsGone) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(50)).withThumbnail(pattern(10)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    session->close();
    EXPECT_EQ(phone.count(op::closeSession), 1u);
    phone.clearLog();

    auto closed = [](auto&& call) {
        const auto error = testing::errorOf<MTPError>(call);
        return error && error->code() == MTPError::Code::deviceClosed &&
               std::string(error->what()) == "The phone connection has been closed.";
    };
    EXPECT_TRUE(closed([&] { session->thumbnailData(photo); }));
    EXPECT_TRUE(closed([&] { session->serialNumber(); }));
    EXPECT_TRUE(closed([&] { session->friendlyName(); }));
    EXPECT_TRUE(closed([&] { session->storages(); }));
    EXPECT_TRUE(closed([&] { session->children(LIBMTP_FILES_AND_FOLDERS_ROOT, mainStorage, "/"); }));
    EXPECT_TRUE(closed([&] { session->readObject(photo, "a.jpg", [](Chunk) { return true; }); }));
    EXPECT_TRUE(closed([&] { session->deleteObject(photo, "a.jpg"); }));
    EXPECT_TRUE(closed([&] { session->partialObject(photo, 0, 10); }));
    EXPECT_FALSE(session->isAnswering());
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_EQ(session->videoDuration(photo), std::nullopt);
    EXPECT_FALSE(session->supportsPartialObject());
    BufferedRead read(*session, photo, "a.jpg");
    EXPECT_TRUE(closed([&] { read.next(); }));
    session->close();
    EXPECT_THAT(phone.operations(), IsEmpty());
    EXPECT_TRUE(phone.hasObject(photo));
}

TEST_F(Session, DestroyingAnOpenSessionReleasesThePhoneAfterItsQueuedWork) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(200'000)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    std::promise<std::exception_ptr> ended;
    std::size_t received = 0;
    session->queueReadObject(
        photo, "a.jpg",
        [&](Chunk chunk) {
            received += chunk.size();
            return true;
        },
        [&](std::exception_ptr failure) { ended.set_value(failure); });
    session.reset();
    EXPECT_EQ(ended.get_future().get(), nullptr);
    EXPECT_EQ(received, 200'000u);
    EXPECT_EQ(phone.count(op::closeSession), 1u);
}

} // namespace
} // namespace quillomar::testing
