#pragma once

#include <QString>
#include <QUrl>

namespace quillomar::app {

// What the About panel says beyond the application's name and version, as data; the window side
// shows it (the description, then the credit, then the link, centred and small).
struct AboutCredits {
    QString description; // "Gets photos and videos off your phone and onto your computer. ..."
    QString credit;      // who made it
    QUrl link;           // the installed README: the project has no web site
    QString linkText;    // the link's host, or its whole text when it has none (a file URL)

    bool operator==(const AboutCredits&) const = default;
};

class AboutPanel {
public:
    AboutPanel() = delete;

    // Made afresh on each call.
    static AboutCredits credits();
};

} // namespace quillomar::app
