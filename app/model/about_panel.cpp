#include "app/model/about_panel.h"

#include <QCoreApplication>

namespace quillomar::app {

AboutCredits AboutPanel::credits() {
    AboutCredits credits;
    credits.description =
        QCoreApplication::translate("quillomar::app::AboutPanel", "Gets photos and videos off your phone and onto your "
                                                                  "computer. Verified copies, no account, works offline.");
    credits.credit = QCoreApplication::translate("quillomar::app::AboutPanel", "The Quillomar developers");
    // Where `cmake --install` puts the README.
    credits.link = QUrl::fromLocalFile(QStringLiteral(QUILLOMAR_INSTALLED_README));
    credits.linkText = credits.link.host().isEmpty() ? credits.link.toString() : credits.link.host();
    return credits;
}

} // namespace quillomar::app
