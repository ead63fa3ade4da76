// The grid and the keyboard: Home and End go to the first and the last month, and Tab never
// rests on a month's checkbox the user cannot see whole.

#include "app/browse/browse_grid.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "tests/app/browse/browse_grid_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillomar::app {
namespace {

// A grid of twelve months, active in its window, so Tab and the focus act as they do for a user.
class GridKeys : public ::testing::Test {
protected:
    GridKeys() : grid(Calendar::utc()) {
        grid.resize(800, 600);
        sections = gridTesting::makeSections(12, 14);
        grid.setSections(sections);
        grid.setControl(recorder.control());
        grid.show();
        grid.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus(Qt::TabFocusReason);
    }

    // Where month `section`'s header lies in the viewport now; empty when it has no widget.
    QRect headerInView(std::size_t section) const {
        const MonthSectionHeader* header = grid.header(section);
        return header ? header->geometry() : QRect();
    }
    bool wholeInView(const QRect& rect) const {
        return !rect.isEmpty() && grid.viewport()->rect().contains(rect);
    }
    void scrollTo(double y) { grid.verticalScrollBar()->setValue(static_cast<int>(y)); }

    RecordingControl recorder;
    BrowseGrid::Sections sections;
    BrowseGrid grid;
};

TEST_F(GridKeys, HomeAndEndScrollToTheFirstAndTheLastMonth) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toEnd;
    } cases[] = {
        {"End", Qt::Key_End, Qt::NoModifier, true},
        {"Home", Qt::Key_Home, Qt::NoModifier, false},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, true},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false},
        {"End on the keypad", Qt::Key_End, Qt::KeypadModifier, true},
    };
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(grid.geometry().sectionTop(5));
        QTest::keyClick(&grid, c.key, c.modifiers);
        EXPECT_EQ(bar->value(), c.toEnd ? bar->maximum() : 0);
        const auto shown = grid.tilesInView();
        ASSERT_FALSE(shown.empty());
        const auto& last = sections->back().files().back();
        const auto& first = sections->front().files().front();
        const auto& expected = c.toEnd ? last : first;
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected.identity()), shown.end());
    }
    // Nothing of the selection is touched.
    EXPECT_EQ(recorder.callCount(), 0);
}

// Tab from the grid goes through the checkboxes of the months whose headers lie wholly in view
// and then leaves the grid; a header cut by the bottom edge (or lying just below it) is passed by.
TEST_F(GridKeys, TabVisitsOnlyTheCheckboxesOfHeadersWhollyInView) {
    const double height = grid.viewport()->height();
    const double header = grid.geometry().headerRect(0).height();
    for (const double cut : {header / 2, 0.0, 1.0}) {
        SCOPED_TRACE("the third month's header shows " + std::to_string(cut) + " px");
        // The third month's header `cut` pixels into the view from its bottom edge.
        scrollTo(grid.geometry().sectionTop(2) - height + cut);
        QApplication::processEvents();
        grid.setFocus(Qt::TabFocusReason);
        std::vector<std::size_t> visited;
        for (int step = 0; step < 20; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (focused == &grid || focused == nullptr) break;
            auto* header = qobject_cast<MonthSectionHeader*>(focused->parentWidget());
            ASSERT_NE(header, nullptr) << focused->metaObject()->className();
            EXPECT_TRUE(wholeInView(header->geometry()));
            visited.push_back(static_cast<std::size_t>(&header->section() - sections->data()));
        }
        // Every header wholly in view, in order (the pinned one at the top among them), and not the
        // third month's.
        std::vector<std::size_t> whole;
        for (std::size_t section = 0; section < sections->size(); ++section)
            if (wholeInView(headerInView(section))) whole.push_back(section);
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(visited, whole);
        EXPECT_EQ(std::count(visited.begin(), visited.end(), 2u), 0);
        if (cut > 0) {
            ASSERT_NE(grid.header(2), nullptr) << "a header cut by the edge has its widget";
        }
        EXPECT_FALSE(wholeInView(headerInView(2)));
        EXPECT_EQ(QApplication::focusWidget(), &grid);
    }
}

// The focus on a checkbox whose header scrolls out of view (the pinned one pushed up by the next,
// or one scrolled away) goes back to the grid, which shows it as its ring.
TEST_F(GridKeys, AFocusedCheckboxScrolledOutOfViewHandsTheFocusToTheGrid) {
    const double header = grid.geometry().headerRect(0).height();
    const struct {
        const char* name;
        double scrollTo;
    } cases[] = {
        {"pushed half out by the next header", grid.geometry().sectionTop(1) - header / 2},
        {"scrolled far away", grid.geometry().sectionTop(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(0);
        QApplication::processEvents();
        grid.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&grid, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), grid.header(0)->checkbox());
        const QImage before = grid.grab().toImage();
        scrollTo(c.scrollTo);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), &grid);
        // The ring around the tiles, in the room left for it beside the viewport.
        const QPoint ringAt = grid.viewport()->geometry().topLeft() + QPoint(-1, grid.viewport()->height() / 2);
        EXPECT_NE(grid.grab().toImage().pixelColor(ringAt), before.pixelColor(ringAt));
        // Space there selects no month.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(recorder.setIncludedCalls.empty());
        EXPECT_TRUE(recorder.narrowCalls.empty());
    }
}

} // namespace
} // namespace quillomar::app
