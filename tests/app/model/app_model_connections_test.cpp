// How the model follows the discovery's reports, the busy screen's "Try again", and the scan's
// life: the transitions of the screen between empty, busy, wrong USB mode, scanning and browse.

#include "tests/app/model/model_harness.h"
#include "tests/support/captured_log.h"

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

class AppModelConnections : public ModelHarness {};

TEST_F(AppModelConnections, ANewModelShowsTheEmptyScreenAndReadsNoReportsUntilAsked) {
    auto& model = makeModel();
    EXPECT_EQ(kind(), Kind::empty);
    EXPECT_FALSE(model.failure());
    EXPECT_FALSE(model.destinationAlert());
    EXPECT_EQ(model.thumbnails(), nullptr);
    EXPECT_TRUE(model.busyCameraClients().isEmpty());
    ASSERT_TRUE(model.destination());
    EXPECT_EQ(model.destination()->url, destinationFolder);
    settle();
    EXPECT_EQ(discovery->connectionsCalls, 0);
}

TEST_F(AppModelConnections, TheRememberedDestinationIsTakenAtStart) {
    makeModel();
    model.reset();
    AppModel second(discovery, services());
    ASSERT_TRUE(second.destination());
    EXPECT_EQ(second.destination()->url, destinationFolder);
}

TEST_F(AppModelConnections, LookingForTheDeviceTwiceReadsTheReportsOnce) {
    auto& model = makeModel();
    model.lookForDevice();
    model.lookForDevice();
    ASSERT_TRUE(waitUntil([&] { return discovery->asked >= 1; }));
    settle();
    EXPECT_EQ(discovery->connectionsCalls, 1);
}

TEST_F(AppModelConnections, AConnectedPhoneIsScannedAndBrowsedWithItsNewFilesByMonth) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 6);
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    const auto& browse = *model.screen().browse();
    EXPECT_EQ(browse.deviceName, QStringLiteral("Phone A"));
    ASSERT_TRUE(browse.storage);
    EXPECT_EQ(browse.totalCount, 6);
    EXPECT_EQ(browse.newCount, 6);
    EXPECT_EQ(browse.selectedCount, 0);
    EXPECT_EQ(browse.sections->size(), 3u);
    EXPECT_EQ(browse.availableSources, std::vector<MediaSource>{MediaSource::camera});
    EXPECT_NE(model.thumbnails(), nullptr);
}

TEST_F(AppModelConnections, APhoneWhoseStorageCannotBeReadIsStillBrowsedWithoutFigures) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 2);
    phone->storageFails = true;
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_FALSE(model.screen().browse()->storage);
    EXPECT_EQ(model.screen().browse()->totalCount, 2);
}

TEST_F(AppModelConnections, BusyShowsTheHolderAndTheRunningCameraClientsEachOnce) {
    programs = {"bash", "shotwell", "gthumb", "shotwell"};
    auto& model = makeModel();
    model.lookForDevice();
    discovery->report(DeviceConnection::busy(InterfaceHolder::app("4242, gvfsd-mtp")));
    ASSERT_TRUE(waitForKind(Kind::busy));
    EXPECT_EQ(*model.screen().busyHolder(), InterfaceHolder::app("4242, gvfsd-mtp"));
    EXPECT_EQ(model.busyCameraClients(), (QStringList{QStringLiteral("Shotwell"), QStringLiteral("gThumb")}));

    // A second busy report keeps the holder shown and refreshes the clients.
    programs = {};
    discovery->report(DeviceConnection::busy(InterfaceHolder::cameraService()));
    ASSERT_TRUE(waitUntil([&] { return model.busyCameraClients().isEmpty(); }));
    EXPECT_EQ(*model.screen().busyHolder(), InterfaceHolder::app("4242, gvfsd-mtp"));

    // Nothing attached and wrong USB mode leave the busy screen as it is.
    discovery->report(DeviceConnection::nothingAttached());
    discovery->report(DeviceConnection::wrongUSBMode());
    ASSERT_TRUE(discovery->waitUntilPosted(4));
    settle();
    EXPECT_EQ(kind(), Kind::busy);

    // A phone that opens passes through the empty screen straight into its scan.
    discovery->report(DeviceConnection::connected(fakePhone("A", 1)));
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::scanning || kind() == Kind::browse; }));
}

