// Freeing space through the model and the real libmtp: a cable pulled while deleting, a file gone
// from the phone, a phone that refuses every deletion, a copy changed since it landed, and a
// second run after a failed one.

#include "tests/app/model/app_model_over_mtp.h"

#include "app/model/app_model.h"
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

// The cable comes out while the ninth of twenty is deleted: the run ends there, counts the eight
// the phone confirmed, says the ninth may have been deleted and the rest are still on the phone.
TEST_F(AppModelOverMTP, ACablePulledWhileDeletingEndsTheRunAndSaysWhatMayHaveBeenDeleted) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 20);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    ASSERT_EQ(landed().landed->size(), 20u);
    const std::string ninth = (*landed().landed)[8].name();

    phone.pullCableInsteadOfAnswering(op::deleteObject, 9);
    ASSERT_TRUE(freeSpace());
    const app::FreeSpaceOutcome& outcome = *landed().freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 8);
    EXPECT_EQ(outcome.keptCount, 0);
    EXPECT_EQ(outcome.keptFootnote(),
              QString::fromStdString("The phone was disconnected while deleting. " + ninth +
                                     " may have been deleted. 11 items were not tried and are still on the phone."));
    EXPECT_EQ(phone.count(op::deleteObject), 9u);
    EXPECT_EQ(landed().freeSpaceBody(), QStringLiteral("8 items were deleted from Ada's Model 7."));
    EXPECT_FALSE(landed().offersDeletion());
}

// Deleted on the phone after the scan: its own reason, neither a read error nor "still on your
// phone".
TEST_F(AppModelOverMTP, AFileNoLongerOnThePhoneHasItsOwnReason) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 3);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(phone.removeObject(photos[1]));
    ASSERT_TRUE(crossEverything());

    EXPECT_EQ(landed().landed->size(), 2u);
    ASSERT_EQ(landed().failures->size(), 1u);
    EXPECT_EQ(landed().failures->front().reason, "IMG_00002.jpg is no longer on the phone.");
    EXPECT_EQ(landed().footnote(), QStringLiteral("1 item was no longer on the phone."));
}

// A phone that refuses every deletion while it lists its files: one sentence for all, in plain
// words, that does not call it locked, and the deletion offered again for when the phone allows it.
TEST_F(AppModelOverMTP, APhoneThatRefusesEveryDeletionSaysSoOnceAndCanBeAskedAgain) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 9);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    phone.failOperation({op::deleteObject, ptp::response::accessDenied, std::nullopt});
    ASSERT_TRUE(freeSpace());
    EXPECT_EQ(landed().freeSpace.outcome()->keptFootnote(),
              QStringLiteral("9 items were kept on the phone. The phone refused to delete 9 items, though it still "
                             "lists them."));
    ASSERT_TRUE(landed().offersDeletion());
    EXPECT_EQ(landed().filesToDelete().size(), 9u);

    phone.clearFailures();
    ASSERT_TRUE(freeSpace());
    EXPECT_EQ(landed().freeSpace.outcome()->deletedCount, 9);
    EXPECT_FALSE(landed().freeSpace.outcome()->keptFootnote().has_value());
    EXPECT_FALSE(landed().offersDeletion());
    EXPECT_EQ(phone.count(op::deleteObject), 18u);
}

// The copies' drive keeps a clock a minute ahead of the computer's, so every copy is written later
// than its record says it landed. One copy is then rewritten with as many zeros at once, another
// seven seconds later with its times put back (as a copying tool or a sync client does): their
// originals stay on the phone. The untouched ones are deleted, whatever their times say.
TEST_F(AppModelOverMTP, ACopyChangedSinceItLandedKeepsItsOriginalWhateverItsTimesSay) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 4);
    clock = [] { return now() - std::chrono::minutes(1); };
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    ASSERT_EQ(landed().landed->size(), 4u);

    const auto rewrite = [](const std::filesystem::path& copy) {
        const auto size = std::filesystem::file_size(copy);
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    };
    const auto zeros = copyOf("IMG_00001.jpg");
    rewrite(zeros);
    const auto putBack = copyOf("IMG_00002.jpg");
    struct stat before {};
    ASSERT_EQ(::stat(putBack.c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::seconds(7));
    rewrite(putBack);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, putBack.c_str(), times, 0), 0);

    ASSERT_TRUE(freeSpace());
    const app::FreeSpaceOutcome& outcome = *landed().freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 2);
    EXPECT_EQ(outcome.keptCount, 2);
    EXPECT_EQ(outcome.keptReasons, QStringList{QStringLiteral("The copy on this computer was changed after it landed.")});
    EXPECT_TRUE(phone.hasObject(photos[0]));
    EXPECT_TRUE(phone.hasObject(photos[1]));
    EXPECT_FALSE(phone.hasObject(photos[2]));
    EXPECT_FALSE(phone.hasObject(photos[3]));
}

