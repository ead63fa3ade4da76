// Writes PNG images of the browse pieces into a folder, in the light palette and a dark one:
//   browse_pngs FOLDER [--scale N]
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another (xvfb-run works too).

#include "app/browse/animations.h"
#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/device_header.h"
#include "app/browse/focus_ring.h"
#include "app/browse/month_section_header.h"
#include "app/browse/select_menu_button.h"
#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "app/model/english_texts.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtMath>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace quillomar::app {
namespace {

MediaFile file(const std::string& name, int year, unsigned month, unsigned day, std::uint64_t size) {
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                     DevicePath{"DCIM", "Camera", name}, size, Instant(date), MediaKind::photo, SourceHandle("1"));
}

class Writer {
public:
    Writer(QString folder, qreal scale) : folder_(std::move(folder)), scale_(scale) {}

    void write(QWidget& widget, const QString& name, int width) {
        widget.resize(width, widget.sizeHint().height());
        widget.show();
        QApplication::processEvents();
        QPixmap pixmap(widget.size() * scale_);
        pixmap.setDevicePixelRatio(scale_);
        widget.render(&pixmap);
        save(pixmap, name);
        widget.hide();
    }

    void save(const QPixmap& pixmap, const QString& name) {
        const QString path = QDir(folder_).filePath(prefix + name + QStringLiteral(".png"));
        if (!tools::savePng(pixmap, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }

    qreal scale() const { return scale_; }
    QString prefix;

private:
    QString folder_;
    qreal scale_;
};

QWidget* browseActions() {
    auto* area = new QWidget;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SelectMenuButton(Calendar::current()));
    auto* footnote = new QLabel(QString::fromUtf8("12 of 240 selected \u00B7 48.2 MB"));
    footnote->setFont(footnoteFont(footnote->font()));
    footnote->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(footnote);
    auto* start = new QPushButton(QStringLiteral("Start crossing"));
    start->setDefault(true);
    row->addWidget(start);
    return area;
}

// Made-up pictures: a gradient whose hue follows the file's name, one in five files a video. Each
// is drawn at the size it is shown at, in device pixels, so pictures at a scale of 2 are as sharp
// as a real thumbnail there.
class DemoPictures : public TilePictures {
public:
    void want(const std::vector<const MediaFile*>&, bool) override {}

    const QPixmap* picture(const MediaFile& file, int side, qreal ratio) override {
        const std::string key = file.name() + "/" + std::to_string(side) + "@" + std::to_string(ratio);
        auto found = cache_.find(key);
        if (found == cache_.end()) {
            const int hue = static_cast<int>(std::hash<std::string>{}(file.name()) % 360);
            const qreal unit = std::max<qreal>(1, side * ratio) / 120.0; // the drawing is 160 by 120 units
            QImage image(qCeil(160 * unit), qCeil(120 * unit), QImage::Format_ARGB32);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(unit, unit);
            QLinearGradient gradient(0, 0, 160, 120);
            gradient.setColorAt(0, QColor::fromHsv(hue, 120, 230));
            gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
            painter.fillRect(QRectF(0, 0, 160, 120), gradient);
            painter.setBrush(QColor(255, 255, 255, 90));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(110, 40), 18, 18);
            painter.end();
            found = cache_.emplace(key, preparedTilePicture(image, side, ratio)).first;
        }
        return &found->second;
    }

    std::optional<double> duration(const MediaFile& file) const override {
        if (file.kind != MediaKind::video) return std::nullopt;
        return 7.0 + static_cast<double>(file.size % 4000);
    }

private:
    std::map<std::string, QPixmap> cache_;
};

BrowseGrid::Sections demoSections(const Calendar& calendar) {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    const int counts[] = {17, 9, 23, 6};
    for (int m = 0; m < 4; ++m) {
        std::vector<MediaFile> files;
        for (int i = 0; i < counts[m]; ++i) {
            MediaFile f = file("IMG_" + std::to_string(m) + std::to_string(1000 + i) + ".jpg", 2026,
                               static_cast<unsigned>(8 - m), static_cast<unsigned>(28 - i % 27), 1000000 + i * 7919);
            if (i % 5 == 3) {
                f.kind = MediaKind::video;
                f.path = DevicePath{"DCIM", "Camera", "VID_" + std::to_string(m) + std::to_string(1000 + i) + ".mp4"};
            }
            files.push_back(f);
        }
        sections->emplace_back(calendar.startOfMonth(2026, 8 - m), std::move(files));
    }
    return sections;
}

