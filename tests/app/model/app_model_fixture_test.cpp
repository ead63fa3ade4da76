// The application's main road on a real fixture phone, through the model alone: look for the
// phone, browse its new files by month, select all, cross, free space on the phone, browse again;
// and the same road interrupted.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/observed_phone.h"

#include "core/device/fixture_device_discovery.h"
#include "core/landing/import_log.h"
#include "core/selection/identity_set.h"
#include "core/thumbnails/thumbnail_store.h"
#include "platform/calendar.h"
#include "tests/support/phone_folder.h"

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <map>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

class AppModelOnAFixturePhone : public ModelHarness {
protected:
    void SetUp() override {
        // Two months; two files span several 1 MiB chunks.
        for (int i = 0; i < 6; ++i) {
            const bool march = i < 3;
            const auto date = march ? utc(2024, 3, 10 + static_cast<unsigned>(i), 12)
                                    : utc(2024, 5, 3 + static_cast<unsigned>(i), 12);
            const std::uint64_t size = i == 1 || i == 4 ? 2'500'000 + static_cast<std::uint64_t>(i)
                                                        : 1000 + static_cast<std::uint64_t>(i) * 37;
            files.push_back({DevicePath{"DCIM", "Camera", fmt::format("IMG_{:04d}.jpg", i)}, size, date});
            writePhoneFile(phoneFolder, files.back().path, size, date, static_cast<std::uint64_t>(i));
        }
        fixture = std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20));
        observed = std::make_shared<ObservedSource>(fixture->source());
        discovery.reset();
    }

    AppModel& makeFixtureModel() {
        chooser->answers.push_back(destinationFolder);
        std::filesystem::create_directories(destinationFolder);
        observedDiscovery = std::make_shared<ObservedDiscovery>(fixture, observed);
        model = std::make_unique<AppModel>(observedDiscovery, services());
        EXPECT_TRUE(model->changeDestination());
        return *model;
    }

    // Waits until the discovery has handed the model `count` reports in all, and it applied them.
    bool waitForReports(int count) {
        if (!waitUntil([&] { return observedDiscovery->asked() >= count + 1; })) return false;
        settle();
        return observedDiscovery->asked() == count + 1;
    }

    std::filesystem::path landedPlace(const PhoneFile& file) const {
        const auto day = Calendar::current().day(file.date);
        return destinationFolder / fmt::format("{:04d}", day.year) / fmt::format("{:02d}", day.month) /
               file.path.components().back();
    }

    std::filesystem::path onPhone(const PhoneFile& file) const {
        auto place = phoneFolder;
        for (const auto& component : file.path.components()) place /= component;
        return place;
    }

    std::vector<std::filesystem::path> partialFiles() const {
        std::vector<std::filesystem::path> found;
        if (!std::filesystem::exists(destinationFolder)) return found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(destinationFolder)) {
            if (entry.path().filename().string().rfind(".quillomar-partial-", 0) == 0) found.push_back(entry.path());
        }
        return found;
    }

    std::int64_t recorded() {
        auto log = ImportLog::open(home / "data" / "import-log.sqlite");
        return log.landedCount(fixture->source()->identifier());
    }

    bool interrupted() const {
        const auto* crossing = model->screen().crossing();
        return crossing != nullptr && crossing->interruption.has_value();
    }

    // A model crossing every file, whose destination drive is pulled out before the third read.
    AppModel& crossUntilTheDriveIsPulled() {
        observed->beforeRead = [this](int read) {
            if (read == 3) volume.unplug();
        };
        auto& model = makeFixtureModel();
        model.lookForDevice();
        EXPECT_TRUE(waitForKind(Kind::browse));
        model.selectAll();
        model.startCrossing();
        EXPECT_TRUE(waitUntil([&] { return interrupted() && model.destinationAlert().has_value(); }));
        return model;
    }

    std::filesystem::path phoneFolder = home / "Phone";
    std::vector<PhoneFile> files;
    std::shared_ptr<FixtureDeviceDiscovery> fixture;
    std::shared_ptr<ObservedSource> observed;
    std::shared_ptr<ObservedDiscovery> observedDiscovery;
};

