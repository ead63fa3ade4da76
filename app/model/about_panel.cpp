#include "app/model/about_panel.h"

#include <QCoreApplication>
#include <QDir>

namespace quillomar::app {

QString AboutPanel::readmePath(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/doc/quillomar/README.md"));
}

AboutCredits AboutPanel::credits() { return credits(QCoreApplication::applicationDirPath()); }

AboutCredits AboutPanel::credits(const QString& programFolder) {
    AboutCredits credits;
    credits.description =
        QCoreApplication::translate("quillomar::app::AboutPanel", "Gets photos and videos off your phone and onto your "
                                                                  "computer. Verified copies, no account, works offline.");
    credits.credit = QCoreApplication::translate("quillomar::app::AboutPanel", "The Quillomar developers");
    credits.link = QUrl::fromLocalFile(readmePath(programFolder));
    // A web address reads as its host. A file has none, and its whole URL (a long path into some
    // folder of the program) says nothing to a reader: it reads as the file's name.
    if (!credits.link.host().isEmpty())
        credits.linkText = credits.link.host();
    else if (credits.link.isLocalFile())
        credits.linkText = credits.link.fileName();
    else
        credits.linkText = credits.link.toString();
    return credits;
}

} // namespace quillomar::app
