/*
 * Tests the browse grid's mouse input, its collapsing months and its picture requests. The tests
 * use a shown 800 by 600 grid of three months of fourteen files each, and a recording control
 * whose call lists each test reads after acting. Clicks, Shift-clicks and rubber-band drags on the
 * viewport must reach the control with the right identity, modifiers and rows, while empty space
 * and the headline clear the selection. Collapsing through a header's disclosure button changes
 * the visible order at once, while the geometry and the chevron follow after any animation. A fake
 * loader shows that only tiles near the view are wanted, with those in view asked for first.
 */
#include "app/browse/animations.h"
#include "app/browse/browse_grid.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "tests/app/browse/browse_grid_fixture.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/paint_recorder.h"
#include "tests/app/browse/recording_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace quillomar::app {
namespace {

using gridTesting::BrowseGridTest;
using gridTesting::makeSections;

// One parameter case: the Qt keys held during the click, the Selection modifiers the control must
// receive for them, and a name that becomes the test's suffix.
struct ClickCase {
    const char* name;
    Qt::KeyboardModifiers keys;
    Selection::Modifiers expected;
};

class GridClicks : public BrowseGridTest, public ::testing::WithParamInterface<ClickCase> {};

// Every click hands over the rows shown, which are the visible order.
TEST_P(GridClicks, ATileClickAsksTheModelWithTheModifiersAndTheShownRows) {
    // A plain left click at the centre of the first month's eighth tile, with the case's keys
    // held.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, GetParam().keys, centre(0, 7));
    ASSERT_EQ(recorder.clickCalls.size(), 1u);
    EXPECT_EQ(recorder.clickCalls[0].id, file(0, 7).identity());
    EXPECT_EQ(recorder.clickCalls[0].modifiers, GetParam().expected);
    EXPECT_EQ(recorder.clickCalls[0].order, grid.visibleOrder());
    // A click makes exactly one call on the control and nothing else.
    EXPECT_EQ(recorder.callCount(), 1);
}

// A Shift-click hands over the shown rows of the months' order, and the model, given them,
// selects what it would given the whole visible order, holding a range as rows: forwards,
// backwards, across a collapsed month, from an anchor hidden in a collapsed month, and with no
// anchor.
TEST_F(BrowseGridTest, AShiftClickHandsOverTheShownRowsAndSelectsAsTheWholeOrderWould) {
    struct Pos {
        std::size_t section;
        std::size_t index;
    };
    // `anchor` is the selection's anchor before the Shift-click, or none. `collapsed` lists months
    // by index. `selected` is how many files the model must hold afterwards.
    struct Case {
        const char* name;
        std::optional<Pos> anchor;
        std::set<std::size_t> collapsed;
        Pos clicked;
        std::size_t selected;
    };
    // Worked counts: from (0, 3) to (2, 5) takes files 3 to 13 of month 0 (11), all 14 of month 1
    // and files 0 to 5 of month 2 (6). With month 1 collapsed, (0, 3) to (2, 1) takes 11 + 2. An
    // anchor hidden in a collapsed month leaves only the clicked file.
    const Case cases[] = {
        {"forwards across months", Pos{0, 3}, {}, Pos{2, 5}, 11 + 14 + 6},
        {"backwards", Pos{2, 5}, {}, Pos{0, 3}, 11 + 14 + 6},
        {"across a collapsed month", Pos{0, 3}, {1}, Pos{2, 1}, 11 + 2},
        {"from an anchor in a collapsed month", Pos{1, 2}, {1}, Pos{2, 0}, 1},
        {"with no anchor", std::nullopt, {}, Pos{1, 1}, 1},
        {"backwards within a month", Pos{1, 2}, {}, Pos{1, 0}, 3},
        {"on the anchor itself", Pos{1, 4}, {}, Pos{1, 4}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> collapsed;
        // Months are collapsed by their ids, not their indices.
        for (const auto month : c.collapsed) collapsed.insert((*sections)[month].id());
        grid.setCollapsed(collapsed);
        const std::optional<MediaFileIdentity> anchor =
            c.anchor ? std::optional(file(c.anchor->section, c.anchor->index).identity()) : std::nullopt;
        // A fresh selection holding nothing but the case's anchor; republishing through setControl
        // makes the grid see it.
        recorder.selection = Selection(IdentitySet{}, anchor);
        grid.setControl(recorder.control());
        const QRectF tile = grid.tileViewportRect(c.clicked.section, c.clicked.index);
        // scrollTop() plus the tile's viewport top is its content position, so this puts the
        // clicked tile about 100 px below the viewport's top, in view in every case.
        grid.verticalScrollBar()->setValue(static_cast<int>(grid.scrollTop() + tile.top()) - 100);
        QApplication::processEvents();
        // Calls from earlier cases are dropped so that index 0 is this case's click.
        recorder.clickCalls.clear();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(c.clicked.section, c.clicked.index));
        ASSERT_EQ(recorder.clickCalls.size(), 1u);
        const auto& call = recorder.clickCalls[0];
        EXPECT_EQ(call.order, grid.visibleOrder());
        // The same click is applied twice: once to the whole visible order and once to the shown
        // rows the grid handed over. The two selections must match.
        Selection whole = recorder.selection;
        whole.click(call.id, call.modifiers, grid.visibleOrder());
        Selection handed = recorder.selection;
        handed.clickShown(call.id, call.modifiers, call.shown);
        EXPECT_EQ(handed, whole);
        EXPECT_EQ(handed.count(), static_cast<std::int64_t>(c.selected));
    }

    // The anchor a plain click just set, then a Shift-click further on.
    grid.setCollapsed({});
    grid.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    recorder.clickCalls.clear();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 2));
    ASSERT_EQ(recorder.clickCalls.size(), 1u);
    // Applying the plain click sets the anchor on (0, 2), and setControl publishes that selection
    // to the grid before the Shift-click.
    recorder.selection.click(recorder.clickCalls[0].id, recorder.clickCalls[0].modifiers, recorder.clickCalls[0].order);
    grid.setControl(recorder.control());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(0, 9));
    ASSERT_EQ(recorder.clickCalls.size(), 2u);
    Selection whole = recorder.selection;
    whole.click(recorder.clickCalls[1].id, recorder.clickCalls[1].modifiers, grid.visibleOrder());
    Selection handed = recorder.selection;
    handed.clickShown(recorder.clickCalls[1].id, recorder.clickCalls[1].modifiers, recorder.clickCalls[1].shown);
    EXPECT_EQ(handed, whole);
    // Files 2 to 9 of the first month make 8, and the range is held as rows.
    EXPECT_EQ(handed.count(), 8);
    EXPECT_NE(handed.rowOrder(), nullptr);
}

