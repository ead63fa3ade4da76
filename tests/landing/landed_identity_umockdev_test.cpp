// Which record a phone file matches, through the real libmtp against the software phone: the
// computer's time zone changed between two connections (MTP dates carry none), the phone's
// language renamed its storage, and two storages share one description.

#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/import_log.h"
#include "core/landing/manifest_scanner.h"
#include "tests/device/mtp_source_test_support.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/time_zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillomar::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class LandedIdentity : public PhoneSource {
protected:
    // A phone of three photos taken on one evening.
    void addPhotos(SoftwarePhone& phone, std::optional<std::uint32_t> storage = {}) {
        for (int number = 1; number <= 3; ++number) {
            phone.addFile("DCIM/Camera/IMG_000" + std::to_string(number) + ".jpg",
                          FileSpec(pattern(4000 + static_cast<std::size_t>(number), static_cast<unsigned>(number)))
                              .modified(at(2024, 6, 30, 20) + std::chrono::minutes(number)),
                          storage);
        }
    }

    // Opens the phone, lists it and closes it again, so that a time zone may change after.
    std::vector<MediaFile> listing(SoftwarePhone& phone) {
        auto source = plugInAndOpenSource(phone);
        if (source == nullptr) return {};
        std::vector<MediaFile> files = source->listMediaFiles().collect();
        source->close();
        phone.pullCable();
        return files;
    }

    Manifest scan(MTPDeviceSource& source) {
        ImportLog log = ImportLog::open(logFile);
        return ManifestScanner().scan(source, log, MediaRoots::defaults());
    }

    CrossingSummary cross(const std::vector<MediaFile>& files, MTPDeviceSource& source) {
        ImportLog log = ImportLog::open(logFile);
        return CrossingRunner(makeLayout(FolderLayout::flat)).run(files, source, destination, log);
    }

    std::vector<LandedFile> records(const DeviceIdentifier& device) {
        ImportLog log = ImportLog::open(logFile);
        return log.landedFiles(device);
    }

    TemporaryFolder temp;
    fs::path destination = temp / "Photos";
    fs::path logFile = temp / "import-log.sqlite";
};

// After a trip the phone's dates read 5 h 45 min earlier: the landed photos are not new, crossing
// a list made before still writes no second record, and freeing space proves them.
TEST_F(LandedIdentity, ATimeZoneChangeLeavesLandedFilesLanded) {
    PhoneIdentity identity;
    identity.clockUTCOffset = 0min; // the phone keeps its clock; the computer travels
    SoftwarePhone& phone = makePhone(identity);
    addPhotos(phone);
    std::vector<LandedFile> landed;
    std::vector<MediaFile> before;
    {
        const TimeZone home("UTC0");
        before = listing(phone);
        auto source = plugInAndOpenSource(phone);
        ASSERT_NE(source, nullptr);
        EXPECT_THAT(scan(*source).candidates, SizeIs(3));
        EXPECT_THAT(cross(before, *source).landed, SizeIs(3));
        landed = records(source->identifier());
        source->close();
        phone.pullCable();
    }
    ASSERT_THAT(landed, SizeIs(3));

    const TimeZone away("<+0545>-5:45");
    const std::vector<MediaFile> after = listing(phone);
    ASSERT_THAT(after, SizeIs(3));
    EXPECT_EQ(*before[0].modifiedAt - *after[0].modifiedAt, 5h + 45min) << "the dates moved with the zone";
    EXPECT_NE(before[0].identity().key(), after[0].identity().key());

    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const Manifest manifest = scan(*source);
    EXPECT_THAT(manifest.candidates, IsEmpty());
    EXPECT_THAT(manifest.alreadyLanded, SizeIs(3));

    const CrossingSummary crossed = cross(after, *source);
    EXPECT_THAT(crossed.landed, IsEmpty());
    EXPECT_THAT(crossed.failed, IsEmpty());
    ASSERT_THAT(crossed.verifiedExisting, SizeIs(3));
    EXPECT_EQ(crossed.verifiedExisting[0].identity, after[0].identity());
    EXPECT_EQ(records(source->identifier()), landed) << "no second record, and the records as they were";

    ImportLog log = ImportLog::open(logFile);
    const FreeSpaceSummary freed = FreeSpaceRunner().freeSpace(after, *source, log);
    EXPECT_THAT(freed.deleted, SizeIs(3));
    EXPECT_THAT(freed.refused, IsEmpty());
    EXPECT_EQ(phone.count(ptp::operation::deleteObject), 3u);
}

