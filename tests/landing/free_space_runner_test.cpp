/*
 * Tests FreeSpaceRunner, which deletes a file from the phone only when the import log holds a
 * record of it whose copy still stands at its recorded size and was not changed after landing;
 * otherwise it keeps the file with a refusal reason. Landed writes copies into a temporary folder
 * and records them in an in-memory log, and ScriptedSource stands for the phone: it records which
 * handles were deleted and can be scripted to fail a deletion, run a hook during one, or report
 * itself disconnected. The proof cases change one landed copy and state the refusal they expect.
 * The run tests go through ten landed files to check event order, stops on a lost phone, failed
 * deletions, cancellation and an unreadable log.
 */
#include "core/landing/free_space_runner.h"

#include "core/concurrency/cancellation.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/captured_log.h"
#include "tests/support/printers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <stop_token>
#include <unordered_set>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using Reason = FreeSpaceRefusal::Reason;
using testing::ScriptedSource;
using testing::writeFile;

// The size every Proof case lands with, so the changed sizes there are 99, 101 or 0 against 100.
constexpr std::uint64_t recordedSize = 100;

// The handle is "h" plus the number, which is what source.deleted() reports, e.g. "h1" for
// IMG_1.jpg.
MediaFile phoneFile(int number, std::uint64_t size = recordedSize) {
    const std::string name = "IMG_" + std::to_string(number) + ".jpg";
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                     instantFromSecondsSince1970(1700000000 + number), MediaKind::photo,
                     SourceHandle("h" + std::to_string(number)));
}

// A landed folder with an import log; files are recorded as landed in it.
class Landed {
public:
    // temp_ is declared before folder_, so it exists when folder_ is built from it.
    Landed() : folder_(temp_ / "Photos") { fs::create_directories(folder_); }

    const fs::path& folder() const { return folder_; }
    ImportLog& log() { return log_; }

    // Records `file` as landed at folder/<name> and puts a copy of its size there.
    fs::path land(const MediaFile& file) {
        const fs::path place = folder_ / file.name();
        // The copy has exactly file.size bytes, matching the size the runner compares it with.
        writeFile(place, std::string(file.size, 'x'));
        log_.record(LandedFile{file.identity(), std::string(64, '0'), place, now()});
        return place;
    }

private:
    TemporaryFolder temp_;
    fs::path folder_;
    // In memory, so each Landed starts with an empty log.
    ImportLog log_ = ImportLog::inMemory();
};

// --- The proof --------------------------------------------------------------------------------

// Sets the modification time of `copy` to now plus `offset`, as a later change would.
void setModifiedFromNow(const fs::path& copy, std::chrono::seconds offset) {
    // The whole seconds and the nanosecond remainder are split apart because utimensat takes a
    // timespec.
    const auto when = std::chrono::system_clock::now() + offset;
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // UTIME_OMIT leaves the access time alone; only the second entry, the modification time, is
    // set.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()),
         static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
}

struct ProofCase {
    std::string label;
    // Changes what stands at the landed place `copy` of a file recorded as landed.
    std::function<void(const fs::path& copy)> change;
    // Returns no reason when the file should be deleted, or else the refusal expected for the
    // given copy path.
    std::function<std::optional<Reason>(const fs::path& copy)> expected;
};

void PrintTo(const ProofCase& c, std::ostream* os) { *os << c.label; }

class Proof : public ::testing::TestWithParam<ProofCase> {};

TEST_P(Proof, DeletesOnlyAFileWhoseLandedCopyStandsWithItsRecordedSize) {
    const ProofCase& param = GetParam();
    Landed landed;
    ScriptedSource source;
    const MediaFile file = phoneFile(1);
    const fs::path copy = landed.land(file);
    // The change happens after the record was made, so the record still describes the original
    // copy.
    param.change(copy);

    const FreeSpaceSummary summary = FreeSpaceRunner().freeSpace({file}, source, landed.log());

    const std::optional<Reason> expected = param.expected(copy);
    if (expected) {
        EXPECT_TRUE(source.deleted().empty()) << "the phone's file is kept";
        EXPECT_EQ(summary.refused, (std::vector<FreeSpaceRefusal>{{file, *expected}}));
        EXPECT_TRUE(summary.deleted.empty());
    } else {
        EXPECT_EQ(source.deleted(), std::vector<std::string>{"h1"});
        EXPECT_EQ(summary.deleted, std::vector<MediaFileIdentity>{file.identity()});
        EXPECT_TRUE(summary.refused.empty());
    }
}

