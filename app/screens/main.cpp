// The program: the one model over the phones that the arguments and the environment choose, and
// a main window over it; one program per import log.

#include "app/model/discovery_choice.h"
#include "app/model/english_texts.h"
#include "app/screens/brand_icon.h"
#include "app/screens/main_window.h"
#include "app/screens/single_program.h"
#include "app/screens/translations.h"
#include "platform/memory.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Whether a window can be shown at all: a platform named outright (offscreen, vnc, …) or a display
// server to connect to.
bool hasDisplay() {
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    return named("QT_QPA_PLATFORM") || named("DISPLAY") || named("WAYLAND_DISPLAY");
}

// What Qt says while it opens its platform, held back: when it cannot open one (a display that
// does not answer) it ends the process, and then only one clear line is printed instead of its
// several lines and an abort.
QStringList heldMessages;

void holdQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.append(message);
        return;
    }
    const QString reason = heldMessages.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : heldMessages.front();
    std::fprintf(stderr, "quillomar: cannot open a window: %s\n", qPrintable(reason));
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    quillomar::tuneAllocatorForStreaming();
    if (!hasDisplay()) {
        std::fputs("quillomar: no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    qInstallMessageHandler(holdQtMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    for (const auto& message : std::as_const(heldMessages)) std::fprintf(stderr, "%s\n", qPrintable(message));
    heldMessages.clear();
    QApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QApplication::setApplicationName(QStringLiteral("Quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillomar"));
    // English's forms of the counted texts, asked after every other translation; then the system's
    // language, with its fallbacks ("de_DE", then "de"), where a translation is installed.
    quillomar::app::installEnglishPluralForms();
    quillomar::app::installTranslations(QLocale(), QApplication::applicationDirPath());
    // The installed icon, or the same drawing made here when the program runs from its build tree.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillomar"),
                                                 QIcon(QPixmap::fromImage(quillomar::app::brandIcon(256)))));

    // One program per import log, settled before anything looks at a phone or at the log. The lock
    // it holds goes last, after the model.
    quillomar::app::SingleProgram single(quillomar::app::SingleProgram::fromEnvironment());
    if (const auto status = single.claim()) return *status;

    quillomar::app::QuillomarApp quillomar(quillomar::app::DeviceSources::discovery(
        QApplication::arguments(), QProcessEnvironment::systemEnvironment()));
    QObject::connect(&single, &quillomar::app::SingleProgram::showRequested, &quillomar,
                     &quillomar::app::QuillomarApp::bringForward);
    quillomar.newWindow();
    return application.exec();
}
