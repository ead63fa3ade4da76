// A real phone's moods, through the real libmtp against the software phone: what the source tells
// when asked after a failure, a storage that stops answering, and storage figures that cannot be.

#include "tests/device/mtp_source_test_support.h"
#include "tests/support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quillomar::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Kind = FailureCause::Kind;
namespace op = ptp::operation;
namespace rc = ptp::response;

constexpr std::uint32_t cardStorage = 0x00020001;

StorageSpec card() {
    StorageSpec spec;
    spec.id = cardStorage;
    spec.description = "SD card";
    spec.capacity = 128'000'000'000;
    spec.freeBytes = 100'000'000'000;
    return spec;
}

// The failure of an operation of the source, caught.
std::exception_ptr failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the operation did not fail";
    return nullptr;
}

// --- Asked after a failure ---------------------------------------------------------------------

struct Mood {
    const char* name;
    // Puts the phone in its mood; gets the phone and the handles of the photo on the internal
    // storage and of the one on the card.
    std::function<void(SoftwarePhone&, std::uint32_t photo, std::uint32_t onCard)> set;
    // Reads the photo (or the card's), deletes it, or lists the phone, and fails.
    enum class Operation { readPhoto, readCardPhoto, deletePhoto, list } operation;
    Kind expected;
};

class AskedAfterAFailure : public PhoneSource, public ::testing::WithParamInterface<Mood> {};

TEST_P(AskedAfterAFailure, ThePhoneSaysWhatHappenedInPlainWords) {
    const Mood& mood = GetParam();
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card()});
    const std::uint32_t photo = phone.addFile("DCIM/Camera/IMG_0002.jpg", FileSpec(pattern(3000, 2)));
    const std::uint32_t onCard = phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile file = listed(*source, "DCIM/Camera/IMG_0002.jpg");
    MediaFile cardFile;
    for (MediaFile& listedFile : source->listMediaFiles().collect())
        if (listedFile.volume == "SD card") cardFile = listedFile;
    ASSERT_EQ(cardFile.name(), "IMG_0900.jpg");

    mood.set(phone, photo, onCard);
    const MediaFile* about = mood.operation == Mood::Operation::list            ? nullptr
                             : mood.operation == Mood::Operation::readCardPhoto ? &cardFile
                                                                                : &file;
    const std::exception_ptr failure = failureOf([&] {
        switch (mood.operation) {
        case Mood::Operation::readPhoto:
        case Mood::Operation::readCardPhoto: {
            const ReadResult read = readAll(source->readFile(*about));
            if (read.failure) std::rethrow_exception(read.failure);
            break;
        }
        case Mood::Operation::deletePhoto: source->deleteFile(file, {}); break;
        case Mood::Operation::list: source->listMediaFiles().collect(); break;
        }
    });
    ASSERT_TRUE(failure);

    const FailureCause cause = source->causeOf(failure, about, {});
    EXPECT_EQ(cause.kind, mood.expected);
    // The library's wording is not the sentence's.
    EXPECT_THAT(cause.sentence, Not(HasSubstr("PTP")));
    EXPECT_FALSE(cause.sentence.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moods, AskedAfterAFailure,
    ::testing::Values(
        Mood{"LockedPhoneRefusesTheRead",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::accessRefused},
        Mood{"BusyPhoneRefusesTheRead",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::deviceBusy, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::accessRefused},
        Mood{"FileDeletedOnThePhoneAfterTheListing",
             [](SoftwarePhone& phone, std::uint32_t photo, std::uint32_t) { phone.removeObject(photo); },
             Mood::Operation::readPhoto, Kind::fileGone},
        Mood{"CardStoppedAnswering",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.makeStorageUnavailable(cardStorage); },
             Mood::Operation::readCardPhoto, Kind::storageGone},
        Mood{"CablePulledMidRead",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.pullCableAfter(1000); },
             Mood::Operation::readPhoto, Kind::phoneGone},
        Mood{"LockedPhoneRefusesTheDeletion",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::deleteObject, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::deletePhoto, Kind::accessRefused},
        Mood{"FileDeletedOnThePhoneBeforeItsDeletion",
             [](SoftwarePhone& phone, std::uint32_t photo, std::uint32_t) { phone.removeObject(photo); },
             Mood::Operation::deletePhoto, Kind::fileGone},
        Mood{"LockedPhoneRefusesToListItsFolders",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::list, Kind::accessRefused},
        // One folder refused while the storages' roots list: no lock, a failure of its own.
        Mood{"OneFolderRefusedIsNoLock",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObjectHandles, rc::accessDenied, phone.handleOf("DCIM/Camera")});
             },
             Mood::Operation::list, Kind::unknown}),
    [](const auto& info) { return info.param.name; });

