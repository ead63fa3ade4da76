// The program: the one model over the phones that the arguments and the environment choose, and
// a main window over it.

#include "app/model/discovery_choice.h"
#include "app/screens/brand_icon.h"
#include "app/screens/main_window.h"
#include "platform/memory.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <string_view>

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

// Qt ends the process when it cannot open its platform (a display that does not answer). Say so in
// one line instead of aborting with a core dump.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quillomar: cannot open a window: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    quillomar::tuneAllocatorForStreaming();
    if (!hasDisplay()) {
        std::fputs("quillomar: no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    const auto previous = qInstallMessageHandler(onQtMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QApplication::setApplicationName(QStringLiteral("Quillomar"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLOMAR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillomar"));
    // The installed icon, or the same drawing made here when the program runs from its build tree.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillomar"),
                                                 QIcon(QPixmap::fromImage(quillomar::app::brandIcon(256)))));

    quillomar::app::QuillomarApp quillomar(quillomar::app::DeviceSources::discovery(
        QApplication::arguments(), QProcessEnvironment::systemEnvironment()));
    quillomar.newWindow();
    return application.exec();
}
