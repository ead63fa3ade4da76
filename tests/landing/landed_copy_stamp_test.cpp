// The stamp a crossing takes of each copy it lands or verifies, and the proof before a file is
// deleted from the phone that holds the copy to it. An untouched stamp proves the copy at once;
// where the stamp moved, the copy's bytes decide: a copy changed since, even at its size and with
// its times put back, no longer proves anything, while one renumbered, mounted again, tagged or
// linked still does.

#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"

#include "core/concurrency/cancellation.h"

#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/child_process.h"
#include "tests/support/file_system_clock.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using Reason = FreeSpaceRefusal::Reason;
using testing::chunked;
using testing::patternBytes;
using testing::ScriptedSource;
using testing::waitForTheFileSystemClockToPass;
using testing::writeFile;

constexpr std::size_t fileSize = 3000;

MediaFile phoneFile(int number) {
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage",
                     DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(number) + ".jpg"}, fileSize,
                     instantFromSecondsSince1970(1700000000 + number), MediaKind::photo,
                     SourceHandle("h" + std::to_string(number)));
}

std::string bytesOf(int number) { return patternBytes(fileSize, static_cast<unsigned>(number) + 10); }

// Sets the modification time of `path` (its access time too, as `touch -r` does).
void setTimes(const fs::path& path, std::int64_t seconds, std::int64_t nanoseconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)},
                               {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// --- What a crossing reports ------------------------------------------------------------------

// A file copied, a file found at its name with the phone's bytes, and a file whose recorded copy
// stands from an earlier run: each is reported with the stamp of its copy as it stands, and each
// record gets the run's wall clock as its landing time.
TEST(LandedCopyStamps, ACrossingStampsEveryCopyItLandsOrVerifies) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root);
    ScriptedSource source;
    ImportLog log = ImportLog::inMemory();
    std::vector<MediaFile> files{phoneFile(1), phoneFile(2), phoneFile(3)};
    for (int number = 1; number <= 3; ++number)
        source.script("h" + std::to_string(number), {chunked(bytesOf(number), 1024), nullptr});
    writeFile(root / "IMG_2.jpg", bytesOf(2));
    // The third landed in an earlier run, in a folder of its own.
    fs::create_directories(root / "earlier");
    writeFile(root / "earlier" / "IMG_3.jpg", bytesOf(3));
    log.record(LandedFile{files[2].identity(), Sha256::hexDigest(bytesOf(3)), root / "earlier" / "IMG_3.jpg",
                          instantFromSecondsSince1970(1)});

    CrossingRunner runner(std::make_shared<FlatLayout>());
    const Instant clockReading = instantFromSecondsSince1970(1800000000);
    runner.clock = [clockReading] { return clockReading; };
    std::vector<std::pair<LandedFile, std::optional<FileStamp>>> reported;
    const auto summary = runner.run(files, source, root, log, {}, [&](const CrossingEvent& event) {
        if (const auto* landed = std::get_if<CrossingEvent::Landed>(&event.value()))
            reported.emplace_back(landed->record, landed->stamp);
        if (const auto* verified = std::get_if<CrossingEvent::VerifiedExisting>(&event.value()))
            reported.emplace_back(verified->record, verified->stamp);
    });

    ASSERT_EQ(summary.landed.size(), 1u);
    ASSERT_EQ(summary.verifiedExisting.size(), 2u);
    ASSERT_EQ(reported.size(), 3u);
    const std::vector<fs::path> places{root / "IMG_1.jpg", root / "IMG_2.jpg", root / "earlier" / "IMG_3.jpg"};
    for (std::size_t i = 0; i < reported.size(); ++i) {
        SCOPED_TRACE(places[i].string());
        EXPECT_EQ(reported[i].first.destination, places[i]);
        ASSERT_TRUE(reported[i].second.has_value());
        EXPECT_EQ(reported[i].second, FileStamp::at(places[i])) << "the copy as it stands, untouched since";
        EXPECT_EQ(reported[i].second->size, fileSize);
    }
    EXPECT_EQ(summary.landed[0].landedAt, clockReading);
    EXPECT_EQ(summary.verifiedExisting[0].landedAt, clockReading);
    EXPECT_EQ(log.landedFile(files[0].identity())->landedAt, clockReading);
}

// --- The proof ---------------------------------------------------------------------------------

// A landed copy with its record, stamped as a crossing stamps it.
class StampedCopy {
public:
    StampedCopy() {
        fs::create_directories(folder_);
        writeFile(copy_, bytesOf(1));
        log_.record(LandedFile{file_.identity(), Sha256::hexDigest(bytesOf(1)), copy_, now()});
    }

    const MediaFile& file() const { return file_; }
    const fs::path& copy() const { return copy_; }
    const fs::path& folder() const { return folder_; }
    ImportLog& log() { return log_; }

