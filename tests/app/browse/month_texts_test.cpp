/*
 * Checks the texts shown for a month: its title in a given locale and calendar, with "Undated"
 * when the month is absent, and the summary line, which joins a count formatted by the locale, the
 * singular or plural noun and a size string. The section overload counts the section's files and
 * adds up their sizes.
 */
#include "app/browse/month_texts.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// Fixed locales make the expected strings independent of the machine the tests run on.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(MonthNameTest, UndatedForNoMonth) {
    EXPECT_EQ(monthName(std::nullopt, Calendar::utc(), english), "Undated");
    // A section without a month gets the same "Undated" title as a month name given no date.
    EXPECT_EQ(monthTitle(MonthSection(std::nullopt, {photo("x.jpg")}), Calendar::utc(), english), "Undated");
}

TEST(MonthNameTest, StandaloneMonthNameAndYearOfTheLocale) {
    EXPECT_EQ(monthName(utc(2026, 8, 1), Calendar::utc(), english), "August 2026");
    EXPECT_EQ(monthName(utc(2026, 3, 1), Calendar::utc(), german), "März 2026");
    EXPECT_EQ(monthName(utc(1999, 12, 1), Calendar::utc(), english), "December 1999");
}

TEST(MonthNameTest, TheMonthIsTakenInTheSectionsCalendarNotInUtc) {
    // August's first instant in Berlin is still July in UTC.
    const Calendar berlin = Calendar::named("Europe/Berlin");
    // The month is the start of August in Berlin's calendar, so it must be named from that
    // calendar rather than from UTC.
    const Instant augustInBerlin = berlin.startOfMonth(2026, 8);
    EXPECT_EQ(monthName(augustInBerlin, berlin, english), "August 2026");
}

struct SummaryCase {
    std::int64_t count;
    // The size is given already formatted, and the summary passes it through unchanged.
    const char* size;
    QLocale locale;
    const char* expected;
};

class MonthSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(MonthSummaryTest, CountNounDotSize) {
    EXPECT_EQ(monthSummary(GetParam().count, QString::fromUtf8(GetParam().size), GetParam().locale),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, MonthSummaryTest,
                         ::testing::Values(SummaryCase{1, "2.3 MB", english, "1 item \u00B7 2.3 MB"},
                                           SummaryCase{2, "4.6 MB", english, "2 items \u00B7 4.6 MB"},
                                           SummaryCase{0, "0 bytes", english, "0 items \u00B7 0 bytes"},
                                           SummaryCase{1234, "5.0 GB", english, "1,234 items \u00B7 5.0 GB"},
                                           SummaryCase{1234, "5,0 GB", german, "1.234 items \u00B7 5,0 GB"}));

TEST(MonthSummaryTest, ASectionCountsItsFilesAndAddsTheirSizes) {
    const MonthSection section(utc(2026, 8, 1),
                               {photo("a.jpg", utc(2026, 8, 2), 1000000), photo("b.jpg", utc(2026, 8, 1), 500000)});
    // 1000000 + 500000 bytes = 1500000, which shows as 1.5 MB, so a megabyte here is counted as a
    // million bytes.
    EXPECT_EQ(monthSummary(section, english), QString::fromUtf8("2 items \u00B7 1.5 MB"));
    // An undated file of 999 bytes stays in bytes.
    EXPECT_EQ(monthSummary(MonthSection(std::nullopt, {photo("x.jpg", std::nullopt, 999)}), english),
              QString::fromUtf8("1 item \u00B7 999 bytes"));
}

} // namespace
} // namespace quillomar::app
