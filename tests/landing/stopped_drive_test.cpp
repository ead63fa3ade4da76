// A destination drive that stops answering altogether (its FUSE driver stopped, as a hung network
// share or a dying disk stops: looking at a file and reading it wait, not only writing) while a
// crossing verifies a copy that stands there already, and while freeing space reads a copy to prove
// it: both are seen waiting on the drive for as long as it does not answer, and go on once it does.
// On a real exFAT drive (exfat-fuse) in a child's private mount namespace.

#include "core/landing/crossing_runner.h"
#include "core/landing/destination_watch.h"
#include "core/landing/free_space_runner.h"
#include "platform/calendar.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/child_process.h"
#include "tests/support/stopped_drive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <variant>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildChecks;
using testing::chunked;
using testing::patternBytes;
using testing::ScriptedSource;
using testing::writeFile;

constexpr std::size_t photoSize = 200000;

MediaFile photo() {
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", "IMG_1.jpg"},
                     photoSize, instantFromSecondsSince1970(1700000000), MediaKind::photo, SourceHandle("h1"));
}

// Whether `watch` says the drive has kept someone waiting for `long` at least, by `until`.
bool seenWaiting(const DestinationWatch& watch, Clock::Duration longEnough, std::chrono::seconds until) {
    const auto end = std::chrono::steady_clock::now() + until;
    while (std::chrono::steady_clock::now() < end) {
        const auto since = watch.waitingSince();
        if (since && Clock::system().now() - *since >= longEnough) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The copy recorded by another window since the list was made stands on the drive; the crossing
// looks at it and reads it to verify it, and the drive stops answering as it begins.
TEST(StoppedDrive, VerifyingACopyThatStandsAlreadyIsSeenWaitingOnTheDrive) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "drive";
        const auto mounted = testing::mountExfatImage(temp / "drive.img", drive, 16);
        if (!mounted.skip.empty()) return mounted.skip;
        const MediaFile file = photo();
        const std::string bytes = patternBytes(photoSize, 7);
        const fs::path root = drive / "Photos";
        fs::create_directories(root);
        writeFile(root / file.name(), bytes);
        ImportLog log = ImportLog::inMemory();
        log.record(LandedFile{file.identity(), Sha256::hexDigest(bytes), root / file.name(), now()});
        ScriptedSource source;
        source.script("h1", {chunked(bytes, 65536), nullptr});

        testing::DriveStopper stopper(drive);
        std::string stopping;
        const auto watch = std::make_shared<DestinationWatch>(Clock::system());
        std::optional<CrossingSummary> summary;
        std::thread crossing([&] {
            summary = CrossingRunner(makeLayout(FolderLayout::flat, Calendar::utc()), SingleFileCopy(watch))
                          .run({file}, source, root, log, {}, [&](const CrossingEvent& event) {
                              if (std::holds_alternative<CrossingEvent::Started>(event.value())) stopping = stopper.stop();
                          });
        });
        ChildChecks checks;
        const bool waited = seenWaiting(*watch, 500ms, 20s);
        stopper.resume();
        crossing.join();
        if (!stopping.empty()) return stopping;
        checks.expect(waited, "the verification is seen waiting on the drive while it does not answer");
        checks.expect(summary && summary->verifiedExisting.size() == 1 && summary->failed.empty(),
                      "the copy is verified once the drive answers");
        checks.expect(!watch->waitingSince(), "nothing waits on the drive once the crossing ended");
        return checks.result();
    });
}

// A copy whose stamp moved is read to be proven; the drive stops answering as freeing space begins.
TEST(StoppedDrive, ReadingACopyToProveItIsSeenWaitingOnTheDrive) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "drive";
        const auto mounted = testing::mountExfatImage(temp / "drive.img", drive, 16);
        if (!mounted.skip.empty()) return mounted.skip;
        const MediaFile file = photo();
        const std::string bytes = patternBytes(photoSize, 9);
        const fs::path copy = drive / "Photos" / file.name();
        fs::create_directories(copy.parent_path());
        writeFile(copy, bytes);
        ImportLog log = ImportLog::inMemory();
        log.record(LandedFile{file.identity(), Sha256::hexDigest(bytes), copy, now()});
        auto stamp = FileStamp::at(copy);
        if (!stamp) return "the copy cannot be looked at";
        stamp->inode += 1000; // renumbered since it was stamped
        auto stamps = std::make_shared<LandedCopyStamps>();
        stamps->emplace(file.identity(), *stamp);
        ScriptedSource source;

        testing::DriveStopper stopper(drive);
        if (auto skip = stopper.stop(); !skip.empty()) return skip;
        FreeSpaceRunner runner({}, stamps);
        runner.watch = std::make_shared<DestinationWatch>(Clock::system());
        std::optional<FreeSpaceSummary> summary;
        std::thread freeing([&] { summary = runner.freeSpace({file}, source, log); });
        ChildChecks checks;
        checks.expect(seenWaiting(*runner.watch, 500ms, 20s), "the proof is seen waiting on the drive");
        stopper.resume();
        freeing.join();
        checks.expect(summary && summary->deleted.size() == 1, "the copy is proven once the drive answers");
        checks.expect(source.deleted() == std::vector<std::string>{"h1"}, "the phone's file deleted");
        return checks.result();
    });
}

} // namespace
} // namespace quillomar
