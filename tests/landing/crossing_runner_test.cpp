/*
 * Drives CrossingRunner through the Crossing fixture, which pairs a scripted phone source with a
 * destination root and an import log. Each test adds files with a Script, and may script a
 * handle's stream, pre-record log entries or place items at the destination. It then runs the
 * runner and checks the summary, the outcome letters, the events, the log records and what the
 * root holds. Together the tests cover the consecutive-failure limit, event order, layout folders,
 * items already at the destination, the supersede rule, records made by others, failures from
 * reading versus writing, and an import log that cannot be written.
 */
#include "core/landing/crossing_runner.h"

#include "core/concurrency/cancellation.h"
#include "platform/file_system_error.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_crossing.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/captured_log.h"
#include "tests/support/printers.h"

#include "tests/support/error_of.h"
#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <stop_token>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::bytesOfFile;
using testing::chunked;
using testing::chunkSize;
using testing::Crossing;
using testing::flatRunner;
using testing::namesIn;
using testing::Script;
using testing::fileSize;
using testing::patternBytes;
using testing::readFile;
using testing::writeFile;

// --- Which files land, which fail, and when the run stops ------------------------------------

struct RunCase {
    std::string label;
    std::vector<Script> files;
    // The runner's consecutive-failure limit, handed to flatRunner.
    int limit;
    std::string outcomes;            // as Crossing::outcomes() gives them
    std::optional<int> stoppedAfter; // the stop's count, when the run stops early
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class RunOutcomes : public ::testing::TestWithParam<RunCase> {};

// Adds the case's files in order, runs once, and checks the letters, the summary's counts, the
// stop and what each file left in the log and the root.
TEST_P(RunOutcomes, FollowTheConsecutiveFailureRule) {
    const RunCase& param = GetParam();
    Crossing crossing;
    for (Script script : param.files) crossing.add(script);

    const CrossingSummary summary = crossing.run(flatRunner(param.limit));

    EXPECT_EQ(crossing.outcomes(), param.outcomes);
    // Letter tally: L is landed and V is verified existing. F and C (a conflict) both count as
    // failures. A '-' counts in none of the three.
    std::size_t landed = 0, verified = 0, failed = 0;
    for (char letter : param.outcomes) {
        landed += letter == 'L';
        verified += letter == 'V';
        failed += letter == 'F' || letter == 'C';
    }
    EXPECT_EQ(summary.landed.size(), landed);
    EXPECT_EQ(summary.verifiedExisting.size(), verified);
    EXPECT_EQ(summary.failed.size(), failed);
    // The failed list must equal the Failed events the fixture collected, in the same order.
    EXPECT_EQ(summary.failed, crossing.failedEvents()) << "the events mirror the summary";

    if (param.stoppedAfter) {
        ASSERT_TRUE(summary.stoppedEarly.has_value());
        EXPECT_EQ(summary.stoppedEarly->count(), *param.stoppedAfter);
        // The stop reports the reason of the failure that reached the limit, which is always the
        // last one in the list.
        EXPECT_EQ(summary.stoppedEarly->lastReason(), summary.failed.back().reason);
    } else {
        EXPECT_FALSE(summary.stoppedEarly.has_value());
    }

    // Whatever landed is the phone's bytes and is recorded; nothing unlanded is recorded; no
    // partial file stays; files never started were never read.
    for (std::size_t i = 0; i < crossing.files().size(); ++i) {
        const MediaFile& file = crossing.files()[i];
        const char outcome = param.outcomes[i];
        const auto record = crossing.log().landedFile(file.identity());
        // Only files marked L or V may have a record, whatever else happened in the run.
        EXPECT_EQ(record.has_value(), outcome == 'L' || outcome == 'V') << file.name();
        if (record) {
            EXPECT_EQ(record->destination, crossing.root() / file.name());
            // bytesOfFile is numbered from 1, so position i holds bytesOfFile(i + 1); the copy and
            // its recorded digest must both match it.
            EXPECT_EQ(readFile(record->destination), bytesOfFile(static_cast<int>(i) + 1));
            EXPECT_EQ(record->sha256, Sha256::hexDigest(bytesOfFile(static_cast<int>(i) + 1)));
        }
        if (outcome == '-') {
            // A file never started must show zero reads of its handle: the run does not open files
            // beyond where it stopped.
            EXPECT_EQ(crossing.source().reads(file.handle.rawValue()), 0) << file.name();
        }
    }
    // The root is inspected only if it exists, since namesIn is not called on an absent folder.
    if (fs::exists(crossing.root())) {
        for (const auto& name : namesIn(crossing.root()))
            EXPECT_EQ(name.rfind(".quillomar-partial-", 0), std::string::npos);
    }
}

using S = Script;
// Worked counts: in ALandedFileResetsTheCount, F F takes the count to 2, L resets it, and F F
// reaches only 2 again, so there is no stop. In ConflictsNeitherCountNorBreakTheRun, F F reaches
// 2, C leaves it at 2, and the next F makes 3 and stops, leaving file 5 as '-'. A limit of 0 or 1
// stops with count 1. When the last file brings the count to 3, the stop is still reported
// although nothing was left.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOutcomes,
    ::testing::Values(RunCase{"AllLand", {S::lands, S::lands, S::lands}, 3, "LLL", std::nullopt},
                      RunCase{"ALandedFileResetsTheCount",
                              {S::streamFails, S::streamFails, S::lands, S::endsEarly, S::streamFails},
                              3,
                              "FFLFF",
                              std::nullopt},
                      RunCase{"ConflictsNeitherCountNorBreakTheRun",
                              {S::streamFails, S::endsEarly, S::otherSizeThere, S::streamFails, S::lands},
                              3,
                              "FFCF-",
                              3},
                      RunCase{"AVerifiedFileResetsTheCount",
                              {S::streamFails, S::streamFails, S::sameAtDestination, S::streamFails, S::streamFails},
                              3,
                              "FFVFF",
                              std::nullopt},
                      RunCase{"ALimitOfZeroStopsAtTheFirstFailure", {S::lands, S::endsEarly, S::lands}, 0, "LF-", 1},
                      RunCase{"ALimitOfOneStopsAtTheFirstFailure", {S::streamFails, S::lands}, 1, "F-", 1},
                      RunCase{"TheLastFileFailingStopsWithoutAnythingLeft",
                              {S::lands, S::streamFails, S::streamFails, S::streamFails},
                              3,
                              "LFFF",
                              3},
                      RunCase{"EveryKindOfFileAtTheDestination",
                              {S::sameAtDestination, S::otherSizeThere, S::otherBytesThere, S::lands},
                              3,
                              "VCCL",
                              std::nullopt}),
    [](const auto& info) { return info.param.label; });

