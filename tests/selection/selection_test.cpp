/*
 * Checks how Selection holds an included set of file identities plus an optional anchor, and how
 * every operation changes them. The helpers turn one letter into the identity of a photo of that
 * name, so a string such as "abc" can stand for a set, a visible order or an anchor. Click cases
 * run through three entry points: click over a copied order, clickTaking over an order handed in,
 * and clickShown over ShownRows. The row form is then compared with the set form, query by query,
 * over a long run of steps. Membership, group state, list queries, rubber bands, keep, equality,
 * sharing between copies and modifier bits each have their own tests.
 */
#include "core/selection/selection.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillomar {
namespace {

using Modifiers = Selection::Modifiers;
// No modifier bits set, which is a plain click; SelectionModifiers checks that it is empty.
const Modifiers none;
const Modifiers command = Modifiers::command;
const Modifiers shift = Modifiers::shift;

// Only the name is given, so every other identity field takes photo's defaults; the tests rely on
// two calls with the same letter giving equal identities.
MediaFileIdentity id(const std::string& name) { return photo(name).identity(); }

// One identity per letter: "abc" is a, b, c.
std::vector<MediaFileIdentity> order(const std::string& letters) {
    // Keeps repeats and order, so "abcab" gives five entries; the Shift cases need repeats to test
    // first occurrences.
    std::vector<MediaFileIdentity> result;
    for (const char letter : letters) result.push_back(id(std::string(1, letter)));
    return result;
}

// Repeats collapse here, so set("aab") holds the same identities as set("ab").
IdentitySet set(const std::string& letters) {
    const auto identities = order(letters);
    return IdentitySet(identities.begin(), identities.end());
}

std::optional<MediaFileIdentity> anchor(const std::string& letter) {
    // The case tables write "" for "no anchor", and expected anchors are compared the same way.
    if (letter.empty()) return std::nullopt;
    return id(letter);
}

// One click scenario, with every set or order written as a string of letters in the form read by
// set, order and anchor.
struct ClickCase {
    const char* name;
    const char* included; // before the click
    const char* anchor;   // before the click; "" for none
    // A single letter, widened into an identity by the test body.
    char clicked;
    Modifiers modifiers;
    const char* visible; // the visible order
    const char* expectedIncluded;
    const char* expectedAnchor;
};

class Click : public testing::TestWithParam<ClickCase> {};

// Builds the selection from the given set and anchor and clicks over a copy of the visible order;
// only the included set and the anchor are checked afterwards.
TEST_P(Click, SetsIncludedAndAnchor) {
    const auto& param = GetParam();
    Selection selection(set(param.included), anchor(param.anchor));
    selection.click(id(std::string(1, param.clicked)), param.modifiers, order(param.visible));
    EXPECT_EQ(names(selection.included()), names(set(param.expectedIncluded)));
    EXPECT_EQ(selection.anchor(), anchor(param.expectedAnchor));
}

// The same click over an order handed over, whose identities a Shift range is moved out of.
TEST_P(Click, SetsTheSameOverAnOrderHandedOver) {
    // order() returns a temporary, so clickTaking is free to move identities out of it.
    const auto& param = GetParam();
    Selection selection(set(param.included), anchor(param.anchor));
    selection.clickTaking(id(std::string(1, param.clicked)), param.modifiers, order(param.visible));
    EXPECT_EQ(names(selection.included()), names(set(param.expectedIncluded)));
    EXPECT_EQ(selection.anchor(), anchor(param.expectedAnchor));
}

// The same click over the rows of an order, from a selection held as a set and from one held as
// rows of the order wherever it can be.
TEST_P(Click, SetsTheSameOverShownRows) {
    const auto& param = GetParam();
    // ShownRows::all wraps one shared FileOrder with every row shown, so clickShown sees the same
    // visible order as the other two tests.
    const ShownRows shown = ShownRows::all(std::make_shared<const FileOrder>(order(param.visible)));
    // Runs each case twice: once starting from a plain set, once from a selection built up row by
    // row.
    for (const bool fromRows : {false, true}) {
        SCOPED_TRACE(fromRows ? "from rows" : "from a set");
        // The row-built selection starts empty and gets its letters from the loop below; both
        // variants share the same starting anchor.
        Selection selection(fromRows ? IdentitySet{} : set(param.included), anchor(param.anchor));
        if (fromRows) {
            for (const char letter : std::string(param.included)) {
                const auto row = shown.order->rowOf(id(std::string(1, letter)));
                // A letter absent from the order has no row and must go in as an identity, for
                // example "ab" with the empty visible order of shiftEmptyVisibleOrder.
                if (row)
                    selection.setIncludedRows(shown, *row, *row, true);
                else
                    selection.setIncluded(id(std::string(1, letter)), true);
            }
            // Both ways of building must agree before the click, or a later mismatch could not be
            // blamed on clickShown.
            EXPECT_EQ(names(selection.included()), names(set(param.included)));
        }
        selection.clickShown(id(std::string(1, param.clicked)), param.modifiers, shown);
        EXPECT_EQ(names(selection.included()), names(set(param.expectedIncluded)));
        // count() must equal the size of the expected set whatever form the selection is held in.
        EXPECT_EQ(selection.count(), static_cast<std::int64_t>(set(param.expectedIncluded).size()));
        EXPECT_EQ(selection.anchor(), anchor(param.expectedAnchor));
        // Compares whole values, anchor included, against a selection built plainly from the
        // expected set.
        EXPECT_EQ(selection, Selection(set(param.expectedIncluded), anchor(param.expectedAnchor)));
    }
}

// Worked example, shiftUsesFirstOccurrences: order "abcab" has a at 0 and 3, c at 2; the anchor's
// first place 0 and c's place 2 give the range a, b, c, which replaces the empty set while the
// anchor stays a.
INSTANTIATE_TEST_SUITE_P(
    Cases, Click,
    testing::Values(
        // Plain click: the clicked file alone, and it becomes the anchor.
        ClickCase{"plainReplacesEverything", "abd", "a", 'c', none, "abcde", "c", "c"},
        ClickCase{"plainOnSelectedAmongSeveral", "abc", "a", 'b', none, "abcde", "b", "b"},
        ClickCase{"plainOnFileNotShown", "a", "a", 'z', none, "abc", "z", "z"},
        // Command-click toggles and always moves the anchor.
        ClickCase{"commandAdds", "a", "a", 'c', command, "abcde", "ac", "c"},
        ClickCase{"commandRemoves", "ac", "a", 'c', command, "abcde", "a", "c"},
        ClickCase{"commandRemovesTheOnlyFile", "c", "c", 'c', command, "abcde", "", "c"},
        ClickCase{"commandWithoutAnchor", "b", "", 'd', command, "abcde", "bd", "d"},
        // Shift-click from a usable anchor: the range replaces the set, the anchor stays.
        ClickCase{"shiftForward", "", "b", 'd', shift, "abcde", "bcd", "b"},
        ClickCase{"shiftBackward", "", "d", 'b', shift, "abcde", "bcd", "d"},
        ClickCase{"shiftDropsWhatWasSelected", "ae", "b", 'c', shift, "abcde", "bc", "b"},
        ClickCase{"shiftFromAnchorThatIsNotIncluded", "e", "a", 'b', shift, "abcde", "ab", "a"},
        ClickCase{"shiftUsesFirstOccurrences", "", "a", 'c', shift, "abcab", "abc", "a"},
        ClickCase{"shiftToNeighbour", "", "c", 'd', shift, "abcde", "cd", "c"},
        // Shift-click without a usable anchor is a plain click.
        ClickCase{"shiftWithoutAnchor", "ab", "", 'c', shift, "abcde", "c", "c"},
        ClickCase{"shiftOnTheAnchor", "abc", "b", 'b', shift, "abcde", "b", "b"},
        // Shift-click with the anchor or the clicked file outside the visible order (a collapsed month).
        ClickCase{"shiftAnchorNotShown", "ab", "z", 'c', shift, "abcde", "c", "c"},
        ClickCase{"shiftClickedNotShown", "ab", "a", 'z', shift, "abcde", "z", "z"},
        ClickCase{"shiftEmptyVisibleOrder", "ab", "a", 'c', shift, "", "c", "c"},
        // Command and Shift together: the range wins when the anchor is usable, else a toggle.
        ClickCase{"commandShiftRange", "ae", "b", 'd', command | shift, "abcde", "bcd", "b"},
        ClickCase{"commandShiftRangeOverSelectedFile", "d", "b", 'd', command | shift, "abcde", "bcd", "b"},
        ClickCase{"commandShiftWithoutAnchorAdds", "a", "", 'c', command | shift, "abcde", "ac", "c"},
        ClickCase{"commandShiftOnAnchorRemoves", "ab", "b", 'b', command | shift, "abcde", "a", "b"},
        ClickCase{"commandShiftAnchorNotShown", "ab", "z", 'c', command | shift, "abcde", "c", "c"}),
    [](const auto& info) { return std::string(info.param.name); });

// The plain click sets c as the anchor. Each Shift range is measured from c, not from the last
// click: c to e gives cde, c to g gives cdefg rather than adding to cde, and c back to a gives
// abc.
TEST(Click, EachShiftClickMeasuresFromTheSameAnchor) {
    const auto visible = order("abcdefg");
    Selection selection;
    selection.click(id("c"), none, visible);
    selection.click(id("e"), shift, visible);
    EXPECT_EQ(names(selection.included()), names(set("cde")));
    selection.click(id("g"), shift, visible);
    EXPECT_EQ(names(selection.included()), names(set("cdefg")));
    selection.click(id("a"), shift, visible);
    EXPECT_EQ(names(selection.included()), names(set("abc")));
    EXPECT_EQ(selection.anchor(), id("c"));
}

TEST(Click, AnOrderHandedOverMayRepeatFilesAndHoldTheClickedOneAndTheAnchor) {
    // A range over repeated entries holds each file once; the clicked identity read from the order
    // handed over is taken before anything is moved out of it.
    auto visible = order("abcbdce");
    Selection selection(set("a"), id("b"));
    // In "abcbdce" the places are a0 b1 c2 b3 d4 c5 e6, and this reference points into visible,
    // which the next call moves from.
    const MediaFileIdentity& clicked = visible[5]; // the second "c"
    // The range runs from b's first place 1 to c's first place 2, so the result is b and c;
    // measuring to the second c at 5 would have added d.
    selection.clickTaking(clicked, shift, std::move(visible));
    EXPECT_EQ(names(selection.included()), names(set("bc")));
    EXPECT_EQ(selection.anchor(), id("b"));

    // Backwards, from the anchor's first place to the clicked file's first place.
    Selection back(set("e"), id("e"));
    // e is first at 6 and b at 1; rows 1 to 6 read b c b d c e, each kept once, giving bcde.
    back.clickTaking(id("b"), shift, order("abcbdce"));
    EXPECT_EQ(names(back.included()), names(set("bcde")));
    EXPECT_EQ(back.anchor(), id("e"));
}

// Rows of a month collapsed are not in the visible order: a Shift range skips them, and an anchor
// or a clicked file among them is not shown.
TEST(Click, OverShownRowsSkipsRowsNotShown) {
    // Shown row ranges are half-open: {0,3} shows a b c, {5,8} shows f g h and {9,10} shows j,
    // while d, e and i are hidden.
    const ShownRows shown{std::make_shared<const FileOrder>(order("abcdefghij")), {{0, 3}, {5, 8}, {9, 10}}};
    const auto visible = shown.identities();
    ASSERT_EQ(visible, order("abcfghj"));
    struct Case {
        char anchor;
        char clicked;
        const char* expected;
    };
    // b to g skips the hidden d and e, giving bcfg. With anchor d hidden, the click acts as a
    // plain click on g. With clicked e hidden, the result is e alone.
    for (const Case& c : {Case{'b', 'g', "bcfg"}, Case{'j', 'a', "abcfghj"}, Case{'h', 'f', "fgh"},
                          Case{'d', 'g', "g"}, Case{'a', 'e', "e"}, Case{'c', 'j', "cfghj"}}) {
        SCOPED_TRACE(std::string(1, c.anchor) + "-" + c.clicked);
        // Both selections start alike; one clicks over rows, the other over the identities of the
        // shown rows, and the results must be equal.
        Selection overRows(set("a"), id(std::string(1, c.anchor)));
        overRows.clickShown(id(std::string(1, c.clicked)), shift, shown);
        Selection overIdentities(set("a"), id(std::string(1, c.anchor)));
        overIdentities.click(id(std::string(1, c.clicked)), shift, visible);
        EXPECT_EQ(names(overRows.included()), names(set(c.expected)));
        EXPECT_EQ(overRows, overIdentities);
    }
}

// Every operation gives a selection held as rows what it gives one held as a set: a long run of
// them over 150 files (past the 64 rows of a word), with months not shown, files outside the order
// and a copy taken along the way, compared after each step by every query.
TEST(RowsForm, AnswersAsTheSetFormAfterEveryOperation) {
    std::vector<MediaFileIdentity> identities;
    std::vector<MediaFile> files;
    // 150 undated photos with distinct names and sizes 10 to 159; the sizes make bytes() differ
    // between files.
    for (int i = 0; i < 150; ++i) {
        files.push_back(photo("f" + std::to_string(i), std::nullopt, 10 + static_cast<std::uint64_t>(i)));
        identities.push_back(files.back().identity());
    }
    // Rows 0-39, 60-129 and 140-149 are shown; 40-59 and 130-139 stand for collapsed months.
    const ShownRows shown{std::make_shared<const FileOrder>(identities), {{0, 40}, {60, 130}, {140, 150}}};
    const auto visible = shown.identities();
    // A file outside the order, so the row form must hold it beside its rows.
    const MediaFile stranger = photo("stranger");
    // Set-form counterpart of a row range: inclusive at both ends, accepts reversed bounds and
    // leaves out hidden rows.
    const auto between = [&](std::size_t from, std::size_t to) {
        if (from > to) std::swap(from, to);
        IdentitySet result;
        for (std::size_t row = from; row <= to; ++row)
            if (shown.contains(row)) result.insert(identities[row]);
        return result;
    };
    // One operation written twice, once for the selection held as rows and once for the one held
    // as a set, each applied to its own selection.
    struct Step {
        const char* name;
        std::function<void(Selection&)> overRows;
        std::function<void(Selection&)> overSet;
    };
    // The rows form clicks through ShownRows; the set form clicks over the identities of the shown
    // rows, so both see the same visible order.
    const auto click = [&](std::size_t row, Modifiers modifiers) {
        return Step{"click", [=, &shown](Selection& s) { s.clickShown(identities[row], modifiers, shown); },
                    [=, &visible](Selection& s) { s.click(identities[row], modifiers, visible); }};
    };
    // setIncludedRows against setIncluded of the shown identities between the same rows.
    const auto rows = [&](std::size_t from, std::size_t to, bool include) {
        return Step{"rows", [=, &shown](Selection& s) { s.setIncludedRows(shown, from, to, include); },
                    [=](Selection& s) { s.setIncluded(between(from, to), include); }};
    };
    // rows(63, 64) straddles the 64-row word boundary. "only rows" passes its bounds reversed.
    // "narrow" removes files 64 to 73, and the final clicks start from a selection covering every
    // shown row.
    const std::vector<Step> steps{
        click(5, none),
        click(100, shift),
        click(70, command),
        click(70, command),
        click(2, command | shift),
        rows(30, 145, false),
        rows(63, 64, true),
        {"stranger", [&](Selection& s) { s.setIncluded(stranger, true); }, [&](Selection& s) { s.setIncluded(stranger, true); }},
        rows(0, 149, true),
        {"stranger out", [&](Selection& s) { s.setIncluded(stranger.identity(), false); },
         [&](Selection& s) { s.setIncluded(stranger.identity(), false); }},
        click(139, command),
        {"only rows", [&](Selection& s) { s.includeOnlyRows(shown, 128, 61); },
         [&](Selection& s) { s = Selection(between(61, 128), s.anchor()); }},
        {"keep", [&](Selection& s) { s.keep(between(0, 100)); }, [&](Selection& s) { s.keep(between(0, 100)); }},
        {"narrow",
         [&](Selection& s) { s.apply(SelectionNarrowing::includeNothing(), std::span(files).subspan(64, 10), Calendar::utc()); },
         [&](Selection& s) { s.apply(SelectionNarrowing::includeNothing(), std::span(files).subspan(64, 10), Calendar::utc()); }},
        {"every shown row", [&](Selection& s) { s.includeOnlyRows(shown); },
         [&](Selection& s) { s = Selection(between(0, 149), s.anchor()); }},
        click(145, command),
        click(20, shift),
    };
    Selection overRows;
    Selection overSet;
    // The selection as it stood after the previous step, paired with its names taken at that
    // moment.
    std::optional<std::pair<Selection, std::vector<std::string>>> copy;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.overRows(overRows);
        step.overSet(overSet);
        EXPECT_EQ(names(overRows.included()), names(overSet.included()));
        EXPECT_EQ(overRows.count(), overSet.count());
        EXPECT_EQ(overRows.isEmpty(), overSet.isEmpty());
        EXPECT_EQ(overRows.anchor(), overSet.anchor());
        EXPECT_EQ(overRows, overSet);
        EXPECT_EQ(overSet, overRows);
        EXPECT_EQ(std::hash<Selection>{}(overRows), std::hash<Selection>{}(overSet));
        EXPECT_EQ(overRows.count(files), overSet.count(files));
        EXPECT_EQ(overRows.bytes(files), overSet.bytes(files));
        // Five groups of 30 files, starting at 0, 30, 60, 90 and 120, so each group state crosses
        // shown and hidden rows differently.
        for (std::size_t month = 0; month < 150; month += 30) {
            const auto group = std::span(files).subspan(month, 30);
            EXPECT_EQ(overRows.state(group), overSet.state(group)) << month;
        }
        EXPECT_EQ(overRows.includes(stranger), overSet.includes(stranger));
        // A copy taken a step before keeps what it had.
        if (copy) {
            EXPECT_EQ(names(copy->first.included()), copy->second);
        }
        copy.emplace(overRows, names(overRows.included()));
    }
    // A non-null rowOrder shows the selection is still held as rows after the last Shift click, so
    // the comparisons above did test the row form.
    EXPECT_NE(overRows.rowOrder(), nullptr) << "the run ends held as rows";
}