// --- A storage that stops answering ------------------------------------------------------------

TEST_F(PhoneSource, ACardThatStopsAnsweringIsLeftOutAndTheInternalStorageStillServes) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card()});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->listMediaFiles().collect().size(), 2u);

    for (const std::uint16_t response : {rc::storeNotAvailable, rc::invalidStorageID}) {
        SCOPED_TRACE(response);
        phone.makeStorageUnavailable(cardStorage, response);
        const std::vector<MediaFile> files = source->listMediaFiles().collect();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].volume, "Internal shared storage");
        EXPECT_EQ(source->storage({}), (DeviceStorage{64'000'000'000, 21'000'000'000}));
        EXPECT_TRUE(source->isSharingFiles({}));
        phone.clearFailures();
    }
    EXPECT_THAT(log.text(), HasSubstr("Left out the storage SD card (131073)"));

    // Plugged in again with the card failing from the start: the storages this phone reported
    // before are still known by the one that answers.
    phone.pullCable();
    source->close();
    phone.makeStorageUnavailable(cardStorage);
    auto again = plugInAndOpenSource(phone);
    ASSERT_NE(again, nullptr);
    const std::vector<MediaFile> files = again->listMediaFiles().collect();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].volume, "Internal shared storage");
}

// Two storages of one description are told apart by the lower id keeping it: when that one stops
// answering, the other keeps the volume it had, so its files keep their identities.
TEST_F(PhoneSource, AStorageThatStopsAnsweringRenamesNoOther) {
    StorageSpec internal;
    internal.description = "Phone";
    StorageSpec other = card();
    other.description = "Phone";
    SoftwarePhone& phone = makePhone({}, std::vector{internal, other});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile onCard = listed(*source, "DCIM/Camera/IMG_0900.jpg");
    ASSERT_EQ(onCard.volume, "Phone (storage 131073)");

    phone.makeStorageUnavailable(mainStorage);
    const std::vector<MediaFile> files = source->listMediaFiles().collect();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].identity(), onCard.identity());
    EXPECT_EQ(source->volumes({}), (DeviceSource::Volumes{"Phone", "Phone (storage 131073)"}));
}

// Every storage refusing is a locked phone, not cards to leave out: the listing fails.
TEST_F(PhoneSource, ALockedPhonesListingFailsRatherThanListingNothing) {
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card()});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
    const auto error = testing::errorOf<MTPError>([&] { source->listMediaFiles().collect(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::enumerationFailed);
}

// --- Storage figures ---------------------------------------------------------------------------

struct Figures {
    const char* name;
    std::vector<StorageSpec> storages;
    std::optional<DeviceStorage> expected;
};

class StorageFigures : public PhoneSource, public ::testing::WithParamInterface<Figures> {};

TEST_P(StorageFigures, FiguresThePhoneCannotMeanAreUnknown) {
    SoftwarePhone& phone = makePhone({}, GetParam().storages);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->storage({}), GetParam().expected);
}

StorageSpec figures(std::uint32_t id, std::uint64_t capacity, std::uint64_t freeBytes) {
    StorageSpec spec;
    spec.id = id;
    spec.description = "Storage";
    spec.capacity = capacity;
    spec.freeBytes = freeBytes;
    return spec;
}

constexpr std::uint64_t unknownBytes = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Figures, StorageFigures,
    ::testing::Values(
        Figures{"Sensible",
                {figures(0x10001, 64'000'000'000, 21'000'000'000)},
                DeviceStorage{64'000'000'000, 21'000'000'000}},
        Figures{"CapacityOfAllOnes", {figures(0x10001, unknownBytes, 21'000'000'000)}, std::nullopt},
        Figures{"MoreFreeThanCapacity", {figures(0x10001, 1'000'000'000, 5'000'000'000)}, std::nullopt},
        // Summed over two storages it would look sensible: it is still unknown.
        Figures{"OneStorageOfTwoWithMoreFreeThanCapacity",
                {figures(0x10001, 64'000'000'000, 21'000'000'000), figures(0x20001, 1'000'000'000, 5'000'000'000)},
                std::nullopt},
        Figures{"TwoSensibleStoragesAreSummed",
                {figures(0x10001, 64'000'000'000, 21'000'000'000), figures(0x20001, 1'000'000'000, 500'000'000)},
                DeviceStorage{65'000'000'000, 21'500'000'000}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quillomar::testing
