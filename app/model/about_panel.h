#pragma once

#include <QString>
#include <QUrl>

namespace quillomar::app {

// What the About panel says beyond the application's name and version, as data; the window side
// shows it (the description, then the credit, then the link, centred and small).
struct AboutCredits {
    QString description; // "Gets photos and videos off your phone and onto your computer. ..."
    QString credit;      // who made it
    QUrl link;           // the README beside the program: the project has no web site
    QString linkText;    // the link's host; for a file, its name ("README.md"); else its whole text

    bool operator==(const AboutCredits&) const = default;
};

class AboutPanel {
public:
    AboutPanel() = delete;

    // Made afresh on each call, for the running program (QCoreApplication::applicationDirPath()).
    static AboutCredits credits();
    // The same for a program in `programFolder`.
    static AboutCredits credits(const QString& programFolder);

    // The README of a program in `programFolder`: share/doc/quillomar/README.md beside the folder
    // that holds the program, where `cmake --install` puts it under any prefix and where the build
    // puts a copy for the program in the build tree (and so `make run`).
    static QString readmePath(const QString& programFolder);
};

} // namespace quillomar::app
