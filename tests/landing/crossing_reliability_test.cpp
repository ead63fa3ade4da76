// A crossing cut off at the worst moments: the process killed, the destination full or gone,
// the phone unplugged. Whatever happens, every file at a final name is the phone's file, every
// record points at such a file, and the next crossing finishes the job.

#include "core/concurrency/cancellation.h"
#include "core/device/fixture_device_source.h"
#include "core/landing/byte_amount.h"
#include "core/landing/crossing_runner.h"
#include "platform/log.h"
#include "platform/mount_table.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/phone_folder.h"
#include "tests/support/printers.h"
#include "tests/support/process_threads.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::threadsNow;
using testing::threadsBeyond;

// The fixture phone reads in chunks of this size, and kill and unplug points are counted in them.
// midCopy, for example, waits for 2 × 4096 = 8192 bytes.
constexpr std::int64_t phoneChunkSize = 4096;
// A file counts as partial when its name begins with this prefix.
const char* const partialPrefix = SingleFileCopy::partialPrefix;

// A fixture phone of camera files of the given sizes, IMG_1.jpg, IMG_2.jpg, ..., a destination
// folder and an import log file, all in one temporary folder.
class FixtureCrossing {
public:
    // The i-th size becomes IMG_<i+1>.jpg, each dated one day (86400 s) after the one before. The
    // destination defaults to Photos and the log to data/import-log.sqlite, both inside the
    // temporary folder.
    explicit FixtureCrossing(const std::vector<std::uint64_t>& sizes, fs::path destination = {})
        : phone_(temp_ / "phone"), destination_(destination.empty() ? temp_ / "Photos" : std::move(destination)),
          logFile_(temp_ / "data" / "import-log.sqlite") {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            writePhoneFile(phone_, DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(i + 1) + ".jpg"}, sizes[i],
                           instantFromSecondsSince1970(1700000000 + static_cast<std::int64_t>(i) * 86400), i + 1);
        }
    }

    const fs::path& temp() const { return temp_.path(); }
    const fs::path& phone() const { return phone_; }
    const fs::path& destination() const { return destination_; }
    const fs::path& logFile() const { return logFile_; }

    // Each call opens a fresh source on the same folder under "fixture:phone", the identifier the
    // log's records are looked up by.
    std::unique_ptr<FixtureDeviceSource> openPhone() const {
        return std::make_unique<FixtureDeviceSource>(phone_, DeviceIdentifier("fixture:phone"), phoneChunkSize);
    }

    // Year and month folders in UTC, so the folder each file lands in does not depend on the
    // machine's time zone.
    static CrossingRunner runner() { return CrossingRunner(makeLayout(FolderLayout::yearMonth, Calendar::utc())); }

    // The phone's files in listing order.
    static std::vector<MediaFile> listing(FixtureDeviceSource& source) { return source.listMediaFiles().collect(); }

    // The phone's bytes of the file named `name`.
    std::string phoneBytes(const std::string& name) const { return readFile(phone_ / "DCIM" / "Camera" / name); }

    // What stands under `folder`: final files and partial files, by path.
    struct Contents {
        std::vector<fs::path> finals;
        std::vector<fs::path> partials;
    };
    // A missing folder yields empty contents. The walk is recursive, so files inside year and
    // month folders count, and anything that is not a regular file is skipped.
    static Contents contentsOf(const fs::path& folder) {
        Contents contents;
        if (!fs::exists(folder)) return contents;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            (name.rfind(partialPrefix, 0) == 0 ? contents.partials : contents.finals).push_back(entry.path());
        }
        return contents;
    }

    // Checks what a crossing promises, wherever it was cut off, about `folder` and the log:
    // every final file is byte-identical to its phone file; every record points at such a file
    // with the digest of its bytes. Returns the number of final files that lack a record.
    std::size_t expectConsistent(const fs::path& folder, ImportLog& log, testing::ChildChecks& checks) const {
        // Every final and recorded file is matched to the phone by file name alone, which the
        // fixture's unique IMG_<n> names allow.
        const Contents contents = contentsOf(folder);
        checks.expect(contents.partials.size() <= 1, "at most one partial file remains");
        std::set<fs::path> recorded;
        // For each record, the file must exist, its bytes must equal the phone's, and its digest
        // must be the SHA-256 of those bytes.
        for (const LandedFile& record : log.landedFiles(DeviceIdentifier("fixture:phone"))) {
            recorded.insert(record.destination);
            const std::string name = record.destination.filename().string();
            checks.expect(fs::is_regular_file(record.destination), "the record of " + name + " points at a file");
            checks.expect(readFile(record.destination) == phoneBytes(name), "the record of " + name + " is its bytes");
            checks.expectEqual(record.sha256, Sha256::hexDigest(phoneBytes(name)), "the digest of " + name);
        }
        std::size_t unrecorded = 0;
        // Counts final files whose path no record holds. A kill between the move and the record,
        // for example, leaves one.
        for (const fs::path& file : contents.finals) {
            const std::string name = file.filename().string();
            checks.expect(readFile(file) == phoneBytes(name), name + " at its final name is the phone's file");
            if (!recorded.count(file)) ++unrecorded;
        }
        return unrecorded;
    }