TEST(Click, CommandClickTwiceRestores) {
    const auto visible = order("abc");
    // Starts with a and b included and anchor a.
    Selection selection(set("ab"), id("a"));
    // The first command click takes b out and the second puts it back; the anchor moves to b both
    // times.
    selection.click(id("b"), command, visible);
    selection.click(id("b"), command, visible);
    EXPECT_EQ(names(selection.included()), names(set("ab")));
    EXPECT_EQ(selection.anchor(), id("b"));
}

// The references passed below point into the selection's own storage, which the click replaces.
TEST(Click, ClickedIdentityTakenFromTheSelectionItself) {
    // A view may pass a reference into the selection's own anchor or set.
    Selection selection(set("ab"), id("a"));
    // Command-click on the anchor a removes a; the anchor stays a because a was the clicked file.
    selection.click(*selection.anchor(), command, order("ab"));
    EXPECT_EQ(names(selection.included()), names(set("b")));
    EXPECT_EQ(selection.anchor(), id("a"));
    // The set now holds only b, so begin() is b; a plain click on it leaves b alone and makes it
    // the anchor.
    selection.click(*selection.included().begin(), none, order("ab"));
    EXPECT_EQ(names(selection.included()), names(set("b")));
    EXPECT_EQ(selection.anchor(), id("b"));
}