// A limit below one is stored as given (-2) yet behaves like the lowest limit: the first failure
// stops the run with count 1 and file 3 is never started.
TEST(CrossingRunner, ALimitSetBelowOneLaterStopsAtTheFirstFailureWithCountOne) {
    Crossing crossing;
    crossing.add(Script::lands);
    crossing.add(Script::streamFails);
    crossing.add(Script::lands);
    CrossingRunner runner = flatRunner(3);
    EXPECT_EQ(runner.maxConsecutiveFailures, 3);
    runner.maxConsecutiveFailures = -2;
    EXPECT_EQ(runner.maxConsecutiveFailures, -2) << "assigning stores the value unchanged";

    const CrossingSummary summary = crossing.run(runner);

    EXPECT_EQ(crossing.outcomes(), "LF-");
    ASSERT_TRUE(summary.stoppedEarly.has_value());
    EXPECT_EQ(summary.stoppedEarly->count(), 1);
}

// Events per file: Started with a 1-based index and the total, then Progress with cumulative
// bytesWritten, then one closing event. IMG_1 (3000 bytes) reports 1024, 2048 and 3000. IMG_3's
// stream fails after 1500 bytes, so its last progress is 1500.
TEST(CrossingRunner, ReportsEachFileInOrderWithItsPositionAndProgress) {
    Crossing crossing;
    crossing.add(Script::lands);
    crossing.add(Script::sameAtDestination);
    crossing.add(Script::streamFails);
    crossing.run(flatRunner());

    std::vector<std::string> seen;
    for (const auto& event : crossing.events()) {
        // The if-constexpr chain matches the known alternatives; the final branch takes every
        // other one, which here can only be Failed.
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, CrossingEvent::Started>) {
                    seen.push_back("started " + value.file.name() + " " + std::to_string(value.index) + "/" +
                                   std::to_string(value.of));
                } else if constexpr (std::is_same_v<T, CrossingEvent::Progress>) {
                    seen.push_back("progress " + value.file.name() + " " + std::to_string(value.bytesWritten));
                } else if constexpr (std::is_same_v<T, CrossingEvent::Landed>) {
                    seen.push_back("landed " + value.record.identity.path.description());
                } else if constexpr (std::is_same_v<T, CrossingEvent::VerifiedExisting>) {
                    seen.push_back("verified " + value.record.identity.path.description());
                } else {
                    seen.push_back("failed " + value.failure.file.name() + ": " + value.failure.reason.english());
                }
            },
            event.value());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "started IMG_1.jpg 1/3",
                        "progress IMG_1.jpg 1024",
                        "progress IMG_1.jpg 2048",
                        "progress IMG_1.jpg 3000",
                        "landed DCIM/Camera/IMG_1.jpg",
                        "started IMG_2.jpg 2/3",
                        "verified DCIM/Camera/IMG_2.jpg", // a reconciled file sends no progress
                        "started IMG_3.jpg 3/3",
                        "progress IMG_3.jpg 1024",
                        "progress IMG_3.jpg 1500",
                        "failed IMG_3.jpg: The phone stopped answering.",
                    }));
}

