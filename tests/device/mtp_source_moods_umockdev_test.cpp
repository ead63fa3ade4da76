// A real phone's moods, through the real libmtp against the software phone: what the source tells
// when asked after a failure, a storage that stops answering, and storage figures that cannot be.

#include "tests/device/mtp_source_test_support.h"
#include "tests/support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <atomic>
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
    EXPECT_THAT(cause.sentence.english(), Not(HasSubstr("PTP")));
    EXPECT_FALSE(cause.sentence.english().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Moods, AskedAfterAFailure,
    ::testing::Values(
        // Locked: it refuses the read, and its folders too.
        Mood{"LockedPhoneRefusesTheReadAndItsFolders",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::accessDenied, std::nullopt});
                 phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::accessRefused},
        Mood{"LockedPhoneShowsNoStorage",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::accessDenied, std::nullopt});
                 phone.failOperation({op::getStorageIDs, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::accessRefused},
        // A refusal of a read loses its code in libmtp ("PTP Data Expected"): while the phone still
        // lists the file, it is that file's own, whatever the phone answered.
        Mood{"GeneralErrorOnAReadWhileThePhoneListsIt",
             [](SoftwarePhone& phone, std::uint32_t photo, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::generalError, photo});
             },
             Mood::Operation::readPhoto, Kind::fileRefused},
        Mood{"AccessDeniedOnAReadWhileThePhoneListsIt",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::fileRefused},
        Mood{"BusyOnAReadWhileThePhoneListsIt",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::deviceBusy, std::nullopt});
             },
             Mood::Operation::readPhoto, Kind::fileRefused},
        Mood{"CardFileRefusedWhileTheCardsFolderLists",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t onCard) {
                 phone.failOperation({op::getObject, rc::generalError, onCard});
             },
             Mood::Operation::readCardPhoto, Kind::fileRefused},
        // Its folder refused while the storages' roots list: no lock, the file's own.
        Mood{"ReadAndItsFolderRefusedWhileTheRootsList",
             [](SoftwarePhone& phone, std::uint32_t photo, std::uint32_t) {
                 phone.failOperation({op::getObject, rc::generalError, photo});
                 phone.failOperation({op::getObjectHandles, rc::accessDenied, phone.handleOf("DCIM/Camera")});
             },
             Mood::Operation::readPhoto, Kind::fileRefused},
        // Only the card's root refuses: the card is gone, not the phone locked.
        Mood{"CardsRootRefusedWhileTheInternalStorageLists",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t onCard) {
                 phone.failOperation({op::getObject, rc::generalError, onCard});
                 phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt, cardStorage});
             },
             Mood::Operation::readCardPhoto, Kind::storageGone},
        Mood{"FileDeletedOnThePhoneAfterTheListing",
             [](SoftwarePhone& phone, std::uint32_t photo, std::uint32_t) { phone.removeObject(photo); },
             Mood::Operation::readPhoto, Kind::fileGone},
        Mood{"CardStoppedAnswering",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.makeStorageUnavailable(cardStorage); },
             Mood::Operation::readCardPhoto, Kind::storageGone},
        Mood{"CablePulledMidRead",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.pullCableAfter(1000); },
             Mood::Operation::readPhoto, Kind::phoneGone},
        // A deletion's refusal is weighed against what the phone shows: one that lists its storages
        // and the file refused that file, and is not locked.
        Mood{"AccessDeniedOnADeletionWhileThePhoneListsIt",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::deleteObject, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::deletePhoto, Kind::fileRefused},
        Mood{"BusyOnADeletionWhileThePhoneListsIt",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::deleteObject, rc::deviceBusy, std::nullopt});
             },
             Mood::Operation::deletePhoto, Kind::fileRefused},
        // Locked, it lists no storage and answers Invalid Object Handle for a file it still holds.
        Mood{"LockedPhoneDeletingSaysInvalidObjectHandle",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.setLocked(true); },
             Mood::Operation::deletePhoto, Kind::accessRefused},
        Mood{"LockedPhoneDeniesTheDeletion",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.setLocked(true);
                 phone.failOperation({op::deleteObject, rc::accessDenied, std::nullopt});
             },
             Mood::Operation::deletePhoto, Kind::accessRefused},
        Mood{"ReadOnlyStorageRefusesTheDeletion",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) {
                 phone.failOperation({op::deleteObject, rc::storeReadOnly, std::nullopt});
             },
             Mood::Operation::deletePhoto, Kind::storageReadOnly},
        Mood{"LockedPhoneRefusesTheRead",
             [](SoftwarePhone& phone, std::uint32_t, std::uint32_t) { phone.setLocked(true); },
             Mood::Operation::readPhoto, Kind::accessRefused},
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