private:
    TemporaryFolder temp_;
    fs::path phone_;
    fs::path destination_;
    fs::path logFile_;
};

// --- Killed crossings ---------------------------------------------------------------------------

// Calls `pause` when the crossing logs that the k-th copy has been moved into place, before it is
// recorded.
class PauseAtCopied final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // `k` counts down with each "Copied " message, and `pause` runs when it reaches zero, at the
    // k-th copy.
    PauseAtCopied(int k, std::function<void()> pause) : remaining_(k), pause_(std::move(pause)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string_view text(message.payload.data(), message.payload.size());
        // Only the start of the message payload is matched, and the counter never rises again.
        if (text.rfind("Copied ", 0) == 0 && --remaining_ == 0) pause_();
    }
    void flush_() override {}

private:
    int remaining_;
    std::function<void()> pause_;
};

// Forks a child that runs `body` with a pause function. When the child calls it, the parent
// kills the child with SIGKILL. Returns "" once the child was killed at its pause, else what went
// wrong.
std::string killWhenPaused(const std::function<void(const std::function<void()>& pause)>& body) {
    // The child writes "p" when it pauses, or its outcome text when the body ends. The parent
    // decides from the first byte which of the two happened.
    int ends[2];
    if (::pipe(ends) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(ends[0]);
        const int out = ends[1];
        // After signalling, the child sleeps forever, so it is frozen at exactly that point until
        // the SIGKILL arrives. The `(void)!` discards write's result.
        const auto pause = [out] {
            (void)!::write(out, "p", 1);
            for (;;) ::pause();
        };
        // This is the outcome if the body returns without pausing. _exit skips atexit handlers and
        // static destructors in the forked copy of the test process.
        std::string outcome = "the crossing ended without reaching the point";
        try {
            body(pause);
        } catch (const std::exception& error) {
            outcome = std::string("the crossing threw: ") + error.what();
        }
        (void)!::write(out, outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    // Waits at most 60000 ms for the first byte from the child.
    pollfd waiting{ends[0], POLLIN, 0};
    std::string outcome;
    if (::poll(&waiting, 1, 60000) != 1) {
        outcome = "the child neither paused nor ended";
    } else {
        char first = 0;
        // A 'p' means the child is paused, so killing it there leaves `outcome` empty. Any other
        // byte begins the child's own message, and the rest is read until the child's end of the
        // pipe closes.
        if (::read(ends[0], &first, 1) == 1 && first == 'p') {
            ::kill(child, SIGKILL);
        } else {
            outcome = std::string(1, first);
            char buffer[512];
            ssize_t count;
            while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
                outcome.append(buffer, static_cast<std::size_t>(count));
            if (outcome.empty()) outcome = "the child ended without a word";
        }
    }
    ::close(ends[0]);
    // On any failure the child may still be running. It is killed first so that waitpid cannot
    // hang.
    if (!outcome.empty()) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}

enum class KillPoint {
    firstStarted,   // nothing has been written yet
    midCopy,        // some chunks of the file are in its partial file
    allBytesIn,     // every byte is in the partial file; not yet flushed or moved
    movedNotLogged, // the file stands at its final name; not yet recorded
    recorded,       // the file is recorded; the next one is not started (between files)
};

// finals, records and partials are the counts expected in the destination and the log right after
// the kill.
struct KillCase {
    std::string label;
    KillPoint point;
    int file; // 1-based
    // What stands after the kill.
    std::size_t finals;
    std::size_t records;
    std::size_t partials;
};

// Lets gtest print a case by its label.
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.label; }

class KilledCrossing : public ::testing::TestWithParam<KillCase> {};

// Several of the sizes are not multiples of 4096, and one, 4096, is exactly one chunk.
TEST_P(KilledCrossing, LeavesOnlyWholeFilesAndTheNextCrossingFinishesTheJob) {
    const KillCase& param = GetParam();
    const std::vector<std::uint64_t> sizes{30000, 9000, 41000, 4096, 23456};
    FixtureCrossing crossing(sizes);

    // The whole first crossing runs in a forked child so that SIGKILL can end it mid-run. The
    // parent then inspects what was left on disk and in the log file.
    const std::string outcome = killWhenPaused([&](const std::function<void()>& pause) {
        auto source = crossing.openPhone();
        ImportLog log = ImportLog::open(crossing.logFile());
        const std::vector<MediaFile> files = FixtureCrossing::listing(*source);
        const std::string target = "IMG_" + std::to_string(param.file) + ".jpg";
        // No crossing event falls between the move and the record, so this point is found through
        // the "Copied " log line instead.
        if (param.point == KillPoint::movedNotLogged) {
            auto logger = log::category("Crossing");
            logger->set_level(spdlog::level::info);
            logger->sinks().push_back(std::make_shared<PauseAtCopied>(param.file, pause));
        }
        FixtureCrossing::runner().run(files, *source, crossing.destination(), log, {}, [&](const CrossingEvent& event) {
            const auto& value = event.value();
            if (const auto* started = std::get_if<CrossingEvent::Started>(&value)) {
                if (param.point == KillPoint::firstStarted && started->file.name() == target) pause();
            } else if (const auto* progress = std::get_if<CrossingEvent::Progress>(&value)) {
                if (progress->file.name() != target) return;
                // midCopy pauses once at least two chunks of the target are written, and
                // allBytesIn pauses when the bytes written equal the file's size.
                if (param.point == KillPoint::midCopy && progress->bytesWritten >= 2 * phoneChunkSize) pause();
                if (param.point == KillPoint::allBytesIn && progress->bytesWritten == progress->file.size) pause();
            } else if (const auto* landed = std::get_if<CrossingEvent::Landed>(&value)) {
                // Per KillPoint::recorded, the Landed event comes once the record exists, so the
                // kill falls between files.
                if (param.point == KillPoint::recorded && landed->record.destination.filename() == target) pause();
            }
        });
    });
    // An empty outcome means the child was killed at its pause.
    ASSERT_EQ(outcome, "");

    // What the killed crossing left behind.
    testing::ChildChecks checks;
    {
        ImportLog log = ImportLog::open(crossing.logFile());
        const auto contents = FixtureCrossing::contentsOf(crossing.destination());
        const std::size_t unrecorded = crossing.expectConsistent(crossing.destination(), log, checks);
        // Only the file moved just before the kill may lack its record, as in
        // BetweenTheMoveAndTheRecord.
        EXPECT_LE(unrecorded, 1u) << "only the file landed just before the kill may lack its record";
        EXPECT_EQ(contents.finals.size(), param.finals);
        EXPECT_EQ(contents.partials.size(), param.partials);
        EXPECT_EQ(log.landedCount(DeviceIdentifier("fixture:phone")), static_cast<std::int64_t>(param.records));
    }
    EXPECT_EQ(checks.result(), "");

    // The next crossing: whatever is not recorded is offered again.
    auto source = crossing.openPhone();
    ImportLog log = ImportLog::open(crossing.logFile());
    // The next crossing is offered only the files not yet recorded as landed.
    std::vector<MediaFile> candidates;
    for (const MediaFile& file : FixtureCrossing::listing(*source))
        if (!log.isLanded(file.identity())) candidates.push_back(file);
    const CrossingSummary summary = FixtureCrossing::runner().run(candidates, *source, crossing.destination(), log);

    EXPECT_TRUE(summary.failed.empty());
    // A final file without a record should be verified rather than copied again. For
    // BetweenTheMoveAndTheRecord that is 3 − 2 = 1 verified file, and 5 − 3 = 2 files land.
    EXPECT_EQ(summary.verifiedExisting.size(), param.finals - param.records) << "the unrecorded file is reconciled";
    EXPECT_EQ(summary.landed.size(), sizes.size() - param.finals);
    const auto contents = FixtureCrossing::contentsOf(crossing.destination());
    EXPECT_TRUE(contents.partials.empty()) << "the partial file is gone";
    EXPECT_EQ(contents.finals.size(), sizes.size());
    EXPECT_EQ(crossing.expectConsistent(crossing.destination(), log, checks), 0u);
    EXPECT_EQ(log.landedCount(DeviceIdentifier("fixture:phone")), static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(checks.result(), "");
}

// Consider InTheMiddleOfALaterFile: killed during IMG_3, so IMG_1 and IMG_2 stand final and
// recorded, and one partial remains.
INSTANTIATE_TEST_SUITE_P(Points, KilledCrossing,
                         ::testing::Values(KillCase{"BeforeTheFirstFile", KillPoint::firstStarted, 1, 0, 0, 0},
                                           KillCase{"InTheMiddleOfTheFirstFile", KillPoint::midCopy, 1, 0, 0, 1},
                                           KillCase{"InTheMiddleOfALaterFile", KillPoint::midCopy, 3, 2, 2, 1},
                                           KillCase{"WithAllBytesInThePartialFile", KillPoint::allBytesIn, 2, 1, 1, 1},
                                           KillCase{"BetweenTheMoveAndTheRecord", KillPoint::movedNotLogged, 3, 3, 2,
                                                    0},
                                           KillCase{"BetweenFiles", KillPoint::recorded, 2, 2, 2, 0},
                                           KillCase{"AfterTheLastFileWasRecorded", KillPoint::recorded, 5, 5, 5, 0}),
                         [](const auto& info) { return info.param.label; });

// --- A destination that fills up or goes away ---------------------------------------------------

// A full drive fails every file after the one that filled it: the run stops at once, saying the
// drive is full and how much is left, and never names the hidden partial file.
TEST(CrossingReliability, AFullDestinationStopsTheRunAtOnceSayingHowMuchIsLeft) {
    // The two 60000-byte files fit, and the third file's 100000 bytes do not. That file is the
    // only failure, and the three after it are never tried.
    TemporaryFolder outer;
    const fs::path drive = outer / "drive";
    FixtureCrossing crossing({60000, 60000, 100000, 100000, 100000, 1000}, drive / "Photos");
    // The tmpfs is mounted in a private mount namespace so that only this child sees it. A
    // non-empty string from either setup step is returned unchanged as the child's result.
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountTmpfs(drive, 200); !skip.empty()) return skip;
        auto source = crossing.openPhone();
        ImportLog log = ImportLog::open(crossing.logFile());

        const CrossingSummary summary =
            FixtureCrossing::runner().run(FixtureCrossing::listing(*source), *source, crossing.destination(), log);

        testing::ChildChecks checks;
        checks.expectEqual(summary.landed.size(), 2u, "files that fit land");
        checks.expectEqual(summary.failed.size(), 1u, "the file that filled the drive fails; no other is tried");
        checks.expect(summary.stoppedEarly.has_value(), "the run stops early");
        // Free space is measured after the run, and the stop must report exactly that.
        const auto left = MountTable::availableBytes(drive).value_or(0);
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->code() == CrossingStop::Code::destinationFull, "a full drive");
            // A missing freeBytes becomes 1 << 30, so it cannot pass by matching the 0 that stands
            // in for a missing `left`.
            checks.expectEqual(summary.stoppedEarly->freeBytes().value_or(1u << 30), left, "the bytes left");
            const std::string sentence = summary.stoppedEarly->what();
            checks.expectEqual(sentence,
                               "Stopped because the destination drive is full: " + byteAmount(left) +
                                   " left. Free some space on it, or choose another destination, then try again.",
                               "the stop");
        }
        if (!summary.failed.empty()) {
            const CrossingFailure& failure = summary.failed[0];
            checks.expectEqual(failure.reason,
                               "The destination drive is full: " + byteAmount(left) +
                                   " left, and IMG_3.jpg needs 100 KB.",
                               "the failed file's reason");
            // The hidden partial file must not leak into the reason shown for the failed file.
            checks.expect(failure.reason.english().find(partialPrefix) == std::string::npos, "no partial file named");
            checks.expect(!failure.fromReadingThePhone, "a full disk is no read error");
        }
        const auto contents = FixtureCrossing::contentsOf(crossing.destination());
        checks.expect(contents.partials.empty(), "no partial file stays");
        checks.expectEqual(contents.finals.size(), 2u, "only the landed files stand at final names");
        checks.expectEqual(crossing.expectConsistent(crossing.destination(), log, checks), 0u, "unrecorded files");
        checks.expectEqual(log.landedCount(DeviceIdentifier("fixture:phone")), 2, "records");
        return checks.result();
    });
}