TEST(CrossingRunner, LandsUnderTheLayoutsFolderAndRecordsWhatLanded) {
    Crossing crossing;
    const MediaFile file = crossing.add(Script::lands);
    // yearMonth in UTC puts the fixture file under 2023/11, the year and month of its modification
    // time in UTC.
    const CrossingRunner runner(makeLayout(FolderLayout::yearMonth, Calendar::utc()));
    // Taken before the run so that landedAt can be bracketed between this moment and the time
    // after the run.
    const Instant before = now();

    const CrossingSummary summary = crossing.run(runner);

    const fs::path landed = crossing.root() / "2023" / "11" / "IMG_1.jpg";
    ASSERT_EQ(summary.landed.size(), 1u);
    const LandedFile& record = summary.landed[0];
    EXPECT_EQ(record.identity, file.identity());
    EXPECT_EQ(record.destination, landed);
    EXPECT_EQ(record.sha256, Sha256::hexDigest(bytesOfFile(1)));
    EXPECT_GE(record.landedAt, before);
    EXPECT_LE(record.landedAt, now());
    EXPECT_EQ(crossing.log().landedFile(file.identity()), record);
    EXPECT_EQ(readFile(landed), bytesOfFile(1));
    // landedBytes counts bytes actually copied: one file of fileSize.
    EXPECT_EQ(summary.landedBytes(), fileSize);
}

TEST(CrossingRunner, AnEmptyListReturnsAnEmptySummaryWhateverTheEnds) {
    // Variant 0: phone disconnected. Variant 1: destination check answers no. Variant 2: already
    // cancelled. With no files, each still returns an empty summary, never asks whether the phone
    // is connected, and logs only the totals line.
    for (int variant = 0; variant < 3; ++variant) {
        Crossing crossing;
        testing::CapturedLog captured("Crossing");
        std::stop_source stop;
        if (variant == 0) crossing.source().setConnected(false);
        if (variant == 2) stop.request_stop();
        const bool destinationThere = variant != 1;

        const CrossingSummary summary = crossing.run(
            flatRunner(), [&] { return destinationThere; }, stop.get_token());

        EXPECT_EQ(summary.landedCount(), 0);
        EXPECT_TRUE(summary.failed.empty());
        EXPECT_FALSE(summary.stoppedEarly.has_value());
        EXPECT_EQ(crossing.source().connectionChecks(), 0);
        EXPECT_EQ(captured.text(), "info: Crossing done: 0 landed, 0 verified existing, 0 failed\n");
    }
}

TEST(CrossingRunner, LogsEachFailureAndTheTotals) {
    // The log capture is made before the run so that it sees every line the "Crossing" logger
    // writes.
    Crossing crossing;
    testing::CapturedLog captured("Crossing");
    crossing.add(Script::lands);
    crossing.add(Script::endsEarly);
    crossing.add(Script::otherSizeThere);
    crossing.run(flatRunner());
    const std::string text = captured.text();
    // IMG_2 ends early at 2000 of 3000 bytes, which is logged as an error with the failure's full
    // reason.
    EXPECT_NE(text.find("error: File failed to land: IMG_2.jpg arrived with 2000 bytes but the phone reported 3000. "
                        "The copy was discarded.\n"),
              std::string::npos)
        << text;
    // The conflict on IMG_3 counts among the 2 failed in the totals but writes no failure line of
    // its own.
    EXPECT_EQ(text.find("File failed to land: A different"), std::string::npos) << "a conflict is not logged";
    EXPECT_NE(text.find("info: Crossing done: 1 landed, 0 verified existing, 2 failed\n"), std::string::npos) << text;
}