// Membership is on the whole identity: a file that differs in any of the five fields is another
// file, and kind and source handle play no part.
TEST(Membership, WholeIdentityDecides) {
    // A dated photo of size 10, so that size and modifiedAt can each be changed below.
    const MediaFile original = photo("a", utc(2024, 3, 5), 10);
    Selection selection(IdentitySet{original.identity()});

    // Only kind and handle change; the assertions below show membership ignores both.
    MediaFile sameIdentity = original;
    sameIdentity.kind = MediaKind::video;
    sameIdentity.handle = SourceHandle("65537:999");
    EXPECT_TRUE(selection.includes(sameIdentity));
    EXPECT_TRUE(selection.includes(sameIdentity.identity()));

    // Six copies, each differing in one identity field: device, volume (twice, dropped or
    // changed), path, size and modifiedAt by one microsecond.
    std::vector<MediaFile> others(6, original);
    others[0].device = DeviceIdentifier("other phone");
    others[1].volume = std::nullopt;
    others[2].volume = "SD card";
    others[3].path = DevicePath{"DCIM", "Other", "a"};
    others[4].size = 11;
    others[5].modifiedAt = *original.modifiedAt + std::chrono::microseconds(1);
    for (const auto& other : others) {
        EXPECT_FALSE(selection.includes(other)) << testing::PrintToString(other);
        EXPECT_FALSE(selection.includes(other.identity())) << testing::PrintToString(other);
    }
    // Losing the date changes the identity as well, so an undated copy is another file.
    MediaFile undated = original;
    undated.modifiedAt.reset();
    EXPECT_FALSE(selection.includes(undated));
}

