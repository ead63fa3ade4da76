// A copy is never its own original: with a destination inside the fixture phone's folder, a file
// "crossed" onto itself must not count as landed, and freeing space must never delete it.

#include "core/device/fixture_device_source.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/phone_original.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/phone_folder.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using Reason = FreeSpaceRefusal::Reason;

// Each test starts from one 2048-byte photo in a fixture phone folder inside a temporary folder,
// listed back as the single MediaFile that the test crosses and frees.
class OwnOriginal : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so temp_ exists before phoneFolder_ is
    // formed from it.
    OwnOriginal() : phoneFolder_(temp_ / "phone") {
        writePhoneFile(phoneFolder_, DevicePath{"DCIM", "Camera", "IMG_1.jpg"}, 2048);
        source_ = std::make_unique<FixtureDeviceSource>(phoneFolder_);
        // at(0) throws if the listing comes back empty. The one file written above is the only
        // entry.
        file_ = source_->listMediaFiles().collect().at(0);
    }

    // This is the phone file's place on this computer. Tests check it still stands after freeing
    // space.
    fs::path original() const { return source_->url(file_.path); }

    CrossingSummary crossInto(const fs::path& destination) {
        // The lambda is the destination check, and it always passes, so only the phone-folder
        // rules decide the outcome.
        return CrossingRunner(std::make_shared<FlatLayout>()).run({file_}, *source_, destination, log_, [] {
            return true;
        });
    }

    // Frees space for the file, as a run would after the record `destination` had been made.
    FreeSpaceSummary freeSpaceWithRecordAt(const fs::path& destination) {
        // The record is made only when none exists yet, because the log would refuse a second
        // record for the same file.
        if (!log_.landedFile(file_.identity()))
            log_.record(LandedFile{file_.identity(), std::string(64, '0'), destination, now()});
        return FreeSpaceRunner().freeSpace({file_}, *source_, log_);
    }

    TemporaryFolder temp_;
    fs::path phoneFolder_;
    std::unique_ptr<FixtureDeviceSource> source_;
    MediaFile file_;
    ImportLog log_ = ImportLog::inMemory();
};

// The destination is the original's own folder, so the target name is the original itself. Equal
// bytes still give a conflict, not a verified existing copy.
TEST_F(OwnOriginal, AFileCrossedOntoItselfIsAConflictAndIsNeverRecorded) {
    const CrossingSummary summary = crossInto(phoneFolder_ / "DCIM" / "Camera");
    EXPECT_TRUE(summary.verifiedExisting.empty());
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_EQ(summary.failed[0].kind, CrossingFailure::Kind::conflict(phoneFolder_ / "DCIM" / "Camera" / "IMG_1.jpg"));
    EXPECT_FALSE(log_.landedFile(file_.identity()));

    // No record was made, so freeing space has nothing to rely on and deletes nothing.
    const FreeSpaceSummary freed = FreeSpaceRunner().freeSpace({file_}, *source_, log_);
    EXPECT_TRUE(freed.deleted.empty());
    EXPECT_TRUE(fs::exists(original()));
}

TEST_F(OwnOriginal, FreeSpaceNeverDeletesAFileWhoseRecordedCopyIsOnThePhone) {
    fs::create_directories(temp_ / "elsewhere");
    // A hard link gives a second name outside the phone folder for the same file.
    fs::create_hard_link(original(), temp_ / "elsewhere" / "IMG_1.jpg");
    // A path through this link leads back into the phone's DCIM folder.
    fs::create_directory_symlink(phoneFolder_ / "DCIM", temp_ / "link-into-phone");
    struct Case {
        std::string label;
        fs::path recorded;
    };
    for (const Case& c : {
             Case{"the phone's file itself", original()},
             Case{"the phone's file through a link to its folder", temp_ / "link-into-phone" / "Camera" / "IMG_1.jpg"},
             Case{"a hard link to the phone's file", temp_ / "elsewhere" / "IMG_1.jpg"},
         }) {
        SCOPED_TRACE(c.label);
        // A fresh log per case keeps an earlier case's record from making the guard in
        // freeSpaceWithRecordAt skip this case's path.
        log_ = ImportLog::inMemory();
        const FreeSpaceSummary freed = freeSpaceWithRecordAt(c.recorded);
        EXPECT_TRUE(freed.deleted.empty());
        // The refusal carries the recorded path as it was given, not the phone path it leads to.
        EXPECT_EQ(freed.refused, (std::vector<FreeSpaceRefusal>{{file_, Reason::landedCopyOnThePhone(c.recorded)}}));
        EXPECT_TRUE(fs::exists(original()));
    }
}

TEST_F(OwnOriginal, ACopyLandedInsideThePhonesFolderIsNoProof) {
    const CrossingSummary summary = crossInto(phoneFolder_ / "Backup");
    // The crossing counts this copy as landed. Only freeing space treats it as no proof.
    ASSERT_EQ(summary.landed.size(), 1u) << "the bytes do land";
    const FreeSpaceSummary freed = FreeSpaceRunner().freeSpace({file_}, *source_, log_);
    EXPECT_TRUE(freed.deleted.empty());
    ASSERT_EQ(freed.refused.size(), 1u);
    // Only the code is compared, because the reason's path is the landed destination chosen by the
    // layout.
    EXPECT_EQ(freed.refused[0].reason.code(), Reason::Code::landedCopyOnThePhone);
    EXPECT_TRUE(fs::exists(original()));
}

TEST_F(OwnOriginal, ACopyOutsideThePhonesFolderStillProvesItself) {
    const CrossingSummary summary = crossInto(temp_ / "Photos");
    ASSERT_EQ(summary.landed.size(), 1u);
    // temp_/Photos shares the temp_ prefix with the phone folder but is not inside it.
    EXPECT_FALSE(liesOnThePhone(summary.landed[0].destination, file_, *source_));
    const FreeSpaceSummary freed = FreeSpaceRunner().freeSpace({file_}, *source_, log_);
    // This is the one case where freeing space deletes, so afterwards the original is gone.
    EXPECT_EQ(freed.deleted, (std::vector<MediaFileIdentity>{file_.identity()}));
    EXPECT_FALSE(fs::exists(original()));
}

} // namespace
} // namespace quillomar