void writeGrids(Writer& out) {
    const Calendar calendar = Calendar::current();
    const auto sections = demoSections(calendar);
    DemoPictures pictures;
    Selection selection;
    for (int i : {1, 2, 3, 8, 9}) selection.setIncluded((*sections)[0].files()[static_cast<std::size_t>(i)], true);
    for (const auto& f : (*sections)[1].files()) selection.setIncluded(f, true);
    SelectionControl control;
    control.selection = std::make_shared<const Selection>(selection);

    const auto shoot = [&](BrowseGrid& grid, const QString& name) {
        QPixmap pixmap(grid.size() * out.scale());
        pixmap.setDevicePixelRatio(out.scale());
        grid.render(&pixmap);
        out.save(pixmap, name);
    };
    const auto makeGrid = [&](BrowseGrid& grid) {
        grid.resize(820, 620);
        grid.setPictures(&pictures);
        grid.setSections(sections);
        grid.show();
        QApplication::processEvents();
    };
    {
        BrowseGrid grid(calendar);
        auto* headline = new QLabel(QStringLiteral("55 new photos and videos"));
        headline->setContentsMargins(20, 16, 20, 8);
        headline->setFont(headlineFont(headline->font()));
        grid.setHeadline(headline);
        makeGrid(grid);
        grid.setControl(control);
        shoot(grid, QStringLiteral("grid-selection"));
        grid.verticalScrollBar()->setValue(static_cast<int>(grid.geometry().sectionTop(0)) + 220);
        shoot(grid, QStringLiteral("grid-pinned-header"));
        grid.verticalScrollBar()->setValue(static_cast<int>(grid.geometry().sectionTop(1)) - 20);
        shoot(grid, QStringLiteral("grid-pinned-header-pushed"));
        grid.verticalScrollBar()->setValue(0);
        grid.setExpanded(0, false);
        shoot(grid, QStringLiteral("grid-collapsed-month"));
        grid.setExpanded(0, true);
        const QPoint from = grid.tileViewportRect(0, 1).center().toPoint() + QPoint(-30, -20);
        const QPoint to = grid.tileViewportRect(0, 9).center().toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), grid.viewport()->mapToGlobal(QPointF(from)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
        shoot(grid, QStringLiteral("grid-band"));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &release);
        // A band from the second month up across its header into the first.
        const QPoint below = grid.tileViewportRect(1, 3).center().toPoint();
        const QPoint above = grid.tileViewportRect(0, 8).center().toPoint();
        QMouseEvent pressBelow(QEvent::MouseButtonPress, QPointF(below), grid.viewport()->mapToGlobal(QPointF(below)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &pressBelow);
        QMouseEvent moveAbove(QEvent::MouseMove, QPointF(above), grid.viewport()->mapToGlobal(QPointF(above)),
                              Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &moveAbove);
        shoot(grid, QStringLiteral("grid-band-over-header"));
        QMouseEvent releaseAbove(QEvent::MouseButtonRelease, QPointF(above),
                                 grid.viewport()->mapToGlobal(QPointF(above)), Qt::LeftButton, Qt::NoButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &releaseAbove);
    }
    {
        BrowseGrid grid(calendar);
        makeGrid(grid);
        auto progress = std::make_shared<CrossingProgress>();
        IdentitySet landed;
        for (std::size_t i = 0; i < 6; ++i) landed.insert((*sections)[0].files()[i].identity());
        progress->landed = std::make_shared<const IdentitySet>(std::move(landed));
        progress->inFlight = (*sections)[0].files()[6].identity();
        grid.setCrossingProgress(progress);
        grid.spinnerClock()->advance();
        shoot(grid, QStringLiteral("grid-crossing"));
    }
}

