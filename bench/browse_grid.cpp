// The browse grid, offscreen, over 20,000 files in 120 months: the first layout and paint of a
// grid on its own; then in the application's main window over its model and a generated phone,
// each from the input event to the repainted grid: one scroll step, one rubber-band update, a
// click from 10,000 selected to one, a Shift-click across 10,000 tiles, a Ctrl-click among 10,000
// selected and Ctrl+A, after a click as the window's first input and a Shift-click as its first.
// Then Ctrl+A, a Ctrl-click among everything selected and a click from everything selected to one
// over 91,000 files. Medians of `runs` (31) with the least and most (and for clicks the first),
// and the peak RSS.
//   browse_grid [runs]

#include "app/browse/animations.h"
#include "app/browse/browse_grid.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "browse_bench.h"

#include <QScrollBar>

using namespace quillomar;
using namespace quillomar::app;
using namespace quillomar::bench;

namespace {

// The grid of the window's browse screen, with `counter` on its viewport.
BrowseGrid& gridOf(BrowseWindow& window, PaintCounter& counter) {
    // The counter is installed as an event filter on the viewport, so it receives every viewport
    // event, paints included, before the grid itself does.
    BrowseGrid& grid = *window.view()->grid();
    grid.viewport()->installEventFilter(&counter);
    return grid;
}

// The tile's rectangle is in viewport coordinates with fractional edges; its centre is rounded to
// a whole point, because the synthetic mouse events are placed at whole points.
QPoint tileCentre(const BrowseGrid& grid, std::size_t section, std::size_t index) {
    return grid.tileViewportRect(section, index).center().toPoint();
}

// Scrolls the grid so the tile of `identity` lies in the middle of the view; its centre then.
QPoint bringIntoView(BrowseGrid& grid, const MediaFileIdentity& identity) {
    // The pair holds the tile's section first and its index within that section second, the same
    // order that tileViewportRect and tileCentre take.
    const auto position = grid.positionOf(identity);
    const QRectF tile = grid.tileViewportRect(position->first, position->second);
    // The tile's top in viewport coordinates plus scrollTop gives its place in the content; half
    // the viewport height is then taken off. For example, with scrollTop 0, a tile top of 5000 and
    // a viewport 800 high, the value becomes 4600, so the tile's top lands 400 pixels down.
    grid.verticalScrollBar()->setValue(static_cast<int>(grid.scrollTop() + tile.top()) - grid.viewport()->height() / 2);
    // The scroll has to take effect before the tile's rectangle is read again; otherwise the
    // returned centre would be the one from before scrolling.
    QApplication::processEvents();
    return tileCentre(grid, position->first, position->second);
}

// Each measure is followed by a check, so no timing is printed for a gesture that left the
// selection wrong: a failure prints to stderr and ends the process with status 1.
void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "browse_grid: %s\n", what);
    std::exit(1);
}