// Ten landed files: two copies changed since they landed, and a phone that refuses three of the
// deletions. Later the phone lets the second run delete those three; the outcome then counts
// what both runs deleted and still says which files were kept, and why.
TEST_F(AppModelOverMTP, ASecondDeletionRunKeepsTheFirstRunsStory) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 10);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    ASSERT_EQ(landed().landed->size(), 10u);
    std::ofstream(copyOf("IMG_00001.jpg"), std::ios::binary | std::ios::app) << "x";
    {
        const auto copy = copyOf("IMG_00002.jpg");
        const auto size = std::filesystem::file_size(copy);
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    }
    for (std::size_t i = 2; i < 5; ++i)
        phone.failOperation({op::deleteObject, ptp::response::accessDenied, photos[i]});
    const QString grown = QStringLiteral("The copy on this computer is 2002 bytes, not the 2001 that landed.");
    const QString changed = QStringLiteral("The copy on this computer was changed after it landed.");

    ASSERT_TRUE(freeSpace());
    EXPECT_EQ(landed().freeSpace.outcome()->deletedCount, 5);
    EXPECT_EQ(landed().freeSpace.outcome()->keptFootnote(),
              QStringLiteral("5 items were kept on the phone. ") + changed + QLatin1Char(' ') + grown +
                  QStringLiteral(" The phone refused to delete 3 items, though it still lists them."));
    ASSERT_TRUE(landed().offersDeletion());
    EXPECT_EQ(landed().confirmation().title, QStringLiteral("Delete 3 landed items from Ada's Model 7?"));

    phone.clearFailures();
    ASSERT_TRUE(freeSpace());
    const app::FreeSpaceOutcome& outcome = *landed().freeSpace.outcome();
    EXPECT_EQ(landed().freeSpaceBody(), QStringLiteral("8 items were deleted from Ada's Model 7."));
    EXPECT_EQ(outcome.keptCount, 2);
    EXPECT_EQ(outcome.keptFootnote(), QStringLiteral("2 items were kept on the phone. ") + changed + QLatin1Char(' ') + grown);
    EXPECT_FALSE(landed().offersDeletion());
    for (std::size_t i = 0; i < photos.size(); ++i) EXPECT_EQ(phone.hasObject(photos[i]), i < 2) << i;
}

// The phone locks while deleting: it lists no storage and answers every deletion with Invalid
// Object Handle. None of the files is said to be gone from the phone: the phone is told as locked,
// and once it is unlocked the same files are deleted.
TEST_F(AppModelOverMTP, APhoneThatLocksWhileDeletingIsToldAsLockedAndItsFilesStayOffered) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 3);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    phone.setLocked(true);
    ASSERT_TRUE(freeSpace());
    const app::FreeSpaceOutcome& outcome = *landed().freeSpace.outcome();
    EXPECT_EQ(outcome.deletedCount, 0);
    EXPECT_EQ(outcome.keptCount, 3);
    EXPECT_TRUE(outcome.goneNotes.isEmpty());
    EXPECT_EQ(outcome.keptFootnote(),
              QStringLiteral("3 items were kept on the phone. The phone would not let 3 items be deleted. Unlock it "
                             "and check that it allows file access, then try again."));
    EXPECT_EQ(landed().freeSpaceBody(), QStringLiteral("Nothing was deleted from Ada's Model 7."));
    ASSERT_TRUE(landed().offersDeletion());
    EXPECT_EQ(landed().filesToDelete().size(), 3u);
    for (const std::uint32_t photo : photos) EXPECT_TRUE(phone.hasObject(photo));

    phone.setLocked(false);
    ASSERT_TRUE(freeSpace());
    EXPECT_EQ(landed().freeSpace.outcome()->deletedCount, 3);
    EXPECT_FALSE(landed().offersDeletion());
    for (const std::uint32_t photo : photos) EXPECT_FALSE(phone.hasObject(photo));
}

// A read-only storage: said once, with its reason, and not offered again.
TEST_F(AppModelOverMTP, AReadOnlyStorageIsSaidOnceWithItsReason) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 4);
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    phone.failOperation({op::deleteObject, ptp::response::storeReadOnly, std::nullopt});
    ASSERT_TRUE(freeSpace());
    EXPECT_EQ(landed().freeSpace.outcome()->keptFootnote(),
              QStringLiteral("4 items were kept on the phone. The phone refused to delete 4 items because its "
                             "storage is read-only."));
    EXPECT_FALSE(landed().offersDeletion());
}

} // namespace
} // namespace quillomar::testing
