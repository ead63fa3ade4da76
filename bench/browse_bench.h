#pragma once

// What the browse benchmarks share: 20,000 files in 120 months, one prepared picture for every
// tile or row, a paint counter, the real window over the application model and a generated phone,
// the input events a user sends, and the figures a measure prints (median, spread, peak RSS).

#include "app/browse/browse_view.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "app/model/app_model.h"
#include "app/screens/main_window.h"
#include "app/screens/root_view.h"
#include "core/selection/month_section.h"
#include "platform/calendar.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "median ms (min–max)", and the target beside it when there is one.
inline void printMeasure(const char* what, const std::vector<double>& values, double target = 0) {
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-44s %7.2f ms  (%.2f\u2013%.2f)", what, median(values), *least, *most);
    if (target > 0) std::printf("  target \u2264 %g ms", target);
    std::printf("\n");
}

// A measure of clicks: as printMeasure, and the first click's own figure, which pays for whatever
// is made at the first use.
inline void printClicks(const char* what, const std::vector<double>& values, double target = 0) {
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-44s %7.2f ms  (%.2f\u2013%.2f), first %.2f ms", what, median(values), *least, *most,
                values.front());
    if (target > 0) std::printf("  target \u2264 %g ms", target);
    std::printf("\n");
}

// The process's peak resident set so far, from getrusage.
inline void printPeakRss() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak RSS %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// 167 files in each of 120 months, newest month first; every seventh file a video.
inline std::shared_ptr<const std::vector<MonthSection>> makeSections() {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    const Calendar calendar = Calendar::utc();
    for (int m = 0; m < 120; ++m) {
        const int year = 2026 - m / 12;
        const int month = 12 - m % 12;
        const Instant start = calendar.startOfMonth(year, month);
        std::vector<MediaFile> files;
        for (int i = 0; i < 167; ++i)
            files.emplace_back(
                DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(m) + "_" + std::to_string(i) + ".jpg"},
                2000000 + static_cast<std::uint64_t>(i), start + std::chrono::hours(167 - i),
                i % 7 == 0 ? MediaKind::video : MediaKind::photo, SourceHandle(std::to_string(i)));
        sections->emplace_back(start, std::move(files));
    }
    return sections;
}

// Every tile or row shows one prepared picture, as once the thumbnails have arrived; videos
// report `videoDuration` (none by default).
class SamePicture : public app::TilePictures {
public:
    explicit SamePicture(std::optional<double> videoDuration = std::nullopt) : videoDuration_(videoDuration) {}
    void want(const std::vector<const MediaFile*>&, bool) override {}
    const QPixmap* picture(const MediaFile&, int side, qreal ratio) override {
        if (side != side_) {
            QImage image(320, 240, QImage::Format_RGBA8888);
            image.fill(QColor(90, 140, 200));
            pixmap_ = app::preparedTilePicture(image, side, ratio);
            side_ = side;
        }
        return &pixmap_;
    }
    std::optional<double> duration(const MediaFile& file) const override {
        return file.kind == MediaKind::video ? videoDuration_ : std::nullopt;
    }

private:
    std::optional<double> videoDuration_;
    QPixmap pixmap_;
    int side_ = 0;
};

// Counts the paint events of the viewports it watches, to show that painting happened.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

using Clock = std::chrono::steady_clock;

// Times `work`, which must end with the viewport painted (`counter` watches it): a measure without
// a paint would time nothing the user sees, so the program stops on one.
inline double millisecondsOf(const PaintCounter& counter, const std::function<void()>& work) {
    const int before = counter.paints;
    const auto start = Clock::now();
    work();
    const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (counter.paints == before) {
        std::fprintf(stderr, "a measure ended before the view was painted\n");
        std::exit(1);
    }
    return milliseconds;
}