// The whole browse screen, as a window shows it.
void writeScreens(Writer& out) {
    const Calendar calendar = Calendar::current();
    const auto sections = demoSections(calendar);
    DemoPictures pictures;
    Selection selection;
    for (int i : {1, 2, 3, 8, 9}) selection.setIncluded((*sections)[0].files()[static_cast<std::size_t>(i)], true);
    for (const auto& f : (*sections)[1].files()) selection.setIncluded(f, true);
    std::int64_t total = 0;
    std::uint64_t totalBytes = 0;
    for (const auto& month : *sections) {
        total += static_cast<std::int64_t>(month.files().size());
        totalBytes += month.bytes();
    }
    std::vector<MediaFile> all;
    for (const auto& month : *sections) all.insert(all.end(), month.files().begin(), month.files().end());

    BrowseScreen browse;
    browse.deviceName = QStringLiteral("Pixel 7");
    browse.storage = DeviceStorage{128000000000, 28000000000};
    browse.sections = sections;
    browse.newCount = browse.totalCount = total;
    browse.newBytes = totalBytes;
    browse.selection = std::make_shared<const Selection>(selection);
    browse.selectedCount = selection.count(all);
    browse.selectedBytes = selection.bytes(all);
    browse.availableSources = {MediaSource::camera, MediaSource::screenshots};
    SelectionControl control;
    control.selection = browse.selection;

    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const Destination roomy{"/home/someone/Pictures/Phone", 512300000000, std::nullopt};
    const Destination small{"/media/someone/CARD/Photos", 12000000, QStringLiteral("CARD")};

    const auto shoot = [&](BrowseMode mode, const std::optional<Destination>& destination, const QString& name,
                           const std::function<void(BrowseView&)>& arrange) {
        BrowseView view(calendar, settings);
        view.resize(980, 720);
        view.setMode(mode);
        view.setPictures(&pictures);
        view.setScreen(browse, control, destination);
        view.show();
        QApplication::processEvents();
        if (arrange) arrange(view);
        QApplication::processEvents();
        QPixmap pixmap(view.size() * out.scale());
        pixmap.setDevicePixelRatio(out.scale());
        view.render(&pixmap);
        out.save(pixmap, name);
    };
    shoot(BrowseMode::grid, roomy, QStringLiteral("screen-grid"), {});
    shoot(BrowseMode::list, roomy, QStringLiteral("screen-list"), {});
    shoot(BrowseMode::list, small, QStringLiteral("screen-list-not-enough-space"),
          [](BrowseView& view) { view.list()->setMonthExpanded(1, false); });
    shoot(BrowseMode::grid, std::nullopt, QStringLiteral("screen-grid-no-destination"), {});
    shoot(BrowseMode::list, roomy, QStringLiteral("screen-list-name-widened"), [](BrowseView& view) {
        view.list()->header()->resizeSection(static_cast<int>(ListColumn::name), 900);
        QApplication::processEvents(); // the scroll bars are laid out a turn later
    });
    settings.remove(browseColumnsKey);
    const auto narrowName = [](BrowseView& view) {
        view.list()->header()->resizeSection(static_cast<int>(ListColumn::name), 260);
        QApplication::processEvents();
    };
    shoot(BrowseMode::list, roomy, QStringLiteral("screen-list-name-narrowed"), narrowName);
    const auto crossingList = [&](BrowseView& view) {
        auto progress = std::make_shared<CrossingProgress>();
        IdentitySet landed;
        for (std::size_t i = 0; i < 6; ++i) landed.insert((*sections)[0].files()[i].identity());
        progress->landed = std::make_shared<const IdentitySet>(std::move(landed));
        progress->inFlight = (*sections)[0].files()[6].identity();
        view.list()->setControl(std::nullopt);
        view.list()->setCrossingProgress(progress);
        view.list()->spinnerClock()->advance();
    };
    shoot(BrowseMode::list, roomy, QStringLiteral("screen-list-crossing-name-narrowed"), crossingList);
    settings.remove(browseColumnsKey);
    shoot(BrowseMode::list, roomy, QStringLiteral("screen-list-crossing"), crossingList);
    {
        BrowseList list(calendar, settings);
        list.resize(700, 200);
        list.show();
        QApplication::processEvents();
        QMenu* menu = list.makeHeaderMenu(&list);
        menu->popup(list.mapToGlobal(QPoint(40, 10)));
        QApplication::processEvents();
        QPixmap pixmap(menu->size() * out.scale());
        pixmap.setDevicePixelRatio(out.scale());
        menu->render(&pixmap);
        out.save(pixmap, QStringLiteral("list-header-menu"));
        menu->close();
    }
}

