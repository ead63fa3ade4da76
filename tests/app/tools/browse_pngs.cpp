// Writes PNG images of the browse screen and its pieces into a folder, in the light palette and a
// dark one:
//   browse_pngs FOLDER [--scale N]
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another (xvfb-run works too).
//
// The screens are the real main window over the real application model, looking at a phone in
// memory (tests/app/tools/demo_phone.h) whose previews the real thumbnail store and loader bring
// in; everything they show is what the program shows: the selection is made by clicks, Shift- and
// Ctrl-clicks, a month's checkbox and a rubber band dragged over the grid, each answered by the
// model; the crossing is a real crossing held at its seventh file; the focus is where the program
// puts it. The pieces drawn alone (the phone header, month headers, the badges, the date popover)
// are shown in states the screens reach, with nothing focused.

#include "app/browse/animations.h"
#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/crossing_badges.h"
#include "app/browse/device_header.h"
#include "app/browse/focus_ring.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/select_menu_button.h"
#include "app/browse/thumbnail_loader.h"
#include "app/model/english_texts.h"
#include "app/screens/crossing_view.h"
#include "app/screens/main_window.h"
#include "app/screens/root_view.h"
#include "tests/app/model/fake_folder_chooser.h"
#include "tests/app/tools/demo_phone.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace quillomar::app {
namespace {

using testing::waitUntil;

class Writer {
public:
    Writer(QString folder, qreal scale) : folder_(std::move(folder)), scale_(scale) {}

    // A piece drawn alone, as wide as `width`, with nothing in it focused.
    void write(QWidget& widget, const QString& name, int width) {
        widget.resize(width, widget.sizeHint().height());
        widget.show();
        QApplication::processEvents();
        if (QWidget* focused = widget.focusWidget()) focused->clearFocus();
        QApplication::processEvents();
        shoot(widget, name);
        widget.hide();
    }

    // A widget as it is on screen now.
    void shoot(QWidget& widget, const QString& name) {
        QPixmap pixmap(widget.size() * scale_);
        pixmap.setDevicePixelRatio(scale_);
        pixmap.fill(Qt::transparent);
        widget.render(&pixmap);
        save(pixmap, name);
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

void fail(const char* what) {
    std::fprintf(stderr, "browse_pngs: %s\n", what);
    std::exit(1);
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The program over the demo phone, with one main window on its browse screen: settings, import log
// and destination in a folder of its own under the home folder.
class Scene {
public:
    // `destination`: under the home folder; none chosen when empty. A destination under "CARD" is
    // on a drive of that name with 12 MB free. `driveGate`: once the scene is up, stopTheDrive()
    // holds every look at the drive on it until it is opened, as a drive that stops answering does.
    Scene(const QString& destination, QSize windowSize, BrowseMode mode,
          std::shared_ptr<testing::Gate> driveGate = nullptr)
        : driveGate_(std::move(driveGate)) {
        const std::filesystem::path home(QDir::homePath().toStdString());
        services_.settings =
            std::make_shared<QSettings>(data_.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
        services_.settings->setValue(browseModeKey, browseModeText(mode));
        services_.importLogPath = std::filesystem::path(data_.path().toStdString()) / "import-log.sqlite";
        services_.thumbnailCacheFolder = std::filesystem::path();
        auto chooser = std::make_shared<testing::FakeFolderChooser>();
        services_.folderChooser = chooser;
        services_.runningPrograms = [] { return std::vector<std::string>{}; };
        // The drive as it is, with the figures and name of a roomy one, or of a card nearly full.
        services_.measureVolume = [gate = driveGate_, stalled = stalled_](
                                      const std::filesystem::path& folder) -> std::optional<DestinationVolume> {
            if (gate && *stalled) gate->wait(std::stop_token());
            auto volume = DestinationVolume::measure(folder);
            if (!volume) return volume;
            const bool card = folder.string().find("/CARD/") != std::string::npos;
            volume->freeBytes = card ? 12'000'000 : 512'300'000'000;
            volume->freeBytesKnown = true;
            volume->name = card ? std::optional<std::string>("CARD") : std::nullopt;
            return volume;
        };
        phone_ = std::make_shared<tools::DemoPhone>(tools::demoFiles());
        application_ = std::make_unique<QuillomarApp>(discovery_, services_);
        if (!destination.isEmpty()) {
            const auto folder = home / destination.toStdString();
            std::filesystem::create_directories(folder);
            chooser->answers.push_back(folder);
            if (!model().changeDestination()) fail("no destination");
        }
        window_ = application_->newWindow();
        // The screen below the menu bar at the size asked.
        window_->resize(windowSize + QSize(0, window_->menuBar()->sizeHint().height()));
        model().lookForDevice();
        discovery_->report(DeviceConnection::connected(phone_));
        if (!waitUntil([this] { return root()->shownKind() == Screen::Kind::browse; })) fail("no browse screen");
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_)) fail("the window is not active");
        settlePictures();
    }
    ~Scene() {
        if (driveGate_) driveGate_->open();
        if (phone_->readGate) phone_->readGate->open();
        window_->close();
        model().waitForReleases(std::chrono::seconds(10));
        application_.reset();
    }

    // The drive stops answering: the next look at it waits on the gate.
    void stopTheDrive() { *stalled_ = true; }

    AppModel& model() { return application_->model(); }
    RootView* root() const { return window_->rootView(); }
    BrowseView* browse() const { return qobject_cast<BrowseView*>(root()->currentScreen()); }
    CrossingView* crossing() const { return qobject_cast<CrossingView*>(root()->currentScreen()); }
    tools::DemoPhone& phone() { return *phone_; }
    QSettings& settings() { return *services_.settings; }

    // Until every picture asked for has come in and been drawn.
    void settlePictures() {
        settle();
        waitUntil([this] { return root()->pictures() == nullptr || root()->pictures()->pendingCount() == 0; },
                  std::chrono::seconds(20));
        settle();
    }

    // The clicks that make the pictures' selection: in the newest month a click on its second file,
    // a Shift-click on its fourth, Ctrl-clicks on its ninth and tenth; and the second month's
    // checkbox.
    void select() {
        BrowseGrid* grid = browse()->grid();
        const auto click = [grid](std::size_t index, Qt::KeyboardModifiers keys) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys, grid->tileViewportRect(0, index).center().toPoint());
        };
        click(1, Qt::NoModifier);
        click(3, Qt::ShiftModifier);
        click(8, Qt::ControlModifier);
        click(9, Qt::ControlModifier);
        grid->verticalScrollBar()->setValue(static_cast<int>(grid->geometry().sectionTop(1)));
        settle();
        grid->header(1)->checkbox()->click();
        grid->verticalScrollBar()->setValue(0);
        settlePictures();
    }

