/*
 * Tests TableSelection, which turns clicks, drags and arrow moves on the shown rows into a whole
 * new Selection. It keeps a current row and an anchor. Each call takes the selection before the
 * gesture and returns the full result. Rows not shown, such as files of a collapsed month, survive
 * Ctrl gestures but are dropped by plain and Shift gestures. setRows re-finds the anchor by
 * identity, and a Shift range is measured from the anchor rather than from the prior selection.
 */
#include "app/browse/table_selection.h"
#include "tests/selection/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillomar::app {
namespace {

using Keys = TableSelection::Keys;

// Rows r0…r9, and a file h that no shown row holds (its month is collapsed).
class TableSelectionTest : public ::testing::Test {
protected:
    // Ten rows, r0 to r9, so index i holds ri.
    TableSelectionTest() {
        std::vector<MediaFileIdentity> rows;
        for (int i = 0; i < 10; ++i) rows.push_back(id("r" + std::to_string(i)));
        table.setRows(rows);
    }

    // Names become photo identities, so rows and sets built from the same name compare equal.
    static MediaFileIdentity id(const std::string& name) { return photo(name + ".jpg").identity(); }
    static IdentitySet set(std::initializer_list<const char*> names) {
        IdentitySet result;
        for (const char* name : names) result.insert(id(name));
        return result;
    }