// Ctrl maps to the command modifier and Shift to shift, while Alt maps to none. Each case's name
// suffixes the generated test name.
INSTANTIATE_TEST_SUITE_P(Keys, GridClicks,
                         ::testing::Values(ClickCase{"plain", Qt::NoModifier, {}},
                                           ClickCase{"ctrl", Qt::ControlModifier, Selection::Modifiers::command},
                                           ClickCase{"shift", Qt::ShiftModifier, Selection::Modifiers::shift},
                                           ClickCase{"ctrlShift", Qt::ControlModifier | Qt::ShiftModifier,
                                                     Selection::Modifiers::command | Selection::Modifiers::shift},
                                           ClickCase{"altIsNothing", Qt::AltModifier, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One click 10 px from the viewport's left edge, and one 4 px right of tile 0's right edge at its
// middle height. Both lie off any tile, so each must clear once and do nothing else.
TEST_F(BrowseGridTest, AClickOnEmptySpaceClears) {
    const QRectF tile = grid.tileViewportRect(0, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, static_cast<int>(tile.center().y())));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(tile.right()) + 4, static_cast<int>(tile.center().y())));
    EXPECT_EQ(recorder.clearCalls, 2);
    EXPECT_EQ(recorder.callCount(), 2);
}

// A click on the headline clears. A click on month 0's header 3 px from its right end and 2 px
// below its top must not clear.
TEST_F(BrowseGridTest, AClickOnTheHeadlineClearsAndOneOnAHeaderDoesNot) {
    auto* headline = new QLabel("240 new photos and videos");
    grid.setHeadline(headline);
    QApplication::processEvents();
    QTest::mouseClick(headline, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(recorder.clearCalls, 1);
    const QRect header = grid.header(0)->geometry();
    QTest::mouseClick(grid.header(0), Qt::LeftButton, Qt::NoModifier, QPoint(header.width() - 3, 2));
    EXPECT_EQ(recorder.clearCalls, 1);
    EXPECT_EQ(recorder.callCount(), 1);
}

// With no control set, no click, drag or context menu reaches anything or opens a menu, and the
// month checkboxes are hidden.
TEST_F(BrowseGridTest, TheCrossingGridTakesNoClicksDragsOrMenus) {
    grid.setControl(std::nullopt);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 0));
    QTest::mouseMove(grid.viewport(), centre(0, 3));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 3));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, centre(0, 0), grid.viewport()->mapToGlobal(centre(0, 0)));
    QApplication::sendEvent(grid.viewport(), &menuEvent);
    EXPECT_EQ(grid.findChild<QMenu*>(), nullptr);
    EXPECT_EQ(recorder.callCount(), 0);
    EXPECT_FALSE(grid.header(0)->checkbox()->isVisible());
}

