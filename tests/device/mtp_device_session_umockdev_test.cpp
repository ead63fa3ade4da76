// The session through the real libmtp, against the software phone on a faked USB bus.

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

// --- Facts ----------------------------------------------------------------------------------

TEST_F(Session, ReportsThePhonesFacts) {
    SoftwarePhone& phone = makePhone();
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // These expected values are the defaults of makePhone's identity.
    EXPECT_EQ(session->serialNumber(), "QM7A1B2C3D");
    EXPECT_EQ(session->friendlyName(), "Ada's Model 7");
    EXPECT_EQ(session->manufacturerName(), "Acme");
    EXPECT_EQ(session->modelName(), "Model 7");
}

TEST_F(Session, APhoneWithAnEmptySerialNumberHasNone) {
    PhoneIdentity identity;
    // The phone sends an empty serial number and no friendly name.
    identity.serialNumber = "";
    identity.friendlyName.reset();
    SoftwarePhone& phone = makePhone(identity);
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // An empty serial number is reported as the noSerialNumber error, never as an empty string.
    const auto error = testing::errorOf<MTPError>([&] { session->serialNumber(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::noSerialNumber);
    // A missing friendly name is an empty optional, not an error.
    EXPECT_EQ(session->friendlyName(), std::nullopt);
}

// --- Storages ---------------------------------------------------------------------------------

TEST_F(Session, ListsEveryStorageInThePhonesOrder) {
    // A second storage, with its own id, no description and its own sizes.
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "";
    card.capacity = 128'000'000'000;
    card.freeBytes = 5'000'000'000;
    // A default StorageSpec comes first and the card second; storages keeps that order, and the
    // default becomes the internal storage expected below.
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
    // An empty storage list stands for a locked phone.
    SoftwarePhone& phone = makePhone({}, std::vector<StorageSpec>{});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // No storage is the storageUnavailable error, not an empty list.
    const auto error = testing::errorOf<MTPError>([&] { session->storages(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::storageUnavailable);
    EXPECT_FALSE(session->reportsStorage());
    // It still answers because the default identity keeps its friendly name; compare the Locked
    // case of Answering, where nothing answers.
    EXPECT_TRUE(session->isAnswering());
}

TEST_F(Session, AFailedStorageQueryIsNoStorageAndLeavesNoTextBehind) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(10)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    session->deleteObject(photo, "a.jpg");
    // A second delete of the same object fails; its messages are the baseline for an error with
    // nothing else pending in libmtp.
    const auto alone = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });

    // Every GetStorageIDs now fails with a general error.
    phone.failOperation({op::getStorageIDs, ptp::response::generalError, std::nullopt});
    const auto storage = testing::errorOf<MTPError>([&] { session->storages(); });
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->code(), MTPError::Code::storageUnavailable);
    EXPECT_FALSE(session->reportsStorage());
    // Thumbnail and duration of the deleted object come back empty instead of throwing.
    EXPECT_EQ(session->thumbnailData(photo), std::nullopt);
    EXPECT_EQ(session->videoDuration(photo), std::nullopt);
    // The failures above were cleared from libmtp's error stack: the next error quotes only its own.
    const auto afterwards = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });
    ASSERT_TRUE(alone && afterwards);
    // Equal messages show that none of the storage, thumbnail or duration failures leaked into the
    // later error.
    EXPECT_EQ(afterwards->messages(), alone->messages());
}

// --- Listing ----------------------------------------------------------------------------------

TEST_F(Session, ListsOneLevelOfAFolderInThePhonesOrder) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo =
        phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(1234)).modified(at(2023, 7, 14, 10)));
    const std::uint32_t video =
        phone.addFile("DCIM/Camera/VID_0002.mp4", FileSpec(pattern(99)).modified(at(2024, 1, 2, 3)));
    // An object made directly under DCIM/Camera with an empty name and false for the folder flag,
    // so a nameless file.
    const std::uint32_t nameless =
        phone.addObject(mainStorage, *phone.handleOf("DCIM/Camera"), "", false, FileSpec(pattern(3)));
    // A non-ASCII folder name, expected back unchanged.
    const std::uint32_t folder = phone.addFolder("DCIM/Camera/Überraschung");
    phone.addFolder("Music");
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    std::vector<std::string> root;
    // LIBMTP_FILES_AND_FOLDERS_ROOT asks for the storage's top level; the last argument is the
    // path the session uses to name the folder, as in the listing error's subject below.
    for (const MTPObject& object : session->children(LIBMTP_FILES_AND_FOLDERS_ROOT, mainStorage, "/"))
        root.push_back(object.name + (object.isFolder ? "/" : ""));
    // Only DCIM and Music: one level, so DCIM/Camera is not in the list.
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
    // An empty folder is an empty vector, not an error.
    EXPECT_THAT(session->children(music, mainStorage, "Music"), IsEmpty());
}