TEST_F(AppModelOnAFixturePhone, TheMainRoadLandsEveryFileOnceAndFreesExactlyThem) {
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    const auto& browse = *model.screen().browse();
    EXPECT_EQ(browse.totalCount, 6);
    ASSERT_EQ(browse.sections->size(), 2u);
    EXPECT_EQ((*browse.sections)[0].files().size(), 3u); // May first
    EXPECT_EQ((*browse.sections)[0].files().front().name(), "IMG_0005.jpg");

    model.selectAll();
    EXPECT_EQ(model.screen().browse()->selectedCount, 6);
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    const auto landed = *model.screen().landed();
    EXPECT_EQ(landed.landed->size(), 6u);
    EXPECT_TRUE(landed.failures->empty());
    for (const auto& file : files) {
        ASSERT_TRUE(std::filesystem::exists(landedPlace(file))) << landedPlace(file);
        EXPECT_EQ(contents(landedPlace(file)), contents(onPhone(file))) << landedPlace(file);
    }
    EXPECT_TRUE(partialFiles().empty());
    EXPECT_EQ(recorded(), 6);

    // A second model on the same phone and log finds nothing new.
    {
        auto secondDiscovery = std::make_shared<FixtureDeviceDiscovery>(phoneFolder, std::chrono::milliseconds(20));
        auto withServices = services();
        AppModel second(secondDiscovery, withServices);
        second.lookForDevice();
        ASSERT_TRUE(waitUntil([&] { return second.screen().kind() == Kind::browse; }));
        EXPECT_EQ(second.screen().browse()->totalCount, 0);
        EXPECT_TRUE(second.screen().browse()->sections->empty());
        second.waitForReleases(std::chrono::seconds(10));
    }

    // Free space: exactly the landed files leave the phone; their copies stay.
    std::filesystem::path other = phoneFolder / "DCIM" / "Camera" / "notes.txt";
    std::ofstream(other) << "not a photo";
    model.freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model.screen().landed()->freeSpace.outcome() != nullptr; }));
    EXPECT_EQ(model.screen().landed()->freeSpace.outcome()->deletedCount, 6);
    EXPECT_EQ(model.screen().landed()->freeSpace.outcome()->keptCount, 0);
    for (const auto& file : files) {
        EXPECT_FALSE(std::filesystem::exists(onPhone(file)));
        EXPECT_TRUE(std::filesystem::exists(landedPlace(file)));
    }
    EXPECT_TRUE(std::filesystem::exists(other));

    model.leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model.screen().browse()->totalCount, 0);
}

// WhatsApp media switched on in the preferences while the browse screen shows: the phone is looked
// through again at once, and its WhatsApp photo is offered; the screen never keeps telling of the
// folders it looked through before.
TEST_F(AppModelOnAFixturePhone, SwitchingOnAnOptionalFolderLooksThroughThePhoneAgainAtOnce) {
    const DevicePath whatsApp{"WhatsApp", "Media", "WhatsApp Images", "IMG-20240301-WA0001.jpg"};
    writePhoneFile(phoneFolder, whatsApp, 4321, utc(2024, 3, 1, 9), 99);
    auto withServices = services();
    withServices.destinationTick = std::chrono::milliseconds(20);
    const auto settings = withServices.settings;
    chooser->answers.push_back(destinationFolder);
    std::filesystem::create_directories(destinationFolder);
    model = std::make_unique<AppModel>(fixture, withServices);
    ASSERT_TRUE(model->changeDestination());
    model->lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model->screen().browse()->totalCount, 6);

    settings->setValue(QStringLiteral("alsoLookInWhatsAppMedia"), true);
    ASSERT_TRUE(waitUntil([&] {
        const auto* browse = model->screen().browse();
        return browse != nullptr && browse->totalCount == 7;
    }));
    EXPECT_EQ(model->screen().browse()->availableSources,
              (std::vector<MediaSource>{MediaSource::camera, MediaSource::whatsapp}));
}

