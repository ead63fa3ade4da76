#include "core/selection/selection.h"
#include "core/selection/selection_narrowing.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

using N = SelectionNarrowing;

// Files of a phone in Berlin (UTC+1 in winter, UTC+2 in summer). "apr" is 00:30 on 1 April in
// Berlin, still March in UTC. "far" has a date that no calendar month holds.
const std::vector<MediaFile>& shown() {
    static const std::vector<MediaFile> files{
        photo("jan", utc(2024, 1, 10, 12)),
        photo("mar05", utc(2024, 3, 5, 12)),
        photo("mar19late", utc(2024, 3, 19, 22, 59, 59)), // 23:59:59 on 19 March in Berlin
        photo("mar20cut", utc(2024, 3, 19, 23)),          // 00:00:00 on 20 March in Berlin
        photo("mar20", utc(2024, 3, 20, 6)),
        photo("apr", utc(2024, 3, 31, 22, 30)),
        photo("undated1"),
        photo("undated2"),
        photo("far", Instant(std::chrono::microseconds(3'000'000'000'000'000'000LL))),
    };
    return files;
}

const Instant berlinFebruary = utc(2024, 1, 31, 23); // a month without files
const Instant berlinMarch = utc(2024, 2, 29, 23);
const Instant berlinApril = utc(2024, 3, 31, 22);

// Before each command: these are included, and the anchor is "mar20", which is not. "outside"
// and "outsideOff" are files the command is not given; they must keep their state.
const MediaFile& file(const std::string& name) {
    static const MediaFile outside = photo("outside", utc(2024, 3, 7));
    if (name == "outside") return outside;
    return *std::find_if(shown().begin(), shown().end(), [&](const MediaFile& file) { return file.name() == name; });
}

Selection before() {
    Selection selection;
    for (const char* name : {"mar05", "apr", "undated1", "far", "outside"}) selection.setIncluded(file(name), true);
    selection.click(file("mar20").identity(), Selection::Modifiers::command, {});
    selection.click(file("mar20").identity(), Selection::Modifiers::command, {});
    EXPECT_FALSE(selection.includes(file("mar20")));
    return selection;
}

struct NarrowingCase {
    const char* name;
    SelectionNarrowing narrowing;
    const char* zone;
    std::vector<std::string> included; // of the shown files, afterwards
};

class Narrowing : public testing::TestWithParam<NarrowingCase> {};