TEST_F(AppModelConnections, BusyOnTheBrowseScreenLetsGoOfThePhone) {
    auto& model = makeModel();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(fakePhone("A", 3)));
    ASSERT_TRUE(waitForKind(Kind::browse));
    discovery->report(DeviceConnection::busy(InterfaceHolder::cameraService()));
    ASSERT_TRUE(waitForKind(Kind::busy));
    EXPECT_EQ(*model.screen().busyHolder(), InterfaceHolder::cameraService());
    EXPECT_EQ(model.thumbnails(), nullptr);
}

TEST_F(AppModelConnections, WrongUSBModeDuringAScanCancelsItAndItsResultNeverShows) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingGate = std::make_shared<Gate>();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    discovery->report(DeviceConnection::wrongUSBMode());
    ASSERT_TRUE(waitForKind(Kind::wrongUSBMode));
    EXPECT_EQ(model.thumbnails(), nullptr);
    phone->listingGate->open();
    ASSERT_TRUE(model.waitForReleases(std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(kind(), Kind::wrongUSBMode);
}

TEST_F(AppModelConnections, UnpluggedDuringAScanShowsTheEmptyScreenAndPluggingBackScansAgain) {
    makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingGate = std::make_shared<Gate>();
    model->lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(waitForKind(Kind::empty));
    // Opened, not replaced: the stopped scan's listing may still be reading the phone's fields.
    phone->listingGate->open();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model->screen().browse()->totalCount, 3);
}

// The scan's success is already queued when the user cancels: it must not bring the browse
// screen back, nor end the next scan's bookkeeping.
TEST_F(AppModelConnections, AScanResultQueuedBeforeCancelIsNotApplied) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingGate = std::make_shared<Gate>();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    ASSERT_TRUE(waitUntil([&] { return phone->listingGate->hasWaiter(); }));

    // Let the scan finish without running the main thread: its result waits in the queue.
    const auto users = phone.use_count();
    phone->listingGate->open();
    for (int i = 0; i < 20000 && phone.use_count() >= users; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(phone.use_count(), users);

    model.cancelScan();
    EXPECT_EQ(kind(), Kind::empty);
    settle();
    EXPECT_EQ(kind(), Kind::empty);
    EXPECT_EQ(model.thumbnails(), nullptr);
}

// Unplugged and plugged back while the main thread was busy: the old scan's result comes after
// both reports and must leave the new scan alone.
TEST_F(AppModelConnections, AScanResultArrivingAfterAQuickReplugLeavesTheNewScanAlone) {
    makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingGate = std::make_shared<Gate>();
    model->lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    ASSERT_TRUE(waitUntil([&] { return phone->listingGate->hasWaiter(); }));

    discovery->report(DeviceConnection::nothingAttached());
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(discovery->waitUntilPosted(3));
    const auto firstGate = phone->listingGate;
    phone->listingGate = std::make_shared<Gate>(); // the new scan waits here
    const auto users = phone.use_count();
    firstGate->open();
    for (int i = 0; i < 20000 && phone.use_count() >= users; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LT(phone.use_count(), users);

    settle();
    ASSERT_TRUE(waitUntil([&] { return phone->listingGate->hasWaiter(); }));
    settle();
    EXPECT_EQ(kind(), Kind::scanning);
    phone->listingGate->open();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(phone->listings, 2);
}

TEST_F(AppModelConnections, CancelDismissesThePhoneUntilItIsUnpluggedOrAnotherConnects) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingGate = std::make_shared<Gate>();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    model.cancelScan();
    EXPECT_EQ(kind(), Kind::empty);

    // The same phone again: stays dismissed. (The gate is opened, not replaced: the cancelled
    // scan's listing may still be reading the phone's fields.)
    phone->listingGate->open();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(discovery->waitUntilPosted(2));
    settle();
    EXPECT_EQ(kind(), Kind::empty);

    // Another phone: the dismissal is forgotten and it is scanned.
    discovery->report(DeviceConnection::connected(fakePhone("B", 2)));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->deviceName, QStringLiteral("Phone B"));

    // Unplugged and plugged back, the first phone is scanned again.
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(waitForKind(Kind::empty));
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->deviceName, QStringLiteral("Phone A"));
}