struct StateCase {
    const char* name;
    const char* included;
    const char* list;
    SelectionState expected;
};

class GroupState : public testing::TestWithParam<StateCase> {};

// Builds a list of undated photos from the letters and asks the selection for its state over that
// list.
TEST_P(GroupState, AllNoneOrMixed) {
    const auto& param = GetParam();
    std::vector<MediaFile> list;
    for (const char letter : std::string(param.list)) list.push_back(photo(std::string(1, letter)));
    EXPECT_EQ(Selection(set(param.included)).state(list), param.expected);
}

// An empty list gives none, not all. Repeated entries count as one file, so "a" over "aaa" is all.
INSTANTIATE_TEST_SUITE_P(Cases, GroupState,
                         testing::Values(StateCase{"emptyList", "abc", "", SelectionState::none},
                                         StateCase{"allIncluded", "abcd", "abc", SelectionState::all},
                                         StateCase{"noneIncluded", "d", "abc", SelectionState::none},
                                         StateCase{"firstOnly", "a", "abc", SelectionState::mixed},
                                         StateCase{"lastOnly", "c", "abc", SelectionState::mixed},
                                         StateCase{"allButLast", "ab", "abc", SelectionState::mixed},
                                         StateCase{"singleIncluded", "a", "a", SelectionState::all},
                                         StateCase{"repeatedEntries", "a", "aaa", SelectionState::all}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListQueries, CountBytesAndIncludedKeepRepeatedEntries) {
    const std::vector<MediaFile> list{photo("a", std::nullopt, 100), photo("b", std::nullopt, 20),
                                      photo("a", std::nullopt, 100), photo("c", std::nullopt, 3)};
    // z is included but no file in the list has it.
    const Selection selection(IdentitySet{list[0].identity(), list[3].identity(), id("z")});
    // a appears twice in the list and counts twice, plus c: 3. Bytes are 100 + 100 + 3 = 203.
    EXPECT_EQ(selection.count(list), 3);
    EXPECT_EQ(selection.bytes(list), 203u);
    EXPECT_EQ(names(selection.included(list)), (std::vector<std::string>{"a", "a", "c"}));
    // Without a list, count() counts the set: a, c and z.
    EXPECT_EQ(selection.count(), 3); // z counts in the selection, though no list names it

    const Selection nothing;
    EXPECT_EQ(nothing.count(list), 0);
    EXPECT_EQ(nothing.bytes(list), 0u);
    EXPECT_TRUE(nothing.included(list).empty());
    EXPECT_TRUE(nothing.isEmpty());
}

TEST(ListQueries, BytesStopAtTheLimit) {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // The largest size plus 1 would wrap around to zero in unsigned arithmetic.
    const std::vector<MediaFile> list{photo("a", std::nullopt, most), photo("b", std::nullopt, 1)};
    Selection selection;
    selection.setIncluded(std::span<const MediaFile>(list), true);
    // The sum stops at the largest value instead of wrapping.
    EXPECT_EQ(selection.bytes(list), most);
}

// A clicked file in the selection targets the whole selection; any other file, even with an empty
// selection, targets only itself.
TEST(Targets, TheWholeSelectionOrTheClickedFileAlone) {
    const Selection selection(set("abc"), id("a"));
    EXPECT_EQ(names(selection.targets(id("b"))), names(set("abc")));
    EXPECT_EQ(names(selection.targets(id("d"))), names(set("d")));
    EXPECT_EQ(names(Selection().targets(id("d"))), names(set("d")));
}

TEST(SelectAll, IncludesEachOnceAndAnchorsTheFirst) {
    // The prior set z and anchor z are replaced, not added to.
    Selection selection(set("z"), id("z"));
    // "cabc" gives a, b and c once each, and the anchor is the first entry, c.
    selection.selectAll(order("cabc"));
    EXPECT_EQ(names(selection.included()), names(set("abc")));
    EXPECT_EQ(selection.count(), 3);
    EXPECT_EQ(selection.anchor(), id("c"));

    // An empty order leaves nothing included and no anchor.
    selection.selectAll({});
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), std::nullopt);
}

