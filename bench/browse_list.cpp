// The browse list over 20,000 files in 120 months, on the browse screen as the application shows
// it, offscreen: medians of a click that moves a 10,000-file selection to one row, a Shift-click
// across 10,000 rows and Ctrl+A, each from the event through the model stand-in's republish (which
// copies the set and recounts, as the model does, and hands the screen a fresh state and control)
// to the repainted rows. Target: each under 16 ms.
//   browse_list [runs]

#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "browse_bench.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace quillomar;
using namespace quillomar::app;
using namespace quillomar::bench;

namespace {

using Clock = std::chrono::steady_clock;

// Times `work`, which must end with the rows painted: a measure without a paint of the viewport
// would time nothing the user sees, so the program stops on one.
double millisecondsOf(const PaintCounter& counter, const std::function<void()>& work) {
    const int before = counter.paints;
    const auto start = Clock::now();
    work();
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (counter.paints == before) {
        std::fprintf(stderr, "browse_list: a measure ended before the rows were painted\n");
        std::exit(1);
    }
    return milliseconds;
}

void click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    const auto sections = makeSections();
    SamePicture pictures;
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);

    BrowseView view(Calendar::utc(), settings);
    view.setMode(BrowseMode::list);
    view.setPictures(&pictures);
    view.resize(1200, 900);
    BrowseList& list = *view.list();
    // Each measure ends once the window system has painted what changed (the offscreen platform
    // paints into its backing store on the pending update request).
    PaintCounter counter;
    list.viewport()->installEventFilter(&counter);

    // A model stand-in: applies setSelected as the model does, recounts over every file and
    // publishes a fresh control.
    std::vector<MediaFile> candidates;
    for (const auto& month : *sections) candidates.insert(candidates.end(), month.files().begin(), month.files().end());
    BrowseScreen screen;
    screen.deviceName = QStringLiteral("Galaxy S21");
    screen.sections = sections;
    screen.newCount = screen.totalCount = static_cast<std::int64_t>(candidates.size());
    for (const auto& file : candidates) screen.newBytes += file.size;
    const Destination destination(folder.path().toStdString(), std::uint64_t{1} << 42, QStringLiteral("Backup"));
    Selection selection;
    std::function<void()> publish;
    SelectionControl control;
    control.setSelected = [&](const IdentitySet& ids) {
        if (ids == selection.included()) return;
        selection = Selection(ids, selection.anchor());
        publish();
    };
    publish = [&] {
        auto updated = screen;
        updated.selection = std::make_shared<const Selection>(selection);
        updated.selectedCount = selection.count(candidates);
        updated.selectedBytes = selection.bytes(candidates);
        screen = updated;
        control.selection = updated.selection;
        view.setScreen(updated, control, destination);
    };
    publish();
    view.show();
    QApplication::processEvents();
    QWidget* viewport = list.viewport();
    const BrowseListModel* model = list.listModel();
    const auto rowCentre = [&](std::size_t section, std::size_t row) {
        return list.visualRect(model->fileIndex(section, row, 1)).center();
    };
    IdentitySet tenThousand;
    for (std::size_t row = 0; row < 10000; ++row) tenThousand.insert(list.tableSelection().rows()[row]);

    std::vector<double> all;
    for (int run = 0; run < runs; ++run) {
        selection = Selection();
        publish();
        QApplication::processEvents();
        all.push_back(millisecondsOf(counter, [&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(&list, &key);
            QApplication::processEvents();
        }));
    }
    const std::size_t allSelected = selection.included().size();

    std::vector<double> plain;
    for (int run = 0; run < runs; ++run) {
        selection = Selection(tenThousand);
        publish();
        list.scrollToTop();
        QApplication::processEvents();
        const QPoint at = rowCentre(0, static_cast<std::size_t>(1 + run % 20));
        plain.push_back(millisecondsOf(counter, [&] {
            click(viewport, at, Qt::NoModifier);
            QApplication::processEvents();
        }));
    }

    // Row 10,000 (month 59, row 147) from an anchor on row 1.
    std::vector<double> shift;
    for (int run = 0; run < runs; ++run) {
        list.scrollToTop();
        click(viewport, rowCentre(0, 1), Qt::NoModifier);
        list.scrollTo(model->fileIndex(59, 147));
        QApplication::processEvents();
        const QPoint at = rowCentre(59, 147);
        shift.push_back(millisecondsOf(counter, [&] {
            click(viewport, at, Qt::ShiftModifier);
            QApplication::processEvents();
        }));
    }
    const std::size_t shiftSelected = selection.included().size();

    std::printf("(%d paints, %lld selected, %llu bytes)\n", counter.paints, static_cast<long long>(screen.selectedCount),
                static_cast<unsigned long long>(screen.selectedBytes));
    std::printf("browse list on the browse screen, 20,000 files in 120 months, 1200x900, medians of %d runs\n", runs);
    std::printf("  click away from 10,000 selected  %7.2f ms\n", median(plain));
    std::printf("  Shift-click across %zu rows    %7.2f ms\n", shiftSelected, median(shift));
    std::printf("  Ctrl+A of %zu rows             %7.2f ms\n", allSelected, median(all));
    return 0;
}
