// Freeing space through the model after a crossing, over a phone in memory: what it deletes, the
// screens it leaves, and what keeps every file on the phone.

#include "tests/app/model/app_model_crossing_harness.h"
#include "tests/app/model/model_harness.h"

#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "tests/support/child_process.h"

#include <sys/stat.h>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

TEST_F(AppModelCrossing, FreeingSpaceDeletesTheLandedFilesAndRereadsTheFigures) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    const auto before = model->screen().landed()->storage;
    model->freeSpace();
    EXPECT_EQ(model->screen().landed()->freeSpace.deletingDone(), std::optional<int>(0));
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto& landed = *model->screen().landed();
    EXPECT_EQ(landed.freeSpace.outcome()->deletedCount, 3);
    EXPECT_EQ(landed.freeSpace.outcome()->keptCount, 0);
    EXPECT_EQ(phone->deletedNames().size(), 3u);
    ASSERT_TRUE(landed.storage && before);
    EXPECT_EQ(landed.storage->freeBytes, before->freeBytes + 3);
}

TEST_F(AppModelCrossing, WhileDeletingNeitherDoneNorReportsLeaveTheLandedScreen) {
    auto phone = fakePhone("A", 2);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    model->freeSpace();
    model->leaveLanded();
    tryAgain(*model);
    model->freeSpace();
    EXPECT_EQ(kind(), Kind::landed);
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    EXPECT_EQ(phone->deletedNames().size(), 2u);
}

TEST_F(AppModelCrossing, AnUnplugDuringDeletionEndsInTheOutcomeThenTheEmptyScreen) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    // The run waits at its first connection check until the unplug has reached the model, so the
    // report arrives while space is being freed whatever the threads' timing.
    const auto checked = std::make_shared<Gate>();
    phone->connectionGate = checked;
    phone->connected = false;
    model->freeSpace();
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(discovery->waitUntilPosted(2));
    settle();
    ASSERT_EQ(kind(), Kind::landed);
    checked->open();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    settle();
    ASSERT_EQ(kind(), Kind::landed);
    const auto& outcome = *model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 0);
    EXPECT_TRUE(outcome.stoppedEarly);
    // "Done": the phone is gone by now.
    model->leaveLanded();
    EXPECT_EQ(kind(), Kind::empty);
}

TEST_F(AppModelCrossing, AnImportLogThatCannotBeOpenedForFreeingSpaceKeepsEveryFile) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    const auto log = home / "data" / "import-log.sqlite";
    std::filesystem::rename(log, home / "data" / "moved.sqlite");
    std::filesystem::create_directories(log);
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    ASSERT_TRUE(model->failure());
    const auto& outcome = *model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 0);
    EXPECT_EQ(outcome.keptCount, 3);
    EXPECT_TRUE(phone->deletedNames().empty());
}

// The phone would not delete three files; one copy was gone. Asked again, the import log cannot be
// opened: the outcome still tells of the file the first run kept and why, beside the three.
TEST_F(AppModelCrossing, ASecondDeletionRunThatFailsKeepsTheFirstRunsReasons) {
    auto phone = fakePhone("A", 4);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    const auto& landedFiles = *model->screen().landed()->landed;
    std::filesystem::remove(makeLayout(FolderLayout::yearMonth)->folder(landedFiles[0], destinationFolder) /
                            landedFiles[0].name());
    phone->deleteError = "The phone said no.";
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const QString gone = QStringLiteral("The copy on this computer is no longer where it landed.");
    ASSERT_EQ(model->screen().landed()->freeSpace.outcome()->keptCount, 4);
    ASSERT_EQ(model->screen().landed()->filesToDelete().size(), 3u);

    phone->deleteError.clear();
    const auto log = home / "data" / "import-log.sqlite";
    std::filesystem::rename(log, home / "data" / "moved.sqlite");
    std::filesystem::create_directories(log);
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] {
        const auto* outcome = model->screen().landed()->freeSpace.outcome();
        return outcome != nullptr && !model->screen().landed()->freeSpace.deletingDone() && model->failure();
    }));
    const auto& outcome = *model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 0);
    EXPECT_EQ(outcome.keptCount, 4);
    EXPECT_EQ(outcome.keptReasons, QStringList{gone});
    EXPECT_TRUE(phone->deletedNames().empty());
}

TEST_F(AppModelCrossing, CopiesGoneFromTheDiskKeepEveryFileOnThePhoneWithOneReason) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    std::filesystem::remove_all(destinationFolder / "2024");
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const auto& outcome = *model->screen().landed()->freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 0);
    EXPECT_EQ(outcome.keptCount, 3);
    EXPECT_EQ(outcome.keptReasons.size(), 1);
    EXPECT_TRUE(phone->deletedNames().empty());
    EXPECT_FALSE(model->failure());
}

// A folder that is there but refuses writes is no unplugged drive: the alert and the bottom bar
// say that Quillomar cannot write there, and nothing starts. (Root ignores permissions: the child
// gives up that right first.)

} // namespace
} // namespace quillomar::app::testing