    // A drag with the left button from `from` to `to` over the grid, held there.
    void drag(QPoint from, QPoint to) {
        QWidget* viewport = browse()->grid()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), viewport->mapToGlobal(QPointF(from)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = QPointF(from) + (QPointF(to) - QPointF(from)) * (step / 4.0);
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        settle();
    }
    void release(QPoint at) {
        QWidget* viewport = browse()->grid()->viewport();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        settle();
    }

    // "Start crossing" pressed with every file selected; the crossing held while its seventh file
    // crosses, six landed.
    void crossUntilTheSeventhFile() {
        phone_->readGate = std::make_shared<testing::Gate>();
        phone_->heldRead = 7;
        model().selectAll();
        settle();
        browse()->startButton()->click();
        if (!waitUntil([this] {
                const auto* state = model().screen().crossing();
                return state != nullptr && state->landed && state->landed->size() == 6 && state->inFlight;
            }))
            fail("no crossing under way");
        // The crossing screen's next tick shows the state.
        waitUntil([this] {
            return crossing() != nullptr && crossing()->state().landed && crossing()->state().landed->size() == 6;
        });
        settlePictures();
    }

private:
    QTemporaryDir data_;
    std::shared_ptr<testing::Gate> driveGate_;
    std::shared_ptr<std::atomic<bool>> stalled_ = std::make_shared<std::atomic<bool>>(false);
    AppModelServices services_;
    std::shared_ptr<testing::FakeDiscovery> discovery_ = std::make_shared<testing::FakeDiscovery>();
    std::shared_ptr<tools::DemoPhone> phone_;
    std::unique_ptr<QuillomarApp> application_;
    QPointer<MainWindow> window_;
};

const QSize screenSize(980, 720);

void narrowName(BrowseList& list) {
    list.header()->resizeSection(static_cast<int>(ListColumn::name), 260);
    settle(); // the scroll bars are laid out a turn later
}

void writeMainScene(Writer& out) {
    Scene scene(QStringLiteral("Pictures/Phone"), screenSize, BrowseMode::grid);
    scene.select();
    out.shoot(*scene.browse(), QStringLiteral("screen-grid"));
    out.shoot(*scene.browse()->grid(), QStringLiteral("grid-selection"));
    out.shoot(*scene.browse()->bottomBar(), QStringLiteral("bottom-bar-browse"));

    scene.browse()->listButton()->click();
    scene.settlePictures();
    out.shoot(*scene.browse(), QStringLiteral("screen-list"));
    BrowseList* list = scene.browse()->list();
    list->header()->resizeSection(static_cast<int>(ListColumn::name), 900);
    settle();
    out.shoot(*scene.browse(), QStringLiteral("screen-list-name-widened"));
    narrowName(*list);
    out.shoot(*scene.browse(), QStringLiteral("screen-list-name-narrowed"));
    {
        QMenu* menu = list->makeHeaderMenu(list);
        menu->popup(list->mapToGlobal(QPoint(40, 10)));
        settle();
        out.shoot(*menu, QStringLiteral("list-header-menu"));
        menu->close();
        delete menu;
    }

    scene.browse()->gridButton()->click();
    scene.settlePictures();
    BrowseGrid* grid = scene.browse()->grid();
    grid->verticalScrollBar()->setValue(static_cast<int>(grid->geometry().sectionTop(0)) + 220);
    scene.settlePictures();
    out.shoot(*grid, QStringLiteral("grid-pinned-header"));
    grid->verticalScrollBar()->setValue(static_cast<int>(grid->geometry().sectionTop(1)) - 20);
    scene.settlePictures();
    out.shoot(*grid, QStringLiteral("grid-pinned-header-pushed"));
    grid->verticalScrollBar()->setValue(0);
    grid->header(0)->disclosure()->click();
    scene.settlePictures();
    out.shoot(*grid, QStringLiteral("grid-collapsed-month"));
    grid->header(0)->disclosure()->click();
    scene.settlePictures();

    // A band from beside the second tile to the tenth: what it touches is selected as it goes.
    const QPoint from = grid->tileViewportRect(0, 1).center().toPoint() + QPoint(-30, -20);
    const QPoint to = grid->tileViewportRect(0, 9).center().toPoint();
    scene.drag(from, to);
    out.shoot(*grid, QStringLiteral("grid-band"));
    scene.release(to);
    // A band from the second month up across its header into the first.
    const QPoint below = grid->tileViewportRect(1, 3).center().toPoint();
    const QPoint above = grid->tileViewportRect(0, 8).center().toPoint();
    scene.drag(below, above);
    out.shoot(*grid, QStringLiteral("grid-band-over-header"));
    scene.release(above);

    // The crossing's list with the columns as they are at first.
    scene.settings().remove(browseColumnsKey);
    scene.crossUntilTheSeventhFile();
    CrossingView* crossing = scene.crossing();
    out.shoot(*crossing, QStringLiteral("screen-crossing"));
    out.shoot(*crossing->grid(), QStringLiteral("grid-crossing"));
    out.shoot(*crossing->bottomBar(), QStringLiteral("bottom-bar-crossing"));
    crossing->listButton()->click();
    scene.settlePictures();
    out.shoot(*crossing, QStringLiteral("screen-list-crossing"));
    narrowName(*crossing->list());
    out.shoot(*crossing, QStringLiteral("screen-list-crossing-name-narrowed"));
    crossing->gridButton()->click();
    scene.model().cancelCrossing();
    waitUntil([&scene] { return scene.browse() != nullptr; });
}

void writeOtherScenes(Writer& out) {
    {
        Scene scene(QStringLiteral("CARD/Photos"), screenSize, BrowseMode::list);
        scene.select();
        scene.browse()->list()->setMonthExpanded(1, false);
        scene.settlePictures();
        out.shoot(*scene.browse(), QStringLiteral("screen-list-not-enough-space"));
    }
    {
        // The destination's drive stops answering: the bar says so, and Start waits for it.
        Scene scene(QStringLiteral("CARD/Photos"), screenSize, BrowseMode::grid, std::make_shared<testing::Gate>());
        scene.select();
        scene.stopTheDrive();
        if (!waitUntil([&scene] { return scene.model().destination() && !scene.model().destination()->answering; },
                       std::chrono::seconds(30)))
            fail("the drive is not told as not answering");
        scene.settlePictures();
        out.shoot(*scene.browse(), QStringLiteral("screen-grid-drive-not-answering"));
        out.shoot(*scene.browse()->bottomBar(), QStringLiteral("bottom-bar-drive-not-answering"));
    }
    {
        Scene scene(QString(), screenSize, BrowseMode::grid);
        out.shoot(*scene.browse(), QStringLiteral("screen-grid-no-destination"));
        out.shoot(*scene.browse()->bottomBar(), QStringLiteral("bottom-bar-no-destination"));
    }
    {
        const QString longPath = QStringLiteral("Backup Drive/Photos from the phone/") +
                                 QStringLiteral("a folder with a rather long name/").repeated(3) + QStringLiteral("Phone");
        Scene scene(longPath, QSize(RootView::minimumWidth, RootView::minimumHeight), BrowseMode::grid);
        scene.select();
        out.shoot(*scene.browse()->bottomBar(), QStringLiteral("bottom-bar-long-path-narrow"));
    }
}

void writePieces(Writer& out) {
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
    const std::vector<MediaFile> august{tools::demoFile("Camera", "a1.jpg", 2026, 8, 3, 3200000, MediaKind::photo),
                                        tools::demoFile("Camera", "a2.jpg", 2026, 8, 2, 2900000, MediaKind::photo),
                                        tools::demoFile("Camera", "a3.jpg", 2026, 8, 1, 4100000, MediaKind::photo)};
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
        out.shoot(*popover, QStringLiteral("newer-than-popover"));
        popover->close();
    }
}

void writeAll(Writer& out) {
    writeMainScene(out);
    writeOtherScenes(out);
    writePieces(out);
}

} // namespace
} // namespace quillomar::app

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A home folder of the pictures' own: the destinations show as "~/…", as a user's do.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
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
    // The focus rings the application gives the style (the application would too).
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
