// The whole road on a fixture phone: scan, cross, scan again, lose a landed copy, cross it again,
// and free space on the phone.

#include "core/device/fixture_device_source.h"
#include "core/landing/crossing_runner.h"
#include "core/landing/free_space_runner.h"
#include "core/landing/manifest_scanner.h"
#include "platform/sha256.h"
#include "tests/landing/landing_test_support.h"
#include "tests/support/phone_folder.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

// Sorting makes the comparisons below independent of the order in which the scanner or the runner
// lists the files.
std::vector<std::string> namesOf(const std::vector<MediaFile>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.name());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EndToEnd, ScanCrossLoseACopyCrossAgainAndFreeSpace) {
    TemporaryFolder temp;
    const fs::path phone = temp / "phone";
    const fs::path destination = temp / "Photos";
    const fs::path logFile = temp / "data" / "Quillomar" / "import-log.sqlite";
    // Five camera files, 10000 + 7000 × n bytes each, so IMG_5 is 45000 bytes, the number the
    // refusal sentence quotes later. Their dates, n hours after 1700000000 seconds, all fall in
    // November 2023 in UTC, which is why landedPlace expects 2023/11.
    for (int number = 1; number <= 5; ++number) {
        writePhoneFile(phone, DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(number) + ".jpg"},
                       10000 + 7000 * static_cast<std::uint64_t>(number),
                       instantFromSecondsSince1970(1700000000 + number * 3600), static_cast<std::uint64_t>(number));
    }
    // A zero-byte file, which the first scan puts under skipped rather than offering it.
    writePhoneFile(phone, DevicePath{"DCIM", "Camera", "IMG_0.jpg"}, 0, instantFromSecondsSince1970(1700000000));
    // Outside the camera folder, so the default media roots never offer it, and freeing space
    // leaves it on the phone.
    writePhoneFile(phone, DevicePath{"Download", "elsewhere.jpg"}, 500);
    const auto phoneFile = [&](const std::string& name) { return phone / "DCIM" / "Camera" / name; };

    FixtureDeviceSource source(phone, DeviceIdentifier("fixture:e2e"), 4096);
    const ManifestScanner scanner;
    const CrossingRunner runner(makeLayout(FolderLayout::yearMonth, Calendar::utc()));
    // The scan and cross helpers each open the log again from its file, so every step sees only
    // what earlier steps saved, not state held in memory.
    const auto scan = [&] {
        ImportLog log = ImportLog::open(logFile);
        return scanner.scan(source, log, MediaRoots::defaults());
    };
    const auto cross = [&](const Manifest& manifest) {
        ImportLog log = ImportLog::open(logFile);
        return runner.run(manifest, source, destination, log);
    };
    const auto landedPlace = [&](const std::string& name) { return destination / "2023" / "11" / name; };
    const std::vector<std::string> allFive{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg", "IMG_5.jpg"};

    // A first scan offers every non-empty camera file.
    const Manifest first = scan();
    EXPECT_EQ(namesOf(first.candidates), allFive);
    EXPECT_TRUE(first.alreadyLanded.empty());
    ASSERT_EQ(first.skipped.size(), 1u);
    EXPECT_EQ(first.skipped[0].file.name(), "IMG_0.jpg");

    // The crossing lands them all, byte for byte, and records them.
    const CrossingSummary crossed = cross(first);
    EXPECT_EQ(crossed.landed.size(), 5u);
    EXPECT_TRUE(crossed.failed.empty());
    for (const std::string& name : allFive) {
        EXPECT_EQ(readFile(landedPlace(name)), readFile(phoneFile(name))) << name;
    }

    // Scanning again finds nothing new.
    const Manifest second = scan();
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(namesOf(second.alreadyLanded), allFive);

    // A landed copy that the user removes is offered again, crosses again, and its record follows
    // the new copy.
    fs::remove(landedPlace("IMG_2.jpg"));
    const Manifest third = scan();
    EXPECT_EQ(namesOf(third.candidates), std::vector<std::string>{"IMG_2.jpg"});
    const CrossingSummary again = cross(third);
    ASSERT_EQ(again.landed.size(), 1u);
    EXPECT_TRUE(again.failed.empty());
    EXPECT_EQ(readFile(landedPlace("IMG_2.jpg")), readFile(phoneFile("IMG_2.jpg")));
    {
        ImportLog log = ImportLog::open(logFile);
        // The record now points at the copy from the second crossing.
        EXPECT_EQ(log.landedFile(third.candidates[0].identity()), again.landed[0]);
        // Still 5, not 6: crossing IMG_2 again replaced its record instead of adding one.
        EXPECT_EQ(log.landedCount(DeviceIdentifier("fixture:e2e")), 5);
    }
    EXPECT_TRUE(scan().isEmpty());

    // Before space is freed, one copy goes missing and another changes.
    fs::remove(landedPlace("IMG_4.jpg"));
    {
        // Appending one byte makes IMG_5 45001 bytes against the 45000 recorded, which gives the
        // size refusal expected below.
        std::ofstream grown(landedPlace("IMG_5.jpg"), std::ios::binary | std::ios::app);
        grown << "!";
    }
    std::vector<FreeSpaceEvent> events;
    ImportLog log = ImportLog::open(logFile);
    // The original five candidates are passed, so the runner checks each of them against the log
    // and the computer again.
    const FreeSpaceSummary freed = FreeSpaceRunner().freeSpace(
        first.candidates, source, log, [&](const FreeSpaceEvent& event) { events.push_back(event); });

    // One event for each of the five files, whether it was deleted or refused.
    EXPECT_EQ(events.size(), 5u);
    EXPECT_EQ(freed.deleted.size(), 3u);
    EXPECT_FALSE(freed.stoppedEarly.has_value());
    ASSERT_EQ(freed.refused.size(), 2u);
    EXPECT_EQ(freed.refused[0].file.name(), "IMG_4.jpg");
    EXPECT_EQ(freed.refused[0].sentence(), "The copy on this computer is no longer where it landed.");
    EXPECT_EQ(freed.refused[1].file.name(), "IMG_5.jpg");
    EXPECT_EQ(freed.refused[1].sentence(), "The copy on this computer is 45001 bytes, not the 45000 that landed.");
    for (const std::string name : {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}) {
        EXPECT_FALSE(fs::exists(phoneFile(name))) << name << " is deleted from the phone";
        EXPECT_TRUE(fs::is_regular_file(landedPlace(name))) << name << " stays on the computer";
    }
    EXPECT_TRUE(fs::exists(phoneFile("IMG_4.jpg")));
    EXPECT_TRUE(fs::exists(phoneFile("IMG_5.jpg")));
    EXPECT_TRUE(fs::exists(phone / "Download" / "elsewhere.jpg"));

    // What is still on the phone and no longer proven on the computer is offered again.
    EXPECT_EQ(namesOf(scan().candidates), (std::vector<std::string>{"IMG_4.jpg", "IMG_5.jpg"}));
}

} // namespace
} // namespace quillomar