TEST_F(AppModelOnAFixturePhone, LeavingTheLandedScreenForgetsThePicturesOfTheLandedFilesOnly) {
    observed->ownThumbnail = MediaThumbnail{Image::make(2, 2, std::vector<std::uint8_t>(16, 0x80)), std::nullopt};
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    const auto thumbnails = model.thumbnails();
    ASSERT_NE(thumbnails, nullptr);
    ThumbnailStore& store = *thumbnails;
    std::atomic<int> answered = 0;
    for (const auto& section : *model.screen().browse()->sections) {
        for (const auto& file : section.files())
            store.thumbnail(file, ThumbnailStore::Purpose::browsing, {}, [&](auto) { ++answered; });
    }
    ASSERT_TRUE(waitUntil([&] { return answered == 6; }));
    ASSERT_EQ(store.figures().remembered, 6u);

    // The March files cross; May's stay on the phone, new.
    IdentitySet march;
    for (const auto& file : (*model.screen().browse()->sections)[1].files()) march.insert(file.identity());
    model.setIncluded(march, true);
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_EQ(store.figures().remembered, 6u);
    model.leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model.screen().browse()->totalCount, 3);
    EXPECT_EQ(store.figures().remembered, 3u);
}

TEST_F(AppModelOnAFixturePhone, TheDestinationLostMidCrossingRaisesTheAlertAndOkBrowsesWhatIsLeft) {
    auto& model = crossUntilTheDriveIsPulled();
    if (HasFailure()) return;
    EXPECT_EQ(*model.screen().crossing()->interruption, CrossingInterruption::Code::destinationUnavailable);
    ASSERT_TRUE(model.destinationAlert());
    EXPECT_EQ(model.screen().crossing()->landed->size(), 2u);
    EXPECT_TRUE(partialFiles().empty());

    model.setDestinationAlert(std::nullopt);
    model.acknowledgeInterruption();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model.screen().browse()->totalCount, 4);
    EXPECT_EQ(model.screen().browse()->selectedCount, 4);
    EXPECT_EQ(recorded(), 2);
}

TEST_F(AppModelOnAFixturePhone, ThePhoneLostMidCrossingShowsTheNoticeAndIsScannedAgainWhenBack) {
    observed->beforeRead = [this](int read) {
        if (read == 3) fixture->source()->simulateDisconnection();
    };
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    model.selectAll();
    model.startCrossing();
    ASSERT_TRUE(waitUntil([&] { return interrupted(); }));
    EXPECT_EQ(*model.screen().crossing()->interruption, CrossingInterruption::Code::deviceDisconnected);
    EXPECT_EQ(model.screen().crossing()->landed->size(), 2u);
    EXPECT_FALSE(model.destinationAlert());

    // Plugged back in while the notice shows: "OK" scans it again.
    observed->beforeRead = nullptr;
    fixture->source()->simulateReconnection();
    settle();
    model.acknowledgeInterruption();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 4);
    // It continues where it left off: what the crossing had not landed is selected.
    EXPECT_EQ(model.screen().browse()->selectedCount, 4);
    EXPECT_EQ(recorded(), 2);
    EXPECT_TRUE(partialFiles().empty());
}

// Unplugged while it is looked through and plugged back in: no failure is told, and the phone is
// looked through when it is back.
TEST_F(AppModelOnAFixturePhone, APhoneUnpluggedDuringAScanIsLookedThroughWhenBackWithoutAFailure) {
    observed->beforeList = [this](int listing) {
        if (listing == 1) fixture->source()->simulateDisconnection();
    };
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return observed->listings >= 1 && model.screen().kind() == Kind::empty; }));
    EXPECT_FALSE(model.failure());
    fixture->source()->simulateReconnection();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 6);
    EXPECT_FALSE(model.failure());
}

// A scan that failed, and a later scan of the same phone that succeeds: the failure still shown
// is no longer true, and goes.
TEST_F(AppModelOnAFixturePhone, AScanFailureStillShownGoesOnceThePhoneHasBeenLookedThrough) {
    observed->beforeList = [](int listing) {
        if (listing == 1) throw std::runtime_error("Could not list the folder /.");
    };
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_EQ(*model.failure(), QStringLiteral("Could not list the folder /."));
    // Unplugged and plugged back in while the alert shows.
    fixture->source()->simulateDisconnection();
    ASSERT_TRUE(waitForReports(2));
    fixture->source()->simulateReconnection();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_FALSE(model.failure());
}