// Sizes in the changed reasons come in the order recorded, then found, e.g. (copy, 100, 99) for
// one byte shorter.
INSTANTIATE_TEST_SUITE_P(
    Cases, Proof,
    ::testing::Values(
        ProofCase{"CopyStandsWithItsSize", [](const fs::path&) {},
                  [](const fs::path&) { return std::optional<Reason>(); }},
        ProofCase{"OneByteShorter", [](const fs::path& copy) { fs::resize_file(copy, recordedSize - 1); },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyChanged(copy, 100, 99)); }},
        ProofCase{"OneByteLonger", [](const fs::path& copy) { fs::resize_file(copy, recordedSize + 1); },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyChanged(copy, 100, 101)); }},
        ProofCase{"Emptied", [](const fs::path& copy) { fs::resize_file(copy, 0); },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyChanged(copy, 100, 0)); }},
        ProofCase{"Deleted", [](const fs::path& copy) { fs::remove(copy); },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyMissing(copy)); }},
        ProofCase{"FolderDeletedToo", [](const fs::path& copy) { fs::remove_all(copy.parent_path()); },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyMissing(copy)); }},
        ProofCase{"AFolderStandsThere",
                  [](const fs::path& copy) {
                      // A directory at the copy's place counts as missing even though it holds 100
                      // bytes; only a regular file proves the copy.
                      fs::remove(copy);
                      fs::create_directory(copy);
                      writeFile(copy / "inside", std::string(recordedSize, 'x'));
                  },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyMissing(copy)); }},
        ProofCase{"APipeStandsThere",
                  [](const fs::path& copy) {
                      fs::remove(copy);
                      // A named pipe is not a regular file either, so the copy counts as missing.
                      ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0);
                  },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyMissing(copy)); }},
        ProofCase{"ALinkToTheCopyMovedAside",
                  [](const fs::path& copy) {
                      // The symlink is followed to the moved file, which still has its size, so
                      // the phone's file is deleted.
                      fs::rename(copy, copy.parent_path() / "moved.jpg");
                      fs::create_symlink("moved.jpg", copy);
                  },
                  [](const fs::path&) { return std::optional<Reason>(); }},
        // Overwritten in place at the same size a minute after it landed: no copy any more.
        ProofCase{"OverwrittenWithZerosAfterItLanded",
                  [](const fs::path& copy) {
                      // Same size, but modified a minute after landing. By the next two cases, a
                      // modification time three seconds ahead or 400 days back is accepted.
                      writeFile(copy, std::string(recordedSize, '\0'));
                      setModifiedFromNow(copy, std::chrono::minutes(1));
                  },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyModified(copy)); }},
        // A clock a little ahead (a network drive's) is no change.
        ProofCase{"ModifiedSecondsAfterItLandedByAnotherClock",
                  [](const fs::path& copy) { setModifiedFromNow(copy, std::chrono::seconds(3)); },
                  [](const fs::path&) { return std::optional<Reason>(); }},
        ProofCase{"ModifiedTimeSetBackToThePhotosDate",
                  [](const fs::path& copy) { setModifiedFromNow(copy, -std::chrono::hours(24 * 400)); },
                  [](const fs::path&) { return std::optional<Reason>(); }},
        ProofCase{"ALinkThatLeadsNowhere",
                  [](const fs::path& copy) {
                      // A dangling link counts as missing, just as a removed copy does.
                      fs::remove(copy);
                      fs::create_symlink("nowhere.jpg", copy);
                  },
                  [](const fs::path& copy) { return std::optional(Reason::landedCopyMissing(copy)); }}),
    [](const auto& info) { return info.param.label; });

