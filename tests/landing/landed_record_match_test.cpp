/*
 * Tests the rules that decide whether a record in the import log and a file the phone lists name
 * the same file, and which record then speaks for that file. The date rule is checked on its own
 * through apartByAZoneShift and also through namesTheSameFile, with every other part of the key
 * held equal. A CurrentVolumes either holds the phone's volumes, holds none, or asks a test phone,
 * and the storage-rename cases check it in each of these forms. The Records fixture writes copies
 * into a temporary folder and records them in an in-memory ImportLog before copyStands,
 * standingRecordsOf and recordOf are asked.
 */
#include "core/landing/landed_record_match.h"

#include "core/concurrency/cancellation.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::writeFile;

// One fixed recorded date in whole seconds; every identity here starts from it, and the cases move
// it by durations.
const Instant landedDate = instantFromSecondsSince1970(1718000000);

// Builds the identity the tests treat as recorded: one phone, "Internal shared storage",
// DCIM/Camera/IMG_1.jpg, 2048 bytes, landedDate. Each case changes only the part it is about.
MediaFileIdentity identityOf(std::optional<std::string> volume = "Internal shared storage",
                             std::optional<Instant> date = landedDate, std::uint64_t size = 2048,
                             DevicePath path = {"DCIM", "Camera", "IMG_1.jpg"}) {
    return MediaFileIdentity{DeviceIdentifier("R58M12345"), std::move(volume), std::move(path), size, date};
}

// --- Dates moved by a change of time zone ---------------------------------------------------------

struct ShiftCase {
    const char* name;
    std::chrono::microseconds shift; // the listed date minus the recorded one
    bool matches;
};

// Makes gtest print a failing case by its name rather than by its bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class ZoneShift : public ::testing::TestWithParam<ShiftCase> {};

// With the volumes not known, no storage rename can help, so namesTheSameFile must agree with the
// date rule alone.
TEST_P(ZoneShift, MatchesWholeQuarterHoursUpToTwentySixHours) {
    const ShiftCase& c = GetParam();
    CurrentVolumes volumes(std::nullopt);
    const MediaFileIdentity recorded = identityOf();
    // The listed identity keeps the recorded volume, so the date is the only thing that differs.
    const MediaFileIdentity listed = identityOf(recorded.volume, landedDate + c.shift);
    EXPECT_EQ(landedRecord::apartByAZoneShift(listed.modifiedAt, recorded.modifiedAt), c.matches);
    EXPECT_EQ(landedRecord::namesTheSameFile(listed, recorded, volumes), c.matches);
}