// A phone that lists thousands of files in a folder is asked about one of them for what a list of
// their ids costs: its folder is found again by name, and its ids come in one request, none of them
// described, even in a session that has never described them.
TEST_F(PhoneSource, AskingAboutARefusedFileDescribesNoOtherFileOfItsFolder) {
    SoftwarePhone& phone = makePhone();
    std::vector<std::uint32_t> camera;
    for (int number = 1; number <= 300; ++number)
        camera.push_back(phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg", FileSpec(pattern(64))));
    const std::uint32_t refused = camera[150];
    phone.failOperation({op::getObject, rc::generalError, refused});
    auto listing = plugInAndOpenSource(phone);
    ASSERT_NE(listing, nullptr);
    const MediaFile file = listed(*listing, "DCIM/Camera/IMG_151.jpg");
    listing->close();
    phone.pullCable();

    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const ReadResult read = readAll(source->readFile(file));
    ASSERT_TRUE(read.failure);
    phone.clearLog();
    EXPECT_EQ(source->causeOf(read.failure, &file, {}).kind, Kind::fileRefused);

    std::size_t cameraListings = 0;
    for (const LoggedOperation& operation : phone.operations()) {
        if (operation.code == op::getObjectHandles && operation.parameters.size() == 3 &&
            operation.parameters[2] == *phone.handleOf("DCIM/Camera"))
            ++cameraListings;
        const bool describes = operation.code == op::getObjectInfo || operation.code == op::getObjectPropList;
        if (describes && !operation.parameters.empty()) {
            EXPECT_THAT(camera, Not(::testing::Contains(operation.parameters[0])))
                << "described " << operation.parameters[0];
        }
    }
    EXPECT_EQ(cameraListings, 1u);
    EXPECT_LT(phone.operations().size(), 20u);
}

// --- Whether the phone lists its files ---------------------------------------------------------

struct Listing {
    const char* name;
    std::function<void(SoftwarePhone&)> set;
    bool lists;
};

class ListsItsFiles : public PhoneSource, public ::testing::WithParamInterface<Listing> {};

TEST_P(ListsItsFiles, TheCheapQuestionTellsALockedPhoneFromOneThatLists) {
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card()});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    GetParam().set(phone);
    EXPECT_EQ(source->letsFilesBeListed({}), GetParam().lists);
    phone.clearFailures();
    EXPECT_TRUE(source->letsFilesBeListed({}));
    source->close();
    EXPECT_FALSE(source->letsFilesBeListed({}));
}

INSTANTIATE_TEST_SUITE_P(
    Moods, ListsItsFiles,
    ::testing::Values(Listing{"Unlocked", [](SoftwarePhone&) {}, true},
                      Listing{"RefusesEveryListing",
                              [](SoftwarePhone& phone) {
                                  phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt});
                              },
                              false},
                      Listing{"ShowsNoStorage",
                              [](SoftwarePhone& phone) {
                                  phone.failOperation({op::getStorageIDs, rc::accessDenied, std::nullopt});
                              },
                              false},
                      Listing{"OnlyTheCardRefuses",
                              [](SoftwarePhone& phone) {
                                  phone.failOperation({op::getObjectHandles, rc::accessDenied, std::nullopt,
                                                       cardStorage});
                              },
                              true}),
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
        std::vector<std::optional<std::string>> leftOut;
        const std::vector<MediaFile> files =
            source
                ->listMediaFiles(MediaRoots::defaults(), {},
                                 [&](const std::optional<std::string>& name) { leftOut.push_back(name); })
                .collect();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].volume, "Internal shared storage");
        EXPECT_EQ(leftOut, (std::vector<std::optional<std::string>>{"SD card"}));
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