TEST_F(AppModelConnections, CancelOutsideAScanChangesNothing) {
    auto& model = makeModel();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(fakePhone("A", 3)));
    ASSERT_TRUE(waitForKind(Kind::browse));
    model.cancelScan();
    EXPECT_EQ(kind(), Kind::browse);
    EXPECT_NE(model.thumbnails(), nullptr);
}

TEST_F(AppModelConnections, AFailedScanShowsItsTextAndDismissesThePhone) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 3);
    phone->listingFails = true;
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_EQ(*model.failure(), QStringLiteral("The phone stopped answering."));
    EXPECT_EQ(kind(), Kind::empty);
    EXPECT_EQ(model.thumbnails(), nullptr);

    phone->listingFails = false;
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(discovery->waitUntilPosted(2));
    settle();
    EXPECT_EQ(kind(), Kind::empty);
}

// Not the phone's doing: the phone stays shown, the user is told what is wrong with the data
// folder, and "Try again" looks through the phone once the log can be opened.
TEST_F(AppModelConnections, AnImportLogThatCannotBeOpenedStopsTheScanSayingWhyAndKeepsThePhone) {
    auto withServices = services();
    std::filesystem::create_directories(home / "blocked");
    withServices.importLogPath = home / "blocked"; // a folder, not a database file
    auto& model = makeModel(std::move(withServices));
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(fakePhone("A", 2)));
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.notice()->title, QStringLiteral("Quillomar can't use its data folder."));
    EXPECT_TRUE(model.notice()->message.contains(QString::fromStdString("“" + home.path().string() + "”")))
        << model.notice()->message.toStdString();
    EXPECT_TRUE(model.notice()->message.contains(QStringLiteral("unable to open database file")))
        << model.notice()->message.toStdString();
    EXPECT_FALSE(model.failure().has_value());
    ASSERT_EQ(kind(), Kind::scanning);
    EXPECT_TRUE(model.screen().scanning()->dataFolderProblem.has_value());

    std::filesystem::remove(home / "blocked");
    model.retryScan();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 2);
}

TEST_F(AppModelConnections, CancelOnAScanStoppedByTheDataFolderLetsThePhoneGo) {
    auto withServices = services();
    std::filesystem::create_directories(home / "blocked");
    withServices.importLogPath = home / "blocked";
    auto& model = makeModel(std::move(withServices));
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(fakePhone("A", 2)));
    ASSERT_TRUE(waitUntil([&] { return model.screen().scanning() && model.screen().scanning()->dataFolderProblem; }));
    model.cancelScan();
    EXPECT_EQ(kind(), Kind::empty);
    // Dismissed, as any cancelled scan: "Try again" no longer applies.
    std::filesystem::remove(home / "blocked");
    model.retryScan();
    settle();
    EXPECT_EQ(kind(), Kind::empty);
}

TEST_F(AppModelConnections, AFloodOfProgressEndsOnTheLastCount) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 10000);
    std::int64_t lastSeen = -1;
    int scanningUpdates = 0;
    QObject::connect(&model, &AppModel::screenChanged, [&] {
        if (const auto* scanning = model.screen().scanning()) {
            lastSeen = scanning->itemsSeen;
            ++scanningUpdates;
        }
    });
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(lastSeen, 10000);
    EXPECT_EQ(model.screen().browse()->totalCount, 10000);
}

// A phone still describing a folder's files has found them before it lists any: the scanning
// screen counts them then.
TEST_F(AppModelConnections, TheScanningScreenCountsFilesFoundBeforeTheyAreListed) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 40);
    phone->findsAhead = true;
    phone->listingGate = std::make_shared<Gate>();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    EXPECT_TRUE(waitUntil([&] {
        const auto* scanning = model.screen().scanning();
        return scanning != nullptr && scanning->itemsSeen == 40;
    }));
    phone->listingGate->open();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model.screen().browse()->totalCount, 40);
}

