/*
 * Writes PNG pictures of the program's screens in many states into a folder, using made-up phone
 * files and pictures drawn on the fly. writeAppScreens builds three months of files once, then
 * walks the browse view (grid, list, narrow), the crossing view through its interruptions and a
 * destination sheet, the landed view through deleting, finishing and failures, and the failure
 * alerts. It ends with long names and markup-like texts in the smallest window. Each picture is
 * saved as prefix + name + ".png" through Shots. A failed write is reported on stderr and makes
 * the result false, but the remaining pictures are still written.
 */
#include "tests/app/tools/app_screens_shots.h"
#include "tests/app/tools/picture_files.h"

#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "app/browse/browse_view.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/status_screens.h"
#include "platform/calendar.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtMath>

#include <cstdio>
#include <map>

using namespace quillomar;
using namespace quillomar::app;

namespace {

// The size every screen is shown at unless a call asks for narrowSize.
const QSize windowSize(900, 600);

// The file is dated at noon on the given day. Its kind is video only if the name ends in ".mp4".
// All files share one device, storage, camera folder and source handle.
MediaFile file(const std::string& name, int year, unsigned month, unsigned day, std::uint64_t size) {
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                     DevicePath{"DCIM", "Camera", name}, size, Instant(date) + std::chrono::hours(12),
                     name.ends_with(".mp4") ? MediaKind::video : MediaKind::photo, SourceHandle("1"));
}

// Gives July, June and May 2026 with 14, 9 and 6 files, 29 in all. A file is a video when i % 5 is
// 3. For example, m = 2, i = 3 gives "VID_22003.mp4", dated 25 May. Sizes grow by 7,919 bytes per
// file from 2,400,000.
std::vector<MonthSection> sections(const Calendar& calendar) {
    std::vector<MonthSection> months;
    const int counts[] = {14, 9, 6};
    for (int m = 0; m < 3; ++m) {
        std::vector<MediaFile> files;
        for (int i = 0; i < counts[m]; ++i) {
            const auto name = (i % 5 == 3 ? "VID_" : "IMG_") + std::to_string(m) + std::to_string(2000 + i) +
                              (i % 5 == 3 ? ".mp4" : ".jpg");
            files.push_back(file(name, 2026, static_cast<unsigned>(7 - m), static_cast<unsigned>(28 - i), 2'400'000 + i * 7919));
        }
        months.emplace_back(calendar.startOfMonth(2026, 7 - m), std::move(files));
    }
    return months;
}

// Made-up pictures: a gradient whose hue follows the file's name, drawn at the size it is shown
// at, in device pixels.
class Pictures : public TilePictures {
public:
    // Pictures are drawn on demand in picture(), so a request for them in advance needs nothing.
    void want(const std::vector<const MediaFile*>&, bool) override {}
    // Cached by name, side and ratio. The hue comes from the hash of the name modulo 360, so a
    // file keeps its colour within a run. The image is ceil(side × ratio) high and 4/3 as wide.
    // For example, side 120 at ratio 2 gives 320 × 240. Pointers into the std::map stay valid when
    // later entries are added.
    const QPixmap* picture(const MediaFile& f, int side, qreal ratio) override {
        const auto key = f.name() + "/" + std::to_string(side) + "@" + std::to_string(ratio);
        auto found = cache_.find(key);
        if (found == cache_.end()) {
            const int hue = static_cast<int>(std::hash<std::string>{}(f.name()) % 360);
            const int height = std::max(1, qCeil(side * ratio));
            QImage image(height * 4 / 3, height, QImage::Format_ARGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor::fromHsv(hue, 110, 235));
            gradient.setColorAt(1, QColor::fromHsv((hue + 50) % 360, 190, 120));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            found = cache_.emplace(key, preparedTilePicture(image, side, ratio)).first;
        }
        return &found->second;
    }
    // Every video reports fourteen seconds. Photos have no duration.
    std::optional<double> duration(const MediaFile& f) const override {
        if (f.kind != MediaKind::video) return std::nullopt;
        return 14.0;
    }

private:
    std::map<std::string, QPixmap> cache_;
};

// Once ok is false, it never becomes true again, so one failed write fails the whole run.
struct Shots {
    QDir folder;
    QString prefix;
    bool ok = true;

    void save(const QPixmap& picture, const char* name) {
        const QString path = folder.filePath(prefix + QString::fromLatin1(name) + QStringLiteral(".png"));
        if (tools::savePng(picture, path)) return;
        std::fprintf(stderr, "screens_png: could not write %s\n", qPrintable(path));
        ok = false;
    }

