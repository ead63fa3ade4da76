// A destination drive that goes away or stops answering, on real drives, through the model: the
// drive unmounted while space is freed on the phone, and an ext4 drive frozen (as fsfreeze does)
// in the middle of a crossing.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/real_drives.h"

#include "core/landing/import_log.h"
#include "tests/support/frozen_drive.h"

#include <atomic>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;
namespace fs = std::filesystem;

class DestinationDriveLoss : public ModelHarness, public ::testing::WithParamInterface<RealDrive::Kind> {
protected:
    AppModelServices realServices() {
        auto withServices = services();
        withServices.mounts = MountTable::system();
        return withServices;
    }

    // Browses `phone` (reported connected now) with every file selected.
    void browse(const std::shared_ptr<FakePhone>& phone) {
        discovery->report(DeviceConnection::connected(phone));
        ASSERT_TRUE(waitUntil([&] { return phone->listings > 0 && kind() == Kind::browse; }));
        model->selectAll();
    }

    const fs::path mountPoint = home / "media" / "F1";
};

// The drive is unmounted after the first deletion, its mount folder left behind, empty and
// writable: the next file is kept because its drive is not available, and nothing more is asked
// of the phone. The landed screen says so; the phone's header and screen stay as they were.
TEST_P(DestinationDriveLoss, TheDriveUnmountedWhileFreeingSpaceStopsTheDeletionsAtOnce) {
    QUILLOMAR_SKIP_WITHOUT_MOUNTS();
    RealDrive drive(GetParam(), home.path(), 16 * 1024);
    if (auto skip = drive.mountAt(mountPoint); !skip.empty()) GTEST_SKIP() << skip.substr(6);
    destinationFolder = mountPoint / "Photos";
    makeModel(realServices());
    model->lookForDevice();
    const auto phone = fakePhone("A", 4);
    browse(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    ASSERT_EQ(model->screen().landed()->landed->size(), 4u);

    std::atomic<int> deletions{0};
    phone->beforeDelete = [&](const MediaFile&) {
        if (++deletions == 2) drive.unmountFrom(mountPoint);
    };
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));

    ASSERT_TRUE(fs::is_directory(mountPoint) && fs::is_empty(mountPoint));
    const auto* outcome = model->screen().landed()->freeSpace.outcome();
    // The second file's deletion was asked before the drive went; it was proven then.
    EXPECT_EQ(phone->deletedNames().size(), 2u);
    EXPECT_EQ(outcome->deletedCount, 2);
    EXPECT_EQ(outcome->keptCount, 1);
    EXPECT_EQ(outcome->keptReasons, QStringList{QStringLiteral("The disk the copy landed on is not available.")});
    EXPECT_EQ(outcome->stoppedEarly,
              std::optional(QStringLiteral("The destination drive is not available, so no more copies could be "
                                           "proven. 1 item was not tried and is still on the phone.")));
    EXPECT_FALSE(outcome->phoneWentAway);
    EXPECT_TRUE(outcome->stillToDelete.empty());
    // The phone is still there: leaving the landed screen shows it.
    model->leaveLanded();
    EXPECT_EQ(kind(), Kind::browse);
}

INSTANTIATE_TEST_SUITE_P(Drives, DestinationDriveLoss, ::testing::Values(RealDrive::Kind::tmpfs, RealDrive::Kind::ext4),
                         [](const ::testing::TestParamInfo<RealDrive::Kind>& info) {
                             return std::string(RealDrive::name(info.param));
                         });

// A crossing onto an ext4 drive that is frozen as the second file starts to cross.
class FrozenDestination : public ModelHarness {
protected:
    void SetUp() override {
        QUILLOMAR_SKIP_WITHOUT_MOUNTS();
        if (auto skip = drive.mountAt(mountPoint); !skip.empty()) GTEST_SKIP() << skip.substr(6);
        destinationFolder = mountPoint / "Photos";
        auto withServices = services();
        withServices.mounts = MountTable::system();
        withServices.destinationSilence = std::chrono::milliseconds(300);
        makeModel(std::move(withServices));
        model->lookForDevice();
        // The second file's bytes are asked for once its partial file is made: the drive freezes
        // then, and writing them waits.
        phone->beforeRead = [this](int read) {
            if (read == 2) freezing = freezer.freeze();
        };
        discovery->report(DeviceConnection::connected(phone));
        ASSERT_TRUE(waitForKind(Kind::browse));
        model->selectAll();
        startCrossing(*model);
        ASSERT_EQ(kind(), Kind::crossing);
        ASSERT_TRUE(waitUntil([&] { return freezer.frozen() || kind() != Kind::crossing; }));
        if (!freezing.empty()) GTEST_SKIP() << freezing.substr(6);
    }