// A drive that has bytes left but no room for another file (every inode used, as many small
// photos do to an ext4 drive) is full all the same, and the sentences say so without calling the
// megabytes left full.
TEST(CrossingReliability, ADriveOutOfFilesStopsTheRunSayingItCanHoldNoMoreFiles) {
    // Eight files of 1000 bytes: the inode limit, not space, is what ends this run.
    TemporaryFolder outer;
    const fs::path drive = outer / "drive";
    FixtureCrossing crossing({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, drive / "Photos");
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        fs::create_directories(drive);
        // The drive's own folder, Photos, a year and a month folder, and room for a few files.
        if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=4096k,nr_inodes=8") != 0)
            return std::string("SKIP: tmpfs cannot be mounted: ") + std::strerror(errno);
        auto source = crossing.openPhone();
        ImportLog log = ImportLog::open(crossing.logFile());

        const CrossingSummary summary =
            FixtureCrossing::runner().run(FixtureCrossing::listing(*source), *source, crossing.destination(), log);

        testing::ChildChecks checks;
        // How many files fit depends on the inodes left, so only "some but not all" is checked.
        checks.expect(!summary.landed.empty() && summary.landed.size() < 8, "some files land, not all");
        checks.expectEqual(summary.failed.size(), 1u, "the file that found no room fails; no other is tried");
        const auto left = MountTable::availableBytes(drive).value_or(0);
        // Over a megabyte must remain, so the run stopped for lack of inodes rather than bytes.
        checks.expect(left > 1'000'000, "megabytes are left");
        checks.expect(summary.stoppedEarly.has_value(), "the run stops early");
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->code() == CrossingStop::Code::destinationFull, "a full drive");
            checks.expectEqual(std::string(summary.stoppedEarly->what()),
                               "Stopped because the destination drive can hold no more files, though " +
                                   byteAmount(left) +
                                   " is left on it. Delete some files on it, or choose another destination, then "
                                   "try again.",
                               "the stop");
        }
        if (!summary.failed.empty())
            checks.expectEqual(summary.failed[0].reason,
                               "The destination drive can hold no more files, though " + byteAmount(left) +
                                   " is left on it.",
                               "the failed file's reason");
        checks.expect(FixtureCrossing::contentsOf(crossing.destination()).partials.empty(), "no partial file stays");
        checks.expectEqual(crossing.expectConsistent(crossing.destination(), log, checks), 0u, "unrecorded files");
        return checks.result();
    });
}

