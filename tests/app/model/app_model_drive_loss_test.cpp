// A destination drive that goes away or stops answering, on real drives, through the model: the
// drive unmounted while space is freed on the phone.

#include "tests/app/model/model_harness.h"
#include "tests/app/model/real_drives.h"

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
    model->startCrossing();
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

} // namespace
} // namespace quillomar::app::testing