// The phone's folder goes away for a moment and comes back with a new photo while the destination
// alert shows: the discovery reports the same source before and after, yet once the alert and the
// interrupted crossing are left, the phone is looked through again and the new photo is offered.
TEST_F(AppModelOnAFixturePhone, APhoneThatWentAwayWhileTheAlertShowedIsLookedThroughAgain) {
    auto& model = crossUntilTheDriveIsPulled();
    if (HasFailure()) return;
    ASSERT_TRUE(waitForReports(1));

    const auto away = home / "Away";
    std::filesystem::rename(phoneFolder, away);
    ASSERT_TRUE(waitForReports(2));
    writePhoneFile(away, DevicePath{"DCIM", "Camera", "IMG_0100.jpg"}, 4321, utc(2024, 6, 1, 12), 100);
    std::filesystem::rename(away, phoneFolder);
    ASSERT_TRUE(waitForReports(3));
    EXPECT_TRUE(interrupted());

    model.setDestinationAlert(std::nullopt); // "Cancel"
    volume.plug();
    model.acknowledgeInterruption();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::browse && model.screen().browse()->totalCount == 5; }));
    const auto& newest = (*model.screen().browse()->sections).front();
    EXPECT_EQ(newest.files().front().name(), "IMG_0100.jpg");
}

// A folder of the phone the walk cannot read (here a link that loops) is left out; the rest is
// offered, and nothing fails.
TEST_F(AppModelOnAFixturePhone, AFolderThatCannotBeReadIsLeftOutAndTheRestOffered) {
    std::filesystem::create_symlink("Pictures", phoneFolder / "Pictures");
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 6);
    EXPECT_FALSE(model.failure().has_value());
}

// A destination on the phone itself would offer its copies as new files of the phone for ever.
TEST_F(AppModelOnAFixturePhone, AFolderOnThePhoneIsRefusedAsTheDestination) {
    const auto outside = home / "Elsewhere";
    const auto linked = home / "Videos";
    const auto landingParent = home / "Out";
    for (const auto& folder : {outside, linked / "Landed", landingParent / "2024", phoneFolder / "DCIM" / "Landed"})
        std::filesystem::create_directories(folder);
    // The phone's Movies folder is a link to a folder elsewhere, its Pictures to a year folder.
    std::filesystem::create_symlink(linked, phoneFolder / "Movies");
    std::filesystem::create_symlink(landingParent / "2024", phoneFolder / "Pictures");
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));

    const QString sentence = QStringLiteral("This folder is on the phone itself. Choose a folder outside the phone.");
    for (const auto& onThePhone : {phoneFolder, phoneFolder / "DCIM" / "Landed", phoneFolder / "Movies", linked,
                                   linked / "Landed", landingParent}) {
        SCOPED_TRACE(onThePhone.string());
        chooser->refusals.clear();
        chooser->answers = {onThePhone, std::nullopt};
        EXPECT_FALSE(model.changeDestination());
        EXPECT_EQ(chooser->refusals, std::vector<QString>{sentence});
        EXPECT_EQ(model.destination()->url, destinationFolder);
    }
    chooser->refusals.clear();
    chooser->requests.clear();
    chooser->answers = {phoneFolder / "DCIM", outside};
    EXPECT_TRUE(model.changeDestination());
    EXPECT_EQ(chooser->refusals.size(), 1u);
    ASSERT_EQ(chooser->requests.size(), 2u);
    EXPECT_EQ(chooser->requests[1].startingAt, home.path()) << "asked again outside the phone";
    EXPECT_EQ(model.destination()->url, outside);
}

