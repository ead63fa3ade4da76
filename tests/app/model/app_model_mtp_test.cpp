// The application's main road once through the real libmtp: the software phone on a faked USB
// bus, found by the USB discovery, browsed, crossed and freed through the model alone.

#include "tests/app/model/app_model_over_mtp.h"

#include "app/model/app_model.h"
#include "app/model/sentence_text.h"
#include "core/device/mtp_device_discovery.h"
#include "core/landing/import_log.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/model/fake_phone.h"
#include "tests/app/model/model_services.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/temporary_folder.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace quillomar::testing {
namespace {

using namespace appOverMTP;

TEST_F(AppModelOverMTP, ThePhoneIsFoundBrowsedCrossedAndFreedThroughLibmtp) {
    SoftwarePhone& phone = makePhone();
    const std::chrono::sys_seconds march{std::chrono::sys_days{std::chrono::year(2024) / 3 / 14} + 12h};
    const std::chrono::sys_seconds may{std::chrono::sys_days{std::chrono::year(2024) / 5 / 2} + 12h};
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"DCIM/Camera/IMG_0001.jpg", pattern(3000, 1)},
        {"DCIM/Camera/IMG_0002.jpg", pattern(2'200'000, 2)},
        {"DCIM/Camera/VID_0003.mp4", pattern(5000, 3)},
    };
    phone.addFile(files[0].first, FileSpec(files[0].second).modified(march));
    phone.addFile(files[1].first, FileSpec(files[1].second).modified(may));
    phone.addFile(files[2].first, FileSpec(files[2].second).modified(may));
    phone.plugInto(bus());

    const auto destination = home / "Landed";
    std::filesystem::create_directories(destination);
    chooser->answers.push_back(destination);
    model = std::make_unique<AppModel>(std::make_shared<MTPDeviceDiscovery>(60s, 2s, 500ms), services());
    ASSERT_TRUE(model->changeDestination());
    model->lookForDevice();

    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    const auto& browse = *model->screen().browse();
    EXPECT_EQ(browse.deviceName, QStringLiteral("Ada's Model 7"));
    EXPECT_EQ(browse.totalCount, 3);
    EXPECT_EQ(browse.sections->size(), 2u);

    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    EXPECT_EQ(model->screen().landed()->landed->size(), 3u);
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destination)) {
        if (!entry.is_regular_file()) continue;
        ++found;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto name = entry.path().filename().string();
        const auto file =
            std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first.ends_with("/" + name); });
        ASSERT_NE(file, files.end()) << name;
        EXPECT_EQ(bytes, file->second) << name;
    }
    EXPECT_EQ(found, 3u);

    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }, 60s));
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->deletedCount, 3);
    EXPECT_EQ(phone.count(op::deleteObject), 3u);

    model->leaveLanded();
    ASSERT_EQ(model->screen().kind(), Kind::browse);
    EXPECT_EQ(model->screen().browse()->totalCount, 0);
}

// Unplugged and plugged back in while space is being freed: the phone comes back as a new
// session, and "Done" looks through that one instead of showing the old session's files.
TEST_F(AppModelOverMTP, DoneAfterAReplugDuringDeletionLooksThroughTheNewSession) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(3000, 1)));
    phone.addFile("DCIM/Camera/IMG_0002.jpg", FileSpec(pattern(5000, 2)));
    phone.plugInto(bus());

    const auto destination = home / "Landed";
    std::filesystem::create_directories(destination);
    chooser->answers.push_back(destination);
    // A heartbeat of a second: a phone that has been read from is found gone by the heartbeat's
    // look, not by the unplug's.
    auto discovery = std::make_shared<WatchedDiscovery>(std::make_shared<MTPDeviceDiscovery>(1s, 2s, 500ms));
    model = std::make_unique<AppModel>(discovery, services());
    ASSERT_TRUE(model->changeDestination());
    model->lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    ASSERT_EQ(model->screen().landed()->landed->size(), 2u);

    // The model hears of the unplug and of the new session only once it is deleting.
    const DeviceSource* first = discovery->lastSource();
    ASSERT_NE(first, nullptr);
    phone.pullCable();
    ASSERT_TRUE(discovery->waitUntilPosted([](const auto& report) { return !report.connected; }));
    phone.addFile("DCIM/Camera/IMG_0003.jpg", FileSpec(pattern(4000, 3)));
    phone.plugInto(bus());
    ASSERT_TRUE(
        discovery->waitUntilPosted([&](const auto& report) { return report.connected && report.source != first; }));
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }, 60s));
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->deletedCount, 0);

    model->leaveLanded();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* browse = model->screen().browse();
            return browse != nullptr && browse->totalCount == 1;
        },
        60s));
    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::landed; }, 60s));
    EXPECT_EQ(model->screen().landed()->landed->size(), 1u);
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    EXPECT_EQ(phone.count(op::deleteObject), 0u);
}

