// Writes pictures of every screen of the main window, its sheets and alerts, and the preferences
// window into a folder, for looking at them as a user would, in the light palette and then a dark
// one (files starting "dark-"):
//
//   screens_png <folder>
//
// Each screen is drawn at 900×600, the main window's size; the preferences window is drawn at its
// own size in the middle of a 900×600 picture. Runs on the offscreen platform unless
// QT_QPA_PLATFORM names another.

#include "app/browse/focus_ring.h"
#include "app/model/english_texts.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/settings_window.h"
#include "app/screens/status_screens.h"
#include "tests/app/tools/app_screens_shots.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace quillomar;
using namespace quillomar::app;

namespace {

const QSize windowSize(900, 600);
QString prefix;

bool save(const QPixmap& picture, const QDir& folder, const char* name) {
    const QString path = folder.filePath(prefix + QString::fromLatin1(name) + QStringLiteral(".png"));
    if (tools::savePng(picture, path)) return true;
    std::fprintf(stderr, "screens_png: could not write %s\n", qPrintable(path));
    return false;
}

// Shows the screen at the window's size, lets it lay itself out, and draws it.
bool shoot(QWidget& screen, const QDir& folder, const char* name) {
    screen.resize(windowSize);
    screen.show();
    QApplication::processEvents();
    const bool saved = save(screen.grab(), folder, name);
    screen.hide();
    return saved;
}

bool shootSettings(const QDir& folder) {
    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("alsoLookInWhatsAppMedia"), true);
    SettingsWindow window(settings);
    window.show();
    QApplication::processEvents();
    const QPixmap dialog = window.grab();

    QPixmap picture(windowSize);
    picture.fill(QApplication::palette().color(QPalette::Dark));
    QPainter painter(&picture);
    painter.drawPixmap((windowSize.width() - dialog.width()) / 2, (windowSize.height() - dialog.height()) / 2, dialog);
    painter.end();
    return save(picture, folder, "settings");
}

bool writeAll(const QDir& folder) {
    bool ok = true;
    EmptyStateView empty;
    ok &= shoot(empty, folder, "empty");
    WrongUSBModeView wrongMode;
    ok &= shoot(wrongMode, folder, "wrong-usb-mode");
    PhoneBusyView busyDesktop({InterfaceHolder::cameraService(), {}, false}, [] {});
    ok &= shoot(busyDesktop, folder, "busy-command");
    busyDesktop.commandRow()->copyButton()->click();
    ok &= shoot(busyDesktop, folder, "busy-copied");
    PhoneBusyView busyClients({InterfaceHolder::cameraService(), {QStringLiteral("Shotwell"), QStringLiteral("digiKam")}, true},
                              [] {});
    ok &= shoot(busyClients, folder, "busy-clients");
    ScanningView scanning({QStringLiteral("Pixel 7"), DeviceStorage{128'000'000'000, 41'500'000'000}, 1245, 100}, [] {});
    ok &= shoot(scanning, folder, "scanning");
    scanning.setState({QStringLiteral("Galaxy S24 Ultra of the family's shared holiday photo collection, second storage"),
                       std::nullopt, 1, 0});
    ok &= shoot(scanning, folder, "scanning-long-name");
    scanning.setState({QStringLiteral("Pixel 7"), DeviceStorage{128'000'000'000, 41'500'000'000}, 0, 0, false,
                       DataFolderProblem{QStringLiteral("/media/ann/USB STICK/.local/share/Quillomar"),
                                         DataFolderProblem::Reason::readOnly, {}}});
    ok &= shoot(scanning, folder, "scanning-data-folder");
    ok &= shootSettings(folder);
    ok &= writeAppScreens(folder, prefix);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    quillomar::app::installEnglishPluralForms();
    // The focus rings the application gives the style.
    useFocusRings();
    if (argc != 2) {
        std::fprintf(stderr, "usage: screens_png <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "screens_png: could not make the folder %s\n", argv[1]);
        return 1;
    }

    bool ok = writeAll(folder);
    QApplication::setPalette(tools::darkPalette());
    prefix = QStringLiteral("dark-");
    ok &= writeAll(folder);
    return ok ? 0 : 1;
}