TEST(FreeSpaceRunner, AFileWithoutARecordIsKept) {
    Landed landed;
    ScriptedSource source;
    const MediaFile recorded = phoneFile(1);
    landed.land(recorded);
    // The same file, but its date changed on the phone: another identity key.
    MediaFile changed = recorded;
    // A changed date gives a different identity, so no record matches it and the file is refused
    // as having no verified record.
    changed.modifiedAt = instantFromSecondsSince1970(1);

    const FreeSpaceSummary summary = FreeSpaceRunner().freeSpace({changed}, source, landed.log());

    EXPECT_EQ(summary.refused, (std::vector<FreeSpaceRefusal>{{changed, Reason::noVerifiedRecord()}}));
    EXPECT_TRUE(source.deleted().empty());
}

// The computer's time zone changed after the files landed, so the phone's dates moved: a file is
// proven through its one record of the old date whose copy stands, and never through records that
// disagree on where its copy is, or through a record of a storage under another name.
TEST(FreeSpaceRunner, AFileRecordedInAnotherTimeZoneIsProvenThroughThatRecordAlone) {
    Landed landed;
    ScriptedSource source;
    // Returns a copy of the file with its date moved by shift, as a change of the computer's zone
    // would move it.
    const auto shifted = [](MediaFile file, std::chrono::minutes shift) {
        file.modifiedAt = *file.modifiedAt + shift;
        return file;
    };
    const MediaFile proven = phoneFile(1);
    // Recorded one hour earlier: its only record has a standing copy, so this is the one file
    // deleted.
    landed.land(shifted(proven, std::chrono::minutes(-60)));

    const MediaFile twoPlaces = phoneFile(2);
    landed.land(shifted(twoPlaces, std::chrono::minutes(-60)));
    fs::create_directories(landed.folder() / "again");
    writeFile(landed.folder() / "again" / twoPlaces.name(), std::string(twoPlaces.size, 'x'));
    // A second record for the same file, 90 minutes later, points at another copy. Both copies
    // stand, but they disagree on where the copy is, so the file is refused.
    landed.log().record(LandedFile{shifted(twoPlaces, std::chrono::minutes(90)).identity(), std::string(64, '0'),
                                   landed.folder() / "again" / twoPlaces.name(), now()});

    const MediaFile copyChanged = phoneFile(3);
    // Its one shifted record's copy is a byte short. This gives noVerifiedRecord, not
    // landedCopyChanged, since the record matches only through the shift.
    fs::resize_file(landed.land(shifted(copyChanged, std::chrono::minutes(45))), recordedSize - 1);

    MediaFile renamed = phoneFile(4);
    landed.land(renamed);
    // Recorded under the original storage name; a record under another storage name does not prove
    // it.
    renamed.volume = "Interner Speicher";

    const FreeSpaceSummary summary =
        FreeSpaceRunner().freeSpace({proven, twoPlaces, copyChanged, renamed}, source, landed.log());

    EXPECT_EQ(source.deleted(), std::vector<std::string>{"h1"});
    EXPECT_EQ(summary.refused, (std::vector<FreeSpaceRefusal>{{twoPlaces, Reason::noVerifiedRecord()},
                                                              {copyChanged, Reason::noVerifiedRecord()},
                                                              {renamed, Reason::noVerifiedRecord()}}));
}

TEST(FreeSpaceRunner, ACopyOnADiskThatCannotBeReachedIsKept) {
    TemporaryFolder temp;
    // Runs in a child in its own mount namespace; a returned "SKIP" text skips the test where
    // mounting is not allowed.
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        // A drive mounted read-only, then a copy that is missing from it: the folder that should
        // hold it cannot be written, so the disk does not count as there.
        const fs::path drive = temp / "drive";
        if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty()) return skip;
        fs::create_directories(drive / "Photos");
        // The copy is never written, and because the read-only folder cannot be written to, the
        // disk is taken as unavailable, giving unreachable instead of missing.
        if (::mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "SKIP: the tmpfs cannot be made read-only";
        ImportLog log = ImportLog::inMemory();
        const MediaFile file = phoneFile(1);
        const fs::path copy = drive / "Photos" / file.name();
        log.record(LandedFile{file.identity(), std::string(64, '0'), copy, now()});
        ScriptedSource source;

        const FreeSpaceSummary summary = FreeSpaceRunner().freeSpace({file}, source, log);

        testing::ChildChecks checks;
        checks.expect(source.deleted().empty(), "nothing is deleted");
        checks.expect(summary.refused == std::vector<FreeSpaceRefusal>{{file, Reason::landedCopyUnreachable(copy)}},
                      "refused as unreachable");
        return checks.result();
    });
}

