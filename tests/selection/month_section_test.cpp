/*
 * Tests MonthSection and MonthIndex. One part groups files into month sections for a named time
 * zone. Dated months come newest first, followed by one undated section, and equal dates keep
 * their input order. Another part checks each section's id text as seconds since 2001 and how the
 * byte total stops at the limit. A last part checks equality and hashing, and checks that
 * MonthIndex gives the same month starts as Calendar across zones with odd offsets and clock
 * changes.
 */
#include "core/selection/month_index.h"
#include "core/selection/month_section.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <unordered_set>

namespace quillomar {
namespace {

// A section as "2024-03: b a" (its month in the zone it was built in) or "undated: x y".
std::string describe(const MonthSection& section, const Calendar& calendar) {
    std::string text = "undated";
    if (section.start()) {
        const Calendar::Day day = calendar.day(*section.start());
        char month[16];
        // The year is printed signed, so the -4000 case reads "-4000-06"; 16 bytes fit any int
        // year with a two-digit month.
        std::snprintf(month, sizeof month, "%04d-%02u", day.year, day.month);
        text = month;
    }
    text += ":";
    for (const auto& name : names(section.files())) text += " " + name;
    return text;
}

// One grouping case: the zone is passed to Calendar::named, and sections lists the expected
// describe() texts in order.
struct GroupingCase {
    const char* name;
    const char* zone;
    std::vector<MediaFile> files;
    std::vector<std::string> sections;
};

class Grouping : public testing::TestWithParam<GroupingCase> {};

TEST_P(Grouping, MonthsNewestFirstThenUndated) {
    const auto& param = GetParam();
    const Calendar calendar = Calendar::named(param.zone);
    const auto sections = MonthSection::sections(param.files, calendar);
    std::vector<std::string> described;
    for (const auto& section : sections) described.push_back(describe(section, calendar));
    EXPECT_EQ(described, param.sections);

    for (const auto& section : sections) {
        EXPECT_FALSE(section.files().empty());
        if (!section.start()) continue;
        // A dated section starts at the very first instant of its month in the zone.
        EXPECT_EQ(*section.start(), calendar.startOfMonth(section.files().front().modifiedAt.value()));
        EXPECT_EQ(calendar.day(*section.start()).day, 1u);
    }

    // Moving the files in gives the same sections.
    auto copy = param.files;
    // The overload that takes files by rvalue must give the same sections as the one that copies
    // them.
    EXPECT_EQ(MonthSection::sections(std::move(copy), calendar), sections);
}

// One shared instant, so the "equal dates" case holds dates that really are equal.
const Instant noon5March = utc(2024, 3, 5, 12);

INSTANTIATE_TEST_SUITE_P(
    Cases, Grouping,
    testing::Values(
        GroupingCase{"newestMonthAndFileFirst",
                     "Etc/UTC",
                     {photo("a", utc(2024, 3, 5)), photo("b", utc(2024, 3, 20)), photo("c", utc(2024, 1, 10))},
                     {"2024-03: b a", "2024-01: c"}},
        GroupingCase{
            "equalDatesKeepInputOrder",
            "Etc/UTC",
            {photo("b", noon5March), photo("a", noon5March), photo("later", utc(2024, 3, 6)), photo("c", noon5March)},
            {"2024-03: later b a c"}},
        GroupingCase{"undatedLastInInputOrder",
                     "Etc/UTC",
                     {photo("x"), photo("a", utc(2024, 3, 5)), photo("y"), photo("b", utc(2023, 7, 1))},
                     {"2024-03: a", "2023-07: b", "undated: x y"}},
        GroupingCase{"onlyUndated", "Etc/UTC", {photo("y"), photo("x")}, {"undated: y x"}},
        GroupingCase{"nothing", "Etc/UTC", {}, {}},
        GroupingCase{"lastSecondOfMonthAndFirstOfNext",
                     "Etc/UTC",
                     {photo("first", utc(2024, 2, 1)), photo("last", utc(2024, 1, 31, 23, 59, 59))},
                     {"2024-02: first", "2024-01: last"}},
        GroupingCase{"newYear",
                     "Etc/UTC",
                     {photo("old", utc(2023, 12, 31, 23, 59, 59)), photo("new", utc(2024, 1, 1))},
                     {"2024-01: new", "2023-12: old"}},
        // 23:30 UTC on 31 January is already 1 February in Berlin (UTC+1).
        GroupingCase{"zoneAheadOfUtc",
                     "Europe/Berlin",
                     {photo("late", utc(2024, 1, 31, 23, 30)), photo("early", utc(2024, 1, 31, 22, 30))},
                     {"2024-02: late", "2024-01: early"}},
        GroupingCase{"sameFilesInUtc",
                     "Etc/UTC",
                     {photo("late", utc(2024, 1, 31, 23, 30)), photo("early", utc(2024, 1, 31, 22, 30))},
                     {"2024-01: late early"}},
        // Summer time: April begins at 22:00 UTC on 31 March; November at 23:00 UTC on 31 October.
        GroupingCase{"summerTimeBoundaries",
                     "Europe/Berlin",
                     {photo("marchEnd", utc(2024, 3, 31, 21, 59, 59)), photo("aprilStart", utc(2024, 3, 31, 22)),
                      photo("octoberEnd", utc(2024, 10, 31, 22, 59, 59)),
                      photo("novemberStart", utc(2024, 10, 31, 23))},
                     {"2024-11: novemberStart", "2024-10: octoberEnd", "2024-04: aprilStart", "2024-03: marchEnd"}},
        // A zone behind UTC: 2 March 02:00 UTC is still 1 March in New York.
        GroupingCase{"zoneBehindUtc",
                     "America/New_York",
                     {photo("a", utc(2024, 3, 1, 2)), photo("b", utc(2024, 2, 29, 12))},
                     {"2024-02: a b"}},
        // Dates no calendar month holds (far beyond the years the calendar knows) count as undated.
        GroupingCase{"datesNoMonthHoldsAreUndated",
                     "Europe/Berlin",
                     {photo("far", Instant(std::chrono::microseconds(3'000'000'000'000'000'000LL))),
                      photo("a", utc(2024, 3, 5)),
                      photo("farBack", Instant(std::chrono::microseconds(-3'000'000'000'000'000'000LL))),
                      photo("ancient", utc(-4000, 6, 1))},
                     {"2024-03: a", "-4000-06: ancient", "undated: far farBack"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Proves that the sort is stable with enough items that an unstable sort would show it.
TEST(Grouping, ManyEqualDatesKeepInputOrder) {
    // Enough files that a sort which is not stable would reorder them.
    std::vector<MediaFile> files;
    const Instant dates[] = {utc(2024, 3, 5, 12), utc(2024, 3, 9), utc(2024, 3, 5, 12, 0, 1)};
    // Since 7 ≡ 1 mod 3, (i × 7) % 3 is just i % 3, so the three dates take turns. Names grow with
    // i, so for equal dates input order and name order are the same.
    for (int i = 0; i < 300; ++i) files.push_back(photo(std::to_string(1000 + i), dates[(i * 7) % 3]));
    const auto sections = MonthSection::sections(files, Calendar::utc());
    ASSERT_EQ(sections.size(), 1u);
    const auto& sorted = sections.front().files();
    ASSERT_EQ(sorted.size(), files.size());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Newest first: 9 March, then 12:00:01 on 5 March, then 12:00.
        ASSERT_GE(*sorted[i - 1].modifiedAt, *sorted[i].modifiedAt);
        if (sorted[i - 1].modifiedAt == sorted[i].modifiedAt) {
            // Equal dates must come out with rising names, which is their input order.
            ASSERT_LT(sorted[i - 1].name(), sorted[i].name());
        }
    }
}

struct IdCase {
    const char* name;
    std::optional<Instant> start;
    const char* id;
};

class SectionId : public testing::TestWithParam<IdCase> {};

// An undated start gives "undated". A dated start gives the shortest decimal text that reads back
// exactly as its seconds since 1 January 2001 UTC.
TEST_P(SectionId, ShortestRoundTripSecondsSince2001) {
    const auto& param = GetParam();
    const MonthSection section(param.start, {photo("a")});
    EXPECT_EQ(section.id(), param.id);
    if (param.start) {
        // The text reads back as the start's seconds since 2001.
        const double seconds = std::strtod(section.id().c_str(), nullptr);
        // The check is exact equality, so the text must carry every digit the double needs, such
        // as "0.000001" for one microsecond.
        EXPECT_EQ(seconds, secondsSinceReferenceDate(*param.start));
    }
}

// Worked case: 2001 to 2024 is 23 years with 5 leap days, which makes 8400 days, and 8400 × 86400
// = 725760000. The Berlin case is one hour earlier, 725756400.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionId,
    testing::Values(IdCase{"undated", std::nullopt, "undated"},
                    IdCase{"january2024Utc", utc(2024, 1, 1), "725760000.0"},
                    IdCase{"january1970Utc", utc(1970, 1, 1), "-978307200.0"},
                    IdCase{"referenceDate", utc(2001, 1, 1), "0.0"},
                    IdCase{"january2024Berlin", utc(2023, 12, 31, 23), "725756400.0"},
                    IdCase{"farFuture", utc(9999, 12, 1), "252421315200.0"},
                    IdCase{"oneAndAHalfSeconds", utc(2001, 1, 1) + std::chrono::milliseconds(1500), "1.5"},
                    IdCase{"quarterSecondBefore", utc(2001, 1, 1) - std::chrono::milliseconds(250), "-0.25"},
                    IdCase{"oneMicrosecond", utc(2001, 1, 1) + std::chrono::microseconds(1), "0.000001"}),
    [](const auto& info) { return std::string(info.param.name); });

// 36 files, spaced 30 days apart from mid-January 2022, give dated sections across three years
// plus one undated section. The test checks that no two sections share an id, so "undated" cannot
// clash with a month.
TEST(SectionId, DistinctForEveryMonthOfTheSections) {
    std::vector<MediaFile> files;
    for (int month = 1; month <= 36; ++month)
        files.push_back(photo(std::to_string(month), utc(2022, 1, 15) + std::chrono::days(30 * month)));
    files.push_back(photo("undated"));
    std::unordered_set<std::string> ids;
    const auto sections = MonthSection::sections(files, Calendar::named("Europe/Berlin"));
    for (const auto& section : sections) ids.insert(section.id());
    EXPECT_EQ(ids.size(), sections.size());
    EXPECT_TRUE(ids.contains("undated"));
}

// The total adds file sizes, is 0 for no files, and stays at the uint64 maximum once it is
// reached.
TEST(MonthSectionBytes, SumsSizesAndStopsAtTheLimit) {
    EXPECT_EQ(MonthSection(std::nullopt,
                           {photo("a", std::nullopt, 1), photo("b", std::nullopt, 2), photo("c", std::nullopt, 3)})
                  .bytes(),
              6u);
    EXPECT_EQ(MonthSection(std::nullopt, {}).bytes(), 0u);
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // (most - 1) + 5 would overflow, so the total stays at most, and adding 1 after that keeps it
    // there.
    EXPECT_EQ(MonthSection(std::nullopt, {photo("a", std::nullopt, most - 1), photo("b", std::nullopt, 5),
                                          photo("c", std::nullopt, 1)})
                  .bytes(),
              most);
}

// Equality and hash depend on the start and on the files in order: the same files swapped, another
// month, or no start all make the sections unequal.
TEST(MonthSectionValue, EqualityAndHashCoverStartAndFileOrder) {
    const MonthSection ab(utc(2024, 3, 1), {photo("a"), photo("b")});
    const std::hash<MonthSection> hash;
    EXPECT_EQ(ab, MonthSection(utc(2024, 3, 1), {photo("a"), photo("b")}));
    EXPECT_EQ(hash(ab), hash(MonthSection(utc(2024, 3, 1), {photo("a"), photo("b")})));
    EXPECT_NE(ab, MonthSection(utc(2024, 3, 1), {photo("b"), photo("a")}));
    EXPECT_NE(ab, MonthSection(utc(2024, 2, 1), {photo("a"), photo("b")}));
    EXPECT_NE(ab, MonthSection(std::nullopt, {photo("a"), photo("b")}));
}

// The month index answers from months it has met; it must agree with the calendar everywhere,
// right at month boundaries and across daylight-saving changes included.
class MonthIndexAgreement : public testing::TestWithParam<const char*> {};

TEST_P(MonthIndexAgreement, WithTheCalendar) {
    const Calendar calendar = Calendar::named(GetParam());
    std::vector<Instant> instants;
    // The instants are each month start from 2023 to 2025 and those one microsecond and one hour
    // to either side, so every boundary and nearby clock change is crossed.
    for (int year = 2023; year <= 2025; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const Instant start = calendar.startOfMonth(year, month);
            for (auto offset : {-3600'000'000LL, -1LL, 0LL, 1LL, 3600'000'000LL}) {
                instants.push_back(start + std::chrono::microseconds(offset));
            }
        }
    }
    // A 6007-minute step adds instants spread out at odd times of day between the boundaries.
    for (Instant t = utc(2023, 1, 1); t < utc(2026, 1, 1); t += std::chrono::minutes(6007)) instants.push_back(t);
    // Shuffling with a fixed seed makes the index meet months out of order, and the same way on
    // every run.
    std::shuffle(instants.begin(), instants.end(), std::mt19937(7));

    MonthIndex index(calendar);
    for (const Instant instant : instants) {
        // The index is queried with each instant in turn, so later answers come from months it has
        // already met and must still equal the calendar's own.
        ASSERT_EQ(index.monthStart(instant), calendar.startOfMonth(instant))
            << "at " << instant.time_since_epoch().count() << "us";
    }
}

// Santiago's and Havana's clocks jump at midnight, so some months start at 01:00 local time;
// Lord Howe moves by half an hour.
INSTANTIATE_TEST_SUITE_P(Zones, MonthIndexAgreement,
                         testing::Values("Etc/UTC", "Europe/Berlin", "America/Santiago", "America/Havana",
                                         "Australia/Lord_Howe", "Asia/Kolkata", "Pacific/Apia"));

} // namespace
} // namespace quillomar
