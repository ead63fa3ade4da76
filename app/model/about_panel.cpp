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
    credits.linkText = credits.link.host().isEmpty() ? credits.link.toString() : credits.link.host();
    return credits;
}

} // namespace quillomar::app