// --- Files already at the destination --------------------------------------------------------

TEST(CrossingRunner, AFileWithTheSameBytesIsRecordedAtItsPlaceWithoutCopying) {
    Crossing crossing;
    const MediaFile file = crossing.add(Script::sameAtDestination);
    // The item's modification time is kept to prove the runner never rewrote the file already
    // there.
    const auto modified = fs::last_write_time(crossing.root() / file.name());

    const CrossingSummary summary = crossing.run(flatRunner());

    ASSERT_EQ(summary.verifiedExisting.size(), 1u);
    const LandedFile& record = summary.verifiedExisting[0];
    EXPECT_EQ(record.destination, crossing.root() / "IMG_1.jpg");
    EXPECT_EQ(record.sha256, Sha256::hexDigest(bytesOfFile(1)));
    EXPECT_EQ(crossing.log().landedFile(file.identity()), record);
    EXPECT_TRUE(summary.landed.empty());
    // landedCount includes verified files, but landedBytes counts only copied bytes, so it is 0
    // here.
    EXPECT_EQ(summary.landedCount(), 1);
    EXPECT_EQ(summary.landedBytes(), 0u);
    EXPECT_EQ(namesIn(crossing.root()), std::set<std::string>{"IMG_1.jpg"}) << "no partial file was made";
    EXPECT_EQ(fs::last_write_time(crossing.root() / file.name()), modified);
    // The phone is read once, only to hash its bytes for the comparison.
    EXPECT_EQ(crossing.source().reads("h1"), 1) << "read once, to be hashed";
}

TEST(CrossingRunner, AConflictNamesTheItemThereAndKeepsIt) {
    struct Case {
        Script script;
        std::string reason;
        int phoneReads;
    };
    // otherSizeThere: sizes differ (1000 against 3000), so the conflict is known without reading
    // the phone. otherBytesThere: sizes agree, so the phone is read once to compare the contents.
    for (const Case& c : {Case{Script::otherSizeThere,
                               "A different file with this name is already there — 1000 bytes against 3000 on the "
                               "phone.",
                               0},
                          Case{Script::otherBytesThere,
                               "A different file with this name is already there, and its contents differ.", 1}}) {
        Crossing crossing;
        const MediaFile file = crossing.add(c.script);
        const std::string before = readFile(crossing.root() / file.name());

        const CrossingSummary summary = crossing.run(flatRunner());

        ASSERT_EQ(summary.failed.size(), 1u);
        EXPECT_EQ(summary.failed[0].file, file);
        // The conflict kind carries the path of the item found there, and that item is left
        // untouched.
        EXPECT_EQ(summary.failed[0].kind, CrossingFailure::Kind::conflict(crossing.root() / file.name()));
        EXPECT_EQ(summary.failed[0].reason, c.reason);
        EXPECT_EQ(crossing.source().reads("h1"), c.phoneReads) << "the phone is read only when the sizes agree";
        EXPECT_EQ(readFile(crossing.root() / file.name()), before);
        EXPECT_FALSE(crossing.log().isLanded(file.identity()));
    }
}

// The phone is lost while its bytes are read for a comparison. The stream's own runtime_error
// leaves run unchanged rather than as a CrossingInterruption, file 1 stays at S and file 2 never
// starts.
TEST(CrossingRunner, APhoneLostWhileComparingEndsTheRunWithTheStreamsError) {
    Crossing crossing;
    const MediaFile file = crossing.add(Script::sameAtDestination);
    crossing.add(Script::lands);
    auto& source = crossing.source();
    source.script("h1", {chunked(bytesOfFile(1), chunkSize), nullptr, [&](std::size_t chunk) {
                             if (chunk == 1) {
                                 source.setConnected(false);
                                 throw std::runtime_error("The phone is gone.");
                             }
                         }});

    const auto error = testing::errorOf<std::runtime_error>([&] { crossing.run(flatRunner()); }).value();

    EXPECT_STREQ(error.what(), "The phone is gone.");
    EXPECT_EQ(crossing.outcomes(), "S-");
    EXPECT_FALSE(crossing.log().isLanded(file.identity()));
}