    FreeSpaceSummary freeSpace(const FileStamp& stamp, FreeSpaceRunner::MovedCopyPlace moved = {}) {
        auto stamps = std::make_shared<LandedCopyStamps>();
        stamps->emplace(file_.identity(), stamp);
        return FreeSpaceRunner(std::move(moved), stamps).freeSpace({file_}, source_, log_);
    }
    const ScriptedSource& source() const { return source_; }

private:
    TemporaryFolder temp_;
    MediaFile file_ = phoneFile(1);
    fs::path folder_ = temp_ / "Photos";
    fs::path copy_ = folder_ / "IMG_1.jpg";
    ImportLog log_ = ImportLog::inMemory();
    ScriptedSource source_;
};

struct StampCase {
    std::string label;
    // Done to the copy before the crossing stamps it: how it landed.
    std::function<void(const fs::path& copy)> landed;
    // Done to the copy after it was stamped.
    std::function<void(const fs::path& copy, const FileStamp& stamp)> since;
    // The refusal, or absent when the phone's file is deleted.
    std::function<std::optional<Reason>(const fs::path& copy)> expected;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.label; }

class StampedProof : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampedProof, DeletesOnlyAFileWhoseStampedCopyIsUntouched) {
    const StampCase& param = GetParam();
    StampedCopy landed;
    if (param.landed) param.landed(landed.copy());
    const auto stamp = FileStamp::at(landed.copy());
    ASSERT_TRUE(stamp);
    if (param.since) param.since(landed.copy(), *stamp);

    const FreeSpaceSummary summary = landed.freeSpace(*stamp);

    if (const auto expected = param.expected(landed.copy())) {
        EXPECT_EQ(summary.refused, (std::vector<FreeSpaceRefusal>{{landed.file(), *expected}}));
        EXPECT_TRUE(landed.source().deleted().empty()) << "the phone's file is kept";
    } else {
        EXPECT_EQ(summary.deleted, std::vector<MediaFileIdentity>{landed.file().identity()});
        EXPECT_TRUE(summary.refused.empty());
    }
}

const auto kept = [](const fs::path& copy) { return std::optional(Reason::landedCopyModified(copy)); };
const auto deleted = [](const fs::path&) { return std::optional<Reason>(); };

// Each change comes once the file system's clock has moved on from the landing, as every change a
// person makes does; within the same clock tick a change at the same size leaves the stamp as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, StampedProof,
    ::testing::Values(
        StampCase{"Untouched", {}, {}, deleted},
        // The drive's clock runs a minute ahead of the computer's: the copy's modification time is
        // later than its record's landing time, which alone proves nothing was changed.
        StampCase{"UntouchedOnADriveWhoseClockRunsAhead",
                  [](const fs::path& copy) {
                      setTimes(copy, std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + 60, 0);
                  },
                  {},
                  deleted},
        // Zeros at the same size, at once: the modification time is within seconds of the landing.
        StampCase{"RewrittenAtOnceWithAsManyBytes",
                  {},
                  [](const fs::path& copy, const FileStamp&) {
                      waitForTheFileSystemClockToPass(copy);
                      writeFile(copy, std::string(fileSize, '\0'));
                  },
                  kept},
        StampCase{"RewrittenWithItsTimesPutBack",
                  {},
                  [](const fs::path& copy, const FileStamp& stamp) {
                      waitForTheFileSystemClockToPass(copy);
                      writeFile(copy, std::string(fileSize, '\0'));
                      setTimes(copy, stamp.modifiedSeconds, stamp.modifiedNanoseconds);
                  },
                  kept},
        // Another file of the same size, given the copy's times, moved into its place.
        StampCase{"ReplacedByAnotherFileWithItsTimes",
                  {},
                  [](const fs::path& copy, const FileStamp& stamp) {
                      const fs::path other = copy.parent_path() / "other.jpg";
                      writeFile(other, bytesOf(2));
                      setTimes(other, stamp.modifiedSeconds, stamp.modifiedNanoseconds);
                      fs::rename(other, copy);
                  },
                  kept},
        StampCase{"OneByteShorter",
                  {},
                  [](const fs::path& copy, const FileStamp&) { fs::resize_file(copy, fileSize - 1); },
                  [](const fs::path& copy) {
                      return std::optional(Reason::landedCopyChanged(copy, fileSize, fileSize - 1));
                  }},
        // Its bytes untouched, though its stamp moved: a tag or another mode, a hard link made to
        // it, its times touched, or the same bytes written over it.
        StampCase{"ItsModeChanged",
                  {},
                  [](const fs::path& copy, const FileStamp&) {
                      waitForTheFileSystemClockToPass(copy);
                      fs::permissions(copy, fs::perms::owner_read, fs::perm_options::replace);
                  },
                  deleted},
        StampCase{"HardLinkedElsewhere",
                  {},
                  [](const fs::path& copy, const FileStamp&) {
                      waitForTheFileSystemClockToPass(copy);
                      fs::create_hard_link(copy, copy.parent_path() / "linked.jpg");
                  },
                  deleted},
        StampCase{"TouchedAMinuteLater",
                  {},
                  [](const fs::path& copy, const FileStamp& stamp) {
                      setTimes(copy, stamp.modifiedSeconds + 60, stamp.modifiedNanoseconds);
                  },
                  deleted},
        StampCase{"RewrittenWithTheSameBytes",
                  {},
                  [](const fs::path& copy, const FileStamp&) {
                      waitForTheFileSystemClockToPass(copy);
                      writeFile(copy, bytesOf(1));
                  },
                  deleted}),
    [](const auto& info) { return info.param.label; });