void writeAll(Writer& out) {
    writeScreens(out);
    writeGrids(out);
    const QString longPath = QStringLiteral("/media/someone/Backup Drive/Photos from the phone/") +
                             QStringLiteral("a folder with a rather long name/").repeated(3) + QStringLiteral("Phone");

    {
        BottomBar bar;
        bar.setDestination(BottomBarDestination{QStringLiteral("~/Pictures/Phone"), 512300000000}, true, true);
        bar.setTrailing(browseActions());
        out.write(bar, QStringLiteral("bottom-bar-browse"), 900);
        bar.setDestination(BottomBarDestination{longPath, 1500000000}, true, true);
        out.write(bar, QStringLiteral("bottom-bar-long-path-narrow"), 720);
    }
    {
        BottomBar bar;
        bar.setDestination(std::optional<BottomBarDestination>(), true, true);
        auto* choose = new QPushButton(QString::fromUtf8("Choose destination\u2026"));
        choose->setDefault(true);
        bar.setTrailing(choose);
        out.write(bar, QStringLiteral("bottom-bar-no-destination"), 900);
    }
    {
        BottomBar bar;
        bar.setDestination(BottomBarDestination{QStringLiteral("~/Pictures/Phone"), std::nullopt}, true, false);
        bar.setTrailing(new QPushButton(QStringLiteral("Cancel")));
        out.write(bar, QStringLiteral("bottom-bar-crossing"), 900);
    }
    {
        DeviceHeader header;
        header.setDevice(QStringLiteral("Pixel 7"), DeviceStorage{128000000000, 28000000000});
        out.write(header, QStringLiteral("device-header-gauge"), 900);
        header.setDevice(QStringLiteral("Pixel 7"), DeviceStorage{128000000000, 28000000000}, false);
        out.write(header, QStringLiteral("device-header-not-connected"), 900);
        header.setDevice(QStringLiteral("Galaxy S21 <b>plain</b>"), std::nullopt);
        out.write(header, QStringLiteral("device-header-no-storage"), 900);
    }

    const Calendar calendar = Calendar::current();
    const std::vector<MediaFile> august{file("a1.jpg", 2026, 8, 3, 3200000), file("a2.jpg", 2026, 8, 2, 2900000),
                                        file("a3.jpg", 2026, 8, 1, 4100000)};
    const auto section = std::make_shared<const MonthSection>(calendar.startOfMonth(2026, 8), august);
    const auto undated = std::make_shared<const MonthSection>(
        std::nullopt, std::vector<MediaFile>{MediaFile(DeviceIdentifier("R"), std::nullopt, DevicePath{"x.jpg"}, 999,
                                                       std::nullopt, MediaKind::photo, SourceHandle("2"))});
    const auto control = [](std::vector<MediaFile> included) {
        Selection selection;
        for (const auto& f : included) selection.setIncluded(f, true);
        SelectionControl c;
        c.selection = std::make_shared<const Selection>(std::move(selection));
        return c;
    };
    struct HeaderShot {
        const char* name;
        std::shared_ptr<const MonthSection> section;
        std::optional<SelectionControl> control;
        bool expanded;
    };
    const HeaderShot shots[] = {
        {"month-header-all", section, control(august), true},
        {"month-header-none", section, control({}), true},
        {"month-header-mixed", section, control({august[1]}), true},
        {"month-header-collapsed", section, control({august[1]}), false},
        {"month-header-undated", undated, control({}), true},
        {"month-header-crossing", section, std::nullopt, true},
    };
    for (const auto& shot : shots) {
        MonthSectionHeader header(shot.section, calendar);
        header.setControl(shot.control);
        header.setExpanded(shot.expanded);
        out.write(header, QString::fromLatin1(shot.name), 700);
    }

    {
        const QPalette palette = QApplication::palette();
        const int side = 40;
        QPixmap pixmap(QSize(8 + (side + 8) * 6, side + 16) * out.scale());
        pixmap.setDevicePixelRatio(out.scale());
        pixmap.fill(palette.color(QPalette::Window));
        QPainter painter(&pixmap);
        paintLandedTick(painter, QRectF(8, 8, side, side), palette);
        paintLandedTick(painter, QRectF(8 + side + 8, 8 + side / 4.0, side / 2.0, side / 2.0), palette);
        for (int i = 0; i < 4; ++i)
            paintInFlightSpinner(painter, QRectF(8 + (side + 8) * (2 + i), 8, side, side), palette, i / 4.0);
        painter.end();
        out.save(pixmap, QStringLiteral("crossing-badges"));
    }
    {
        SelectMenuButton button(calendar);
        button.setTargets(calendar.startOfMonth(2026, 8), {});
        button.show();
        button.chooseDate();
        QApplication::processEvents();
        NewerThanPopover* popover = button.popover();
        QPixmap pixmap(popover->size() * out.scale());
        pixmap.setDevicePixelRatio(out.scale());
        popover->render(&pixmap);
        out.save(pixmap, QStringLiteral("newer-than-popover"));
        popover->close();
    }
}

} // namespace
} // namespace quillomar::app

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    quillomar::app::installEnglishPluralForms();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: browse_pngs FOLDER [--scale N]\n");
        return 2;
    }
    qreal scale = 1.0;
    if (const auto at = arguments.indexOf(QStringLiteral("--scale")); at > 0 && at + 1 < arguments.size())
        scale = arguments[at + 1].toDouble();
    if (scale <= 0) scale = 1.0;
    const QString folder = arguments[1];
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The focus rings the application gives the style.
    quillomar::app::useFocusRings();
    // Every picture shows a change at its end, not on its way there.
    quillomar::app::setAnimationsEnabled(false);

    quillomar::app::Writer writer(folder, scale);
    writer.prefix = QStringLiteral("light-");
    quillomar::app::writeAll(writer);

    QApplication::setPalette(quillomar::tools::darkPalette());
    writer.prefix = QStringLiteral("dark-");
    quillomar::app::writeAll(writer);
    return 0;
}