TEST_P(Narrowing, JudgesOnlyTheGivenFiles) {
    const auto& param = GetParam();
    Selection selection = before();
    selection.apply(param.narrowing, shown(), Calendar::named(param.zone));

    auto expected = param.included;
    expected.push_back("outside");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(selection.included()), expected);
    EXPECT_EQ(selection.anchor(), file("mar20").identity());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Narrowing,
    testing::Values(
        NarrowingCase{"includeEverything",
                      N::includeEverything(),
                      "Europe/Berlin",
                      {"jan", "mar05", "mar19late", "mar20cut", "mar20", "apr", "undated1", "undated2", "far"}},
        NarrowingCase{"includeNothing", N::includeNothing(), "Europe/Berlin", {}},
        NarrowingCase{"includeOnlyMarch",
                      N::includeOnly(berlinMarch),
                      "Europe/Berlin",
                      {"mar05", "mar19late", "mar20cut", "mar20"}},
        NarrowingCase{"includeOnlyApril", N::includeOnly(berlinApril), "Europe/Berlin", {"apr"}},
        NarrowingCase{"includeOnlyEmptyMonth", N::includeOnly(berlinFebruary), "Europe/Berlin", {}},
        NarrowingCase{
            "includeOnlyUndated", N::includeOnly(std::nullopt), "Europe/Berlin", {"undated1", "undated2", "far"}},
        // A month start of another calendar is no month start here: months match only exactly.
        NarrowingCase{"includeOnlyMonthOfAnotherZone", N::includeOnly(utc(2024, 3, 1)), "Europe/Berlin", {}},
        NarrowingCase{"includeOnlyMarchInUtc",
                      N::includeOnly(utc(2024, 3, 1)),
                      "Etc/UTC",
                      {"mar05", "mar19late", "mar20cut", "mar20", "apr"}},
        NarrowingCase{"includeMonthAndNewer",
                      N::includeMonthAndNewer(berlinMarch),
                      "Europe/Berlin",
                      {"mar05", "mar19late", "mar20cut", "mar20", "apr"}},
        NarrowingCase{"includeEmptyMonthAndNewer",
                      N::includeMonthAndNewer(berlinFebruary),
                      "Europe/Berlin",
                      {"mar05", "mar19late", "mar20cut", "mar20", "apr"}},
        NarrowingCase{"includeUndatedAndNewer",
                      N::includeMonthAndNewer(std::nullopt),
                      "Europe/Berlin",
                      {"jan", "mar05", "mar19late", "mar20cut", "mar20", "apr", "undated1", "undated2", "far"}},
        NarrowingCase{"excludeMarchAndOlder", N::excludeMonthAndOlder(berlinMarch), "Europe/Berlin", {"apr"}},
        NarrowingCase{
            "excludeEmptyMonthAndOlder", N::excludeMonthAndOlder(berlinFebruary), "Europe/Berlin", {"mar05", "apr"}},
        // Never includes: mar20 and the other newer files that were excluded stay so.
        NarrowingCase{"excludeJanuaryAndOlder",
                      N::excludeMonthAndOlder(utc(2023, 12, 31, 23)),
                      "Europe/Berlin",
                      {"mar05", "apr"}},
        NarrowingCase{"excludeUndated", N::excludeMonthAndOlder(std::nullopt), "Europe/Berlin", {"mar05", "apr"}},
        // The cut is the start of the chosen day (midnight in Berlin, 23:00 UTC the day before);
        // dates, not months, are compared, so "far" counts as newer and undated files as older.
        NarrowingCase{"includeNewerThanNoon",
                      N::includeNewerThan(utc(2024, 3, 20, 11)),
                      "Europe/Berlin",
                      {"mar20cut", "mar20", "apr", "far"}},
        NarrowingCase{"includeNewerThanStartOfDay",
                      N::includeNewerThan(utc(2024, 3, 19, 23)),
                      "Europe/Berlin",
                      {"mar20cut", "mar20", "apr", "far"}},
        NarrowingCase{
            "includeNewerThanNoonInUtc", N::includeNewerThan(utc(2024, 3, 20, 11)), "Etc/UTC", {"mar20", "apr", "far"}},
        NarrowingCase{"includeOnlyNewestMonth", N::includeOnlyNewestMonth(), "Europe/Berlin", {"apr"}},
        NarrowingCase{"includeOnlyNewestMonthInUtc",
                      N::includeOnlyNewestMonth(),
                      "Etc/UTC",
                      {"mar05", "mar19late", "mar20cut", "mar20", "apr"}}),
    [](const auto& info) { return std::string(info.param.name); });

const std::vector<SelectionNarrowing> everyCommand{N::includeNewerThan(utc(2024, 3, 20)),
                                                   N::includeOnly(berlinMarch),
                                                   N::includeOnly(std::nullopt),
                                                   N::includeMonthAndNewer(berlinMarch),
                                                   N::excludeMonthAndOlder(std::nullopt),
                                                   N::includeEverything(),
                                                   N::includeNothing(),
                                                   N::includeOnlyNewestMonth()};

TEST(Narrowing, NoFilesChangeNothing) {
    for (const auto& narrowing : everyCommand) {
        Selection selection = before();
        selection.apply(narrowing, {}, Calendar::named("Europe/Berlin"));
        EXPECT_EQ(selection, before()) << static_cast<int>(narrowing.kind());
    }
}

TEST(Narrowing, NewestMonthOfUndatedFilesIsTheUndatedGroup) {
    const std::vector<MediaFile> undated{photo("x"), photo("y")};
    Selection selection;
    selection.apply(N::includeOnlyNewestMonth(), undated, Calendar::utc());
    EXPECT_EQ(names(selection.included()), (std::vector<std::string>{"x", "y"}));
}

