/*
 * Tests that each folder layout files a photo under the year and month, or the year alone, of its
 * date in the calendar's time zone, and that the flat layout ignores the date. A table of dates
 * near month, year and daylight-saving boundaries runs through both the layout classes and the
 * makeLayout factory, which must agree. Further tests pin the exact raw values, titles and example
 * paths of the layouts. The last test checks that a layout made without a calendar fixes the zone
 * from TZ when it is made, not when it is used.
 */
#include "core/landing/folder_layout.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

// Every case uses the same photo and varies only its date, so the chosen folder can depend on
// nothing else.
MediaFile fileDated(std::optional<Instant> date) {
    return MediaFile(DeviceIdentifier("phone-1"), std::nullopt, DevicePath{"DCIM", "Camera", "IMG_1.jpg"}, 10, date,
                     MediaKind::photo, SourceHandle("h"));
}

// Builds an Instant from a civil date and time in UTC: sys_days counts days since 1970 in UTC, and
// the hours and minutes are then added to it.
Instant utc(int year, unsigned month, unsigned day, int hour, int minute) {
    using namespace std::chrono;
    const sys_days days = year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    return time_point_cast<microseconds>(days + hours(hour) + minutes(minute));
}

struct LayoutCase {
    std::string label;
    std::string zone;
    std::optional<Instant> date;
    std::string yearMonth; // folder under the root, "" for the root itself
    // Same as yearMonth but for the year-only layout; "Undated" again when the file has no date.
    std::string year;
};

class DatedLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The file is placed by its local date in the case's zone, checked through both the concrete
// classes and the factory, while the flat layout always returns the root.
TEST_P(DatedLayouts, PutTheFileInTheFolderOfItsLocalDate) {
    const LayoutCase& c = GetParam();
    const fs::path root = "/media/ann/Photos";
    const Calendar calendar = Calendar::named(c.zone);
    EXPECT_EQ(YearMonthLayout(calendar).folder(fileDated(c.date), root), root / c.yearMonth);
    EXPECT_EQ(YearLayout(calendar).folder(fileDated(c.date), root), root / c.year);
    EXPECT_EQ(makeLayout(FolderLayout::yearMonth, calendar)->folder(fileDated(c.date), root), root / c.yearMonth);
    EXPECT_EQ(makeLayout(FolderLayout::year, calendar)->folder(fileDated(c.date), root), root / c.year);
    EXPECT_EQ(FlatLayout().folder(fileDated(c.date), root), root);
    EXPECT_EQ(makeLayout(FolderLayout::flat, calendar)->folder(fileDated(c.date), root), root);
}

// Worked examples: 1 January 2025 03:00 UTC is 31 December 22:00 in New York (UTC−5), so 2024/12.
// 31 December 2024 16:00 UTC is 1 January 01:00 in Tokyo (UTC+9), so 2025/01. Year 987 is
// zero-padded to 0987, and dates before 1970 work like any other. Each case's label becomes its
// test name.
INSTANTIATE_TEST_SUITE_P(
    Dates, DatedLayouts,
    ::testing::Values(LayoutCase{"LateInMarchUtc", "Etc/UTC", utc(2024, 3, 31, 23, 30), "2024/03", "2024"},
                      // Two hours ahead of UTC in summer time: already April there.
                      LayoutCase{"LateInMarchBerlin", "Europe/Berlin", utc(2024, 3, 31, 23, 30), "2024/04", "2024"},
                      // One hour ahead in winter time: 31 March 00:30 local, just before the clocks go forward.
                      LayoutCase{"BeforeTheChangeBerlin", "Europe/Berlin", utc(2024, 3, 30, 23, 30), "2024/03", "2024"},
                      LayoutCase{"NewYearsEveNewYork", "America/New_York", utc(2025, 1, 1, 3, 0), "2024/12", "2024"},
                      LayoutCase{"NewYearInTokyo", "Asia/Tokyo", utc(2024, 12, 31, 16, 0), "2025/01", "2025"},
                      LayoutCase{"AugustEvening", "Etc/UTC", utc(2026, 8, 31, 18, 45), "2026/08", "2026"},
                      LayoutCase{"YearWithThreeDigits", "Etc/UTC", utc(987, 5, 1, 12, 0), "0987/05", "0987"},
                      LayoutCase{"BeforeNineteenSeventy", "Etc/UTC", utc(1969, 12, 31, 23, 59), "1969/12", "1969"},
                      LayoutCase{"Undated", "Europe/Berlin", std::nullopt, "Undated", "Undated"},
                      // Far beyond any calendar year: the year and month the calendar cannot give count as 0.
                      LayoutCase{"BeyondTheCalendar", "Etc/UTC", instantFromSecondsSince1970(2e12), "0000/00", "0000"}),
    [](const auto& info) { return info.param.label; });