// Press, then a move with the left button held, then release, all with the same keys; used for
// bands and for presses that barely move.
void drag(QWidget* viewport, QPoint from, QPoint to, Qt::KeyboardModifiers keys) {
    QTest::mousePress(viewport, Qt::LeftButton, keys, from);
    // Qt Test's mouseMove carries no buttons or modifiers: send the move as the platform would.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     keys);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, keys, to);
}

// From tile 0's centre to tile 7's, the band covers tiles 0, 1, 6 and 7, two columns of two rows
// at six tiles a row. With no modifier it carries no base, makes no click and is gone after
// release.
TEST_F(BrowseGridTest, APlainBandReportsItsHitsWithoutBase) {
    drag(grid.viewport(), centre(0, 0), centre(0, 7), Qt::NoModifier);
    ASSERT_EQ(recorder.rubberBandCalls.size(), 1u);
    EXPECT_EQ(recorder.rubberBandCalls[0].hits, identities({file(0, 0), file(0, 1), file(0, 6), file(0, 7)}));
    EXPECT_EQ(recorder.rubberBandCalls[0].base, std::nullopt);
    EXPECT_TRUE(recorder.clickCalls.empty());
    EXPECT_EQ(grid.band(), std::nullopt);
}

// Dragged backwards with Ctrl held, the band's base is the selection before the drag, which
// includes (2, 0), a file far out of view; it still hits four tiles.
TEST_F(BrowseGridTest, ABandWithCtrlAddsToTheSelectionAsItStood) {
    recorder.selection.setIncluded(file(2, 0), true);
    grid.setControl(recorder.control());
    drag(grid.viewport(), centre(0, 7), centre(0, 0), Qt::ControlModifier);
    ASSERT_EQ(recorder.rubberBandCalls.size(), 1u);
    EXPECT_EQ(recorder.rubberBandCalls[0].base, identities({file(2, 0)}));
    EXPECT_EQ(recorder.rubberBandCalls[0].hits.size(), 4u);
}

// A move of (2, 2) stays under the drag threshold, so the press is a click on the tile where it
// began.
TEST_F(BrowseGridTest, APressThatMovesLessThanFourIsAClick) {
    drag(grid.viewport(), centre(0, 0), centre(0, 0) + QPoint(2, 2), Qt::NoModifier);
    EXPECT_TRUE(recorder.rubberBandCalls.empty());
    ASSERT_EQ(recorder.clickCalls.size(), 1u);
    EXPECT_EQ(recorder.clickCalls[0].id, file(0, 0).identity());
}