TEST(CrossingRunner, AnExistingItemThatCannotBeReadEndsTheRun) {
    Crossing crossing;
    crossing.add(Script::lands);
    // A directory named IMG_1.jpg stands where file 1 would go, and reading it as the existing
    // item fails.
    fs::create_directories(crossing.root() / "IMG_1.jpg");
    crossing.add(Script::lands);

    // This FileSystemError ends the whole run; it is not turned into a failure of file 1.
    EXPECT_THROW(crossing.run(flatRunner()), FileSystemError);
    EXPECT_EQ(crossing.outcomes(), "S-");
}

// --- The supersede rule ----------------------------------------------------------------------

enum class EarlierCopy { removedFromThisPlace, removedElsewhere, changedElsewhere, standingElsewhere };

struct SupersedeCase {
    std::string label;
    EarlierCopy earlier;
    // Decides between Script::sameAtDestination and Script::lands for the file.
    bool sameBytesAlreadyThere; // the file meets a copy at its place instead of being copied
    // Whether the run's new record replaces the earlier one.
    bool superseded;
};

void PrintTo(const SupersedeCase& c, std::ostream* os) { *os << c.label; }

class Supersede : public ::testing::TestWithParam<SupersedeCase> {};

// The log already holds an earlier record for the file, stamped at second 1. Each case decides
// where that record points and whether a copy with the phone's bytes still stands there.
TEST_P(Supersede, ReplacesARecordWhoseCopyIsGoneAndKeepsARealDuplicate) {
    const SupersedeCase& param = GetParam();
    Crossing crossing;
    const MediaFile file = crossing.add(param.sameBytesAlreadyThere ? Script::sameAtDestination : Script::lands);
    TemporaryFolder elsewhere;

    fs::path earlierPlace = crossing.root() / file.name();
    // removedFromThisPlace points at the root, where nothing is written. The other cases point
    // into a separate folder.
    if (param.earlier != EarlierCopy::removedFromThisPlace) earlierPlace = elsewhere / file.name();
    if (param.earlier == EarlierCopy::standingElsewhere) writeFile(earlierPlace, bytesOfFile(1));
    // Appending bytes changes both the contents and the size of the earlier copy.
    if (param.earlier == EarlierCopy::changedElsewhere) writeFile(earlierPlace, bytesOfFile(1) + "edited");
    const LandedFile earlier{file.identity(), std::string(64, 'a'), earlierPlace, instantFromSecondsSince1970(1)};
    crossing.log().record(earlier);

    const CrossingSummary summary = crossing.run(flatRunner());

    const auto record = crossing.log().landedFile(file.identity());
    ASSERT_TRUE(record.has_value());
    // Superseded: a single record remains for the device, at the root, with the real digest and a
    // later time than the earlier one.
    if (param.superseded) {
        EXPECT_EQ(crossing.outcomes(), param.sameBytesAlreadyThere ? "V" : "L");
        EXPECT_EQ(record->destination, crossing.root() / file.name());
        EXPECT_EQ(record->sha256, Sha256::hexDigest(bytesOfFile(1)));
        EXPECT_GT(record->landedAt, earlier.landedAt);
        EXPECT_EQ(crossing.log().landedCount(file.device), 1);
    } else {
        EXPECT_EQ(record, earlier) << "the first record stays as it was";
        ASSERT_EQ(summary.failed.size(), 1u);
        EXPECT_EQ(summary.failed[0].kind, CrossingFailure::Kind::copy());
        EXPECT_EQ(summary.failed[0].reason, "DCIM/Camera/IMG_1.jpg is already recorded as landed.");
        EXPECT_EQ(readFile(crossing.root() / file.name()), bytesOfFile(1)) << "the new copy stays where it is";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Supersede,
    ::testing::Values(SupersedeCase{"RemovedAndLandedAgainAtTheSamePlace", EarlierCopy::removedFromThisPlace, false,
                                    true},
                      SupersedeCase{"RemovedAndLandedElsewhere", EarlierCopy::removedElsewhere, false, true},
                      SupersedeCase{"ChangedInSize", EarlierCopy::changedElsewhere, false, true},
                      SupersedeCase{"StillStanding", EarlierCopy::standingElsewhere, false, false},
                      SupersedeCase{"RemovedAndFoundAtTheDestination", EarlierCopy::removedElsewhere, true, true}),
    [](const auto& info) { return info.param.label; });

// --- Files recorded since the list was made ---------------------------------------------------

// Another window of the program crossed the file after this run's list was made: the same bytes
// stand recorded at the place this run would use. The file is verified existing, nothing is
// copied or written, and the run goes on.
TEST(CrossingRunner, AFileRecordedSinceTheListWasMadeIsVerifiedExistingAndTheRunGoesOn) {
    Crossing crossing;
    const MediaFile file = crossing.add(Script::sameAtDestination);
    crossing.add(Script::lands);
    // This record has the phone's digest and the place this run would use, so the file matches it
    // exactly.
    const LandedFile earlier{file.identity(), Sha256::hexDigest(bytesOfFile(1)), crossing.root() / file.name(),
                             instantFromSecondsSince1970(1)};
    crossing.log().record(earlier);

    const CrossingSummary summary = crossing.run(flatRunner());

    // IMG_1 is verified, not copied, and IMG_2 still lands afterwards, so the device ends with two
    // records.
    EXPECT_EQ(crossing.outcomes(), "VL");
    ASSERT_EQ(summary.verifiedExisting.size(), 1u);
    EXPECT_EQ(summary.verifiedExisting[0].identity, file.identity());
    EXPECT_EQ(summary.verifiedExisting[0].destination, earlier.destination);
    EXPECT_EQ(crossing.log().landedFile(file.identity()), earlier) << "the record stays as it was";
    EXPECT_EQ(crossing.log().landedCount(file.device), 2);
    EXPECT_EQ(namesIn(crossing.root()), (std::set<std::string>{"IMG_1.jpg", "IMG_2.jpg"}));
}

// The other window lands the file as this run starts it, and records it while this run compares
// the landed file with the phone's: the record made meanwhile is found, and no second one made.
TEST(CrossingRunner, AFileRecordedWhileItIsComparedIsVerifiedExistingWithoutASecondRecord) {
    Crossing crossing;
    const MediaFile file = crossing.add(Script::lands);
    crossing.add(Script::lands);
    const LandedFile meanwhile{file.identity(), Sha256::hexDigest(bytesOfFile(1)), crossing.root() / file.name(),
                               instantFromSecondsSince1970(1)};
    // The event hook fires on Started; index 1 is the first file, since indexes start at 1.
    crossing.onEvent = [&](const CrossingEvent& event) {
        const auto* started = std::get_if<CrossingEvent::Started>(&event.value());
        // Placing the phone's bytes at the name makes the runner compare rather than copy.
        if (started != nullptr && started->index == 1) crossing.placeAtDestination(file.name(), bytesOfFile(1));
    };
    crossing.source().script(
        "h1", {chunked(bytesOfFile(1), chunkSize), nullptr, {}, [&] { crossing.log().record(meanwhile); }});

    const CrossingSummary summary = crossing.run(flatRunner());

    EXPECT_EQ(crossing.outcomes(), "VL");
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(crossing.log().landedFile(file.identity()), meanwhile);
    EXPECT_EQ(crossing.log().landedCount(file.device), 2);
}

// A record of other bytes stands for the file's identity: the file fails with the log's sentence,
// which says nothing of the cable or the drive, so three of them in a row never stop the run.
TEST(CrossingRunner, FilesRecordedWithOtherBytesFailWithoutStoppingTheRun) {
    Crossing crossing;
    TemporaryFolder elsewhere;
    for (int number = 1; number <= 3; ++number) {
        // File 2 also has a copy of the phone's bytes at the root, yet it still fails because its
        // record points at other bytes.
        const MediaFile file = crossing.add(number == 2 ? Script::sameAtDestination : Script::lands);
        const fs::path place = elsewhere / file.name();
        // Seeds 501 to 503 give each earlier copy its own bytes, and the record's digest is taken
        // from that copy.
        writeFile(place, patternBytes(fileSize, 500 + static_cast<unsigned>(number)));
        crossing.log().record(
            LandedFile{file.identity(), Sha256::hexDigest(readFile(place)), place, instantFromSecondsSince1970(1)});
    }
    crossing.add(Script::lands);

    const CrossingSummary summary = crossing.run(flatRunner(3));

    EXPECT_EQ(crossing.outcomes(), "FFFL");
    // Three failures at a limit of 3 would stop the run if they counted; they do not, so file 4 is
    // tried and lands.
    EXPECT_FALSE(summary.stoppedEarly.has_value());
    for (const CrossingFailure& failure : summary.failed)
        EXPECT_EQ(failure.reason, failure.file.path.description() + " is already recorded as landed.");
    // Four records: the three earlier ones still stand, plus file 4's.
    EXPECT_EQ(crossing.log().landedCount(DeviceIdentifier("phone-1")), 4);
}

// --- Files recorded under the key they had in another time zone ---------------------------------

enum class EarlierTimeZoneCopy { atThisPlace, elsewhere, elsewhereWithOtherBytes, gone };

struct TimeZoneCase {
    std::string label;
    EarlierTimeZoneCopy copy;
    std::string outcome;
};

void PrintTo(const TimeZoneCase& c, std::ostream* os) { *os << c.label; }

class RecordedInAnotherTimeZone : public ::testing::TestWithParam<TimeZoneCase> {};

// The file was recorded when the computer was an hour further east. Its landed copy with the same
// bytes makes it verified existing, nothing is copied, and its record stays the only one, as it
// was; a copy with other bytes, or none, is no copy of it.
TEST_P(RecordedInAnotherTimeZone, IsVerifiedExistingThroughItsRecordOrCopiedAnew) {
    const TimeZoneCase& param = GetParam();
    Crossing crossing;
    const MediaFile file = crossing.add(Script::lands);
    TemporaryFolder elsewhere;
    // atThisPlace uses the root; the other cases use a 2023/11 folder elsewhere.
    const fs::path place = param.copy == EarlierTimeZoneCopy::atThisPlace ? crossing.root() / file.name()
                                                                          : elsewhere / "2023" / "11" / file.name();
    fs::create_directories(place.parent_path());
    const std::string copyBytes =
        param.copy == EarlierTimeZoneCopy::elsewhereWithOtherBytes ? patternBytes(fileSize, 77) : bytesOfFile(1);
    if (param.copy != EarlierTimeZoneCopy::gone) writeFile(place, copyBytes);
    MediaFileIdentity before = file.identity();
    // The recorded identity's modifiedAt is one hour earlier than what the phone lists now.
    // Dereferencing it needs the fixture file to carry a time.
    before.modifiedAt = *before.modifiedAt - std::chrono::hours(1);
    // The digest is always that of copyBytes, even in the gone case, where nothing is written at
    // place.
    const LandedFile earlier{before, Sha256::hexDigest(copyBytes), place, instantFromSecondsSince1970(1)};
    crossing.log().record(earlier);

    const CrossingSummary summary = crossing.run(flatRunner());

    EXPECT_EQ(crossing.outcomes(), param.outcome);
    const std::vector<LandedFile> records = crossing.log().landedFiles(file.device);
    // V: the earlier record stays the only one and is unchanged. The summary reports the identity
    // listed now at the earlier place. The phone is read once, and nothing new appears at the root
    // unless that is the earlier place.
    if (param.outcome == "V") {
        ASSERT_EQ(summary.verifiedExisting.size(), 1u);
        EXPECT_EQ(summary.verifiedExisting[0].identity, file.identity()) << "reported as the file listed now";
        EXPECT_EQ(summary.verifiedExisting[0].destination, place);
        EXPECT_EQ(records, std::vector<LandedFile>{earlier});
        EXPECT_EQ(crossing.source().reads("h1"), 1) << "read once, to compare";
        if (param.copy != EarlierTimeZoneCopy::atThisPlace) {
            EXPECT_FALSE(fs::exists(crossing.root() / file.name()));
        }
    } else {
        // L: a second record with the current identity follows the earlier one, and the file is
        // copied into the root.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], earlier);
        EXPECT_EQ(records[1].identity, file.identity());
        EXPECT_EQ(readFile(crossing.root() / file.name()), bytesOfFile(1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedInAnotherTimeZone,
    ::testing::Values(TimeZoneCase{"ItsCopyAtThePlaceThisRunUses", EarlierTimeZoneCopy::atThisPlace, "V"},
                      TimeZoneCase{"ItsCopyInAnotherMonthsFolder", EarlierTimeZoneCopy::elsewhere, "V"},
                      TimeZoneCase{"ACopyOfOtherBytes", EarlierTimeZoneCopy::elsewhereWithOtherBytes, "L"},
                      TimeZoneCase{"ItsCopyGone", EarlierTimeZoneCopy::gone, "L"}),
    [](const auto& info) { return info.param.label; });

// Only a failure of the phone's stream, or a byte count other than the phone reported, is a read
// error, whatever the error's type: a fixture phone's stream fails with file-system errors too.
TEST(CrossingRunner, AFailureTellsReadingThePhoneFromWritingTheCopy) {
    // Expected fromReadingThePhone: IMG_1 stream fails (true), IMG_2 short count (true), IMG_3
    // FileSystemError from the stream (true), IMG_4 fails on the write side (false), IMG_5
    // conflict (false). A limit of 10 lets all five run.
    Crossing crossing;
    crossing.add(Script::streamFails);
    crossing.add(Script::endsEarly);
    crossing.add(Script::lands);
    // No chunks, and a stored exception, so IMG_3's stream fails at once with a file-system read
    // error.
    crossing.source().script(
        "h3",
        {{}, std::make_exception_ptr(FileSystemError(FileSystemError::Operation::read, "/phone/IMG_3.jpg", EIO))});
    crossing.add(Script::lands);
    // A file appears at the name while the copy is written: moving it into place fails.
    crossing.source().script("h4", {chunked(bytesOfFile(4), chunkSize), nullptr, {}, [&] {
                                        writeFile(crossing.root() / "IMG_4.jpg", "arrived meanwhile");
                                    }});
    crossing.add(Script::otherSizeThere);

    const CrossingSummary summary = crossing.run(flatRunner(10));

    ASSERT_EQ(summary.failed.size(), 5u);
    std::vector<bool> fromReading;
    for (const auto& failure : summary.failed) fromReading.push_back(failure.fromReadingThePhone);
    EXPECT_EQ(fromReading, (std::vector<bool>{true, true, true, false, false}));
}

// The log cannot be written (here another program holds it): the copy stands on the drive, the run
// stops at once with the log's own sentence, says the copy is there, and tries no further file.
TEST(CrossingRunner, ALogThatCannotBeWrittenStopsTheRunAtOnceAndSaysTheCopyIsOnTheDrive) {
    TemporaryFolder temp;
    const fs::path database = temp / "import-log.sqlite";
    Crossing crossing;
    const MediaFile file = crossing.add(Script::lands);
    crossing.add(Script::lands);
    crossing.add(Script::lands);
    ImportLog::OpenOptions options;
    // A short busy timeout makes the log's wait for the lock give up quickly.
    options.busyTimeout = std::chrono::milliseconds(100);
    ImportLog log = ImportLog::open(database, options);
    SQLite::Database other(database.string(), SQLite::OPEN_READWRITE);
    // The exclusive transaction holds the database lock, so the runner cannot write to the log.
    other.exec("BEGIN EXCLUSIVE");

    // The runner gets this log instead of crossing.log(), so the lock held above applies to it.
    const CrossingSummary summary =
        flatRunner().run(crossing.files(), crossing.source(), crossing.root(), log, [] { return true; });
    // Releasing the lock lets the second run below write to the log.
    other.exec("ROLLBACK");

    ASSERT_EQ(summary.failed.size(), 1u);
    const CrossingFailure& failure = summary.failed[0];
    // landedUnrecorded marks a copy on the drive without a record. The failure comes from the log,
    // not from reading the phone.
    EXPECT_TRUE(failure.landedUnrecorded);
    EXPECT_FALSE(failure.fromReadingThePhone);
    EXPECT_EQ(failure.reason, "IMG_1.jpg is on the drive, but could not be recorded. The import log could not be "
                              "saved: another program is using it. It will be recognised the next time it crosses.");
    ASSERT_TRUE(summary.stoppedEarly);
    EXPECT_EQ(summary.stoppedEarly->code(), CrossingStop::Code::importLogNotSaved);
    const std::string sentence = summary.stoppedEarly->what();
    // rfind with position 0 checks that the sentence begins with the log's own text.
    EXPECT_EQ(sentence.rfind("The import log", 0), 0u) << sentence;
    EXPECT_NE(sentence.find("The crossing stopped. IMG_1.jpg is on the drive but not recorded; it will be "
                            "recognised the next time it crosses."),
              std::string::npos)
        << sentence;
    EXPECT_EQ(readFile(crossing.root() / file.name()), bytesOfFile(1));
    // Only IMG_1 is in the root: the run stopped before files 2 and 3 were tried.
    EXPECT_EQ(namesIn(crossing.root()), std::set<std::string>{"IMG_1.jpg"});
    EXPECT_FALSE(log.isLanded(file.identity()));

    // Once the log can be written again, the same file is found on the drive and recorded.
    const CrossingSummary again =
        flatRunner().run({file}, crossing.source(), crossing.root(), log, [] { return true; });
    EXPECT_EQ(again.verifiedExisting.size(), 1u);
    EXPECT_TRUE(log.isLanded(file.identity()));
}

} // namespace
} // namespace quillomar