TEST(FreeSpaceRunner, RefusalsSayWhyInWords) {
    const MediaFile file = phoneFile(1);
    const fs::path copy = "/media/me/Photos/IMG_1.jpg";
    struct Case {
        Reason reason;
        std::string sentence;
        std::string plainText;
    };
    // plainText shows paths as file URLs with spaces percent-encoded (My%20Photos), while sentence
    // gives the words a user reads.
    for (const Case& c : {
             Case{Reason::landedCopyMissing(copy), "The copy on this computer is no longer where it landed.",
                  "landedCopyMissing(file:///media/me/Photos/IMG_1.jpg)"},
             Case{Reason::landedCopyChanged(copy, 2048, 1000),
                  "The copy on this computer is 1000 bytes, not the 2048 that landed.",
                  "landedCopyChanged(file:///media/me/Photos/IMG_1.jpg, recorded: 2048, found: 1000)"},
             Case{Reason::landedCopyUnreachable("/media/me/My Photos/IMG_1.jpg"),
                  "The disk the copy landed on is not available.",
                  "landedCopyUnreachable(file:///media/me/My%20Photos/IMG_1.jpg)"},
             Case{Reason::noVerifiedRecord(), "No verified copy of this file was found on this computer.",
                  "noVerifiedRecord"},
             Case{Reason::landedCopyOnThePhone("/home/me/phone/DCIM/IMG_1.jpg"),
                  "The copy landed on the phone itself, so it is no copy.",
                  "landedCopyOnThePhone(file:///home/me/phone/DCIM/IMG_1.jpg)"},
             Case{Reason::landedCopyModified(copy), "The copy on this computer was changed after it landed.",
                  "landedCopyModified(file:///media/me/Photos/IMG_1.jpg)"},
         }) {
        EXPECT_EQ((FreeSpaceRefusal{file, c.reason}).sentence(), c.sentence);
        EXPECT_EQ(c.reason.plainText(), c.plainText);
    }
    EXPECT_STREQ(FreeSpaceStop::deviceDisconnected().what(),
                 "The phone was disconnected. Everything not yet deleted is still on it.");
}

TEST(FreeSpaceRunner, RefusalsAreEqualOnlyForTheSameFileAndReason) {
    const FreeSpaceRefusal a{phoneFile(1), Reason::landedCopyChanged("/p/a", 2, 1)};
    EXPECT_EQ(a, (FreeSpaceRefusal{phoneFile(1), Reason::landedCopyChanged("/p/a", 2, 1)}));
    EXPECT_NE(a, (FreeSpaceRefusal{phoneFile(1), Reason::landedCopyChanged("/p/a", 2, 0)}));
    EXPECT_NE(a, (FreeSpaceRefusal{phoneFile(2), Reason::landedCopyChanged("/p/a", 2, 1)}));
    EXPECT_NE(a, (FreeSpaceRefusal{phoneFile(1), Reason::landedCopyMissing("/p/a")}));
    // Duplicates collapse, so refusals are hashable consistently with their equality: a twice and
    // the noVerifiedRecord refusal leave 2.
    std::unordered_set<FreeSpaceRefusal> set{a, a, {phoneFile(1), Reason::noVerifiedRecord()}};
    EXPECT_EQ(set.size(), 2u);
}

// --- Runs ---------------------------------------------------------------------------------------

// Ten files, all landed; the test decides how each is treated.
class Run : public ::testing::Test {
protected:
    Run() {
        for (int number = 1; number <= 10; ++number) {
            // Sizes 101 to 110 keep every file distinct and make deletedBytes a checkable sum.
            files.push_back(phoneFile(number, 100 + static_cast<std::uint64_t>(number)));
            landed.land(files.back());
        }
    }

    // Passes a callback that collects every event; the stop token defaults to one that is never
    // stopped.
    FreeSpaceSummary run(std::stop_token stop = {}) {
        return FreeSpaceRunner().freeSpace(
            files, source, landed.log(), [this](const FreeSpaceEvent& event) { events.push_back(event); }, stop);
    }