// Anchor included, clear gives the same value as a default selection.
TEST(Clear, DropsEverythingAndTheAnchor) {
    Selection selection(set("ab"), id("a"));
    selection.clear();
    EXPECT_EQ(selection, Selection());
}

TEST(RubberBand, WithoutBaseTheBandIsTheSelection) {
    // Without a base, each band replaces the whole set, so a and e from before are gone.
    Selection selection(set("ae"), id("a"));
    selection.rubberBand(set("bc"));
    EXPECT_EQ(names(selection.included()), names(set("bc")));
    // The band shrinks: what it leaves drops out again.
    selection.rubberBand(set("b"));
    EXPECT_EQ(names(selection.included()), names(set("b")));
    // No hits, no base: nothing, and the anchor stays.
    selection.rubberBand({}, std::nullopt);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), id("a"));
}

TEST(RubberBand, WithBaseAddsToItAndKeepsIt) {
    // The base is copied before the band, so the later bands add to a and c rather than to what
    // the previous band left.
    Selection selection(set("ac"), id("c"));
    const std::optional<IdentitySet> base = selection.included();
    selection.rubberBand(set("cd"), base);
    EXPECT_EQ(names(selection.included()), names(set("acd")));
    // The band leaves c and d: d drops out, c was in the base and stays.
    selection.rubberBand(set("e"), base);
    EXPECT_EQ(names(selection.included()), names(set("ace")));
    selection.rubberBand({}, base);
    EXPECT_EQ(names(selection.included()), names(set("ac")));
    EXPECT_EQ(selection.anchor(), id("c"));
}