TEST(Narrowing, NewerThanOnADaylightSavingDay) {
    // 31 March 2024 in Berlin began at 23:00 UTC on the 30th (UTC+1) and had 23 hours.
    const std::vector<MediaFile> files{photo("before", utc(2024, 3, 30, 22, 59, 59)),
                                       photo("atStart", utc(2024, 3, 30, 23)),
                                       photo("evening", utc(2024, 3, 31, 21, 59))};
    Selection selection;
    selection.apply(N::includeNewerThan(utc(2024, 3, 31, 10)), files, Calendar::named("Europe/Berlin"));
    EXPECT_EQ(names(selection.included()), (std::vector<std::string>{"atStart", "evening"}));
}

TEST(Narrowing, FilesNamedTwiceAreJudgedOnce) {
    const std::vector<MediaFile> files{photo("a", utc(2024, 3, 5)), photo("a", utc(2024, 3, 5)),
                                       photo("b", utc(2024, 1, 5))};
    Selection selection;
    selection.apply(N::includeOnlyNewestMonth(), files, Calendar::utc());
    EXPECT_EQ(names(selection.included()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(selection.count(files), 2);
}

std::vector<std::string> sortedNames(const std::vector<MediaFile>& files) {
    auto result = names(files);
    std::sort(result.begin(), result.end());
    return result;
}

// A month header sends its section's start, which must name exactly the section's files, in the
// calendar the sections were built with (daylight saving and undated files included).
TEST(MonthHeader, SectionStartNamesExactlyTheSectionsFiles) {
    const Calendar calendar = Calendar::named("Europe/Berlin");
    auto files = shown();
    files.push_back(photo("may", utc(2024, 4, 30, 22, 30))); // 00:30 on 1 May in Berlin
    const auto sections = MonthSection::sections(files, calendar);
    ASSERT_EQ(sections.size(), 5u); // May, April, March, January, undated

    for (const auto& section : sections) {
        Selection selection;
        selection.apply(N::includeOnly(section.start()), files, calendar);
        EXPECT_EQ(sortedNames(selection.included(files)), sortedNames(section.files())) << section.id();
    }
}

// The month checkbox: all of the month included empties it, anything less includes all of it;
// other months keep their state.
TEST(MonthHeader, CheckboxTogglesTheWholeMonth) {
    const auto sections = MonthSection::sections(shown(), Calendar::named("Europe/Berlin"));
    const auto& march = sections[1].files();
    ASSERT_EQ(march.size(), 4u);
    Selection selection;
    selection.setIncluded(march[0], true);
    selection.setIncluded(sections[0].files(), true);
    ASSERT_EQ(selection.state(march), SelectionState::mixed);

    const auto toggle = [&] { selection.setIncluded(march, selection.state(march) != SelectionState::all); };
    toggle();
    EXPECT_EQ(selection.state(march), SelectionState::all);
    toggle();
    EXPECT_EQ(selection.state(march), SelectionState::none);
    EXPECT_EQ(selection.state(sections[0].files()), SelectionState::all);
    EXPECT_EQ(selection.count(shown()), 1);
}

TEST(SelectionNarrowingValue, EqualityAndHashByCaseAndDate) {
    const std::hash<SelectionNarrowing> hash;
    EXPECT_EQ(N::includeOnly(berlinMarch), N::includeOnly(berlinMarch));
    EXPECT_EQ(hash(N::includeOnly(berlinMarch)), hash(N::includeOnly(berlinMarch)));
    EXPECT_NE(N::includeOnly(berlinMarch), N::includeOnly(berlinApril));
    EXPECT_NE(N::includeOnly(berlinMarch), N::includeOnly(std::nullopt));
    EXPECT_NE(N::includeOnly(std::nullopt), N::includeMonthAndNewer(std::nullopt));
    EXPECT_NE(N::includeEverything(), N::includeNothing());
    EXPECT_EQ(N::includeNewerThan(berlinMarch).date(), berlinMarch);
    EXPECT_EQ(N::includeOnlyNewestMonth().date(), std::nullopt);
}

} // namespace
} // namespace quillomar