// A copy stamped with other figures than it has now: those of a drive that renumbers its files
// once the kernel lets go of them (FAT, exFAT), or that was mounted again (another device number).
// Where it landed, or where its drive is mounted now, its bytes prove it, and other bytes do not.
TEST(StampedProof, ACopyWhoseStampNoLongerMatchesIsProvenByItsBytes) {
    struct Case {
        const char* label;
        void (*renumber)(FileStamp&);
        bool onItsDriveMountedElsewhere;
        bool bytesChanged;
    };
    const auto otherInode = [](FileStamp& stamp) { stamp.inode += 1000; };
    const auto otherDevice = [](FileStamp& stamp) { stamp.device += 1; };
    for (const Case& c : {Case{"renumbered", otherInode, false, false},
                          Case{"renumbered, its bytes changed", otherInode, false, true},
                          Case{"another device number", otherDevice, false, false},
                          Case{"another device number, its bytes changed", otherDevice, false, true},
                          Case{"renumbered where its drive is mounted now", otherInode, true, false},
                          Case{"renumbered where its drive is mounted now, its bytes changed", otherInode, true,
                               true}}) {
        SCOPED_TRACE(c.label);
        StampedCopy landed;
        fs::path place = landed.copy();
        FreeSpaceRunner::MovedCopyPlace moved;
        if (c.onItsDriveMountedElsewhere) {
            place = landed.folder() / "remounted" / "IMG_1.jpg";
            fs::create_directories(place.parent_path());
            fs::rename(landed.copy(), place);
            moved = [&landed, place](const fs::path& recorded) {
                return recorded == landed.copy() ? std::optional(place) : std::nullopt;
            };
        }
        auto stamp = FileStamp::at(place);
        ASSERT_TRUE(stamp);
        c.renumber(*stamp);
        if (c.bytesChanged) {
            // Put back as it was, but for its bytes: no figure tells.
            writeFile(place, bytesOf(2));
            setTimes(place, stamp->modifiedSeconds, stamp->modifiedNanoseconds);
        }

        const FreeSpaceSummary summary = landed.freeSpace(*stamp, moved);

        if (c.bytesChanged) {
            EXPECT_EQ(summary.refused,
                      (std::vector<FreeSpaceRefusal>{{landed.file(), Reason::landedCopyModified(place)}}));
            EXPECT_TRUE(landed.source().deleted().empty());
        } else {
            EXPECT_EQ(summary.deleted, std::vector<MediaFileIdentity>{landed.file().identity()});
            EXPECT_TRUE(summary.refused.empty());
        }
    }
}

// A copy whose stamp moved is read to be proven: a run stopped meanwhile ends at once, deleting
// nothing, and a copy that cannot be read is kept, said so rather than said changed.
TEST(StampedProof, ReadingACopyCanBeStoppedAndACopyThatCannotBeReadIsKept) {
    StampedCopy landed;
    auto stamp = FileStamp::at(landed.copy());
    ASSERT_TRUE(stamp);
    stamp->inode += 1000;

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(FreeSpaceRunner::proveItIsSafe(landed.file(), landed.source(), landed.log(), {}, &*stamp,
                                                stopped.get_token()),
                 CancellationError);
    EXPECT_TRUE(landed.source().deleted().empty());

    // Reading it is refused (root, which these tests may run as, gives up its right to read
    // anything first).
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::obeyFilePermissions(); !skip.empty()) return skip;
        fs::permissions(landed.copy(), fs::perms::none, fs::perm_options::replace);
        testing::ChildChecks checks;
        const FreeSpaceSummary summary = landed.freeSpace(*stamp);
        checks.expect(summary.refused == std::vector<FreeSpaceRefusal>{{landed.file(),
                                                                        Reason::landedCopyUnreadable(landed.copy())}},
                      "the copy that cannot be read is refused as such");
        checks.expect(summary.refused.size() == 1 &&
                          summary.refused[0].sentence() ==
                              "The copy on this computer could not be read, so it could not be checked.",
                      "its sentence");
        checks.expect(landed.source().deleted().empty(), "the phone's file is kept");
        return checks.result();
    });
}

} // namespace
} // namespace quillomar