// The cable pulled during the third file: the crossing screen asks for the phone back; plugged
// back in, the header shows it again and the screen says how to go on, and "OK" offers what did
// not cross yet, from the new session.
TEST_F(AppModelOverMTP, APhonePluggedBackAfterALostCrossingIsShownAndOkGoesOn) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 6);
    ASSERT_TRUE(browse(phone));
    phone.pullCableInsteadOfAnswering(op::getObject, 3);
    model->selectAll();
    model->startCrossing();
    const auto interruption = [&]() -> const app::CrossingState* {
        const auto* crossing = model->screen().crossing();
        return crossing != nullptr && crossing->interruption ? crossing : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return interruption() != nullptr; }, 60s));
    EXPECT_EQ(interruption()->interruption, CrossingInterruption::Code::deviceDisconnected);
    EXPECT_EQ(interruption()->landed->size(), 2u);
    EXPECT_FALSE(interruption()->phoneBack);
    EXPECT_EQ(interruption()->footnote(), QStringLiteral("Plug it back in to continue where you left off."));

    phone.plugInto(bus());
    ASSERT_TRUE(waitUntil([&] { return interruption() != nullptr && interruption()->phoneBack; }, 60s));
    EXPECT_EQ(interruption()->headline(), QStringLiteral("Phone reconnected \u00B7 2 landed"));
    EXPECT_EQ(interruption()->footnote(), QStringLiteral("Click OK to continue where you left off."));

    // Gone again before "OK": asked for again.
    phone.pullCable();
    ASSERT_TRUE(waitUntil([&] { return interruption() != nullptr && !interruption()->phoneBack; }, 60s));
    EXPECT_EQ(interruption()->footnote(), QStringLiteral("Plug it back in to continue where you left off."));
    phone.plugInto(bus());
    ASSERT_TRUE(waitUntil([&] { return interruption() != nullptr && interruption()->phoneBack; }, 60s));

    model->acknowledgeInterruption();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* browse = model->screen().browse();
            return browse != nullptr && browse->totalCount == 4;
        },
        60s));
    ASSERT_TRUE(crossEverything());
    EXPECT_EQ(landed().landed->size(), 4u);
    EXPECT_TRUE(landed().failures->empty());
}

// Locked from the eleventh file on (it refuses the files and its folders): the run stops saying
// so in plain words, never blaming the cable, and the library's wording stays in the log.
TEST_F(AppModelOverMTP, APhoneThatLocksMidCrossingStopsSayingSoInPlainWords) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 14);
    ASSERT_TRUE(browse(phone));
    for (std::size_t i = 10; i < photos.size(); ++i)
        phone.failOperation({op::getObject, ptp::response::accessDenied, photos[i]});
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, std::nullopt});
    ASSERT_TRUE(crossEverything());

    EXPECT_EQ(landed().landed->size(), 10u);
    ASSERT_EQ(landed().failures->size(), 3u);
    EXPECT_EQ(landed().failures->front().reason, "The phone would not let IMG_00011.jpg be read.");
    EXPECT_EQ(landed().stoppedEarly, QStringLiteral("The phone stopped allowing access to its files. Unlock it and "
                                                    "keep it unlocked, then Try again."));
    EXPECT_FALSE(mentionsTheLibrary(landed().footnote()));
    for (const CrossingFailure& failure : *landed().failures)
        EXPECT_FALSE(mentionsTheLibrary(app::sentenceText(failure.reason))) << failure.reason.english();
}

// Refused from the eleventh file on while the phone still lists every file (General Error), on
// the internal storage or on a card: each file keeps its own reason, and the stop says the phone
// would not hand those files over, never that it is locked, nor blames the cable.
struct Refusal {
    const char* name;
    std::uint16_t response;
    bool onCard;
};

class PhoneRefusals : public AppModelOverMTP, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PhoneRefusals, FilesThePhoneListsButWillNotHandOverStopTheRunSayingSo) {
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card});
    std::vector<std::uint32_t> photos = addPhotos(phone, 10);
    const std::vector<std::uint32_t> later =
        addPhotos(phone, 4, GetParam().onCard ? std::optional(card.id) : std::nullopt, 11);
    ASSERT_TRUE(browse(phone));
    for (const std::uint32_t photo : later) phone.failOperation({op::getObject, GetParam().response, photo});
    ASSERT_TRUE(crossEverything());

    EXPECT_EQ(landed().landed->size(), 10u);
    ASSERT_EQ(landed().failures->size(), 3u);
    EXPECT_EQ(landed().failures->front().reason,
              "The phone would not hand over IMG_00011.jpg, though it still lists it.");
    EXPECT_EQ(landed().stoppedEarly, QStringLiteral("Stopped after 3 files in a row that the phone would not hand "
                                                    "over, though it still lists them."));
    EXPECT_FALSE(mentionsTheLibrary(landed().footnote()));
}