// Plugged in with the card failing from the start, never seen whole before: the storage that
// answers is found by its root folder and offered, named by its id as one of several, without
// figures; the card is told as a storage the phone never described. Once the card answers, the
// phone is as it always was.
class FirstSeenWithASilentCard : public PhoneSource, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(FirstSeenWithASilentCard, TheStorageThatAnswersIsOfferedAndTheOtherToldOf) {
    PhoneIdentity identity;
    identity.serialNumber = "NEVERWHOLE" + std::to_string(GetParam());
    SoftwarePhone& phone = makePhone(identity, std::vector{StorageSpec{}, card()});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    phone.makeStorageUnavailable(cardStorage, GetParam());
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    const auto listOnce = [&](std::vector<std::optional<std::string>>& leftOut) {
        return source
            ->listMediaFiles(MediaRoots::defaults(), {},
                             [&](const std::optional<std::string>& name) { leftOut.push_back(name); })
            .collect();
    };
    std::vector<std::optional<std::string>> leftOut;
    const std::vector<MediaFile> files = listOnce(leftOut);
    ASSERT_EQ(pathsOf(files), std::vector<std::string>{"DCIM/Camera/IMG_0001.jpg"});
    EXPECT_EQ(files[0].volume, "Storage 65537");
    EXPECT_EQ(leftOut, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(source->volumes({}), (DeviceSource::Volumes{"Storage 65537"}));
    EXPECT_EQ(source->storage({}), std::nullopt);
    EXPECT_TRUE(source->isSharingFiles({}));
    EXPECT_TRUE(source->letsFilesBeListed({}));

    phone.clearFailures();
    leftOut.clear();
    const std::vector<MediaFile> whole = listOnce(leftOut);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].volume, "Internal shared storage");
    EXPECT_EQ(whole[1].volume, "SD card");
    EXPECT_TRUE(leftOut.empty());
}

INSTANTIATE_TEST_SUITE_P(Responses, FirstSeenWithASilentCard,
                         ::testing::Values(rc::storeNotAvailable, rc::invalidStorageID),
                         [](const auto& info) {
                             return info.param == rc::storeNotAvailable ? "StoreNotAvailable" : "InvalidStorageID";
                         });

// --- A phone that stops answering -------------------------------------------------------------

// Its MTP service hangs with the cable in: a call waits, and the source tells since when, and that
// the phone is still plugged in; pulled out, the call ends and the phone is gone.
TEST_F(PhoneSource, APhoneThatStopsAnsweringIsStillPluggedInAndSaysSinceWhenItKeepsACallWaiting) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isStillPluggedIn());
    EXPECT_EQ(source->awaitedSince(), std::nullopt);

    phone.stopAnswering();
    const auto asked = Clock::system().now();
    std::atomic<bool> answered{false};
    std::thread question([&] {
        try {
            source->storage({});
        } catch (const MTPError&) {
            // the cable pulled: no storage
        }
        answered = true;
    });
    const auto waitingSince = [&] {
        for (int i = 0; i < 200 && !source->awaitedSince(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return source->awaitedSince();
    }();
    ASSERT_TRUE(waitingSince.has_value());
    EXPECT_GE(*waitingSince, asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(answered);
    EXPECT_EQ(source->awaitedSince(), waitingSince) << "no sign of life starts the wait anew";
    EXPECT_TRUE(source->isStillPluggedIn());

    phone.pullCable();
    question.join();
    EXPECT_EQ(source->awaitedSince(), std::nullopt);
    EXPECT_FALSE(source->isStillPluggedIn());
}

// Plugged in with only the card's information failing, never seen whole before: the card still
// lists its files, so they are offered with the others; that some storage was never described is
// told (libmtp cannot tell which), never that a storage named did not answer.
TEST_F(PhoneSource, ACardWhoseInformationAloneFailsStillOffersItsFiles) {
    PhoneIdentity identity;
    identity.serialNumber = "CARDINFOFAILS";
    SoftwarePhone& phone = makePhone(identity, std::vector{StorageSpec{}, card()});
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0900.jpg", FileSpec(pattern(3000, 9)), cardStorage);
    phone.failOperation({op::getStorageInfo, rc::generalError, std::nullopt, cardStorage});
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    std::vector<std::optional<std::string>> leftOut;
    const std::vector<MediaFile> files =
        source
            ->listMediaFiles(MediaRoots::defaults(), {},
                             [&](const std::optional<std::string>& name) { leftOut.push_back(name); })
            .collect();
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{"DCIM/Camera/IMG_0001.jpg", "DCIM/Camera/IMG_0900.jpg"}));
    EXPECT_EQ(leftOut, (std::vector<std::optional<std::string>>{std::nullopt}));
    // Its figures are not known: the header says so rather than show half of them.
    EXPECT_EQ(source->storage({}), std::nullopt);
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
