// The browse list over 20,000 files in 120 months, offscreen: medians of a click that moves a
// 10,000-file selection to one row, a Shift-click across 10,000 rows and Ctrl+A, each from the
// event through the model stand-in's republish (which copies the set twice and recounts, as the
// model does) to the repainted rows. Target: each under 16 ms.
//   browse_list [runs]
// Ctrl+A is dominated by the allocator: glibc gives the freed sets' memory back and faults it in
// again on every run. Compare with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=67108864 browse_list

#include "app/browse/browse_list.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"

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

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

BrowseList::Sections makeSections() {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    const Calendar calendar = Calendar::utc();
    for (int m = 0; m < 120; ++m) {
        const int year = 2026 - m / 12;
        const int month = 12 - m % 12;
        const Instant start = calendar.startOfMonth(year, month);
        std::vector<MediaFile> files;
        for (int i = 0; i < 167; ++i)
            files.emplace_back(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                               DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(m) + "_" + std::to_string(i) + ".jpg"},
                               2000000 + static_cast<std::uint64_t>(i), start + std::chrono::hours(167 - i),
                               i % 7 == 0 ? MediaKind::video : MediaKind::photo, SourceHandle(std::to_string(i)));
        sections->emplace_back(start, std::move(files));
    }
    return sections;
}

// Every row shows one prepared picture, as once the thumbnails have arrived.
class SamePicture : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>&, bool) override {}
    const QPixmap* picture(const MediaFile&, int side, qreal ratio) override {
        if (side != side_) {
            QImage image(320, 240, QImage::Format_RGBA8888);
            image.fill(QColor(90, 140, 200));
            pixmap_ = preparedTilePicture(image, side, ratio);
            side_ = side;
        }
        return &pixmap_;
    }
    std::optional<double> duration(const MediaFile&) const override { return std::nullopt; }

private:
    QPixmap pixmap_;
    int side_ = 0;
};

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
    QPixmap target(1200, 800);
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);

    BrowseList list(Calendar::utc(), settings);
    list.setPictures(&pictures);
    list.resize(1200, 800);
    list.setSections(sections);
    list.show();
    QApplication::processEvents();

    // A model stand-in: applies setSelected as the model does, recounts over every file and
    // publishes a fresh control.
    std::vector<MediaFile> candidates;
    for (const auto& month : *sections) candidates.insert(candidates.end(), month.files().begin(), month.files().end());
    std::int64_t selectedCount = 0;
    std::uint64_t selectedBytes = 0;
    Selection selection;
    std::function<void()> publish;
    SelectionControl control;
    control.setSelected = [&](const IdentitySet& ids) {
        if (ids == selection.included()) return;
        selection = Selection(ids, selection.anchor());
        publish();
    };
    publish = [&] {
        selectedCount = selection.count(candidates);
        selectedBytes = selection.bytes(candidates);
        control.selection = std::make_shared<const Selection>(selection);
        list.setControl(control);
    };
    publish();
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
        all.push_back(millisecondsOf([&] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(&list, &key);
            viewport->render(&target);
        }));
    }
    const std::size_t allSelected = selection.included().size();

    std::vector<double> plain;
    for (int run = 0; run < runs; ++run) {
        selection = Selection(tenThousand);
        publish();
        list.scrollToTop();
        const QPoint at = rowCentre(0, static_cast<std::size_t>(1 + run % 20));
        plain.push_back(millisecondsOf([&] {
            click(viewport, at, Qt::NoModifier);
            viewport->render(&target);
        }));
    }

    // Row 10,000 (month 59, row 147) from an anchor on row 1.
    std::vector<double> shift;
    for (int run = 0; run < runs; ++run) {
        list.scrollToTop();
        click(viewport, rowCentre(0, 1), Qt::NoModifier);
        list.scrollTo(model->fileIndex(59, 147));
        const QPoint at = rowCentre(59, 147);
        shift.push_back(millisecondsOf([&] {
            click(viewport, at, Qt::ShiftModifier);
            viewport->render(&target);
        }));
    }
    const std::size_t shiftSelected = selection.included().size();


    std::printf("(%lld selected, %llu bytes)\n", static_cast<long long>(selectedCount),
                static_cast<unsigned long long>(selectedBytes));
    std::printf("browse list, 20,000 files in 120 months, 1200x800, medians of %d runs\n", runs);
    std::printf("  click away from 10,000 selected  %7.2f ms\n", median(plain));
    std::printf("  Shift-click across %zu rows    %7.2f ms\n", shiftSelected, median(shift));
    std::printf("  Ctrl+A of %zu rows             %7.2f ms\n", allSelected, median(all));
    return 0;
}