enum class LossMoment { betweenFiles, duringACopy };

class DestinationGone : public ::testing::TestWithParam<LossMoment> {};

// betweenFiles loses the drive right after the second Landed event. duringACopy loses it once the
// next file has one chunk written.
TEST_P(DestinationGone, EndsTheRunAndRecordsNothingThatDidNotLand) {
    const LossMoment moment = GetParam();
    TemporaryFolder outer;
    const fs::path drive = outer / "drive";
    FixtureCrossing crossing({20000, 20000, 20000, 20000}, drive / "Photos");
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountTmpfs(drive, 1024); !skip.empty()) return skip;
        // Keeps the drive's contents in reach after it is gone from its place.
        const int driveFolder = ::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto source = crossing.openPhone();
        ImportLog log = ImportLog::open(crossing.logFile());
        // MNT_DETACH detaches the mount at once: the path no longer leads to the tmpfs, but
        // descriptors opened on it keep working.
        const auto unplug = [&] { ::umount2(drive.c_str(), MNT_DETACH); };

        testing::ChildChecks checks;
        int landed = 0;
        try {
            // No check of its own: the runner watches the volume it measured at the start.
            FixtureCrossing::runner().run(FixtureCrossing::listing(*source), *source, crossing.destination(), log, {},
                                          [&](const CrossingEvent& event) {
                                              // `landed` counts Landed events. duringACopy fires
                                              // only while landed == 2 and the current file has
                                              // exactly one chunk written, which is the third
                                              // file.
                                              const auto& value = event.value();
                                              if (std::holds_alternative<CrossingEvent::Landed>(value) &&
                                                  ++landed == 2 && moment == LossMoment::betweenFiles)
                                                  unplug();
                                              const auto* progress = std::get_if<CrossingEvent::Progress>(&value);
                                              if (progress && landed == 2 && moment == LossMoment::duringACopy &&
                                                  progress->bytesWritten == phoneChunkSize)
                                                  unplug();
                                          });
            // The run must end by throwing CrossingInterruption; returning normally is a failure.
            checks.expect(false, "the run ended without an interruption");
        } catch (const CrossingInterruption& interruption) {
            checks.expect(interruption == CrossingInterruption::destinationUnavailable(), interruption.what());
        }

        // Exactly two records are expected, whichever moment the drive was lost.
        checks.expectEqual(log.landedCount(DeviceIdentifier("fixture:phone")), 2, "records");
        // The directory descriptor opened before the run still reaches the detached tmpfs through
        // /proc/self/fd, even though the drive path no longer shows it.
        const fs::path detached = "/proc/self/fd/" + std::to_string(driveFolder) + "/Photos";
        const auto contents = FixtureCrossing::contentsOf(detached);
        checks.expect(contents.partials.empty(), "no partial file stays");
        for (const auto& file : contents.finals) {
            const std::string name = file.filename().string();
            checks.expect(readFile(file) == crossing.phoneBytes(name), name + " is whole");
        }
        // The third file was copied whole before the loss was seen, but never recorded.
        checks.expectEqual(contents.finals.size(), moment == LossMoment::duringACopy ? 3u : 2u, "files on the drive");
        for (const LandedFile& record : log.landedFiles(DeviceIdentifier("fixture:phone"))) {
            // Record destinations name the original path, so they are re-rooted into the detached
            // view before being read.
            const fs::path onDrive = detached / record.destination.lexically_relative(crossing.destination());
            checks.expect(readFile(onDrive) == crossing.phoneBytes(record.destination.filename().string()),
                          "the record of " + record.destination.filename().string() + " is its bytes");
        }
        return checks.result();
    });
}