// Raw values round-trip, and parsing is exact: a difference in case, surrounding spaces or an
// empty string yields no layout.
TEST(FolderLayout, RawValuesAreExactAndCaseSensitive) {
    for (FolderLayout layout : allFolderLayouts) EXPECT_EQ(folderLayoutFromRawValue(rawValue(layout)), layout);
    EXPECT_EQ(rawValue(FolderLayout::yearMonth), "yearMonth");
    EXPECT_EQ(rawValue(FolderLayout::year), "year");
    EXPECT_EQ(rawValue(FolderLayout::flat), "flat");
    for (const char* text : {"", "YearMonth", "yearmonth", "FLAT", " flat", "year "})
        EXPECT_FALSE(folderLayoutFromRawValue(text)) << '"' << text << '"';
}

TEST(FolderLayout, TitlesAndExamplePaths) {
    // Fixes the order of allFolderLayouts as well as its members.
    EXPECT_EQ(allFolderLayouts, (std::array{FolderLayout::yearMonth, FolderLayout::year, FolderLayout::flat}));
    EXPECT_EQ(title(FolderLayout::yearMonth), "YYYY/MM");
    EXPECT_EQ(title(FolderLayout::year), "YYYY");
    EXPECT_EQ(title(FolderLayout::flat), "Flat");
    EXPECT_EQ(examplePath(FolderLayout::yearMonth, "PXL_1.jpg"), "Photos/2026/08/PXL_1.jpg");
    EXPECT_EQ(examplePath(FolderLayout::year, "PXL_1.jpg"), "Photos/2026/PXL_1.jpg");
    EXPECT_EQ(examplePath(FolderLayout::flat, "PXL_1.jpg"), "Photos/PXL_1.jpg");
    // With an empty file name, the example ends in the folder's trailing slash.
    EXPECT_EQ(examplePath(FolderLayout::yearMonth, ""), "Photos/2026/08/");
}

TEST(FolderLayout, LayoutTakesTheCurrentZoneWhenMade) {
    // TZ is saved so the test can restore it, or unset it again if it was unset.
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const MediaFile file = fileDated(utc(2024, 3, 31, 23, 30));
    ::setenv("TZ", "Europe/Berlin", 1);
    // Made while TZ names Berlin; the checks below show it keeps Berlin after TZ changes to UTC.
    const auto berlin = makeLayout(FolderLayout::yearMonth);
    ::setenv("TZ", "Etc/UTC", 1);
    const auto utcLayout = makeLayout(FolderLayout::yearMonth);
    // TZ is restored before the checks, so later tests in the process see the environment as it
    // was.
    if (previous)
        ::setenv("TZ", previous->c_str(), 1);
    else
        ::unsetenv("TZ");
    // 31 March 23:30 UTC is 1 April 01:30 in Berlin summer time, hence 04; in UTC it is still
    // March.
    EXPECT_EQ(berlin->folder(file, "/r"), fs::path("/r/2024/04"));
    EXPECT_EQ(utcLayout->folder(file, "/r"), fs::path("/r/2024/03"));
}

} // namespace
} // namespace quillomar