TEST_F(BrowseGridTest, AClickIsJudgedWhereTheButtonWentDown) {
    const QRectF tile = grid.tileViewportRect(0, 7);
    const int y = static_cast<int>(tile.center().y());
    const int edge = static_cast<int>(std::ceil(tile.right())); // the first pixel past the tile
    // With at least 4 px between tiles, the points 1 px and 3 px outside tile 7's right edge both
    // lie in the gap and not on tile 8.
    ASSERT_GE(grid.geometry().spacing, 4);
    // Pressed 1 inside the tile's edge and released 3 outside it: less than a drag.
    drag(grid.viewport(), QPoint(edge - 1, y), QPoint(edge + 2, y), Qt::NoModifier);
    ASSERT_EQ(recorder.clickCalls.size(), 1u);
    EXPECT_EQ(recorder.clickCalls[0].id, file(0, 7).identity());
    EXPECT_EQ(recorder.clearCalls, 0);
    // Pressed beside the tile and released on it: a click on empty space.
    drag(grid.viewport(), QPoint(edge + 2, y), QPoint(edge - 1, y), Qt::NoModifier);
    EXPECT_EQ(recorder.clickCalls.size(), 1u);
    EXPECT_EQ(recorder.clearCalls, 1);
    EXPECT_TRUE(recorder.rubberBandCalls.empty());
}

// A white window and a pure blue highlight make the blended colour predictable. The pixel is
// grabbed while the button is still down, so the band is on screen, at month 1's header row,
// midway between the two points.
TEST_F(BrowseGridTest, TheRubberBandIsDrawnOverTheMonthHeaders) {
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    grid.setPalette(palette);
    // From a tile of the second month up into the first, across the second month's header beside
    // its texts; the button stays down.
    const QPoint from = centre(1, 5), to = centre(0, 10);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    ASSERT_TRUE(grid.band());
    const QRect header = grid.header(1)->geometry();
    ASSERT_LT(header.top(), from.y());
    ASSERT_GT(header.top(), to.y());
    const QColor shown = grid.viewport()->grab().toImage().pixelColor((from.x() + to.x()) / 2, header.center().y());
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    // The highlight at 0.2 over the header's white.
    EXPECT_NEAR(shown.red(), 204, 2);
    EXPECT_NEAR(shown.green(), 204, 2);
    EXPECT_EQ(shown.blue(), 255);
}

// Switches the animations on for one test.
struct AnimationsOn {
    AnimationsOn() { setAnimationsEnabled(true); }
    ~AnimationsOn() { setAnimationsEnabled(false); }
};

// A collapse changes the visible order at once, while month 1 keeps its expanded top and the
// chevron stays at 0 until the animation ends. Afterwards month 1 sits right below month 0's
// header, and the chevron is at -90.
TEST_F(BrowseGridTest, CollapsingAMonthTurnsItsChevronAndMovesTheMonthsBelowOverTheFade) {
    const AnimationsOn animations;
    DisclosureButton* disclosure = grid.header(0)->disclosure();
    const double expandedTop = grid.geometry().sectionTop(1);
    // Where month 1 starts once month 0 shows only its header.
    const double collapsedTop = grid.geometry().sectionTop(0) + grid.geometry().headerRect(0).height();
    QTest::mouseClick(disclosure, Qt::LeftButton);
    // Collapsed at once, drawn as it was until the animation moves it.
    EXPECT_EQ(grid.visibleOrder(), order({1, 2}));
    EXPECT_TRUE(grid.isAnimating());
    EXPECT_DOUBLE_EQ(grid.geometry().sectionTop(1), expandedTop);
    EXPECT_DOUBLE_EQ(disclosure->chevronAngle(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.isAnimating(); }, 5000));
    EXPECT_DOUBLE_EQ(grid.geometry().sectionTop(1), collapsedTop);
    EXPECT_EQ(grid.header(1)->y(), static_cast<int>(collapsedTop));
    EXPECT_DOUBLE_EQ(disclosure->chevronAngle(), -90);

    // Expanding restores the order at once, while the chevron waits at -90 for the animation to
    // bring it back to 0.
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_EQ(grid.visibleOrder(), order({0, 1, 2}));
    EXPECT_DOUBLE_EQ(disclosure->chevronAngle(), -90);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.isAnimating(); }, 5000));
    EXPECT_DOUBLE_EQ(grid.geometry().sectionTop(1), expandedTop);
    EXPECT_DOUBLE_EQ(disclosure->chevronAngle(), 0);
}