// Names each generated test after its moment.
INSTANTIATE_TEST_SUITE_P(Moments, DestinationGone, ::testing::Values(LossMoment::betweenFiles, LossMoment::duringACopy),
                         [](const auto& info) {
                             return info.param == LossMoment::betweenFiles ? "BetweenFiles" : "DuringACopy";
                         });

// --- A phone unplugged ------------------------------------------------------------------------

// The disk holding the import log fills up after the first file: the run ends at once with the
// log's own sentence, says that the copy it could not record is on the drive, and tries nothing
// more. With room made again, the next crossing finds that copy and records it (verified
// existing) and lands the rest.
TEST(CrossingReliability, AnImportLogWhoseDiskFillsEndsTheRunAndTheCopyIsRecognisedNextTime) {
    // Only the import log's disk is a small tmpfs. The destination stays in the ordinary temporary
    // folder, so only recording can run out of room.
    TemporaryFolder outer;
    const fs::path logDisk = outer / "data";
    FixtureCrossing crossing({20000, 20000, 20000, 20000});
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        if (auto skip = testing::mountTmpfs(logDisk, 256); !skip.empty()) return skip;
        auto source = crossing.openPhone();
        ImportLog log = ImportLog::open(logDisk / "import-log.sqlite");
        const fs::path filler = logDisk / "filler";
        // Writes 4096-byte blocks until a write or a flush fails, leaving the log's disk with no
        // room.
        const auto fillTheDisk = [&] {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
            }
        };

        const CrossingSummary summary =
            FixtureCrossing::runner().run(FixtureCrossing::listing(*source), *source, crossing.destination(), log, {},
                                          [&](const CrossingEvent& event) {
                                              // Filling the disk after the first Landed event lets
                                              // the second file reach the destination, while its
                                              // record cannot be saved.
                                              if (std::holds_alternative<CrossingEvent::Landed>(event.value()))
                                                  fillTheDisk();
                                          });

        testing::ChildChecks checks;
        checks.expectEqual(summary.landed.size(), 1u, "the first file landed and was recorded");
        checks.expectEqual(summary.failed.size(), 1u, "the second is on the drive but not recorded");
        checks.expect(summary.stoppedEarly.has_value(), "the run stops at once");
        if (summary.stoppedEarly) {
            checks.expect(summary.stoppedEarly->code() == CrossingStop::Code::importLogNotSaved, "the log's stop");
            const std::string sentence = summary.stoppedEarly->what();
            checks.expect(sentence.rfind("The import log", 0) == 0, "the log's own sentence first: " + sentence);
            checks.expect(sentence.find("IMG_2.jpg is on the drive but not recorded; it will be recognised the next "
                                        "time it crosses.") != std::string::npos,
                          "the copy is said to be on the drive: " + sentence);
        }
        // The failure is marked as landed but unrecorded, not as a failed copy.
        if (!summary.failed.empty()) checks.expect(summary.failed[0].landedUnrecorded, "landed, unrecorded");
        checks.expectEqual(FixtureCrossing::contentsOf(crossing.destination()).finals.size(), 2u,
                           "the files tried stand whole; nothing after them was started");
        // IMG_2 is the one final file with no record.
        checks.expectEqual(crossing.expectConsistent(crossing.destination(), log, checks), 1u, "one unrecorded copy");

        // Removing the filler makes room again. The first file is already recorded, so the second
        // run starts at IMG_2.
        fs::remove(filler);
        const auto listing = FixtureCrossing::listing(*source);
        const CrossingSummary again =
            FixtureCrossing::runner().run({listing.begin() + 1, listing.end()}, *source, crossing.destination(), log);
        // IMG_2 is found at its final name and recorded without being copied again, while IMG_3
        // and IMG_4 land.
        checks.expectEqual(again.verifiedExisting.size(), 1u, "the unrecorded copy is recognised");
        checks.expectEqual(again.landed.size(), 2u, "the rest land");
        checks.expectEqual(crossing.expectConsistent(crossing.destination(), log, checks), 0u, "all recorded");
        return checks.result();
    });
}