TEST_F(Session, AFolderThatCannotBeListedNamesItAndQuotesLibmtp) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    // The phone refuses to list the handles inside DCIM/Camera with access denied.
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    const auto error = testing::errorOf<MTPError>([&] { session->children(camera, mainStorage, "DCIM/Camera"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::enumerationFailed);
    // The subject is the path passed to children.
    EXPECT_EQ(error->subject(), "DCIM/Camera");
    expectQuotesLibmtp(*error, "Could not list the folder DCIM/Camera", log.text());
    // The phone stays open.
    EXPECT_EQ(session->children(LIBMTP_FILES_AND_FOLDERS_ROOT, mainStorage, "/").size(), 1u);
}

// --- Previews and properties ------------------------------------------------------------------

TEST_F(Session, ThumbnailsSamplesAndDurations) {
    PhoneIdentity identity;
    // The phone offers representative samples only when its identity says so.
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

// One phone capability set; operation is the one PTP operation expected to carry partial reads,
// counted on the phone afterwards.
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

    // Partial reads are reported supported exactly in the cases that name an operation.
    EXPECT_EQ(session->supportsPartialObject(), c.operation.has_value());
    // The first 262144 bytes of the 300000-byte file.
    const auto head = session->partialObject(photo, 0, 262'144);
    // Asks 100 bytes at 299990, but 300000 − 299990 leaves only 10, so the answer is clipped to
    // the file's end.
    const auto tail = session->partialObject(photo, 299'990, 100);
    if (!c.operation) {
        // Without support, a partial read yields an empty optional instead of throwing.
        EXPECT_EQ(head, std::nullopt);
        return;
    }
    EXPECT_EQ(head, Bytes(whole.begin(), whole.begin() + 262'144));
    EXPECT_EQ(tail, Bytes(whole.end() - 10, whole.end()));
    // Each of the two reads went through the case's operation.
    EXPECT_EQ(phone.count(*c.operation), 2u);
}

// With both flags the 64-bit form is used; with only partialObject the classic one; with neither
// no partial read happens.
INSTANTIATE_TEST_SUITE_P(Forms, PartialReads,
                         ::testing::Values(PartialCase{"Android64BitForm", true, true, op::getPartialObject64},
                                           PartialCase{"Classic32BitForm", true, false, op::getPartialObject},
                                           PartialCase{"None", false, false, std::nullopt}),
                         [](const auto& info) { return info.param.name; });

// One phone per case: its friendly name, battery level, whether it has storage, and whether it is
// expected to answer.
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
    // Without storage an empty list is passed; with storage nullopt lets makePhone use its default
    // storage.
    SoftwarePhone& phone = makePhone(identity, c.storage ? std::nullopt : std::optional(std::vector<StorageSpec>{}));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    // Any one of name, battery or storage is enough to answer; a phone with none of them does not.
    EXPECT_EQ(session->isAnswering(), c.answers);
    phone.pullCable();
    // After the cable is pulled no phone answers, whatever it offered before.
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

    // Only the deleted object goes, and a successful delete logs nothing.
    session->deleteObject(photo, "a.jpg");
    EXPECT_FALSE(phone.hasObject(photo));
    EXPECT_TRUE(phone.hasObject(other));
    EXPECT_THAT(log.text(), IsEmpty());

    const auto error = testing::errorOf<MTPError>([&] { session->deleteObject(photo, "a.jpg"); });
    ASSERT_TRUE(error);
    // A second delete of the same object fails with deleteFailed, naming the file.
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
    // close ends the PTP session on the phone exactly once.
    session->close();
    EXPECT_EQ(phone.count(op::closeSession), 1u);
    // The phone's record is emptied so the IsEmpty check at the end shows that nothing issued
    // after close reached the phone.
    phone.clearLog();

    // True only for deviceClosed with exactly this message.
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
    // Queries that answer with a bool or an optional report a gone phone instead of throwing.
    EXPECT_FALSE(session->isAnswering());
    EXPECT_FALSE(session->reportsStorage());
    EXPECT_EQ(session->videoDuration(photo), std::nullopt);
    EXPECT_FALSE(session->supportsPartialObject());
    // A buffered read on a closed session fails at its first next.
    BufferedRead read(*session, photo, "a.jpg");
    EXPECT_TRUE(closed([&] { read.next(); }));
    // A second close is allowed and sends nothing.
    session->close();
    EXPECT_THAT(phone.operations(), IsEmpty());
    // The delete attempted above never reached the phone.
    EXPECT_TRUE(phone.hasObject(photo));
}

TEST_F(Session, DestroyingAnOpenSessionReleasesThePhoneAfterItsQueuedWork) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(200'000)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);
    std::promise<std::exception_ptr> ended;
    std::size_t received = 0;
    // The read is queued and not waited on before the session goes.
    session->queueReadObject(
        photo, "a.jpg",
        [&](Chunk chunk) {
            received += chunk.size();
            return true;
        },
        [&](std::exception_ptr failure) { ended.set_value(failure); });
    // Destroying the session lets the queued read finish first: its callback gets null after all
    // 200000 bytes, and only then does the phone see closeSession.
    session.reset();
    EXPECT_EQ(ended.get_future().get(), nullptr);
    EXPECT_EQ(received, 200'000u);
    EXPECT_EQ(phone.count(op::closeSession), 1u);
}

} // namespace
} // namespace quillomar::testing
