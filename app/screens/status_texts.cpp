/*
 * Builds the user-facing sentences of the busy and scanning screens, each through
 * QCoreApplication::translate under its view's context so that the strings belong to that view's
 * translations. The busy texts are chosen by which kind of holder has the phone and by which known
 * camera clients are running. busyShowsCommand matches the one explanation that tells the user to
 * run busyCommand. The scanning texts turn an item count and elapsed seconds into plural-aware
 * lines.
 */
#include "app/screens/status_texts.h"

#include "app/model/counted.h"
#include "app/model/shown_name.h"

#include <QCoreApplication>

namespace quillomar::app {

QString busyCommand() { return QStringLiteral("gio mount -s mtp"); }

QString namesInASentence(const QStringList& names) {
    if (names.isEmpty()) return {};
    // Joined one pass at a time, so a name holding "%1" is shown as it is.
    QString joined = names.front();
    // Joins every name but the last with commas: for "A", "B", "C" this gives "A, B", and the last
    // step gives "A, B and C". For two names the loop does not run, which gives "A and B".
    for (qsizetype i = 1; i + 1 < names.size(); ++i)
        joined = QCoreApplication::translate("quillomar::app::PhoneBusyView", "%1, %2").arg(joined, names[i]);
    // A single name is returned untouched, with no translated joiner.
    if (names.size() == 1) return joined;
    // Both names are substituted in one arg call, so a marker inside either one is not filled in
    // again.
    return QCoreApplication::translate("quillomar::app::PhoneBusyView", "%1 and %2").arg(joined, names.back());
}

QString busyExplanation(const InterfaceHolder& holder, const QStringList& cameraClients) {
    switch (holder.kind()) {
    case InterfaceHolder::Kind::free:
        return QCoreApplication::translate("quillomar::app::PhoneBusyView",
                                           "Another program on this computer is using this phone.");
    case InterfaceHolder::Kind::app:
        return QCoreApplication::translate("quillomar::app::PhoneBusyView",
                                           "%1 is using this phone. Quit it and Quillomar takes the phone on its own.")
            .arg(shownName(holder.appName()));
    case InterfaceHolder::Kind::cameraService:
        // The camera-service case takes the wording below, which depends on whether any camera
        // client is running.
        break;
    }
    // With no client to name, the only advice left is the terminal command, which is the case
    // where busyShowsCommand is true.
    if (cameraClients.isEmpty())
        return QCoreApplication::translate("quillomar::app::PhoneBusyView",
                                           "The desktop is using this phone as a drive. Quit any app that can import "
                                           "from a camera, or run this in a terminal.");
    // "has" stays the same for one client or several; only the pronoun follows the count.
    const QString text =
        cameraClients.size() == 1
            ? QCoreApplication::translate("quillomar::app::PhoneBusyView",
                                          "%1 has this phone open as a camera. Quit it and Quillomar takes the phone "
                                          "on its own.")
            : QCoreApplication::translate("quillomar::app::PhoneBusyView",
                                          "%1 has this phone open as a camera. Quit them and Quillomar takes the phone "
                                          "on its own.");
    return text.arg(namesInASentence(cameraClients));
}

bool busyShowsCommand(const InterfaceHolder& holder, const QStringList& cameraClients) {
    return holder.kind() == InterfaceHolder::Kind::cameraService && cameraClients.isEmpty();
}

std::optional<QString> scanningElapsed(long long seconds) {
    if (seconds < 60) return std::nullopt;
    // Rounded half up without adding first, so no count of seconds can overflow.
    const long long minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
    // Time spent looking, never time left; plain digits. An estimate past what a count holds is not
    // worded by its count.
    if (minutes > INT_MAX)
        return QCoreApplication::translate("quillomar::app::ScanningView", "started about %1 minutes ago").arg(minutes);
    const int count = counted(minutes);
    return QCoreApplication::translate("quillomar::app::ScanningView", "started about %n minute(s) ago", nullptr, count);
}

QString scanningItemLine(long long itemsSeen, long long elapsedSeconds, const QLocale& locale) {
    const QString count = locale.toString(itemsSeen);
    // The phrase exists only from 60 s on; before that the line ends at the count.
    if (const auto elapsed = scanningElapsed(elapsedSeconds)) {
        // The count argument here only picks the plural form; the number shown is the
        // locale-formatted %1.
        return QCoreApplication::translate("quillomar::app::ScanningView", "%1 item(s) so far \u00B7 %2", nullptr,
                                           counted(itemsSeen))
            .arg(count, *elapsed);
    }
    return QCoreApplication::translate("quillomar::app::ScanningView", "%1 item(s) so far", nullptr, counted(itemsSeen))
        .arg(count);
}

QString scanningHeadline(const QString& deviceName) {
    // One argument, one pass: a name holding "%1" is shown as it is.
    return QCoreApplication::translate("quillomar::app::ScanningView", "Looking through %1\u2026").arg(deviceName);
}

QString scanningLockedHeadline(const QString& deviceName) {
    // A single arg call, so a device name holding "%1" is shown as it is.
    return QCoreApplication::translate("quillomar::app::ScanningView", "Unlock %1 to look through it").arg(deviceName);
}

QString scanningLockedLine() {
    return QCoreApplication::translate("quillomar::app::ScanningView",
                                       "The phone stopped allowing access to its files. Keep it unlocked: looking "
                                       "through it starts again by itself.");
}

} // namespace quillomar::app
