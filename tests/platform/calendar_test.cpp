/*
 * Tests how Calendar places instants into the days and months of a time zone, across
 * daylight-saving changes, out-of-range month numbers and far years, and how seconds become an
 * Instant.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace quillomar {
namespace {

using std::chrono::hours;
using std::chrono::sys_days;

// Builds the UTC instant of that date and time, cast to microseconds.
Instant at(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    const sys_days day{std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d)};
    return std::chrono::time_point_cast<std::chrono::microseconds>(day + hours(hour) + std::chrono::minutes(minute));
}

TEST(Calendar, MonthFollowsTheZone) {
    const Instant lateJanuaryUtc = at(2024, 1, 31, 23, 30);
    EXPECT_EQ(Calendar::utc().day(lateJanuaryUtc), (Calendar::Day{2024, 1, 31}));
    // 23:30 UTC is 00:30 the next day in Berlin (UTC+1), so both the day and the month there are
    // February.
    EXPECT_EQ(Calendar::named("Europe/Berlin").day(lateJanuaryUtc), (Calendar::Day{2024, 2, 1}));
    EXPECT_EQ(Calendar::named("Europe/Berlin").startOfMonth(lateJanuaryUtc), at(2024, 1, 31, 23));
    EXPECT_EQ(Calendar::utc().startOfMonth(lateJanuaryUtc), at(2024, 1, 1));
}

TEST(Calendar, DaylightSavingShiftsTheStartOfMonth) {
    const auto berlin = Calendar::named("Europe/Berlin");
    // April begins at 22:00 UTC on 31 March (summer time, UTC+2); March at 23:00 UTC (UTC+1).
    EXPECT_EQ(berlin.startOfMonth(at(2024, 4, 10)), at(2024, 3, 31, 22));
    EXPECT_EQ(berlin.startOfMonth(at(2024, 3, 10)), at(2024, 2, 29, 23));
    EXPECT_EQ(berlin.startOfMonth(2024, 4), at(2024, 3, 31, 22));
    // Month 13 and month 0 roll over into the next and the previous year.
    EXPECT_EQ(berlin.startOfMonth(2024, 13), at(2024, 12, 31, 23)); // January 2025
    EXPECT_EQ(berlin.startOfMonth(2024, 0), at(2023, 11, 30, 23));  // December 2023
    // 31 March 2024 had 23 hours in Berlin.
    EXPECT_EQ(berlin.startOfDay(at(2024, 3, 31, 12)), at(2024, 3, 30, 23));
    // 1 April begins at 00:00 summer time, which is 22:00 UTC on 31 March; 31 March itself began
    // at 00:00 winter time, which is 23:00 UTC on the 30th.
    EXPECT_EQ(berlin.startOfDay(Calendar::Day{2024, 4, 1}), at(2024, 3, 31, 22));
}

TEST(Calendar, MidnightThatDoesNotExistStartsAtTheTransition) {
    // Santiago springs forward at 00:00 local time: 2024-09-08 begins at 01:00 (UTC-3).
    const auto santiago = Calendar::named("America/Santiago");
    // 12:00 UTC is 09:00 local, so the day asked about is the one that starts late.
    EXPECT_EQ(santiago.startOfDay(at(2024, 9, 8, 12)), at(2024, 9, 8, 4));
}

TEST(Calendar, UnknownZoneThrows) { EXPECT_THROW(Calendar::named("Mars/Olympus_Mons"), std::runtime_error); }

TEST(Calendar, CurrentHonoursTZ) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. TZ
    // is restored, or removed, even when the expectation fails.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(Calendar::current().zoneName(), "Asia/Tokyo");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
}

TEST(Calendar, PlacesInstantsWithinItsYears) {
    EXPECT_TRUE(Calendar::places(at(2024, 1, 1)));
    EXPECT_TRUE(Calendar::places(at(-31999, 1, 1)));
    EXPECT_FALSE(Calendar::places(instantFromSecondsSince1970(2e12))); // some 63,000 years on
    EXPECT_FALSE(Calendar::places(instantFromSecondsSince1970(-2e12)));
}

TEST(Calendar, DatesBefore1970AndFarYears) {
    // Year 987 lies before the 1970 epoch, so the instant is negative.
    EXPECT_EQ(Calendar::utc().day(at(987, 6, 1)), (Calendar::Day{987, 6, 1}));
    EXPECT_EQ(Calendar::utc().startOfMonth(at(1969, 12, 31, 23)), at(1969, 12, 1));
}

} // namespace
} // namespace quillomar

namespace quillomar {
namespace {

TEST(Instant, SecondsOutsideTheRangeAreClamped) {
    EXPECT_EQ(instantFromSecondsSince1970(1.5), instantFromMicroseconds(1500000));
    // A fraction of a microsecond below zero becomes zero; values past either end clamp to the
    // limits of Instant, and NaN gives the default Instant.
    EXPECT_EQ(instantFromSecondsSince1970(-0.0000004), instantFromMicroseconds(0));
    EXPECT_EQ(instantFromSecondsSince1970(1e300), Instant::max());
    EXPECT_EQ(instantFromSecondsSince1970(-1e300), Instant::min());
    EXPECT_EQ(instantFromSecondsSince1970(std::nan("")), Instant{});
}

} // namespace
} // namespace quillomar
