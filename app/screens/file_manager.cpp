/*
 * Asks the desktop file manager over D-Bus to show a folder, falling back to opening it with
 * QDesktopServices when there is no session bus or the call fails.
 */
#include "app/screens/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillomar::app {

void showInFileManager(const std::filesystem::path& folder) {
    const auto url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(url);
        return;
    }
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // The call runs asynchronously with a 3000 ms timeout; the parentless watcher deletes itself
    // once it finishes, whether with an error or not.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [url](QDBusPendingCallWatcher* done) {
        if (done->isError()) QDesktopServices::openUrl(url);
        done->deleteLater();
    });
}

} // namespace quillomar::app
