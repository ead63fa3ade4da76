// Month grouping where local time repeats across a month boundary: a zone that sets its clocks
// back just after midnight on the 1st lives through the last minutes of the old month twice, so
// the instants of that repeat lie after the new month's start yet belong to the old month. The
// cases are looked for across the system's whole time-zone database.

#include "core/selection/month_index.h"
#include "core/selection/month_section.h"
#include "core/selection/selection.h"
#include "core/selection/selection_narrowing.h"
#include "tests/selection/files.h"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillomar {
namespace {

using namespace std::chrono;

struct RepeatedBoundary {
    std::string zone;
    Instant lastOfNewMonth; // the instant before the clocks go back: already in the new month
    Instant repeated;       // the instant the clocks go back at: in the old month again
};

date::year_month monthOf(date::local_seconds local) {
    const date::year_month_day day{floor<date::days>(local)};
    return day.year() / day.month();
}

// Every transition from 1900 to 2040 at which some zone's clock goes back from a month into the
// month before it.
std::vector<RepeatedBoundary> repeatedBoundaries() {
    std::vector<RepeatedBoundary> found;
    const sys_seconds from = date::sys_days{date::year(1900) / 1 / 1};
    const sys_seconds to = date::sys_days{date::year(2040) / 1 / 1};
    for (const date::time_zone& zone : date::get_tzdb().zones) {
        date::sys_info before = zone.get_info(from);
        while (before.end < to) {
            const date::sys_info after = zone.get_info(before.end);
            const sys_seconds change = after.begin;
            if (after.offset < before.offset &&
                monthOf(date::local_seconds{(change - seconds(1) + before.offset).time_since_epoch()}) !=
                    monthOf(date::local_seconds{(change + after.offset).time_since_epoch()})) {
                found.push_back({zone.name(), Instant(change - seconds(1)), Instant(change)});
            }
            if (after.end <= before.end) break;
            before = after;
        }
    }
    return found;
}

TEST(RepeatedLocalTime, MonthsFollowTheCalendarWhateverTheOrderOfFiles) {
    const std::vector<RepeatedBoundary> boundaries = repeatedBoundaries();
    ASSERT_FALSE(boundaries.empty()) << "the time-zone database holds no clock set back across a month boundary";
    for (const RepeatedBoundary& boundary : boundaries) {
        SCOPED_TRACE(boundary.zone);
        const Calendar calendar = Calendar::named(boundary.zone);
        const Instant newMonth = calendar.startOfMonth(boundary.lastOfNewMonth);
        const Instant oldMonth = calendar.startOfMonth(boundary.repeated);
        ASSERT_LT(oldMonth, newMonth) << "the repeated instant is in the month before";
        ASSERT_LE(newMonth, boundary.repeated) << "though it comes after the new month's start";

        const MediaFile first = photo("new", boundary.lastOfNewMonth);
        const MediaFile repeated = photo("old", boundary.repeated);
        const std::vector<MonthSection> expected{MonthSection(newMonth, {first}), MonthSection(oldMonth, {repeated})};
        for (const auto& files : {std::vector<MediaFile>{first, repeated}, std::vector<MediaFile>{repeated, first}}) {
            SCOPED_TRACE(files.front().name() + " first");
            EXPECT_EQ(MonthSection::sections(files, calendar), expected);

            MonthIndex index(calendar);
            for (const MediaFile& file : files)
                EXPECT_EQ(index.monthStart(*file.modifiedAt), calendar.startOfMonth(*file.modifiedAt));

            Selection selection;
            selection.apply(SelectionNarrowing::includeOnly(oldMonth), files, calendar);
            EXPECT_TRUE(selection.includes(repeated));
            EXPECT_FALSE(selection.includes(first));
        }
    }
}

} // namespace
} // namespace quillomar