    // The window with the open sheet drawn over it, centred near its top as a sheet sits.
    void saveWithSheet(QWidget& window, QWidget* sheet, const char* name) {
        // The window is dimmed, then the sheet is drawn centred across and 60 pixels down, inside
        // a one-pixel darker frame. For example, a 900-wide window with a 400-wide sheet puts it
        // at x = 250. adjustSize and one event pass come first, so the sheet is grabbed at its
        // laid-out size.
        QPixmap picture = window.grab();
        if (sheet != nullptr) {
            sheet->adjustSize();
            QApplication::processEvents();
            const QPixmap box = sheet->grab();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            const QPoint at((picture.width() - box.width()) / 2, 60);
            painter.fillRect(QRect(at, box.size()).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 90));
            painter.drawPixmap(at, box);
        }
        save(picture, name);
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Shown and settled before any grab, so the layout has its final size.
void show(QWidget& screen, QSize size = windowSize) {
    screen.resize(size);
    screen.show();
    settle();
}

// The browse state the model publishes for `selection` over `months`: its counts and sizes as
// the model works them out, so the footnote and "Start crossing" read as the program shows them.
void countAs(BrowseScreen& browse, const std::vector<MonthSection>& months, const Selection& selection) {
    // New and total are both every file across the months. The selected count and bytes come from
    // the Selection itself.
    std::vector<MediaFile> all;
    for (const auto& month : months) all.insert(all.end(), month.files().begin(), month.files().end());
    browse.newCount = browse.totalCount = static_cast<std::int64_t>(all.size());
    browse.newBytes = 0;
    for (const auto& f : all) browse.newBytes += f.size;
    browse.selectedCount = selection.count(all);
    browse.selectedBytes = selection.bytes(all);
    browse.selection = std::make_shared<const Selection>(selection);
}

// The window at its smallest, with the longest names a user meets.
const QSize narrowSize(720, 480);
// Names long enough to be cut or wrapped in the narrow window.
const QString longPhone = QStringLiteral("Galaxy S24 Ultra of the whole family, shared, kept in the kitchen drawer 0123456");
const QString longVolume = QStringLiteral("Backup drive of the family photos and videos 2024");

} // namespace