// Passing an empty base gives the same result as passing none: the earlier a and b are dropped.
TEST(RubberBand, EmptyBaseIsLikeNoBase) {
    Selection selection(set("ab"));
    selection.rubberBand(set("c"), IdentitySet{});
    EXPECT_EQ(names(selection.included()), names(set("c")));
}

struct KeepCase {
    const char* name;
    const char* included;
    const char* anchor;
    const char* only;
    const char* expectedIncluded;
    const char* expectedAnchor;
};

class Keep : public testing::TestWithParam<KeepCase> {};

// keep prunes the set to the given set and clears the anchor when the anchor is not in it, whether
// or not the anchor was included.
TEST_P(Keep, PrunesToTheGivenSet) {
    const auto& param = GetParam();
    Selection selection(set(param.included), anchor(param.anchor));
    selection.keep(set(param.only));
    EXPECT_EQ(names(selection.included()), names(set(param.expectedIncluded)));
    EXPECT_EQ(selection.anchor(), anchor(param.expectedAnchor));
}

INSTANTIATE_TEST_SUITE_P(Cases, Keep,
                         testing::Values(KeepCase{"dropsMissingFiles", "abcz", "a", "abcd", "abc", "a"},
                                         KeepCase{"keepsAnchorThatIsNotIncluded", "b", "a", "abc", "b", "a"},
                                         KeepCase{"dropsAnchorNotInSet", "ab", "z", "abc", "ab", ""},
                                         KeepCase{"emptySetDropsAll", "ab", "a", "", "", ""},
                                         KeepCase{"noAnchorStaysNone", "ab", "", "a", "a", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Passes a reference to the selection's own set. The anchor z is not in ab, so it is dropped while
// a and b stay.
TEST(Keep, WithItsOwnSet) {
    Selection selection(set("ab"), id("z"));
    selection.keep(selection.included());
    EXPECT_EQ(names(selection.included()), names(set("ab")));
    EXPECT_EQ(selection.anchor(), std::nullopt);
}

TEST(SetIncluded, EveryFormAddsOrRemovesAndKeepsTheAnchor) {
    Selection selection(set("a"), id("z"));
    selection.setIncluded(photo("b"), true);
    selection.setIncluded(id("c"), true);
    // d is listed twice, so the span forms must cope with repeats when adding and when removing.
    const std::vector<MediaFile> files{photo("d"), photo("e"), photo("d")};
    selection.setIncluded(std::span<const MediaFile>(files), true);
    selection.setIncluded(set("fg"), true);
    EXPECT_EQ(names(selection.included()), names(set("abcdefg")));

    selection.setIncluded(photo("a"), false);
    selection.setIncluded(id("b"), false);
    selection.setIncluded(std::span<const MediaFile>(files), false);
    // Removing x, which was never included, is a no-op for that identity; f is still removed.
    selection.setIncluded(set("fx"), false);
    EXPECT_EQ(names(selection.included()), names(set("cg")));
    EXPECT_EQ(selection.anchor(), id("z"));

    // Excluding the selection's own set empties it.
    selection.setIncluded(selection.included(), false);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.anchor(), id("z"));
}

// One is built by a bulk add and the other by three single adds in another order, yet values and
// hashes match.
TEST(SelectionValue, EqualityAndHashIgnoreInsertionOrder) {
    Selection one;
    one.setIncluded(set("abc"), true);
    Selection other;
    other.setIncluded(id("c"), true);
    other.setIncluded(id("a"), true);
    other.setIncluded(id("b"), true);
    EXPECT_EQ(one, other);
    EXPECT_EQ(std::hash<Selection>{}(one), std::hash<Selection>{}(other));
    // ids() and included() give the same set.
    EXPECT_EQ(one.ids(), one.included());

    Selection anchored = one;
    // Two command clicks on a restore the set but set the anchor to a, where one has none.
    anchored.click(id("a"), command, order("abc"));
    anchored.click(id("a"), command, order("abc"));
    EXPECT_EQ(anchored.included(), one.included());
    EXPECT_NE(anchored, one); // the anchor differs
    EXPECT_NE(Selection(set("ab")), one);
}

// Copies share the included set, and so does a selection made from a set handed in shared: a change
// made through one of them never shows in the others, whichever operation makes it.
struct SharingCase {
    // An operation run on each of several selections that share one included set.
    const char* name;
    std::function<void(Selection&)> change;
};

class SharedSet : public testing::TestWithParam<SharingCase> {};

TEST_P(SharedSet, AChangeStaysWithTheSelectionThatMadeIt) {
    const auto change = GetParam().change;
    // What the change does to a selection that shares nothing.
    Selection alone(set("abc"), id("a"));
    // The expected result, computed on a selection that shares with nothing.
    change(alone);

    const auto handed = std::make_shared<const IdentitySet>(set("abc"));
    // fromHanded and copy share the handed set; changing copy must leave both the handed set and
    // fromHanded as they were.
    Selection fromHanded = Selection::sharing(handed, id("a"));
    Selection copy = fromHanded;
    change(copy);
    EXPECT_EQ(copy, alone);
    EXPECT_EQ(names(*handed), names(set("abc")));
    EXPECT_EQ(fromHanded, Selection(set("abc"), id("a")));
    // Then fromHanded itself changes; the shared_ptr still held by the test must keep its abc.
    change(fromHanded);
    EXPECT_EQ(fromHanded, alone);
    EXPECT_EQ(names(*handed), names(set("abc")));

    // Same check with sharing made by a plain copy instead of a handed set.
    Selection owner(set("abc"), id("a"));
    const Selection snapshot = owner;
    change(owner);
    EXPECT_EQ(owner, alone);
    EXPECT_EQ(snapshot, Selection(set("abc"), id("a")));
}

// An identity read from the selection's own set, when that set is shared only with the selection
// itself: the copy made for the change must not leave it dangling.
TEST(SharedSet, ExcludingAnIdentityReadFromTheSetItself) {
    // The temporary shared_ptr is gone after this statement, so the selection is left as the only
    // holder of the set.
    Selection selection = Selection::sharing(std::make_shared<const IdentitySet>(set("ab")));
    // The identity passed is a reference into that set, and it must still be readable while the
    // change is made.
    selection.setIncluded(*selection.included().find(id("a")), false);
    EXPECT_EQ(names(selection.included()), names(set("b")));
}

// Covers each mutating operation, including excludeItsOwnSet, which passes a reference into the
// shared set itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedSet,
    testing::Values(
        SharingCase{"includeFile", [](Selection& s) { s.setIncluded(photo("d"), true); }},
        SharingCase{"excludeFile", [](Selection& s) { s.setIncluded(photo("b"), false); }},
        SharingCase{"excludeIdentity", [](Selection& s) { s.setIncluded(id("a"), false); }},
        SharingCase{"includeSet", [](Selection& s) { s.setIncluded(set("de"), true); }},
        SharingCase{"excludeFiles",
                    [](Selection& s) {
                        // The files live only inside the lambda, so the span passed next points
                        // into a local vector.
                        const std::vector<MediaFile> files{photo("a"), photo("c")};
                        s.setIncluded(std::span<const MediaFile>(files), false);
                    }},
        SharingCase{"excludeItsOwnSet", [](Selection& s) { s.setIncluded(s.included(), false); }},
        SharingCase{"commandClickOff", [](Selection& s) { s.click(id("b"), command, order("abcd")); }},
        SharingCase{"commandClickOn", [](Selection& s) { s.click(id("d"), command, order("abcd")); }},
        SharingCase{"plainClick", [](Selection& s) { s.click(id("d"), none, order("abcd")); }},
        SharingCase{"shiftClick", [](Selection& s) { s.click(id("d"), shift, order("abcde")); }},
        SharingCase{"selectAll", [](Selection& s) { s.selectAll(order("de")); }},
        SharingCase{"clear", [](Selection& s) { s.clear(); }},
        SharingCase{"rubberBand", [](Selection& s) { s.rubberBand(set("e"), set("a")); }},
        SharingCase{"keep", [](Selection& s) { s.keep(set("ac")); }},
        SharingCase{"narrow",
                    [](Selection& s) {
                        const std::vector<MediaFile> files{photo("a"), photo("d")};
                        // includeNothing over a and d takes out a and leaves b and c; d was never
                        // included.
                        s.apply(SelectionNarrowing::includeNothing(), files, Calendar::utc());
                    }}),
    [](const testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

TEST(SelectionModifiers, SetOperationsOnTheBits) {
    // Command is bit 1 and shift bit 2, so both together give 3.
    EXPECT_EQ(command.rawValue(), 1);
    EXPECT_EQ(shift.rawValue(), 2);
    const Modifiers both = command | shift;
    EXPECT_EQ(both.rawValue(), 3);
    EXPECT_TRUE(both.contains(command));
    EXPECT_TRUE(both.contains(both));
    EXPECT_FALSE(command.contains(both));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(command.isSubset(both));
    EXPECT_FALSE(both.isSubset(shift));
    EXPECT_TRUE(command.isDisjoint(shift));
    EXPECT_FALSE(both.isDisjoint(shift));
    // & keeps the bits in both, ^ the bits in exactly one, and - the bits of the left not in the
    // right.
    EXPECT_EQ(both & shift, shift);
    EXPECT_EQ(both ^ shift, command);
    EXPECT_EQ(both - command, shift);
    Modifiers held;
    // Inserting in either order gives the same value; remove drops only the named bit.
    held.insert(shift);
    held.insert(command);
    EXPECT_EQ(held, both);
    held.remove(command);
    EXPECT_EQ(held, shift);
    EXPECT_NE(std::hash<Modifiers>{}(command), std::hash<Modifiers>{}(shift));
}

} // namespace
} // namespace quillomar