    // One letter per event: D deleted, R refused, F failed.
    std::string eventLetters() const {
        std::string letters;
        // Indexes by the event variant's alternative, so the letters assume the order deleted,
        // refused, failed.
        for (const auto& event : events) letters += "DRF"[event.value().index()];
        return letters;
    }

    Landed landed;
    ScriptedSource source;
    std::vector<MediaFile> files;
    std::vector<FreeSpaceEvent> events;
};

TEST_F(Run, AnEmptyListAsksNeitherThePhoneNorTheLog) {
    testing::CapturedLog captured("FreeSpace");
    files.clear();
    // With no files, the connection is never checked and only the summary line is logged, with
    // zero counts.
    const FreeSpaceSummary summary = run();
    EXPECT_EQ(summary, FreeSpaceSummary{});
    EXPECT_EQ(summary.deletedBytes(), 0u);
    EXPECT_EQ(summary.keptCount(), 0);
    EXPECT_EQ(source.connectionChecks(), 0);
    EXPECT_EQ(captured.text(), "info: Freed space: 0 deleted, 0 refused, 0 failed\n");
}

TEST_F(Run, DeletesEveryProvenFileInOrderWithOneEventEach) {
    testing::CapturedLog captured("FreeSpace");
    const FreeSpaceSummary summary = run();
    std::vector<MediaFileIdentity> identities;
    std::vector<std::string> handles;
    std::uint64_t bytes = 0;
    for (const auto& file : files) {
        identities.push_back(file.identity());
        handles.push_back(file.handle.rawValue());
        bytes += file.size;
    }
    EXPECT_EQ(summary.deleted, identities);
    EXPECT_EQ(source.deleted(), handles);
    EXPECT_EQ(summary.deletedBytes(), bytes);
    EXPECT_EQ(eventLetters(), "DDDDDDDDDD");
    EXPECT_EQ(captured.text(), "info: Freed space: 10 deleted, 0 refused, 0 failed\n");
}