INSTANTIATE_TEST_SUITE_P(Moods, PhoneRefusals,
                         ::testing::Values(Refusal{"GeneralError", ptp::response::generalError, false},
                                           Refusal{"AccessDeniedWhileItLists", ptp::response::accessDenied, false},
                                           Refusal{"CardFilesWhileTheCardLists", ptp::response::generalError, true}),
                         [](const auto& info) { return info.param.name; });

// Locked while looked through: a screen asking to unlock it, no alert, and the phone looked
// through by itself once it answers, without a re-plug. While it waits, it asks the phone only
// whether it lists its files: the scan is not started again until it does.
TEST_F(AppModelOverMTP, APhoneLockedDuringTheScanIsWaitedForAndLookedThroughOnceUnlocked) {
    CapturedLog log("App");
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 3);
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, std::nullopt});
    phone.plugInto(bus());
    model = std::make_unique<AppModel>(std::make_shared<MTPDeviceDiscovery>(60s, 2s, 500ms), services());
    model->lookForDevice();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* scanning = model->screen().scanning();
            return scanning != nullptr && scanning->waitingForUnlock;
        },
        60s));
    // It keeps asking by itself, a storage's root each time.
    const std::size_t listings = phone.count(op::getObjectHandles);
    ASSERT_TRUE(waitUntil([&] { return phone.count(op::getObjectHandles) >= listings + 3; }, 60s));
    EXPECT_EQ(model->screen().kind(), Kind::scanning);
    EXPECT_FALSE(model->failure().has_value());
    const std::string before = log.text();
    std::size_t scans = 0;
    for (std::size_t at = before.find("Scan stopped"); at != std::string::npos; at = before.find("Scan stopped", at + 1))
        ++scans;
    EXPECT_EQ(scans, 1u) << before;

    phone.clearFailures();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    EXPECT_EQ(model->screen().browse()->totalCount, 3);
    EXPECT_FALSE(model->failure().has_value());
}

// Plugged in for the first time while its card's storage information fails: the internal storage
// is offered, and the browse state tells that a storage did not answer; never a scan that waits
// for ever.
TEST_F(AppModelOverMTP, APhoneFirstSeenWithASilentCardOffersTheRestAndSaysSo) {
    PhoneIdentity identity;
    identity.serialNumber = "MODELNEVERWHOLE";
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone& phone = makePhone(identity, std::vector{StorageSpec{}, card});
    addPhotos(phone, 2);
    addPhotos(phone, 3, card.id, 101);
    phone.makeStorageUnavailable(card.id);
    ASSERT_TRUE(browse(phone));

    const auto& browsed = *model->screen().browse();
    EXPECT_EQ(browsed.totalCount, 2);
    EXPECT_EQ(browsed.storagesLeftOut, (std::vector<std::optional<QString>>{std::nullopt}));
}

// Plugged in again with its card left out, after everything it showed has landed: the browse state
// tells the card left out, so that the screen never says that everything on the phone is on the
// computer (browse texts), since the card's new photo was not looked at.
TEST_F(AppModelOverMTP, AReplugWithTheCardLeftOutNeverSaysEverythingIsOnTheComputer) {
    PhoneIdentity identity;
    identity.serialNumber = "MODELCARDLEFTOUT";
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone& phone = makePhone(identity, std::vector{StorageSpec{}, card});
    addPhotos(phone, 2);
    addPhotos(phone, 2, card.id, 101);
    // A phone that has been read from is found gone by the heartbeat's look.
    ASSERT_TRUE(browse(phone, 1s));
    ASSERT_TRUE(crossEverything());
    ASSERT_EQ(landed().landed->size(), 4u);
    model->leaveLanded();

    phone.pullCable();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::empty; }, 60s));
    addPhotos(phone, 1, card.id, 201);
    phone.makeStorageUnavailable(card.id);
    phone.plugInto(bus());
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));

    const auto& browsed = *model->screen().browse();
    EXPECT_EQ(browsed.totalCount, 0);
    EXPECT_EQ(browsed.storagesLeftOut, (std::vector<std::optional<QString>>{QStringLiteral("SD card")}));
}

// The card stops answering between the scan and the crossing: its files fail as its own, the
// internal storage's land, and nothing blames the cable.
TEST_F(AppModelOverMTP, FilesOfACardThatStopsAnsweringFailAsTheCardsWhileTheRestLands) {
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "SD card";
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card});
    addPhotos(phone, 2);
    addPhotos(phone, 4, card.id, 101);
    ASSERT_TRUE(browse(phone));
    ASSERT_EQ(model->screen().browse()->totalCount, 6);
    phone.makeStorageUnavailable(card.id);
    ASSERT_TRUE(crossEverything());

    EXPECT_EQ(landed().landed->size(), 2u);
    ASSERT_EQ(landed().failures->size(), 4u);
    for (const CrossingFailure& failure : *landed().failures)
        EXPECT_EQ(failure.reason, "The storage “SD card” stopped answering.");
    EXPECT_FALSE(landed().stoppedEarly.has_value());
}

} // namespace
} // namespace quillomar::testing