TEST_F(BrowseGridTest, WithTheAnimationsOffACollapseShowsItsEndAtOnce) {
    ASSERT_FALSE(animationsEnabled());
    QTest::mouseClick(grid.header(0)->disclosure(), Qt::LeftButton);
    EXPECT_FALSE(grid.isAnimating());
    EXPECT_DOUBLE_EQ(grid.geometry().sectionTop(1),
                     grid.geometry().sectionTop(0) + grid.geometry().headerRect(0).height());
    EXPECT_DOUBLE_EQ(grid.header(0)->disclosure()->chevronAngle(), -90);
}

// Runs once without and once with animations. Each run resets the collapsed set and scrolls 100 px
// into month 0 so its header is pinned at y 0. After the collapse, that header stays at the top
// with month 1's header directly beneath it.
TEST_F(BrowseGridTest, AMonthCollapsedFromItsPinnedHeaderKeepsThatHeaderAtTheTop) {
    for (const bool animated : {false, true}) {
        grid.setCollapsed({});
        grid.verticalScrollBar()->setValue(static_cast<int>(grid.geometry().sectionTop(0)) + 100);
        ASSERT_EQ(grid.header(0)->y(), 0);
        setAnimationsEnabled(animated);
        QTest::mouseClick(grid.header(0)->disclosure(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.isAnimating(); }, 5000));
        // Turned off again after each run so other tests find animations off.
        setAnimationsEnabled(false);
        ASSERT_NE(grid.header(0), nullptr) << animated;
        EXPECT_EQ(grid.header(0)->y(), 0) << animated;
        ASSERT_NE(grid.header(1), nullptr) << animated;
        EXPECT_EQ(grid.header(1)->y(), grid.header(0)->height()) << animated;
    }
}

// After the collapse, a Shift-click on month 1's first tile still identifies that tile.
TEST_F(BrowseGridTest, CollapsingAMonthTakesItsFilesOutOfTheVisibleOrder) {
    QTest::mouseClick(grid.header(0)->disclosure(), Qt::LeftButton);
    EXPECT_TRUE(grid.collapsed().contains((*sections)[0].id()));
    EXPECT_EQ(grid.visibleOrder(), order({1, 2}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(1, 0));
    ASSERT_EQ(recorder.clickCalls.size(), 1u);
    EXPECT_EQ(recorder.clickCalls[0].id, file(1, 0).identity());
    EXPECT_FALSE(grid.header(0)->disclosure()->isExpanded());
    // Expanding brings the tiles back.
    QTest::mouseClick(grid.header(0)->disclosure(), Qt::LeftButton);
    EXPECT_EQ(grid.visibleOrder(), order({0, 1, 2}));
}

// Scrolled 100 px into month 0, its header is pinned at y 0. At 10 px above month 1's top, month
// 1's header sits at y 10 and pushes month 0's header up so that its bottom edge meets it.
TEST_F(BrowseGridTest, ThePinnedHeaderStaysAtTheTopUntilTheNextPushesItUp) {
    const auto& geometry = grid.geometry();
    grid.verticalScrollBar()->setValue(static_cast<int>(geometry.sectionTop(0)) + 100);
    EXPECT_EQ(grid.header(0)->y(), 0);
    const int pushed = static_cast<int>(geometry.sectionTop(1)) - 10;
    grid.verticalScrollBar()->setValue(pushed);
    EXPECT_EQ(grid.header(0)->y(), -static_cast<int>(grid.header(0)->height()) + 10);
    EXPECT_EQ(grid.header(1)->y(), 10);
}

// (5, 5) lies on the pinned header, so the press reaches neither a tile nor empty space.
TEST_F(BrowseGridTest, AClickOnThePinnedHeaderIsNotAClickOnTheTileBeneath) {
    grid.verticalScrollBar()->setValue(static_cast<int>(grid.geometry().sectionTop(0)) + 100);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(recorder.clickCalls.empty());
    EXPECT_EQ(recorder.clearCalls, 0);
}

// Right-click on (0, 1) while (0, 1) and (0, 2) are selected. The menu has two actions, and the
// second asks the control to set both selected files to not included.
TEST_F(BrowseGridTest, RightClickOpensTheItemMenuOnThatFile) {
    recorder.selection.setIncluded(file(0, 1), true);
    recorder.selection.setIncluded(file(0, 2), true);
    grid.setControl(recorder.control());
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre(0, 1), grid.viewport()->mapToGlobal(centre(0, 1)));
    QApplication::sendEvent(grid.viewport(), &event);
    auto* menu = grid.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first, identities({file(0, 1), file(0, 2)}));
    EXPECT_FALSE(recorder.setIncludedCalls[0].second);
    menu->close();
}