TEST_F(Run, APhoneGoneBeforeTheFirstFileStopsWithEverythingStillOnIt) {
    testing::CapturedLog captured("FreeSpace");
    // The connection is checked before the first file, so no file is tried and no event is sent.
    source.setConnected(false);
    const FreeSpaceSummary summary = run();
    EXPECT_EQ(summary.stoppedEarly, FreeSpaceStop::deviceDisconnected());
    EXPECT_TRUE(summary.deleted.empty() && summary.refused.empty() && summary.failed.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(captured.text(), "error: Phone disconnected; stopping with 10 files still on it\n"
                               "info: Freed space: 0 deleted, 0 refused, 0 failed\n");
}

// Still plugged in, but not answering: told as such, never as unplugged.
TEST_F(Run, APhoneThatDoesNotAnswerWhilePluggedInStopsAsNotAnswering) {
    testing::CapturedLog captured("FreeSpace");
    source.setConnected(false);
    // Disconnected but still plugged in selects deviceNotAnswering and its own log wording, with
    // all 10 files counted as untried.
    source.setStillPluggedIn(true);
    const FreeSpaceSummary summary = run();
    EXPECT_EQ(summary.stoppedEarly, FreeSpaceStop::deviceNotAnswering());
    EXPECT_EQ(summary.untried, 10);
    EXPECT_STREQ(FreeSpaceStop::deviceNotAnswering().what(),
                 "The phone stopped answering. Everything not yet deleted is still on it.");
    EXPECT_EQ(captured.text(), "error: Phone does not answer; stopping with 10 files still on it\n"
                               "info: Freed space: 0 deleted, 0 refused, 0 failed\n");
}

TEST_F(Run, APhoneLostMidwayStopsCleanlyAndCountsWhatIsStillOnIt) {
    testing::CapturedLog captured("FreeSpace");
    // Removing file 3's copy makes it a refusal before the phone fails on file 4.
    fs::remove(landed.folder() / files[2].name());
    // The phone fails to delete file 4 because it is being unplugged.
    source.failDeletion("h4", std::make_exception_ptr(std::runtime_error("The phone stopped answering.")),
                        [this] { source.setConnected(false); });

    const FreeSpaceSummary summary = run();

    // Trace: files 1 and 2 are deleted, 3 is refused, 4 fails as the phone goes, and the run
    // stops. That leaves 8 files on the phone (10 − 2), while keptCount is 2: one refusal plus one
    // failure.
    EXPECT_EQ(eventLetters(), "DDRF");
    EXPECT_EQ(summary.deleted, (std::vector<MediaFileIdentity>{files[0].identity(), files[1].identity()}));
    EXPECT_EQ(summary.refused, (std::vector<FreeSpaceRefusal>{
                                   {files[2], Reason::landedCopyMissing(landed.folder() / files[2].name())}}));
    EXPECT_EQ(summary.failed, (std::vector<FreeSpaceFailure>{{files[3], Sentence::verbatim("The phone stopped answering.")}}));
    EXPECT_EQ(summary.stoppedEarly, FreeSpaceStop::deviceDisconnected());
    EXPECT_EQ(summary.keptCount(), 2);
    EXPECT_EQ(source.deleted(), (std::vector<std::string>{"h1", "h2"}));
    const std::string text = captured.text();
    EXPECT_NE(text.find("error: Refused to delete a file: landedCopyMissing(file://" +
                        (landed.folder() / files[2].name()).string() + ")\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error: Phone would not delete a file: The phone stopped answering.\n"), std::string::npos);
    EXPECT_NE(text.find("error: Phone disconnected; stopping with 8 files still on it\n"), std::string::npos) << text;
    EXPECT_NE(text.find("info: Freed space: 2 deleted, 1 refused, 1 failed\n"), std::string::npos) << text;
}

TEST_F(Run, APhoneThatDeletesNothingStillVisitsEveryFile) {
    // A deletion the phone does not support fails that file only; the phone stays connected, so
    // the run goes on through all ten with no stop.
    source.failEveryDeletion(std::make_exception_ptr(DeviceDeleteError::notSupported("Test phone")));
    const FreeSpaceSummary summary = run();
    EXPECT_EQ(eventLetters(), "FFFFFFFFFF");
    ASSERT_EQ(summary.failed.size(), 10u);
    EXPECT_EQ(summary.failed[9].file, files[9]);
    EXPECT_EQ(summary.failed[9].reason, "Test phone cannot delete files.");
    EXPECT_FALSE(summary.stoppedEarly.has_value());
    EXPECT_EQ(summary.keptCount(), 10);
}

TEST_F(Run, CancellationEndsTheRunAndKeepsTheDeletionsMade) {
    std::stop_source stop;
    // With no exception, the deletion of h3 succeeds and the hook requests a stop. The run throws
    // CancellationError before file 4, and the first three deletions stand.
    source.failDeletion("h3", nullptr, [&] { stop.request_stop(); });
    EXPECT_THROW(run(stop.get_token()), CancellationError);
    EXPECT_EQ(source.deleted(), (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_EQ(eventLetters(), "DDD");

    // A deletion that itself throws CancellationError ends the run without a failure event, so
    // only the two earlier deletions are reported.
    source.failDeletion("h3", std::make_exception_ptr(CancellationError()));
    events.clear();
    EXPECT_THROW(run(), CancellationError) << "a deletion that is cancelled is no failure";
    EXPECT_EQ(eventLetters(), "DD");
}

TEST_F(Run, ALogThatCannotBeReadEndsTheRun) {
    TemporaryFolder temp;
    const fs::path database = temp / "import-log.sqlite";
    ImportLog log = ImportLog::open(database);
    // Dropping the table after opening makes the first lookup fail; it surfaces as an
    // ImportLogError with read access, before any deletion.
    SQLite::Database(database.string(), SQLite::OPEN_READWRITE).exec("DROP TABLE landed_file");

    try {
        FreeSpaceRunner().freeSpace(files, source, log);
        ADD_FAILURE() << "the run went on";
    } catch (const ImportLogError& error) {
        EXPECT_EQ(error.access(), ImportLogError::Access::read);
    }
    EXPECT_TRUE(source.deleted().empty());
}

} // namespace
} // namespace quillomar