// A left click (press and release) at `at` with `modifiers`, as the window system delivers it.
inline void sendClick(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

// Ctrl+A as the window system delivers it: the shortcut override first, then the key.
inline void sendSelectAll(QWidget* target) {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(target, &override);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(target, &key);
}

// A phone of `count` files over ten years, newest last: nine in ten camera photos or videos (one
// in twenty a video), one in ten a screenshot, a few KB each. Nothing can be read from it: the
// views get their pictures from SamePicture.
class GeneratedPhone final : public DeviceSource {
public:
    explicit GeneratedPhone(int count) {
        const auto first = Instant(std::chrono::sys_days{std::chrono::year(2016) / 1 / 1});
        const auto step = std::chrono::duration_cast<Instant::duration>(std::chrono::hours(24 * 3652)) / count;
        files_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const bool screenshot = i % 10 == 9;
            const bool video = !screenshot && i % 20 == 3;
            const std::string name = (screenshot ? "Screenshot_" : video ? "VID_" : "IMG_") + std::to_string(100000 + i) +
                                     (screenshot ? ".png" : video ? ".mp4" : ".jpg");
            DevicePath path = screenshot ? DevicePath{"Pictures", "Screenshots", name} : DevicePath{"DCIM", "Camera", name};
            files_.emplace_back(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"), std::move(path),
                                3000 + static_cast<std::uint64_t>(i % 5000), first + step * i,
                                video ? MediaKind::video : MediaKind::photo, SourceHandle(std::to_string(i)));
        }
    }
    DeviceIdentifier identifier() const override { return DeviceIdentifier("R58M12345"); }
    std::string displayName() const override { return "Galaxy S21"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return Stream<MediaFile>::of(files_); }
    Stream<Chunk> readFile(const MediaFile&) override { throw std::runtime_error("Nothing to read."); }
    std::optional<DeviceStorage> storage(std::stop_token) override {
        return DeviceStorage{128'000'000'000, 40'000'000'000};
    }

private:
    std::vector<MediaFile> files_;
};

// Reports the one phone, then ends: the model keeps it.
class OnePhoneDiscovery final : public DeviceDiscovery {
public:
    explicit OnePhoneDiscovery(std::shared_ptr<DeviceSource> phone) : phone_(std::move(phone)) {}
    Stream<DeviceConnection> connections() override { return Stream<DeviceConnection>::of({DeviceConnection::connected(phone_)}); }

private:
    std::shared_ptr<DeviceSource> phone_;
};

class TemporaryFolderChooser final : public app::FolderChooser {
public:
    explicit TemporaryFolderChooser(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::filesystem::path> chooseFolder(const QString&, const QString&,
                                                      const std::optional<std::filesystem::path>&) override {
        return folder_;
    }

private:
    std::filesystem::path folder_;
};

// The application's main window over its model and a generated phone of `count` files, offscreen,
// with a destination chosen, once the browse screen shows; every tile and row shows one picture.
// Everything a gesture does runs as in the application: the view's event handler, the model's
// operation and republish, the root view's refresh of the browse screen and the Edit menu, and the
// paint.
class BrowseWindow {
public:
    BrowseWindow(int count, app::BrowseMode mode, QSize size = QSize(1200, 900)) {
        app::RootView::setFadesEnabled(false);
        const std::filesystem::path home = folder_.path().toStdString();
        std::filesystem::create_directories(home / "Landed");
        app::AppModelServices services;
        services.settings = std::make_shared<QSettings>(folder_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        services.settings->setValue(app::browseModeKey, app::browseModeText(mode));
        services.importLogPath = home / "import-log.sqlite";
        services.thumbnailCacheFolder = std::filesystem::path();
        services.folderChooser = std::make_shared<TemporaryFolderChooser>(home / "Landed");
        services.runningPrograms = [] { return std::vector<std::string>{}; };
        application_ = std::make_unique<app::QuillomarApp>(
            std::make_shared<OnePhoneDiscovery>(std::make_shared<GeneratedPhone>(count)), services);
        model().changeDestination();
        window_ = application_->newWindow();
        window_->resize(size);
        QElapsedTimer waited;
        waited.start();
        while (view() == nullptr) {
            if (waited.elapsed() > 120000) {
                std::fprintf(stderr, "the browse screen never showed\n");
                std::exit(1);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        view()->setMode(mode);
        view()->setPictures(&pictures_);
        for (int round = 0; round < 5; ++round) QApplication::processEvents();
    }
    ~BrowseWindow() {
        window_->close();
        QApplication::processEvents();
        model().waitForReleases(std::chrono::seconds(10));
    }

    app::AppModel& model() { return application_->model(); }
    app::BrowseView* view() const {
        return window_->rootView()->shownKind() == app::Screen::Kind::browse
                   ? qobject_cast<app::BrowseView*>(window_->rootView()->currentScreen())
                   : nullptr;
    }
    const app::BrowseScreen& browse() { return *model().screen().browse(); }
    // The shown files' identities in display order (every month open).
    std::vector<MediaFileIdentity> shownOrder() {
        std::vector<MediaFileIdentity> order;
        for (const auto& section : *browse().sections)
            for (const auto& file : section.files()) order.push_back(file.identity());
        return order;
    }
    // Makes `ids` the selection through the model, painted before the next measure.
    void select(const IdentitySet& ids) {
        model().setSelected(ids);
        QApplication::processEvents();
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<app::QuillomarApp> application_;
    app::MainWindow* window_ = nullptr;
    SamePicture pictures_{83.0};
};

} // namespace quillomar::bench