// The phone's language changed: its storage "Internal shared storage" is now "Interner
// gemeinsamer Speicher". The files landed under the old name are landed.
TEST_F(LandedIdentity, AStorageRenamedByTheLanguageLeavesLandedFilesLanded) {
    SoftwarePhone& english = makePhone();
    addPhotos(english);
    auto source = plugInAndOpenSource(english);
    ASSERT_NE(source, nullptr);
    EXPECT_THAT(cross(source->listMediaFiles().collect(), *source).landed, SizeIs(3));
    const std::vector<LandedFile> landed = records(source->identifier());
    source->close();
    english.pullCable();

    StorageSpec renamed;
    renamed.description = "Interner gemeinsamer Speicher";
    SoftwarePhone& german = makePhone(english.identity(), std::vector<StorageSpec>{renamed});
    addPhotos(german);
    source = plugInAndOpenSource(german);
    ASSERT_NE(source, nullptr);
    const std::vector<MediaFile> files = source->listMediaFiles().collect();
    ASSERT_THAT(files, SizeIs(3));
    EXPECT_EQ(files[0].volume, renamed.description);

    const Manifest manifest = scan(*source);
    EXPECT_THAT(manifest.candidates, IsEmpty());
    EXPECT_THAT(manifest.alreadyLanded, SizeIs(3));
    const CrossingSummary crossed = cross(files, *source);
    EXPECT_THAT(crossed.verifiedExisting, SizeIs(3));
    EXPECT_THAT(crossed.failed, IsEmpty());
    EXPECT_EQ(records(source->identifier()), landed);
}

// Internal storage and card are both called "Phone", and each holds a photo at the same path, of
// the same size and date, with other bytes. The card's photo is never taken for the internal one.
TEST_F(LandedIdentity, TwoStoragesOfOneDescriptionAreNeverTakenForOneAnother) {
    StorageSpec internal;
    internal.description = "Phone";
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "Phone";
    SoftwarePhone& phone = makePhone(PhoneIdentity{}, std::vector<StorageSpec>{internal, card});
    const auto taken = at(2024, 6, 30, 20);
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(4000, 1)).modified(taken), internal.id);
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(4000, 2)).modified(taken), card.id);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    const Manifest first = scan(*source);
    ASSERT_THAT(first.candidates, SizeIs(2));
    EXPECT_EQ(first.candidates[0].volume, "Phone") << "the phone's own storage keeps its volume";
    EXPECT_EQ(first.candidates[1].volume, "Phone (storage 131073)");
    EXPECT_NE(first.candidates[0].identity().key(), first.candidates[1].identity().key());

    // Both land in one flat folder: the card's photo meets the other at its name.
    const CrossingSummary crossed = cross(first.candidates, *source);
    EXPECT_THAT(crossed.landed, SizeIs(1));
    ASSERT_THAT(crossed.failed, SizeIs(1));
    EXPECT_TRUE(crossed.failed[0].kind.isConflict());

    const Manifest second = scan(*source);
    ASSERT_THAT(second.candidates, SizeIs(1)) << "the card's photo was never copied";
    EXPECT_EQ(second.candidates[0].volume, "Phone (storage 131073)");
    EXPECT_THAT(records(source->identifier()), SizeIs(1));
}

} // namespace
} // namespace quillomar::testing
