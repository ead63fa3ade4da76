// The browse grid over 20,000 files in 120 months, offscreen: medians of the first layout and
// paint, one scroll step's paint, one rubber-band update, and one click from the event to the
// repainted selection. Target: each under 8 ms (half a 60 Hz frame).
//   browse_grid [runs]

#include "app/browse/browse_grid.h"
#include "app/browse/animations.h"
#include "browse_bench.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace quillomar;
using namespace quillomar::app;
using namespace quillomar::bench;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    setAnimationsEnabled(false); // a measure never waits for a month to finish collapsing
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
    const auto sections = makeSections();
    SamePicture pictures(83.0);

    // Each measure ends once the window system has painted what changed (the offscreen
    // platform paints into its backing store on the pending update request).
    PaintCounter counter;
    std::vector<double> first;
    for (int run = 0; run < runs; ++run) {
        auto grid = std::make_unique<BrowseGrid>(Calendar::utc());
        grid->viewport()->installEventFilter(&counter);
        first.push_back(millisecondsOf([&] {
            grid->setPictures(&pictures);
            grid->resize(1200, 800);
            grid->setSections(sections);
            grid->setControl(SelectionControl{std::make_shared<const Selection>(), {}, {}, {}, {}, {}, {}});
            grid->show();
            QApplication::processEvents();
        }));
    }
    const int firstPaints = counter.paints;

    BrowseGrid grid(Calendar::utc());
    grid.viewport()->installEventFilter(&counter);
    grid.setPictures(&pictures);
    grid.resize(1200, 800);
    grid.setSections(sections);
    grid.show();
    QApplication::processEvents();

    // A model stand-in: applies the operation and publishes a fresh control, as the app does.
    Selection selection;
    std::function<void()> publish;
    SelectionControl control;
    control.click = [&](const MediaFileIdentity& id, Selection::Modifiers modifiers,
                        const std::vector<MediaFileIdentity>& order) {
        selection.click(id, modifiers, order);
        publish();
    };
    control.rubberBand = [&](const IdentitySet& hits, const std::optional<IdentitySet>& base) {
        selection.rubberBand(hits, base);
        publish();
    };
    control.clear = [&] {
        selection.clear();
        publish();
    };
    publish = [&] {
        control.selection = std::make_shared<const Selection>(selection);
        grid.setControl(control);
    };
    publish();
    QApplication::processEvents();
    counter.paints = 0;

    std::vector<double> scroll;
    for (int run = 0; run < runs; ++run) {
        grid.verticalScrollBar()->setValue(20000 + run * 40);
        QApplication::processEvents();
        scroll.push_back(millisecondsOf([&] {
            grid.verticalScrollBar()->setValue(20000 + run * 40 + 40);
            QApplication::processEvents();
        }));
    }

    QWidget* viewport = grid.viewport();
    grid.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QPoint start = grid.tileViewportRect(0, 0).center().toPoint();
    const int scrollPaints = counter.paints;
    std::vector<double> band;
    send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int run = 0; run < runs; ++run) {
        const QPoint to = start + QPoint(300 + run % 7 * 20, 400 + run % 5 * 30);
        band.push_back(millisecondsOf([&] {
            send(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            QApplication::processEvents();
        }));
    }
    send(viewport, QEvent::MouseButtonRelease, start + QPoint(300, 400), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    const int bandPaints = counter.paints - scrollPaints;
    const std::size_t bandSelected = selection.count();

    std::vector<double> click;
    for (int run = 0; run < runs; ++run) {
        const QPoint at = grid.tileViewportRect(0, static_cast<std::size_t>(run % 20)).center().toPoint();
        click.push_back(millisecondsOf([&] {
            send(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            QApplication::processEvents();
        }));
    }

    std::printf("browse grid, 20,000 files in 120 months, 1200x800, medians of %d runs\n", runs);
    std::printf("  (paint events: %d in the first paints, %d in the scroll steps, %d in the band moves, %d in "
                "the clicks; the band selected %zu files, the clicks leave %lld)\n",
                firstPaints, scrollPaints, bandPaints, counter.paints - scrollPaints - bandPaints, bandSelected,
                static_cast<long long>(selection.count()));
    std::printf("  first layout and paint   %7.2f ms\n", median(first));
    std::printf("  one scroll step's paint  %7.2f ms\n", median(scroll));
    std::printf("  one rubber-band update   %7.2f ms\n", median(band));
    std::printf("  one click to repaint     %7.2f ms\n", median(click));
    return 0;
}
