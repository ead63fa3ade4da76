// A destination drive that stops answering: the copy marks how long the drive keeps it waiting,
// and only the drive. On a real ext4 drive frozen as fsfreeze does (in a child's private mount
// namespace), a copy stuck in a write is seen waiting on the drive for as long as the drive is
// frozen, and lands whole once it thaws; a copy waiting for the phone's bytes is never taken for
// one waiting on the drive.

#include "core/landing/destination_watch.h"
#include "core/landing/single_file_copy.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"
#include "tests/support/frozen_drive.h"
#include "tests/support/manual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <thread>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::ChildChecks;
using testing::chunked;
using testing::patternBytes;
using testing::readFile;
using testing::ScriptedSource;

MediaFile phoneFile(const std::string& name, std::uint64_t size) {
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                     instantFromSecondsSince1970(1700000000), MediaKind::photo, SourceHandle("h1"));
}

TEST(DestinationWatch, TellsTheOutermostStretchOnTheDriveAndNoneOfTheWaitsElsewhere) {
    ManualClock clock;
    DestinationWatch watch(clock);
    EXPECT_FALSE(watch.waitingSince());
    {
        const DestinationWatch::Elsewhere notInAStretch(&watch);
        EXPECT_FALSE(watch.waitingSince()) << "a wait elsewhere outside any stretch marks nothing";
    }
    const auto start = clock.now();
    {
        const DestinationWatch::OnTheDrive copy(&watch);
        EXPECT_EQ(watch.waitingSince(), start);
        clock.advance(std::chrono::seconds(5));
        {
            const DestinationWatch::OnTheDrive check(&watch);
            EXPECT_EQ(watch.waitingSince(), start) << "a stretch inside another keeps its start";
        }
        EXPECT_EQ(watch.waitingSince(), start);
        {
            const DestinationWatch::Elsewhere phone(&watch);
            EXPECT_FALSE(watch.waitingSince());
            clock.advance(std::chrono::seconds(30));
        }
        EXPECT_EQ(watch.waitingSince(), start + std::chrono::seconds(35)) << "the drive is waited on anew";
    }
    EXPECT_FALSE(watch.waitingSince());
    const DestinationWatch::OnTheDrive nowhere(nullptr); // marks nothing, anywhere
}

// The phone holds its second chunk back: the copy waits, but not on the drive.
TEST(DestinationWatch, ACopyWaitingForThePhoneIsNotWaitingOnTheDrive) {
    TemporaryFolder temp;
    const auto watch = std::make_shared<DestinationWatch>();
    const MediaFile file = phoneFile("IMG_1.jpg", 4096);
    ScriptedSource phone;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    phone.script("h1", {chunked(patternBytes(4096), 1024), nullptr, [&](std::size_t at) {
                            if (at != 1) return;
                            held = true;
                            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }});
    std::thread copying([&] { SingleFileCopy(watch).copy(file, phone, temp.path()); });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(watch->waitingSince());
    release = true;
    copying.join();
    EXPECT_FALSE(watch->waitingSince());
    EXPECT_EQ(readFile(temp / "IMG_1.jpg"), patternBytes(4096));
}

// The drive is frozen after the copy has written part of a file: the write that follows waits in
// the kernel, and the watch shows the copy waiting on the drive since then, however long it lasts.
// Thawed, the copy goes on and lands the whole file.
TEST(FrozenDrive, ACopyStuckInAFrozenDriveIsSeenWaitingAndLandsWholeOnceItThaws) {
    TemporaryFolder temp;
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        const fs::path drive = temp / "drive";
        if (auto skip = testing::mountExt4Image(temp / "drive.ext4", drive, 32); !skip.empty()) return skip;
        testing::DriveFreezer freezer(drive);
        std::string freezing;

        const std::size_t size = 3 << 20;
        const std::string bytes = patternBytes(size, 7);
        const MediaFile file = phoneFile("VID_1.mp4", size);
        ScriptedSource phone;
        phone.script("h1", {chunked(bytes, 64 << 10), nullptr, [&](std::size_t at) {
                                if (at == 8) freezing = freezer.freeze();
                            }});
        const auto watch = std::make_shared<DestinationWatch>();
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        CopyResult result;
        std::thread copying([&] {
            try {
                result = SingleFileCopy(watch).copy(file, phone, drive);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        // Whatever happens below, the drive is thawed before the copy is waited for.
        struct ThawThenJoin {
            testing::DriveFreezer& freezer;
            std::thread& copying;
            ~ThawThenJoin() {
                freezer.thaw();
                if (copying.joinable()) copying.join();
            }
        } thawThenJoin{freezer, copying};

        ChildChecks checks;
        for (int i = 0; i < 10000 && !done && !(freezer.frozen() && watch->waitingSince()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!freezing.empty()) return freezing;
        const auto since = watch->waitingSince();
        checks.expect(since.has_value(), "the copy waits on the frozen drive");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        checks.expect(!done, "the copy is still waiting");
        checks.expect(watch->waitingSince() == since, "in the same stretch, however long it lasts");

        freezer.thaw();
        copying.join();
        checks.expect(!failure, "the copy lands once the drive answers");
        checks.expect(!watch->waitingSince(), "nothing waits on the drive any more");
        checks.expect(readFile(drive / "VID_1.mp4") == bytes, "the file is whole");
        checks.expectEqual(result.sha256, Sha256::hexDigest(bytes), "and its digest is the phone's bytes'");
        return checks.result();
    });
}

} // namespace
} // namespace quillomar
