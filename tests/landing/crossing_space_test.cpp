// What a crossing spends of its destination drive: whole allocation units per file, and a unit
// per folder the layout makes that is not there yet.

#include "core/landing/crossing_space.h"

#include "tests/landing/landing_test_support.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

MediaFile photoOf(const std::string& name, std::uint64_t size, std::optional<Instant> date) {
    return MediaFile(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name}, size, date,
                     MediaKind::photo, SourceHandle(name));
}

Instant utcDate(int year, unsigned month, unsigned day) {
    return Instant(std::chrono::sys_days{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)} +
                   std::chrono::hours(12));
}

// Under root/YYYY/MM, where 2024/01 stands already: files in it need no folder; 2024/02 needs one
// (its year stands); 2025/03 needs two, shared by both its files; an undated file needs Undated.
TEST(CrossingSpace, FilesTakeWholeUnitsAndEachMissingFolderOne) {
    TemporaryFolder temp;
    const fs::path root = temp / "Photos";
    fs::create_directories(root / "2024" / "01");
    const std::vector<MediaFile> files{
        photoOf("a.jpg", 1, utcDate(2024, 1, 10)),       photoOf("b.jpg", 4096, utcDate(2024, 1, 11)),
        photoOf("c.jpg", 4097, utcDate(2024, 2, 5)),     photoOf("d.jpg", 100, utcDate(2025, 3, 1)),
        photoOf("e.jpg", 100, utcDate(2025, 3, 2)),      photoOf("f.jpg", 10, std::nullopt),
    };
    const auto layout = makeLayout(FolderLayout::yearMonth, Calendar::utc());
    constexpr std::uint64_t unit = 4096;
    EXPECT_EQ(crossingSpace::spent(files, *layout, root, unit), (1 + 1 + 2 + 1 + 1 + 1) * unit + 4 * unit);
    EXPECT_EQ(crossingSpace::spent(files, *makeLayout(FolderLayout::flat), root, unit), 7 * unit)
        << "the flat layout makes no folder";
    EXPECT_EQ(crossingSpace::spent(files, *layout, root, std::nullopt), 1u + 4096 + 4097 + 100 + 100 + 10)
        << "without a unit, the sizes as they are";

    // A destination not made yet: its folders count, never the destination itself.
    const fs::path later = temp / "Later";
    EXPECT_EQ(crossingSpace::spent(std::span(files).first(1), *layout, later, unit), unit + 2 * unit);
}

TEST(CrossingSpace, TheAllocationUnitIsTheDrivesFragmentSize) {
    TemporaryFolder temp;
    struct statvfs figures {};
    ASSERT_EQ(::statvfs(temp.path().c_str(), &figures), 0);
    const std::uint64_t expected = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    if (expected > crossingSpace::largestAllocationUnit) GTEST_SKIP() << "the temporary folder's drive reports " << expected;
    EXPECT_EQ(crossingSpace::allocationUnit(temp.path()), expected);
    EXPECT_EQ(crossingSpace::allocationUnit(temp / "not" / "made" / "yet"), expected)
        << "measured through the nearest existing folder";
}

} // namespace
} // namespace quillomar