bool writeAppScreens(const QDir& folder, const QString& prefix) {
    Shots shots{folder, prefix};
    const auto calendar = Calendar::current();
    const auto months = sections(calendar);
    Pictures pictures;
    const DeviceStorage storage{128'000'000'000, 41'500'000'000};
    // The settings live in a temporary folder that is removed at the end, so the views start fresh
    // and leave nothing behind.
    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    const Destination destination(std::filesystem::path(QDir::homePath().toStdString()) / "Pictures" / "Phone",
                                  std::uint64_t{312'400'000'000}, QStringLiteral("Home"));

    {
        BrowseScreen browse;
        browse.deviceName = QStringLiteral("Pixel 7");
        browse.storage = storage;
        browse.sections = std::make_shared<const std::vector<MonthSection>>(months);
        Selection selection;
        // Five July files and all nine June files: 14 of 29 selected.
        for (std::size_t i : {0u, 1u, 2u, 5u, 6u}) selection.setIncluded(months[0].files()[i], true);
        for (const auto& f : months[1].files()) selection.setIncluded(f, true);
        countAs(browse, months, selection);
        SelectionControl control;
        control.selection = browse.selection;
        BrowseView screen(calendar, settings);
        screen.setPictures(&pictures);
        screen.setScreen(browse, control, destination);
        show(screen);
        shots.save(screen.grab(), "browse");
        screen.setMode(BrowseMode::list);
        settle();
        shots.save(screen.grab(), "browse-list");
        // Grid mode is set back before the view goes. Later views are built on the same settings.
        screen.setMode(BrowseMode::grid);
    }

    CrossingState crossing;
    crossing.deviceName = QStringLiteral("Pixel 7");
    crossing.storage = storage;
    crossing.sections = std::make_shared<const std::vector<MonthSection>>(months);
    // 29 matches the files of sections().
    crossing.total = 29;
    crossing.totalBytes = 70'100'000;
    // Started on 1 August 2026. "Now" is 150 seconds later.
    crossing.startedAt = Instant(std::chrono::sys_days(std::chrono::year(2026) / 8 / 1));
    crossing.now = crossing.startedAt + std::chrono::seconds(150);
    IdentitySet landedSoFar;
    // The first eight July files have landed and the ninth is in flight. The landed bytes are
    // summed from their sizes.
    for (std::size_t i = 0; i < 8; ++i) {
        landedSoFar.insert(months[0].files()[i].identity());
        crossing.landedBytes += months[0].files()[i].size;
    }
    crossing.landed = std::make_shared<const IdentitySet>(std::move(landedSoFar));
    crossing.inFlight = months[0].files()[8].identity();
    {
        CrossingView screen(crossing, destination, settings, {}, {});
        screen.setPictures(&pictures);
        show(screen);
        shots.save(screen.grab(), "crossing");
        screen.setMode(BrowseMode::list);
        settle();
        shots.save(screen.grab(), "crossing-list");
        screen.setMode(BrowseMode::grid);

        // The phone is slow while the crossing still runs, then it stops with no file in flight.
        // The in-flight file is put back for the states that follow.
        crossing.phoneNotAnswering = true;
        screen.setState(crossing, destination);
        settle();
        shots.save(screen.grab(), "crossing-phone-not-answering");
        crossing.phoneNotAnswering = false;
        crossing.interruption = CrossingInterruption::Code::deviceNotAnswering;
        crossing.inFlight.reset();
        screen.setState(crossing, destination);
        settle();
        shots.save(screen.grab(), "crossing-phone-not-answering-stopped");
        crossing.interruption.reset();
        crossing.inFlight = months[0].files()[8].identity();

        // The destination becomes unavailable, and a local presenter opens the destination sheet
        // over the screen.
        crossing.interruption = CrossingInterruption::Code::destinationUnavailable;
        screen.setState(crossing, destination);
        settle();
        MessageBoxAlertPresenter presenter(&screen);
        presenter.present(ConfirmationAlert(DestinationAlert{QStringLiteral("Card")}), {}, {});
        settle();
        shots.saveWithSheet(screen, presenter.sheet(), "crossing-destination-sheet");
        // The sheet is closed only if it opened. saveWithSheet already saves the bare screen when
        // there is no sheet.
        if (presenter.sheet()) presenter.sheet()->done(0);
        settle();

        // The phone is lost, then the phone is back, on the same interruption.
        crossing.interruption = CrossingInterruption::Code::deviceDisconnected;
        screen.setState(crossing, destination);
        settle();
        shots.save(screen.grab(), "crossing-phone-lost");
        crossing.phoneBack = true;
        screen.setState(crossing, destination);
        settle();
        shots.save(screen.grab(), "crossing-phone-back");
    }

    // All 29 files have landed, with their bytes summed.
    LandedState landed;
    landed.deviceName = QStringLiteral("Fixture demo-phone of the family");
    landed.storage = storage;
    std::vector<MediaFile> landedFiles;
    for (const auto& month : months) {
        for (const auto& f : month.files()) {
            landedFiles.push_back(f);
            landed.landedBytes += f.size;
        }
    }
    landed.landed = std::make_shared<const std::vector<MediaFile>>(landedFiles);
    landed.destinationPath = destination.displayPath();
    {
        LandedView screen(landed, destination, {});
        show(screen);
        shots.save(screen.grab(), "landed");
        // Clicking delete opens the confirmation, which is saved drawn over the screen and then
        // closed.
        screen.freeSpaceBox()->deleteButton()->click();
        settle();
        auto* presenter = static_cast<MessageBoxAlertPresenter*>(screen.presenter());
        shots.saveWithSheet(screen, presenter->sheet(), "landed-delete-sheet");
        if (presenter->sheet()) presenter->sheet()->done(0);
        settle();

        // Three deleting states that differ only in the later arguments, each saved under its own
        // name.
        landed.freeSpace = LandedState::FreeSpacePhase::deleting(11);
        screen.setState(landed, destination);
        settle();
        shots.save(screen.grab(), "landed-deleting");
        landed.freeSpace = LandedState::FreeSpacePhase::deleting(11, -1, true);
        screen.setState(landed, destination);
        settle();
        shots.save(screen.grab(), "landed-deleting-phone-not-answering");

        landed.freeSpace = LandedState::FreeSpacePhase::deleting(11, -1, false, true);
        screen.setState(landed, destination);
        settle();
        shots.save(screen.grab(), "landed-deleting-drive-not-answering");

        // The finished phase, with an outcome that carries one message for the user.
        landed.freeSpace = LandedState::FreeSpacePhase::finished(
            FreeSpaceOutcome(27, 2,
                             {QStringLiteral("The phone would not let 2 items be deleted. Unlock it and check that "
                                             "it allows file access, then try again.")},
                             std::nullopt));
        screen.setState(landed, destination);
        settle();
        shots.save(screen.grab(), "landed-finished");
    }
    {
        // Starts from the landed state, without a free-space phase. resize(26) keeps the first 26
        // files. The three failures are May's files 3, 4 and 5, which makes 29 again.
        LandedState failed = landed;
        failed.freeSpace = {};
        landedFiles.resize(26);
        failed.landed = std::make_shared<const std::vector<MediaFile>>(landedFiles);
        std::vector<CrossingFailure> failures;
        failures.push_back({months[2].files()[3], CrossingFailure::Kind::copy(),
                            Sentence::verbatim("The phone stopped answering while this file was copied.")});
        // A copy of IMG_22004.jpg with no date, so the failures list shows an undated row.
        auto undated = months[2].files()[4];
        undated.modifiedAt.reset();
        failures.push_back({undated, CrossingFailure::Kind::copy(), Sentence::verbatim("The file could not be read from the phone.")});
        // A conflict that names the file already at the destination: May's IMG_22005.jpg under
        // 2026/05.
        failures.push_back({months[2].files()[5],
                            CrossingFailure::Kind::conflict("/home/ann/Pictures/Phone/2026/05/IMG_22005.jpg"),
                            Sentence::verbatim("A different file of this name is already in the destination.")});
        failed.failures = std::make_shared<const std::vector<CrossingFailure>>(std::move(failures));
        LandedView screen(failed, destination, {});
        show(screen);
        screen.failures()->setExpanded(true);
        settle();
        shots.save(screen.grab(), "landed-failures");
    }
    {
        // The failure alert over the empty screen, first with a plain message, then with a message
        // holding tags and escaped entities.
        EmptyStateView window;
        show(window);
        auto* box = openFailureAlert(&window, QStringLiteral("Could not look through the phone."),
                                     QStringLiteral("The phone stopped answering. Unplug it, plug it back in and try again."),
                                     {});
        settle();
        shots.saveWithSheet(window, box, "failure-alert");
        box->done(0);
        settle();
        box = openFailureAlert(&window, QStringLiteral("Could not look through the phone."),
                               QStringLiteral("<b>IMG_1.jpg</b> could not be read: &lt;gone&gt;"), {});
        settle();
        shots.saveWithSheet(window, box, "failure-alert-markup");
        box->done(0);
        settle();
    }

    // Long names in the smallest window, and texts that look like markup.
    const Destination farAway(std::filesystem::path("/media/ann/Backup/Photos/From the phones/Pixel and Galaxy/2024"),
                              std::uint64_t{1'000'000}, longVolume);
    {
        // All fourteen July files are selected, with a long phone name and a long volume name, in
        // the 720 × 480 window. A default SelectionControl is used.
        BrowseScreen browse;
        browse.deviceName = longPhone;
        browse.storage = storage;
        browse.sections = std::make_shared<const std::vector<MonthSection>>(months);
        Selection selection;
        for (const auto& f : months[0].files()) selection.setIncluded(f, true);
        countAs(browse, months, selection);
        BrowseView screen(calendar, settings);
        screen.setPictures(&pictures);
        screen.setScreen(browse, SelectionControl{}, farAway);
        show(screen, narrowSize);
        shots.save(screen.grab(), "browse-narrow");
    }
    {
        // Copies the crossing state as the previous block left it, without its interruption.
        CrossingState narrow = crossing;
        narrow.deviceName = longPhone;
        narrow.interruption.reset();
        CrossingView screen(narrow, farAway, settings, {}, {});
        screen.setPictures(&pictures);
        show(screen, narrowSize);
        shots.save(screen.grab(), "crossing-narrow");
    }
    {
        // A destination path with the same folder name repeated four times, so it cannot fit the
        // narrow window.
        LandedState far = landed;
        far.destinationPath = QStringLiteral("/media/ann/Backup drive of the family/Photos from the phones/") +
                              QStringLiteral("a folder with a rather long name/").repeated(4) + QStringLiteral("2024");
        LandedView screen(far, destination, {});
        show(screen, narrowSize);
        shots.save(screen.grab(), "landed-long-path");
    }
    {
        // A device name and a path holding markup characters, and a failure whose file name has
        // 100 "x" characters in it and is quoted again in its sentence. The delete sheet is also
        // saved over this state.
        LandedState failed = landed;
        failed.freeSpace = {};
        failed.deviceName = QStringLiteral("<b>Bob's</b> & phone");
        failed.destinationPath = QStringLiteral("~/<i>Photos & more");
        const std::string name = "PXL_20260514_093011842_" + std::string(100, 'x') + "_holiday_at_the_lake_edited.jpg";
        failed.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
            {file(name, 2026, 5, 14, 3'100'000), CrossingFailure::Kind::copy(), Sentence::verbatim("Could not read " + name + ".")}});
        LandedView screen(failed, destination, {});
        show(screen);
        screen.failures()->setExpanded(true);
        settle();
        shots.save(screen.grab(), "landed-long-name");
        screen.freeSpaceBox()->deleteButton()->click();
        settle();
        auto* presenter = static_cast<MessageBoxAlertPresenter*>(screen.presenter());
        shots.saveWithSheet(screen, presenter->sheet(), "landed-delete-sheet-markup");
        if (presenter->sheet()) presenter->sheet()->done(0);
        settle();
    }
    // True only if every picture was written.
    return shots.ok;
}