    void TearDown() override {
        freezer.thaw();
        ModelHarness::TearDown();
    }

    const CrossingState& crossing() const { return *model->screen().crossing(); }

    std::int64_t recorded() {
        auto log = ImportLog::open(home / "data" / "import-log.sqlite");
        return log.landedCount(DeviceIdentifier("A"));
    }

    bool anyPartial() const {
        for (const auto& entry : fs::recursive_directory_iterator(destinationFolder))
            if (entry.path().filename().string().rfind(".quillomar-partial-", 0) == 0) return true;
        return false;
    }

    const fs::path mountPoint = home / "media" / "F1";
    RealDrive drive{RealDrive::Kind::ext4, home.path(), 16 * 1024};
    quillomar::testing::DriveFreezer freezer{mountPoint};
    std::string freezing; // why the drive could not be frozen, if it could not
    std::shared_ptr<FakePhone> phone = fakePhone("A", 4);
};

// Some time with no byte written, and the crossing screen says the drive is not answering. Cancel
// says at once that the run is stopping, and offers nothing more to press; once the drive answers,
// the run ends as cancelled: the browse screen, with the file that landed recorded, and the file
// that was crossing neither recorded nor left half-written.
TEST_F(FrozenDestination, CancelSaysAtOnceThatTheRunIsStoppingAndItEndsCancelledWhenTheDriveAnswers) {
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::crossing && crossing().destinationNotAnswering; }));
    EXPECT_EQ(crossing().headline(english()), QStringLiteral("Destination not answering \u00B7 1 of 4 landed"));
    EXPECT_EQ(crossing().footnote(english()),
              QStringLiteral("The destination drive is not answering. The crossing goes on when it answers; check "
                             "its cable or connection."));

    model->cancelCrossing();
    ASSERT_EQ(kind(), Kind::crossing);
    EXPECT_TRUE(crossing().stopping);
    EXPECT_EQ(crossing().headline(english()), QStringLiteral("Stopping \u00B7 1 of 4 landed"));
    EXPECT_EQ(crossing().footnote(english()),
              QStringLiteral("The destination drive is not answering. The crossing stops when it answers."));
    // Still so a while later: the worker waits in the drive.
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitUntil([&] { return waited.elapsed() > 500; }));
    EXPECT_EQ(kind(), Kind::crossing);
    EXPECT_TRUE(crossing().stopping && crossing().destinationNotAnswering);

    freezer.thaw();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model->screen().browse()->totalCount, 3);
    EXPECT_EQ(recorded(), 1);
    EXPECT_FALSE(anyPartial());
}

// Left alone, the run goes on once the drive answers: every file lands and is recorded.
TEST_F(FrozenDestination, TheRunGoesOnWhenTheDriveAnswersAgain) {
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::crossing && crossing().destinationNotAnswering; }));
    freezer.thaw();
    ASSERT_TRUE(waitUntil([&] { return kind() != Kind::crossing || !crossing().destinationNotAnswering; }));
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_EQ(model->screen().landed()->landed->size(), 4u);
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    EXPECT_EQ(recorded(), 4);
    EXPECT_FALSE(anyPartial());
}

// Quitting never waits for a worker stuck in the frozen drive; it ends once the drive answers.
TEST_F(FrozenDestination, QuittingDoesNotWaitForAWorkerStuckInTheDrive) {
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::crossing && crossing().destinationNotAnswering; }));
    const auto started = std::chrono::steady_clock::now();
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    freezer.thaw();
    for (int i = 0; i < 20000 && phone.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(phone.use_count(), 1);
}

} // namespace
} // namespace quillomar::app::testing
