// Freeing space when the drive the copies landed on goes away, on real drives mounted in a child's
// private mount namespace: the copy it took along is kept on the phone because its drive is not
// available (not because the copy is gone), and the run stops there, as for a lost phone, since
// no copy after it can be proven either. A copy deleted from a drive that is still there is only
// that file's refusal.

#include "core/landing/destination_reachability.h"
#include "core/landing/destination_volume.h"
#include "core/landing/free_space_runner.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/captured_log.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using Reason = FreeSpaceRefusal::Reason;
using testing::ChildChecks;
using testing::ScriptedSource;

MediaFile phoneFile(int number) {
    const std::string name = "IMG_" + std::to_string(number) + ".jpg";
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, 100,
                     instantFromSecondsSince1970(1700000000 + number), MediaKind::photo,
                     SourceHandle("h" + std::to_string(number)));
}

struct DriveCase {
    std::string label;
    // Where the drive is mounted; empty: a folder of the test's own temporary folder.
    fs::path mountFolder;
    // What happens to the drive after the second deletion: unmounted (its mount folder left
    // behind, empty, or removed), or only the copy of the third file deleted from it.
    enum class Loss { unmountedFolderLeft, unmountedFolderRemoved, copyDeleted } loss;
    // Whether the runner is told where the copies landed (the application tells it).
    bool toldTheDestination;
    bool stops;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.label; }

class FreeSpaceOnADrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(FreeSpaceOnADrive, ADriveThatGoesStopsTheRunAtTheFirstCopyItTookAlong) {
    const DriveCase& param = GetParam();
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        fs::path drive = temp / "media" / "DRIVE";
        if (!param.mountFolder.empty()) {
            // The system's own folder, covered by a tmpfs only this child sees.
            if (auto skip = testing::mountTmpfs(param.mountFolder, 64); !skip.empty()) return skip;
            drive = param.mountFolder / "DRIVE";
        }
        if (auto skip = testing::mountTmpfs(drive, 256); !skip.empty()) return skip;
        const fs::path root = drive / "Photos";
        fs::create_directories(root / "2023");
        const std::optional<fs::path> volume = DestinationVolume::measure(root)->volumeURL;

        ImportLog log = ImportLog::inMemory();
        std::vector<MediaFile> files;
        for (int number = 1; number <= 5; ++number) {
            files.push_back(phoneFile(number));
            const fs::path copy = root / "2023" / files.back().name();
            testing::writeFile(copy, std::string(100, 'x'));
            log.record(LandedFile{files.back().identity(), std::string(64, '0'), copy, now()});
        }
        ScriptedSource source;
        source.failDeletion("h2", nullptr, [&] {
            switch (param.loss) {
            case DriveCase::Loss::copyDeleted: fs::remove(root / "2023" / files[2].name()); break;
            case DriveCase::Loss::unmountedFolderLeft: ::umount2(drive.c_str(), MNT_DETACH); break;
            case DriveCase::Loss::unmountedFolderRemoved:
                ::umount2(drive.c_str(), MNT_DETACH);
                fs::remove(drive);
                break;
            }
        });
        FreeSpaceRunner::DestinationCheck destinationIsThere;
        if (param.toldTheDestination) {
            destinationIsThere = [reachability = DestinationReachability(root, volume)] {
                return reachability.availability() != DestinationReachability::Availability::gone;
            };
        }
        testing::CapturedLog captured("FreeSpace");

        const FreeSpaceSummary summary = FreeSpaceRunner({}, {}, destinationIsThere).freeSpace(files, source, log);

        ChildChecks checks;
        const fs::path third = root / "2023" / files[2].name();
        if (param.stops) {
            checks.expect(source.deleted() == std::vector<std::string>{"h1", "h2"}, "nothing more is deleted");
            checks.expect(summary.refused == std::vector<FreeSpaceRefusal>{{files[2], Reason::landedCopyUnreachable(third)}},
                          "the third file is kept: its drive is not available");
            checks.expect(summary.stoppedEarly == FreeSpaceStop::destinationUnavailable(), "the run stops");
            checks.expectEqual(summary.untried, 2, "the last two files are not tried");
            checks.expect(captured.text().find("error: Destination drive not available; stopping with 3 files still "
                                               "on the phone\n") != std::string::npos,
                          "the stop is logged: " + captured.text());
        } else {
            checks.expect(source.deleted() == std::vector<std::string>{"h1", "h2", "h4", "h5"},
                          "every other file is deleted");
            checks.expect(summary.refused == std::vector<FreeSpaceRefusal>{{files[2], Reason::landedCopyMissing(third)}},
                          "the third file is kept: its copy is gone");
            checks.expect(!summary.stoppedEarly, "no stop");
        }
        return checks.result();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceOnADrive,
    ::testing::Values(
        // The empty mount folder of the drive is a writable folder on the system disk: only the
        // destination's own volume tells that the drive went.
        DriveCase{"UnmountedWithItsFolderLeft", {}, DriveCase::Loss::unmountedFolderLeft, true, true},
        // Under /mnt with the mount folder removed: nothing but /mnt is left of the copy's path.
        DriveCase{"UnmountedFromMnt", "/mnt", DriveCase::Loss::unmountedFolderRemoved, false, true},
        DriveCase{"ACopyDeletedFromADriveStillThere", {}, DriveCase::Loss::copyDeleted, true, false}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return info.param.label; });

TEST(FreeSpaceStop, ADriveNotAvailableSaysSoInWords) {
    EXPECT_STREQ(FreeSpaceStop::destinationUnavailable().what(),
                 "The destination drive is not available. Everything not yet deleted is still on the phone.");
    EXPECT_NE(FreeSpaceStop::destinationUnavailable(), FreeSpaceStop::deviceDisconnected());
}

} // namespace
} // namespace quillomar