// A match is a whole number of quarter hours within 26 hours either way. For example, 5h45 is 23
// quarters and matches, and 26h is 104 quarters and matches. 7 minutes is not a whole quarter,
// 26h15 is past the limit, and 1h plus 1s is off by a second, so none of these three match.
INSTANTIATE_TEST_SUITE_P(
    LandedRecord, ZoneShift,
    ::testing::Values(ShiftCase{"Equal", 0us, true}, ShiftCase{"AQuarterHour", 15min, true},
                      ShiftCase{"MinusAnHour", -1h, true}, ShiftCase{"FiveHoursFortyFive", 5h + 45min, true},
                      ShiftCase{"MinusNineAndAHalfHours", -(9h + 30min), true}, ShiftCase{"TwentySixHours", 26h, true},
                      ShiftCase{"MinusTwentySixHours", -26h, true}, ShiftCase{"SevenMinutes", 7min, false},
                      ShiftCase{"AnHourAndASecond", 1h + 1s, false}, ShiftCase{"OneSecond", 1s, false},
                      ShiftCase{"TwentySixHoursAndAQuarter", 26h + 15min, false},
                      ShiftCase{"MinusTwentySevenHours", -27h, false},
                      // The key's whole milliseconds decide: 0.4 ms off rounds to the same count.
                      ShiftCase{"AnHourAndLessThanHalfAMillisecond", 1h + 400us, true},
                      ShiftCase{"AnHourAndAMillisecond", 1h + 1ms, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent date on either side never counts as a shift. Instant::min against Instant::max must
// also be false, whichever way round the pair is given.
TEST(LandedRecord, DatesThatCannotBeComparedAreNoZoneShift) {
    EXPECT_FALSE(landedRecord::apartByAZoneShift(std::nullopt, std::nullopt));
    EXPECT_FALSE(landedRecord::apartByAZoneShift(landedDate, std::nullopt));
    EXPECT_FALSE(landedRecord::apartByAZoneShift(std::nullopt, landedDate));
    EXPECT_FALSE(landedRecord::apartByAZoneShift(Instant::min(), Instant::max()));
    EXPECT_FALSE(landedRecord::apartByAZoneShift(Instant::max(), Instant::min()));
}

// --- Which identities name the same file -----------------------------------------------------------

struct SameFileCase {
    const char* name;
    MediaFileIdentity listed;
    std::optional<DeviceSource::Volumes> reported; // the phone's volumes now; absent: not known
    bool matches;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

// Recorded: "Internal shared storage", DCIM/Camera/IMG_1.jpg, 2048 bytes, landedDate.
TEST_P(SameFile, OnlyATimeZoneOrARenamedStorageMovesTheKey) {
    const SameFileCase& c = GetParam();
    // These volumes are given directly and are never asked of a phone.
    CurrentVolumes volumes(c.reported);
    EXPECT_EQ(landedRecord::namesTheSameFile(c.listed, identityOf(), volumes), c.matches);
}

// The phone reports only this name in place of "Internal shared storage", as if the storage were
// renamed.
const std::string german = "Interner gemeinsamer Speicher";
const DeviceSource::Volumes renamed{german};
const DeviceSource::Volumes renamedWithCard{german, "SD-Karte"};
// Here the phone still has the recorded storage, so the listed "SD card" is another storage and
// not a rename of it.
const DeviceSource::Volumes bothThere{"Internal shared storage", "SD card"};

// A rename counts only when all of these hold: the date is exactly equal, the phone's volumes are
// known, and the listed volume is among them. A volume the phone does not report ("USB drive")
// never counts, and another volume beside the recorded one ("SD card") never counts either. A
// storage that now reports no description is taken as the same storage.
INSTANTIATE_TEST_SUITE_P(
    LandedRecord, SameFile,
    ::testing::Values(
        SameFileCase{"AnotherSize", identityOf("Internal shared storage", landedDate + 1h, 2049), std::nullopt, false},
        SameFileCase{"AnotherPath",
                     identityOf("Internal shared storage", landedDate + 1h, 2048, {"DCIM", "Camera", "IMG_2.jpg"}),
                     std::nullopt, false},
        SameFileCase{"AnotherPhone",
                     [] {
                         // Only the device differs from the recorded identity, and the date is
                         // shifted by a whole hour, so the phone alone decides the case.
                         auto identity = identityOf("Internal shared storage", landedDate + 1h);
                         identity.device = DeviceIdentifier("R58M99999");
                         return identity;
                     }(),
                     std::nullopt, false},
        SameFileCase{"ListedWithoutADate", identityOf("Internal shared storage", std::nullopt), std::nullopt, false},
        SameFileCase{"RenamedStorageSameDate", identityOf(german), renamed, true},
        SameFileCase{"RenamedStorageAndACardSameDate", identityOf(german), renamedWithCard, true},
        SameFileCase{"RenamedStorageAnotherDate", identityOf(german, landedDate + 1h), renamed, false},
        SameFileCase{"RenamedStorageVolumesNotKnown", identityOf(german), std::nullopt, false},
        SameFileCase{"AnotherStorageOfThePhone", identityOf("SD card"), bothThere, false},
        SameFileCase{"AStorageThePhoneDoesNotReport", identityOf("USB drive"), renamed, false},
        SameFileCase{"AStorageThatLostItsDescription", identityOf(std::nullopt), DeviceSource::Volumes{std::nullopt},
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// The recorded identity has no volume. While the phone still reports a storage without a
// description, that storage may be the recorded one, so the described "German" storage is not
// taken as the same storage.
TEST(LandedRecord, AStorageRecordedWithoutAVolumeIsRenamedOnlyWhenThePhoneHasNoSuchStorageNow) {
    const MediaFileIdentity recorded = identityOf(std::nullopt);
    CurrentVolumes described(DeviceSource::Volumes{german});
    EXPECT_TRUE(landedRecord::namesTheSameFile(identityOf(german), recorded, described));
    CurrentVolumes stillWithout(DeviceSource::Volumes{std::nullopt, german});
    EXPECT_FALSE(landedRecord::namesTheSameFile(identityOf(german), recorded, stillWithout));
}

// A phone that counts how often its storages are asked for, and may fail.
class VolumePhone final : public DeviceSource {
public:
    DeviceIdentifier identifier() const override { return DeviceIdentifier("R58M12345"); }
    std::string displayName() const override { return "Phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return {}; }
    Stream<Chunk> readFile(const MediaFile&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }
    std::optional<Volumes> volumes(std::stop_token) override {
        // Counts each question so a test can see how often CurrentVolumes asks.
        ++asked;
        // A set failure is thrown from volumes(), which shows how matching treats a phone that
        // cannot answer.
        if (failure) std::rethrow_exception(failure);
        return Volumes{german};
    }
    int asked = 0;
    std::exception_ptr failure;
};

// The first check has the same volume and only a zone shift, so it needs no volumes. The two
// rename checks after it must share a single question to the phone.
TEST(LandedRecord, ThePhonesStoragesAreAskedForOnceAndOnlyForARenamedVolume) {
    VolumePhone phone;
    CurrentVolumes volumes(phone, {});
    EXPECT_TRUE(
        landedRecord::namesTheSameFile(identityOf("Internal shared storage", landedDate + 1h), identityOf(), volumes));
    EXPECT_EQ(phone.asked, 0) << "the same volume needs no storages";
    EXPECT_TRUE(landedRecord::namesTheSameFile(identityOf(german), identityOf(), volumes));
    EXPECT_TRUE(landedRecord::namesTheSameFile(identityOf(german), identityOf(), volumes));
    // Two rename checks lead to one question, so CurrentVolumes keeps the phone's first answer.
    EXPECT_EQ(phone.asked, 1);
}

// An ordinary failure to read the volumes means no rename and no match. A CancellationError is
// passed on to the caller.
TEST(LandedRecord, APhoneWhoseStoragesCannotBeReadRenamedNothing) {
    VolumePhone phone;
    phone.failure = std::make_exception_ptr(std::runtime_error("The phone did not answer."));
    CurrentVolumes volumes(phone, {});
    EXPECT_FALSE(landedRecord::namesTheSameFile(identityOf(german), identityOf(), volumes));

    VolumePhone stopped;
    stopped.failure = std::make_exception_ptr(CancellationError());
    CurrentVolumes cancelled(stopped, {});
    EXPECT_THROW(landedRecord::namesTheSameFile(identityOf(german), identityOf(), cancelled), CancellationError);
}

// --- Records of a file in the log -------------------------------------------------------------------

MediaFile fileOf(const MediaFileIdentity& identity) {
    // Builds a listed file from an identity. The kind and handle are fixed, because the tests vary
    // only the identity.
    return MediaFile(identity.device, identity.volume, identity.path, identity.size, identity.modifiedAt,
                     MediaKind::photo, SourceHandle("65537:1"));
}

// Each test gets its own folder and in-memory log. land() writes the copy and records it in the
// log.
class Records : public ::testing::Test {
protected:
    // Records `identity` at `place` (under the test folder), with a copy of `copySize` bytes there
    // unless absent.
    LandedFile land(const MediaFileIdentity& identity, const std::string& place, std::optional<std::uint64_t> copySize,
                    double landedAt) {
        const fs::path destination = temp / place;
        fs::create_directories(destination.parent_path());
        // With copySize absent, no file is written, so the record points at nothing.
        if (copySize) writeFile(destination, std::string(*copySize, 'x'));
        // The hash is a fixed 64-character string that no test compares with the copy's bytes.
        LandedFile record{identity, std::string(64, 'a'), destination, instantFromSecondsSince1970(landedAt)};
        log.record(record);
        return record;
    }

    TemporaryFolder temp;
    ImportLog log = ImportLog::inMemory();
    // With the phone's volumes not known, none of these tests can match through a storage rename.
    CurrentVolumes notKnown{std::nullopt};
};

// The volumes "v" and "w" give each of these records its own identity. A copy stands only if it is
// a regular file of exactly the recorded size, so a larger file, a missing file and a folder all
// fail.
TEST_F(Records, ACopyStandsOnlyAsARegularFileOfTheRecordedSize) {
    const LandedFile standing = land(identityOf(), "a/IMG_1.jpg", 2048, 1);
    EXPECT_TRUE(landedRecord::copyStands(standing));
    const LandedFile larger = land(identityOf("v", landedDate), "b/IMG_1.jpg", 2049, 2);
    EXPECT_FALSE(landedRecord::copyStands(larger));
    const LandedFile missing = land(identityOf("w", landedDate), "c/IMG_1.jpg", std::nullopt, 3);
    EXPECT_FALSE(landedRecord::copyStands(missing));
    // A folder stands at the record's destination, with the record otherwise the same as one whose
    // copy stands.
    fs::create_directories(temp / "d" / "IMG_1.jpg");
    LandedFile folder = standing;
    folder.destination = temp / "d" / "IMG_1.jpg";
    EXPECT_FALSE(landedRecord::copyStands(folder));
}

// Five records are made, and only one of them is both the same file by the zone rule and has a
// copy that still stands. recordOf then gives that one record.
TEST_F(Records, OnlyRecordsOfTheFileWhoseCopyStandsAreFound) {
    const LandedFile anHourOff = land(identityOf("Internal shared storage", landedDate - 1h), "a/IMG_1.jpg", 2048, 1);
    land(identityOf("Internal shared storage", landedDate - 2h), "b/IMG_1.jpg", std::nullopt, 2); // copy gone
    land(identityOf("Internal shared storage", landedDate - 3h), "c/IMG_1.jpg", 1000, 3);         // copy changed
    land(identityOf("Internal shared storage", landedDate - 7min), "d/IMG_1.jpg", 2048, 4);       // no zone shift
    // A different path on the phone is never the same file, even with a shifted date and a copy
    // that stands.
    land(identityOf("Internal shared storage", landedDate - 1h, 2048, {"DCIM", "Camera", "IMG_2.jpg"}), "e/IMG_2.jpg",
         2048, 5);

    // The listed file carries the exact recorded date, and no record here has that date.
    const MediaFile file = fileOf(identityOf());
    EXPECT_THAT(landedRecord::standingRecordsOf(file, log, notKnown), ::testing::ElementsAre(anHourOff));
    EXPECT_EQ(landedRecord::recordOf(file, log, notKnown), anHourOff);
}

// A record under the listed file's exact key wins even though its copy is missing, over a shifted
// record whose copy stands.
TEST_F(Records, TheRecordUnderTheFilesKeySpeaksForItWhateverStandsThere) {
    land(identityOf("Internal shared storage", landedDate - 1h), "a/IMG_1.jpg", 2048, 1);
    const LandedFile exact = land(identityOf(), "b/IMG_1.jpg", std::nullopt, 2);
    EXPECT_EQ(landedRecord::recordOf(fileOf(identityOf()), log, notKnown), exact);
}

TEST_F(Records, RecordsOfTheFileAtTwoPlacesSpeakForNone) {
    // Two rows for one copy (a file recorded in two time zones by an older version) are one place.
    const LandedFile first = land(identityOf("Internal shared storage", landedDate - 1h), "a/IMG_1.jpg", 2048, 1);
    // This is the same destination spelled with "/./", so both rows name one place. Of the two
    // rows, recordOf gives the second, which was recorded later.
    LandedFile second{identityOf("Internal shared storage", landedDate - 2h), first.sha256,
                      temp.path().string() + "/a/./IMG_1.jpg", instantFromSecondsSince1970(2)};
    log.record(second);
    EXPECT_EQ(landedRecord::recordOf(fileOf(identityOf()), log, notKnown), second);

    // A copy at a second place makes the file recorded at two places. All three rows still stand,
    // but recordOf gives none of them.
    land(identityOf("Internal shared storage", landedDate + 1h), "b/IMG_1.jpg", 2048, 3);
    EXPECT_EQ(landedRecord::standingRecordsOf(fileOf(identityOf()), log, notKnown).size(), 3u);
    EXPECT_EQ(landedRecord::recordOf(fileOf(identityOf()), log, notKnown), std::nullopt);
}

} // namespace
} // namespace quillomar