// Clicks on the first month's checkbox, from the event to the repainted grid: each includes or
// excludes the month's files in turn, with `selected` selected besides.
std::vector<double> monthCheckboxClicks(BrowseWindow& window, BrowseGrid& grid, PaintCounter& counter, int runs) {
    grid.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    std::vector<double> result;
    for (int run = 0; run < runs; ++run) {
        // The click goes to the checkbox widget itself, not to the grid's viewport, so the point
        // is in the checkbox's own coordinates.
        QWidget* box = grid.header(0)->checkbox();
        const QPoint at = box->rect().center();
        // Runs alternately include and exclude the month, so no fixed count can be expected; the
        // check only requires that the count has changed.
        const auto before = window.browse().selectedCount;
        result.push_back(millisecondsOf(counter, [&] {
            sendClick(box, at, Qt::NoModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount != before, "a month's checkbox changed nothing");
    }
    return result;
}

void firstLayoutAndPaint(int runs) {
    // The sections are made once, so every run lays out the same 20,000 files.
    const auto sections = makeSections();
    SamePicture pictures(83.0);
    PaintCounter counter;
    std::vector<double> first;
    for (int run = 0; run < runs; ++run) {
        // A new grid is built in each run, so each timing covers a first layout and paint rather
        // than a repaint.
        auto grid = std::make_unique<BrowseGrid>(Calendar::utc());
        grid->viewport()->installEventFilter(&counter);
        first.push_back(millisecondsOf(counter, [&] {
            grid->setPictures(&pictures);
            grid->resize(1200, 800);
            grid->setSections(sections);
            // An empty selection, with the control's other fields left at their defaults.
            grid->setControl(SelectionControl{std::make_shared<const Selection>(), {}, {}, {}, {}, {}, {}});
            grid->show();
            QApplication::processEvents();
        }));
    }
    std::printf("browse grid alone, 20,000 files in 120 months, 1200x800, %d runs\n", runs);
    printMeasure("first layout and paint", first, 6);
}

void inTheWindow(int runs) {
    BrowseWindow window(20000, BrowseMode::grid);
    PaintCounter counter;
    BrowseGrid& grid = gridOf(window, counter);
    QWidget* viewport = grid.viewport();
    // Entry i of this order is the identity of the i-th tile as shown, counting across months.
    const auto order = window.shownOrder();
    // The Ctrl+A checks below expect this count.
    const std::int64_t shown = window.browse().newCount;

    // The window's first input is a click: nothing a click needs has been made by another gesture.
    const QPoint firstAt = tileCentre(grid, 0, 3);
    const double firstClick = millisecondsOf(counter, [&] {
        sendClick(viewport, firstAt, Qt::NoModifier);
        QApplication::processEvents();
    });
    check(window.browse().selectedCount == 1, "the first click left more than one file selected");

    // The window's first Shift-click, from that click across 10,001 tiles.
    const QPoint firstShiftAt = bringIntoView(grid, order[10003]);
    const double firstShift = millisecondsOf(counter, [&] {
        sendClick(viewport, firstShiftAt, Qt::ShiftModifier);
        QApplication::processEvents();
    });
    check(window.browse().selectedCount == 10001, "the first Shift-click selected another range");

    std::vector<double> scroll;
    for (int run = 0; run < runs; ++run) {
        // The untimed step settles the grid at the run's start, so only the 40-pixel step inside
        // the timing is measured. For example, run 2 settles at 20080 and times the move to 20120.
        grid.verticalScrollBar()->setValue(20000 + run * 40);
        QApplication::processEvents();
        scroll.push_back(millisecondsOf(counter, [&] {
            grid.verticalScrollBar()->setValue(20000 + run * 40 + 40);
            QApplication::processEvents();
        }));
    }

    grid.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QPoint start = tileCentre(grid, 0, 0);
    std::vector<double> band;
    // A single press, held through every run, keeps one band open; each timed event is a move with
    // the left button held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), viewport->mapToGlobal(QPointF(start)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    for (int run = 0; run < runs; ++run) {
        // The band's far corner changes from run to run. For example, run 8 gives (300 + 1·20, 400
        // + 3·30) = (320, 490) from the start.
        const QPoint to = start + QPoint(300 + run % 7 * 20, 400 + run % 5 * 30);
        band.push_back(millisecondsOf(counter, [&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QApplication::processEvents();
        }));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), viewport->mapToGlobal(QPointF(start)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    QApplication::processEvents();
    // Because the band's size varies, only a non-empty result is checked.
    check(window.browse().selectedCount > 0, "the band selected nothing");

    const IdentitySet tenThousand(order.begin(), order.begin() + 10000);
    std::vector<double> click;
    for (int run = 0; run < runs; ++run) {
        // The previous run's click left one file selected, so the 10,000 are restored outside the
        // timing.
        window.select(tenThousand);
        grid.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        // Each run clicks one of the first 20 tiles, in turn.
        const QPoint at = tileCentre(grid, 0, static_cast<std::size_t>(run % 20));
        click.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::NoModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 1, "a click left more than one file selected");
    }

    std::vector<double> shift;
    for (int run = 0; run < runs; ++run) {
        window.select({});
        grid.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        // This untimed plain click on tile 1 sets the anchor. Tiles 1 through 10000 inclusive make
        // the 10,000 checked below.
        sendClick(viewport, tileCentre(grid, 0, 1), Qt::NoModifier);
        const QPoint at = bringIntoView(grid, order[10000]);
        shift.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::ShiftModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 10000, "a Shift-click selected another range");
    }

    // Within a Shift range of 10,000 tiles, one tile left out.
    std::vector<double> toggle;
    for (int run = 0; run < runs; ++run) {
        window.select({});
        grid.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        // The same anchor and Shift range as above are rebuilt outside the timing, so every
        // Ctrl-click starts from 10,000 selected.
        sendClick(viewport, tileCentre(grid, 0, 1), Qt::NoModifier);
        sendClick(viewport, bringIntoView(grid, order[10000]), Qt::ShiftModifier);
        QApplication::processEvents();
        // The clicked tile is always inside the range, at order[5000] up to order[5030] when there
        // are 31 runs; removing it leaves 9,999.
        const QPoint at = bringIntoView(grid, order[static_cast<std::size_t>(5000 + run)]);
        toggle.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::ControlModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 9999, "a Ctrl-click left another count");
    }

    std::vector<double> all;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from a single different file, so Ctrl+A always grows the selection from
        // one file to all shown.
        window.select(IdentitySet{order[static_cast<std::size_t>(run)]});
        all.push_back(millisecondsOf(counter, [&] {
            sendSelectAll(&grid);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == shown, "Ctrl+A selected another set");
    }
    // The last Ctrl+A left everything selected, which is the state these checkbox clicks start
    // from.
    const auto month = monthCheckboxClicks(window, grid, counter, runs);

    std::printf("browse grid in the main window, 20,000 files, 1200x900, %d runs, from the event to the paint\n",
                runs);
    std::printf("  %-44s %7.2f ms  target \u2264 4 ms\n", "the window's first input, a click to one", firstClick);
    printMeasure("one scroll step", scroll);
    printMeasure("one rubber-band update", band);
    printClicks("click from 10,000 selected to one", click, 4);
    std::printf("  %-44s %7.2f ms  target \u2264 4 ms\n", "the window's first Shift-click, across 10,001",
                firstShift);
    printClicks("Shift-click across 10,000", shift, 4);
    printClicks("Ctrl-click among 10,000 selected", toggle, 4);
    printMeasure("Ctrl+A (Select All)", all, 8);
    printClicks("a month's checkbox, everything selected", month, 4);
    printPeakRss();
}

void manyFiles(int runs) {
    BrowseWindow window(91000, BrowseMode::grid);
    PaintCounter counter;
    BrowseGrid& grid = gridOf(window, counter);
    const auto order = window.shownOrder();
    const std::int64_t shown = window.browse().newCount;
    const QPoint firstAt = tileCentre(grid, 0, 3);
    // Only a plain first click is timed here; at this size there is no first Shift-click.
    const double firstClick = millisecondsOf(counter, [&] {
        sendClick(grid.viewport(), firstAt, Qt::NoModifier);
        QApplication::processEvents();
    });
    check(window.browse().selectedCount == 1, "the first click left more than one file selected");
    std::vector<double> all;
    std::vector<double> toggle;
    std::vector<double> click;
    // In each run, Ctrl+A selects everything, a Ctrl-click removes one file, and a plain click
    // reduces the selection to one file. Each step leaves the state the next one needs.
    for (int run = 0; run < runs; ++run) {
        window.select(IdentitySet{order[static_cast<std::size_t>(run)]});
        grid.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        all.push_back(millisecondsOf(counter, [&] {
            sendSelectAll(&grid);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == shown, "Ctrl+A selected another set");
        // The Ctrl-clicked tiles, 20 to 39, are kept apart from the plain-clicked tiles, 0 to 19.
        const QPoint off = tileCentre(grid, 0, static_cast<std::size_t>(20 + run % 20));
        toggle.push_back(millisecondsOf(counter, [&] {
            sendClick(grid.viewport(), off, Qt::ControlModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == shown - 1, "a Ctrl-click left another count");
        const QPoint at = tileCentre(grid, 0, static_cast<std::size_t>(run % 20));
        click.push_back(millisecondsOf(counter, [&] {
            sendClick(grid.viewport(), at, Qt::NoModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 1, "a click left more than one file selected");
    }
    // The loop ended with one file selected, so everything is selected again before the checkbox
    // clicks.
    sendSelectAll(&grid);
    QApplication::processEvents();
    const auto month = monthCheckboxClicks(window, grid, counter, runs);
    std::printf("browse grid in the main window, %lld files, 1200x900, %d runs\n", static_cast<long long>(shown), runs);
    std::printf("  %-44s %7.2f ms  target \u2264 4 ms\n", "the window's first input, a click to one", firstClick);
    printMeasure("Ctrl+A (Select All)", all, 30);
    printClicks("Ctrl-click among all selected", toggle, 4);
    printClicks("click from all selected to one", click, 4);
    printClicks("a month's checkbox, everything selected", month, 4);
    printPeakRss();
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used only when the caller has not named a platform, so a run can
    // still be watched on a real display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    setAnimationsEnabled(false); // a measure never waits for a month to finish collapsing
    // A non-numeric argument gives 0 from atoi, so it becomes 3 runs; with no argument the count
    // is 31.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    firstLayoutAndPaint(runs);
    inTheWindow(runs);
    manyFiles(runs);
    return 0;
}
