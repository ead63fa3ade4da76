#include "app/screens/status_texts.h"

#include "app/model/shown_name.h"

#include <QCoreApplication>

namespace quillomar::app {

QString busyCommand() { return QStringLiteral("gio mount -s mtp"); }

QString namesInASentence(const QStringList& names) {
    if (names.isEmpty()) return {};
    if (names.size() == 1) return names.front();
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

QString busyExplanation(const InterfaceHolder& holder, const QStringList& cameraClients) {
    switch (holder.kind()) {
    case InterfaceHolder::Kind::free:
        return QCoreApplication::translate("PhoneBusyView", "Another program on this computer is using this phone.");
    case InterfaceHolder::Kind::app:
        return shownName(holder.appName()) +
               QCoreApplication::translate("PhoneBusyView",
                                           " is using this phone. Quit it and Quillomar takes the phone on its own.");
    case InterfaceHolder::Kind::cameraService:
        break;
    }
    if (cameraClients.isEmpty())
        return QCoreApplication::translate("PhoneBusyView",
                                           "The desktop is using this phone as a drive. Quit any app that can import "
                                           "from a camera, or run this in a terminal.");
    // " has this phone open as a camera. " stays the same for one client or several; only the
    // pronoun follows the count.
    return namesInASentence(cameraClients) +
           QCoreApplication::translate("PhoneBusyView", " has this phone open as a camera. ") +
           QCoreApplication::translate("PhoneBusyView", "Quit ") +
           (cameraClients.size() == 1 ? QCoreApplication::translate("PhoneBusyView", "it")
                                      : QCoreApplication::translate("PhoneBusyView", "them")) +
           QCoreApplication::translate("PhoneBusyView", " and Quillomar takes the phone on its own.");
}

bool busyShowsCommand(const InterfaceHolder& holder, const QStringList& cameraClients) {
    return holder.kind() == InterfaceHolder::Kind::cameraService && cameraClients.isEmpty();
}

std::optional<QString> scanningElapsed(long long seconds) {
    if (seconds < 60) return std::nullopt;
    // Rounded half up without adding first, so no count of seconds can overflow.
    const long long minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    if (minutes == 1) return QCoreApplication::translate("ScanningView", "about 1 minute");
    return QCoreApplication::translate("ScanningView", "about %1 minutes").arg(minutes);
}

QString scanningItemLine(long long itemsSeen, long long elapsedSeconds, const QLocale& locale) {
    QString line = locale.toString(itemsSeen) + QLatin1Char(' ') +
                   (itemsSeen == 1 ? QCoreApplication::translate("ScanningView", "item")
                                   : QCoreApplication::translate("ScanningView", "items")) +
                   QCoreApplication::translate("ScanningView", " so far");
    if (const auto elapsed = scanningElapsed(elapsedSeconds)) line += QStringLiteral(" · ") + *elapsed;
    return line;
}

QString scanningHeadline(const QString& deviceName) {
    // Built by concatenation: a name holding "%1" must be shown as it is.
    return QCoreApplication::translate("ScanningView", "Looking through ") + deviceName + QStringLiteral("…");
}

} // namespace quillomar::app