TEST_F(AppModelConnections, TheScanningScreenCountsElapsedSecondsOnTheTicker) {
    auto& model = makeModel();
    auto phone = fakePhone("A", 2);
    phone->listingGate = std::make_shared<Gate>();
    model.lookForDevice();
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::scanning));
    settle();
    EXPECT_EQ(model.screen().scanning()->elapsedSeconds, 0);
    clock.advance(std::chrono::milliseconds(10500));
    ASSERT_TRUE(waitUntil([&] { return model.screen().scanning()->elapsedSeconds == 10; }));
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(waitUntil([&] { return model.screen().scanning()->elapsedSeconds == 20; }));
    phone->listingGate->open();
    ASSERT_TRUE(waitForKind(Kind::browse));
}

// A discovery whose stream fails is told in the failure alert and the log, and otherwise ends as
// a stream that ends: the screen and the phone held stay as they were. Its text, from outside,
// reaches the alert with its control characters escaped, as names do.
TEST_F(AppModelConnections, AFailedDiscoveryIsToldAndLeavesTheScreenAsItWas) {
    struct Case {
        std::exception_ptr error;
        QString alert;
        std::string logged;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("The USB watch stopped\non bus 1.")),
         QStringLiteral("The USB watch stopped\\non bus 1."),
         "error: Looking for phones failed: The USB watch stopped\\non bus 1.\n"},
        {std::make_exception_ptr(std::runtime_error("Bus \x1b[31m1\x07 gone\x1b[0m.")),
         QStringLiteral("Bus \\x1b[31m1\\x07 gone\\x1b[0m."),
         "error: Looking for phones failed: Bus \\x1b[31m1\\x07 gone\\x1b[0m.\n"},
        {std::make_exception_ptr(42), QStringLiteral("An unknown error occurred."),
         "error: Looking for phones failed: An unknown error occurred.\n"},
    };
    for (const auto& c : cases) {
        discovery = std::make_shared<FakeDiscovery>();
        quillomar::testing::CapturedLog log("App");
        auto& model = makeModel();
        model.lookForDevice();
        discovery->report(DeviceConnection::connected(fakePhone("A", 2)));
        ASSERT_TRUE(waitForKind(Kind::browse));
        discovery->fail(c.error);
        ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
        EXPECT_EQ(*model.failure(), c.alert);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_EQ(kind(), Kind::browse);
        EXPECT_NE(model.thumbnails(), nullptr);
        model.waitForReleases(std::chrono::seconds(10));
        this->model.reset();
    }
}

TEST_F(AppModelConnections, TryAgainLooksAgainUntilTheNextReport) {
    auto& model = makeModel();
    model.retryDevice(); // not on the busy screen: nothing
    EXPECT_FALSE(model.isLookingForDevice());
    model.lookForDevice();
    discovery->report(DeviceConnection::busy(InterfaceHolder::free()));
    ASSERT_TRUE(waitForKind(Kind::busy));

    model.retryDevice();
    EXPECT_TRUE(model.isLookingForDevice());
    model.retryDevice(); // pending: ignored
    EXPECT_EQ(discovery->lookAgainCalls, 1);

    discovery->report(DeviceConnection::busy(InterfaceHolder::cameraService()));
    ASSERT_TRUE(waitUntil([&] { return !model.isLookingForDevice(); }));
}

TEST_F(AppModelConnections, TryAgainEndsOnItsOwnWhenTheWindowPasses) {
    auto withServices = services();
    withServices.retryWindow = std::chrono::milliseconds(30);
    auto& model = makeModel(std::move(withServices));
    model.lookForDevice();
    discovery->report(DeviceConnection::busy(InterfaceHolder::free()));
    ASSERT_TRUE(waitForKind(Kind::busy));
    model.retryDevice();
    EXPECT_TRUE(model.isLookingForDevice());
    ASSERT_TRUE(waitUntil([&] { return !model.isLookingForDevice(); }));
    EXPECT_EQ(kind(), Kind::busy);
}

} // namespace
} // namespace quillomar::app::testing