// A destination remembered from before, which lies on the phone given now, lands nothing.
TEST_F(AppModelOnAFixturePhone, ARememberedDestinationOnThePhoneStartsNoCrossing) {
    const auto onThePhone = phoneFolder / "DCIM" / "Landed";
    std::filesystem::create_directories(onThePhone);
    {
        auto withServices = services();
        FakeFolderChooser folders;
        folders.answers.push_back(onThePhone);
        ASSERT_EQ(DestinationChooser(*withServices.settings, folders, withServices.mounts).choose(std::nullopt),
                  onThePhone);
    }
    model = std::make_unique<AppModel>(std::make_shared<ObservedDiscovery>(fixture, observed), services());
    ASSERT_EQ(model->destination()->url, onThePhone);
    model->lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    model->selectAll();
    model->startCrossing();
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert().has_value());
    const ConfirmationAlert alert(*model->destinationAlert());
    EXPECT_EQ(alert.title, QStringLiteral("The destination is on the phone itself"));
    EXPECT_EQ(alert.message, QStringLiteral("Choose a folder outside the phone."));
    settle();
    EXPECT_EQ(observed->reads, 0);
    EXPECT_TRUE(std::filesystem::is_empty(onThePhone));

    // "Choose destination…" opens outside the phone.
    model->setDestinationAlert(std::nullopt);
    chooser->answers = {std::nullopt};
    model->chooseAnotherDestination();
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].startingAt, home.path());
}

TEST_F(AppModelOnAFixturePhone, AnImportLogThatCannotBeOpenedShowsItsTextAndLosesNothing) {
    std::filesystem::create_directories(home / "data" / "import-log.sqlite");
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_TRUE(model.notice()->message.contains(QStringLiteral("import-log.sqlite")))
        << model.notice()->message.toStdString();
    ASSERT_EQ(kind(), Kind::scanning);
    EXPECT_TRUE(model.screen().scanning()->dataFolderProblem.has_value());
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(onPhone(file)));
    EXPECT_TRUE(std::filesystem::is_empty(destinationFolder));
}


TEST_F(AppModelOnAFixturePhone, ADamagedLogIsSetAsideTheUserToldOnceAndLandedFilesCheckedNotCopiedAgain) {
    auto& model = makeFixtureModel();
    model.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    model.selectAll();
    model.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    ASSERT_EQ(recorded(), 6);
    std::map<std::filesystem::path, std::filesystem::file_time_type> landedAt;
    for (const auto& file : files) landedAt[landedPlace(file)] = std::filesystem::last_write_time(landedPlace(file));
    model.leaveLanded();
    model.waitForReleases(std::chrono::seconds(10));
    this->model.reset();

    // The log is overwritten with garbage between two runs.
    const auto logFile = home / "data" / "import-log.sqlite";
    std::string garbage(20000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
    std::ofstream(logFile, std::ios::binary | std::ios::trunc) << garbage;

    auto& again = makeFixtureModel();
    again.lookForDevice();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_FALSE(again.failure().has_value());
    ASSERT_TRUE(again.notice().has_value());
    std::optional<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(home / "data")) {
        if (entry.path().filename().string().rfind("import-log.damaged-", 0) == 0) aside = entry.path();
    }
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(contents(*aside), std::vector<char>(garbage.begin(), garbage.end()));
    EXPECT_EQ(again.notice()->title, "The import log was damaged.");
    EXPECT_EQ(again.notice()->message,
              QString::fromStdString("It was set aside as “" + aside->string() +
                                     "”, and a new import log was started; nothing of the old one was deleted. "
                                     "Files that landed before are offered again: crossing them into the same folder "
                                     "finds their copies there and checks them instead of copying them again."));
    // What the notice says: every file is offered again, and crossing them checks the copies there.
    EXPECT_EQ(again.screen().browse()->totalCount, 6);
    again.setNotice(std::nullopt);
    again.selectAll();
    again.startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_EQ(again.screen().landed()->landed->size(), 6u);
    EXPECT_TRUE(again.screen().landed()->failures->empty());
    for (const auto& file : files) {
        EXPECT_EQ(std::filesystem::last_write_time(landedPlace(file)), landedAt[landedPlace(file)])
            << "copied again: " << landedPlace(file);
    }
    EXPECT_EQ(recorded(), 6);
    // Told once: the new log is sound, so a later run says nothing.
    again.leaveLanded();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_FALSE(again.notice().has_value());
}

} // namespace
} // namespace quillomar::app::testing