TEST(CrossingReliability, APhoneUnpluggedMidwayInterruptsAndTheNextCrossingLandsTheRest) {
    // Files larger than the phone's read-ahead, so the unplugging is met while a file is copied.
    static_assert(100000 > (FixtureDeviceSource::readAheadChunks + 2) * phoneChunkSize);
    // Four files of 100000 bytes, about 24 chunks each.
    FixtureCrossing crossing({100000, 100000, 100000, 100000});
    auto source = crossing.openPhone();
    ImportLog log = ImportLog::open(crossing.logFile());
    const std::vector<MediaFile> files = FixtureCrossing::listing(*source);
    std::vector<std::string> failed;

    try {
        FixtureCrossing::runner().run(files, *source, crossing.destination(), log, {}, [&](const CrossingEvent& event) {
            const auto* progress = std::get_if<CrossingEvent::Progress>(&event.value());
            // Disconnects when IMG_2 has exactly one chunk written, so IMG_1 has landed and IMG_2
            // is mid-copy.
            if (progress && progress->file.name() == "IMG_2.jpg" && progress->bytesWritten == phoneChunkSize)
                source->simulateDisconnection();
            // Any Failed event is kept, since none is expected.
            if (const auto* f = std::get_if<CrossingEvent::Failed>(&event.value())) failed.push_back(f->failure.reason.english());
        });
        ADD_FAILURE() << "the run ended without an interruption";
    } catch (const CrossingInterruption& interruption) {
        EXPECT_EQ(interruption, CrossingInterruption::deviceDisconnected());
    }
    EXPECT_TRUE(failed.empty()) << "a lost phone is not a failed file";
    // Only IMG_1 is recorded before the disconnection.
    EXPECT_EQ(log.landedCount(DeviceIdentifier("fixture:phone")), 1);
    EXPECT_TRUE(FixtureCrossing::contentsOf(crossing.destination()).partials.empty());

    // The same source is reconnected, and only unrecorded files are offered, so three should land.
    source->simulateReconnection();
    std::vector<MediaFile> rest;
    for (const MediaFile& file : files)
        if (!log.isLanded(file.identity())) rest.push_back(file);
    const CrossingSummary summary = FixtureCrossing::runner().run(rest, *source, crossing.destination(), log);
    EXPECT_EQ(summary.landed.size(), 3u);
    testing::ChildChecks checks;
    EXPECT_EQ(crossing.expectConsistent(crossing.destination(), log, checks), 0u);
    EXPECT_EQ(checks.result(), "");
}

