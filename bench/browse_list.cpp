// The browse list, offscreen, in the application's main window over its model and a generated
// phone of 20,000 files, each from the input event to the repainted rows: a click as the window's
// first input and a Shift-click across 10,001 rows as its first, a click that moves a 10,000-file
// selection to one row, a Shift-click across 10,000 rows, a Ctrl-click among 10,000 selected and
// Ctrl+A. Then the same first clicks, Ctrl+A, a Ctrl-click among everything selected and a click
// from everything selected to one row over 91,000 files. Medians of `runs` (31) with the least and
// most (and for clicks the first), and the peak RSS.
//   browse_list [runs]

#include "app/browse/animations.h"
#include "app/browse/browse_list.h"
#include "browse_bench.h"

using namespace quillomar;
using namespace quillomar::app;
using namespace quillomar::bench;

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "browse_list: %s\n", what);
    std::exit(1);
}

struct ListMeasures {
    double first = 0;      // the window's first input, a click
    double firstShift = 0; // the window's first Shift-click, right after it
    std::vector<double> plain, shift, toggle, all;
};

// Row `row` of the shown rows (every month open): where its centre lies, scrolled into view.
QPoint rowCentre(BrowseList& list, std::size_t row) {
    const BrowseListModel* model = list.listModel();
    std::size_t s = 0;
    while (row >= (*model->sections())[s].files().size()) row -= (*model->sections())[s++].files().size();
    const QModelIndex at = model->fileIndex(s, row, 1);
    list.scrollTo(at);
    QApplication::processEvents();
    return list.visualRect(at).center();
}

ListMeasures measure(BrowseWindow& window, int runs, bool withRanges) {
    PaintCounter counter;
    BrowseList& list = *window.view()->list();
    list.viewport()->installEventFilter(&counter);
    QWidget* viewport = list.viewport();
    const auto order = window.shownOrder();
    const std::int64_t shown = window.browse().newCount;
    ListMeasures result;

    // The window's first input is a click: nothing a click needs has been made by another gesture.
    const QPoint firstAt = rowCentre(list, 3);
    result.first = millisecondsOf(counter, [&] {
        sendClick(viewport, firstAt, Qt::NoModifier);
        QApplication::processEvents();
    });
    check(window.browse().selectedCount == 1, "the first click left more than one row selected");
    const QPoint firstShiftAt = rowCentre(list, 10003);
    result.firstShift = millisecondsOf(counter, [&] {
        sendClick(viewport, firstShiftAt, Qt::ShiftModifier);
        QApplication::processEvents();
    });
    check(window.browse().selectedCount == 10001, "the first Shift-click selected another range");

    for (int run = 0; run < runs; ++run) {
        window.select(IdentitySet{order[static_cast<std::size_t>(run)]});
        list.scrollToTop();
        QApplication::processEvents();
        result.all.push_back(millisecondsOf(counter, [&] {
            sendSelectAll(&list);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == shown, "Ctrl+A selected another set");
    }

    const IdentitySet tenThousand(order.begin(), order.begin() + std::min<std::size_t>(10000, order.size()));
    for (int run = 0; run < runs; ++run) {
        if (withRanges) {
            window.select(tenThousand);
        } else {
            sendSelectAll(&list);
            QApplication::processEvents();
        }
        const QPoint at = rowCentre(list, static_cast<std::size_t>(1 + run % 20));
        result.plain.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::NoModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 1, "a click left more than one row selected");
    }

    // Row 10,000 from an anchor on row 1.
    for (int run = 0; withRanges && run < runs; ++run) {
        sendClick(viewport, rowCentre(list, 1), Qt::NoModifier);
        const QPoint at = rowCentre(list, 10000);
        result.shift.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::ShiftModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == 10000, "a Shift-click selected another range");
    }

    // Within a Shift range of 10,000 rows (or everything selected), one row left out.
    for (int run = 0; run < runs; ++run) {
        if (withRanges) {
            sendClick(viewport, rowCentre(list, 1), Qt::NoModifier);
            sendClick(viewport, rowCentre(list, 10000), Qt::ShiftModifier);
        } else {
            sendSelectAll(&list);
        }
        QApplication::processEvents();
        const auto before = window.browse().selectedCount;
        const QPoint at = rowCentre(list, static_cast<std::size_t>(5000 + run));
        result.toggle.push_back(millisecondsOf(counter, [&] {
            sendClick(viewport, at, Qt::ControlModifier);
            QApplication::processEvents();
        }));
        check(window.browse().selectedCount == before - 1, "a Ctrl-click left another count");
    }
    list.viewport()->removeEventFilter(&counter);
    return result;
}

void printFirst(const ListMeasures& measures) {
    std::printf("  %-44s %7.2f ms  target \u2264 4 ms\n", "the window's first input, a click to one", measures.first);
    std::printf("  %-44s %7.2f ms  target \u2264 4 ms\n", "the window's first Shift-click, across 10,001",
                measures.firstShift);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    setAnimationsEnabled(false);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    {
        BrowseWindow window(20000, BrowseMode::list);
        const auto measures = measure(window, runs, true);
        std::printf("browse list in the main window, 20,000 files, 1200x900, %d runs, from the event to the paint\n",
                    runs);
        printFirst(measures);
        printClicks("click from 10,000 selected to one", measures.plain, 4);
        printClicks("Shift-click across 10,000", measures.shift, 4);
        printClicks("Ctrl-click among 10,000 selected", measures.toggle, 4);
        printMeasure("Ctrl+A (Select All)", measures.all, 8);
        printPeakRss();
    }
    {
        BrowseWindow window(91000, BrowseMode::list);
        const auto measures = measure(window, runs, false);
        std::printf("browse list in the main window, %lld files, 1200x900, %d runs\n",
                    static_cast<long long>(window.browse().newCount), runs);
        printFirst(measures);
        printMeasure("Ctrl+A (Select All)", measures.all, 30);
        printClicks("Ctrl-click among all selected", measures.toggle, 4);
        printClicks("click from all selected to one", measures.plain, 4);
        printPeakRss();
    }
    return 0;
}