    TableSelection table;
};

// Ctrl sets the first Keys field and Shift sets the second, extend, which the drag test reads.
constexpr Keys plain{};
constexpr Keys ctrl{true, false};
constexpr Keys shift{false, true};
constexpr Keys ctrlShift{true, true};

struct ClickCase {
    const char* name;
    Keys keys;
    std::vector<const char*> before;
    std::vector<const char*> expected;
};

class TableClicks : public TableSelectionTest, public ::testing::WithParamInterface<ClickCase> {};

// The anchor is on r2 (a plain click there first); the click under test lands on r5; h is an
// included file of a collapsed month.
TEST_P(TableClicks, AClickOnRowFiveGivesTheWholeNewSet) {
    // The plain click on r2 sets the anchor that the Shift cases measure from.
    table.click(2, plain, {});
    IdentitySet before;
    for (const char* name : GetParam().before) before.insert(id(name));
    IdentitySet expected;
    for (const char* name : GetParam().expected) expected.insert(id(name));
    EXPECT_EQ(names(table.click(5, GetParam().keys, Selection(before))), names(expected));
    EXPECT_EQ(table.current(), id("r5"));
}

// Shift replaces everything with r2…r5, dropping r8 and h. Ctrl+Shift adds that same range to what
// was there.
INSTANTIATE_TEST_SUITE_P(
    Gestures, TableClicks,
    ::testing::Values(ClickCase{"plainDropsEverythingElseEvenHiddenFiles", plain, {"r2", "h"}, {"r5"}},
                      ClickCase{"ctrlAddsAndKeepsHiddenFiles", ctrl, {"r2", "h"}, {"r2", "r5", "h"}},
                      ClickCase{"ctrlRemovesAnIncludedRow", ctrl, {"r5", "h"}, {"h"}},
                      ClickCase{
                          "shiftTakesTheRangeFromTheAnchorAlone", shift, {"r2", "r8", "h"}, {"r2", "r3", "r4", "r5"}},
                      ClickCase{"ctrlShiftAddsTheRange", ctrlShift, {"r8", "h"}, {"r2", "r3", "r4", "r5", "r8", "h"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    const char* name;
    Keys keys;
    std::vector<const char*> before;
    std::vector<const char*> expected;
};

class TableDrags : public TableSelectionTest, public ::testing::WithParamInterface<DragCase> {};

// The mouse is pressed on r3 (a Shift press measures from an anchor on r1) and dragged up to r1
// and then down to r5; h is an included file of a collapsed month.
TEST_P(TableDrags, ADragFromRowThreeToRowFiveGivesTheWholeNewSet) {
    // The anchor goes on r1 before the press on r3. Dragging up to r1 first checks that the later
    // drag down to r5 leaves no trace of the earlier drag.
    table.click(1, plain, {});
    IdentitySet before;
    for (const char* name : GetParam().before) before.insert(id(name));
    const Selection pressed = table.click(3, GetParam().keys, Selection(before));
    table.dragTo(1, GetParam().keys, Selection(before));
    IdentitySet expected;
    for (const char* name : GetParam().expected) expected.insert(id(name));
    EXPECT_EQ(names(table.dragTo(5, GetParam().keys, Selection(before))), names(expected));
    EXPECT_EQ(table.current(), id("r5"));
    // Back on the pressed row, the drag gives what the press gave.
    if (!GetParam().keys.extend) {
        EXPECT_EQ(names(table.dragTo(3, GetParam().keys, Selection(before))), names(pressed));
    }
}

// Ctrl on the excluded r3 adds r3…r5, leaving r4 in once. Ctrl on the included r3 removes r3…r5
// even though r5 was excluded, and keeps r0, r6 and h.
INSTANTIATE_TEST_SUITE_P(
    Gestures, TableDrags,
    ::testing::Values(DragCase{"plain", plain, {"r0", "h"}, {"r3", "r4", "r5"}},
                      DragCase{"ctrlOnAnExcludedRowAdds", ctrl, {"r0", "r4", "h"}, {"r0", "r3", "r4", "r5", "h"}},
                      DragCase{"ctrlOnAnIncludedRowRemoves", ctrl, {"r0", "r3", "r4", "r6", "h"}, {"r0", "r6", "h"}},
                      DragCase{"shiftFromTheAnchor", shift, {"r0", "h"}, {"r1", "r2", "r3", "r4", "r5"}},
                      DragCase{"ctrlShiftAddsFromTheAnchor", ctrlShift, {"r0", "r8", "h"},
                               {"r0", "r1", "r2", "r3", "r4", "r5", "r8", "h"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shift clicks leave the anchor on r4, so the second range r1…r4 replaces r4…r7 instead of growing
// from r7.
TEST_F(TableSelectionTest, ShiftClickKeepsTheAnchorSoASecondRangeStartsFromTheSameRow) {
    table.click(4, plain, {});
    table.click(7, shift, {});
    EXPECT_EQ(names(table.click(1, shift, {})), names(set({"r1", "r2", "r3", "r4"})));
    EXPECT_EQ(table.anchor(), id("r4"));
}

// With no anchor, a Shift click acts like a plain click: it selects only r6 and anchors there.
TEST_F(TableSelectionTest, ShiftClickWithoutAShownAnchorSelectsTheRowAloneAndAnchorsThere) {
    EXPECT_EQ(names(table.click(6, shift, Selection(set({"r1"})))), names(set({"r6"})));
    EXPECT_EQ(table.anchor(), id("r6"));
}

// r3 is not among the new rows, so the anchor is cleared, and a Shift click on r1 then selects r1
// alone.
TEST_F(TableSelectionTest, AnAnchorWhoseMonthCollapsesIsDropped) {
    table.click(3, plain, {});
    table.setRows({id("r0"), id("r1")});
    EXPECT_FALSE(table.anchor());
    EXPECT_EQ(names(table.click(1, shift, {})), names(set({"r1"})));
}

// r3 now sits at index 1, so a Shift click on index 3 (r5) gives r3…r5.
TEST_F(TableSelectionTest, AnAnchorStillShownSurvivesNewRowsAtItsNewPlace) {
    table.click(3, plain, {});
    table.setRows({id("n0"), id("r3"), id("r4"), id("r5")});
    EXPECT_EQ(names(table.click(3, shift, {})), names(set({"r3", "r4", "r5"})));
}

struct MoveCase {
    const char* name;
    std::ptrdiff_t delta;
    Keys keys;
    std::vector<const char*> expected; // empty: the set stays
    const char* current;
};

class TableMoves : public TableSelectionTest, public ::testing::WithParamInterface<MoveCase> {};

// The current row and anchor start on r5, with h included.
TEST_P(TableMoves, AKeyMovesTheCurrentRowAndSelects) {
    table.click(5, plain, {});
    const auto result = table.move(GetParam().delta, GetParam().keys, Selection(set({"r5", "h"})));
    IdentitySet expected;
    for (const char* name : GetParam().expected) expected.insert(id(name));
    if (GetParam().expected.empty())
        EXPECT_FALSE(result);
    else
        EXPECT_EQ(names(result.value_or(Selection())), names(expected));
    EXPECT_EQ(table.current(), id(GetParam().current));
}

// Deltas are clamped to the ends of the table, so ±100 stops on r9 or r0. Shift moves keep the
// anchor on r5, and Ctrl moves return no selection.
INSTANTIATE_TEST_SUITE_P(Keys, TableMoves,
                         ::testing::Values(MoveCase{"down", 1, plain, {"r6"}, "r6"},
                                           MoveCase{"up", -1, plain, {"r4"}, "r4"},
                                           MoveCase{"pastTheEndStopsOnTheLastRow", 100, plain, {"r9"}, "r9"},
                                           MoveCase{"pastTheStartStopsOnTheFirstRow", -100, plain, {"r0"}, "r0"},
                                           MoveCase{"shiftDownTwo", 2, shift, {"r5", "r6", "r7"}, "r7"},
                                           MoveCase{"ctrlShiftKeepsTheRest", 1, ctrlShift, {"r5", "r6", "h"}, "r6"},
                                           MoveCase{"ctrlMovesOnlyTheCurrentRow", 1, ctrl, {}, "r6"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a current row, a move down lands on the top row and a move up on the bottom row.
TEST_F(TableSelectionTest, WithoutACurrentRowDownStartsAtTheTopAndUpAtTheBottom) {
    EXPECT_EQ(names(table.move(1, plain, {}).value()), names(set({"r0"})));
    TableSelection other;
    other.setRows(table.identities());
    EXPECT_EQ(names(other.move(-1, plain, {}).value()), names(set({"r9"})));
}

// With no rows there is nothing to move to or toggle, so both calls return empty.
TEST_F(TableSelectionTest, MovesInAnEmptyTableChangeNothing) {
    TableSelection empty;
    EXPECT_FALSE(empty.move(1, plain, Selection(set({"h"}))));
    EXPECT_FALSE(empty.toggleCurrent(Selection(set({"h"}))));
}

// The Ctrl move puts the current row on r4 without selecting it. toggleCurrent then adds r4, and a
// second call removes it again.
TEST_F(TableSelectionTest, CtrlSpaceTogglesTheCurrentRow) {
    table.click(2, plain, {});
    table.move(2, ctrl, Selection(set({"r2"})));
    EXPECT_EQ(names(table.toggleCurrent(Selection(set({"r2"}))).value()), names(set({"r2", "r4"})));
    EXPECT_EQ(names(table.toggleCurrent(Selection(set({"r2", "r4"}))).value()), names(set({"r2"})));
}

// Select all covers the ten shown rows and never h.
TEST_F(TableSelectionTest, SelectAllTakesExactlyTheShownRows) {
    EXPECT_EQ(table.selectAll().count(), 10);
    EXPECT_FALSE(table.selectAll().includes(id("h")));
}

// The repeated n0 counts once in select all. After the move, the moved-to table still finds rows
// by index, and a missing identity gives no index.
TEST_F(TableSelectionTest, SelectAllFollowsNewRowsAndAMovedTableStillFindsItsRows) {
    table.setRows({id("n0"), id("r3"), id("n0")});
    EXPECT_EQ(names(table.selectAll()), names(set({"n0", "r3"})));
    TableSelection moved = std::move(table);
    EXPECT_EQ(moved.indexOf(id("r3")), 1u);
    EXPECT_EQ(moved.indexOf(id("n0")), 0u); // a repeated file is found at its first row
    EXPECT_FALSE(moved.indexOf(id("r4")));
    EXPECT_EQ(names(moved.click(1, plain, {})), names(set({"r3"})));
}

// Clicking row 5000 and then Shift-clicking row 14999 covers 10000 rows inclusive. rowOrder being
// set shows the range is kept as rows, and rows 4999 and 15000 check both edges.
TEST_F(TableSelectionTest, AShiftRangeOfTenThousandRowsHoldsEachRowOnce) {
    std::vector<MediaFileIdentity> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(id("big" + std::to_string(i)));
    table.setRows(rows);
    table.click(5000, plain, {});
    const auto result = table.click(14999, shift, {});
    EXPECT_EQ(result.count(), 10000);
    EXPECT_NE(result.rowOrder(), nullptr) << "a range is held as rows";
    EXPECT_TRUE(result.includes(rows[5000]));
    EXPECT_TRUE(result.includes(rows[14999]));
    EXPECT_FALSE(result.includes(rows[15000]));
    EXPECT_FALSE(result.includes(rows[4999]));
}

} // namespace
} // namespace quillomar::app