// Records the files of the latest want call, both as a set and in the order given, with its
// crossing flag and a count of calls. It never supplies a picture.
class FakePictures : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>& files, bool crossing) override {
        wanted.clear();
        order.clear();
        for (const auto* file : files) {
            wanted.insert(file->identity());
            order.push_back(file->identity());
        }
        lastCrossing = crossing;
        ++calls;
    }
    const QPixmap* picture(const MediaFile&, int, qreal) override { return nullptr; }
    std::optional<double> duration(const MediaFile&) const override { return std::nullopt; }

    IdentitySet wanted;
    std::vector<MediaFileIdentity> order;
    bool lastCrossing = false;
    int calls = 0;
};

// The loader outlives the screens: once a grid lets go of it, an answer that comes later must not
// reach the grid, which may be gone by then.
TEST(BrowseGridPictures, AGridThatLetsGoOfTheLoaderIsNoLongerCalledBack) {
    FakePictures pictures;
    auto grid = std::make_unique<BrowseGrid>(Calendar::utc());
    grid->setPictures(&pictures);
    ASSERT_TRUE(pictures.arrived);
    grid->setPictures(nullptr);
    grid.reset();
    EXPECT_FALSE(pictures.arrived);
}

// 120 months of 167 files each is 20,040 files. `live` is every tile from one 600 px screen above
// the view to one screen below it, the set the grid must want.
TEST(BrowseGridPictures, OnlyTilesInViewAndAScreenOfOverscanAreWanted) {
    BrowseGrid grid(Calendar::utc());
    grid.resize(800, 600);
    FakePictures pictures;
    grid.setPictures(&pictures);
    const auto sections = makeSections(120, 167); // about 20,000 files
    grid.setSections(sections);
    grid.show();
    QApplication::processEvents();

    const auto& geometry = grid.geometry();
    const auto live = [&](double top) {
        IdentitySet result;
        for (const auto& span : geometry.tilesBetween(top - 600, top + 1200))
            for (std::size_t i = span.first; i < span.last; ++i)
                result.insert((*sections)[span.section].files()[i].identity());
        return result;
    };
    EXPECT_EQ(pictures.wanted, live(0));
    EXPECT_LT(pictures.wanted.size(), 200u);
    EXPECT_FALSE(pictures.lastCrossing);

    // The wanted set is read straight after the scroll, without processing events, and it must now
    // be the tiles around 50000 and not those at the top.
    grid.verticalScrollBar()->setValue(50000);
    EXPECT_EQ(pictures.wanted, live(50000));
    EXPECT_FALSE(pictures.wanted.contains((*sections)[0].files()[0].identity()));

    // Setting any crossing progress marks the next request as a crossing one.
    grid.setCrossingProgress(std::make_shared<const CrossingProgress>());
    EXPECT_TRUE(pictures.lastCrossing);
}

// After a long scroll the tiles in view must not queue behind the screen just passed.
TEST(BrowseGridPictures, TheTilesInViewAreAskedForBeforeTheOverscan) {
    BrowseGrid grid(Calendar::utc());
    grid.resize(800, 600);
    FakePictures pictures;
    grid.setPictures(&pictures);
    const auto sections = makeSections(120, 167);
    grid.setSections(sections);
    grid.show();
    QApplication::processEvents();
    grid.verticalScrollBar()->setValue(50000);

    IdentitySet inView;
    // The tiles whose extent falls within the 600 px from 50000 down; the loader's first requests
    // must all be among them, ahead of any overscan.
    for (const auto& span : grid.geometry().tilesBetween(50000, 50600))
        for (std::size_t i = span.first; i < span.last; ++i) inView.insert((*sections)[span.section].files()[i].identity());
    ASSERT_GT(inView.size(), 10u);
    ASSERT_GT(pictures.order.size(), inView.size());
    for (std::size_t i = 0; i < inView.size(); ++i) EXPECT_TRUE(inView.contains(pictures.order[i])) << i;
}

} // namespace
} // namespace quillomar::app