// --- Threads ------------------------------------------------------------------------------------

TEST(CrossingReliability, ACrossingOfManyFilesStartsNoThreadPerFile) {
    // Large enough to be hashed alongside the writing: a file's read and its hash run at once.
    constexpr std::size_t count = 8;
    // Eight files of 1 << 20 bytes, 256 chunks each.
    FixtureCrossing crossing(std::vector<std::uint64_t>(count, 1 << 20));
    auto source = crossing.openPhone();
    ImportLog log = ImportLog::open(crossing.logFile());
    const std::vector<MediaFile> files = FixtureCrossing::listing(*source);

    // Taken while each file's read and hash are under way: no thread they run on can have ended.
    const std::set<std::string> before = threadsNow();
    std::set<std::string> during;
    // The threads present at each file's first chunk are merged into `during`, so a thread started
    // for any one file would show up there.
    const CrossingSummary summary =
        FixtureCrossing::runner().run(files, *source, crossing.destination(), log, {}, [&](const CrossingEvent& event) {
            const auto* progress = std::get_if<CrossingEvent::Progress>(&event.value());
            if (progress && progress->bytesWritten == phoneChunkSize) during.merge(threadsNow());
        });
    ASSERT_EQ(summary.landed.size(), count);

    // Threads seen during the run but not before it.
    std::vector<std::string> started;
    std::set_difference(during.begin(), during.end(), before.begin(), before.end(), std::back_inserter(started));
    // At most two new threads across eight files, so the run does not start one thread per file.
    EXPECT_LE(started.size(), 2u) << "threads started during the crossing of " << count << " files";
    // After the run, no thread beyond those that existed before may remain.
    EXPECT_EQ(threadsBeyond(before), std::set<std::string>()) << "the run's threads end with it";
}

} // namespace
} // namespace quillomar
