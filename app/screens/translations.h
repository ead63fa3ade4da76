#pragma once

#include <QLocale>
#include <QString>

#include <vector>

class QTranslator;

namespace quillomar::app {

// Where the program's own translations, "quillomar_<locale>.qm", are installed:
// share/quillomar/translations beside the folder that holds the program, so an install under any
// prefix finds its own.
QString translationsFolder(const QString& programFolder);

// Loads "<folder>/<name>_<locale>.qm", trying each of the locale's UI languages whole and then
// shortened ("de_DE", then "de"), and installs it into the application, which owns it. Null, and
// nothing installed, when there is no such file.
QTranslator* installTranslation(const QLocale& locale, const QString& name, const QString& folder);

// Qt's own translations ("qtbase", the texts of its standard buttons and dialogs) from Qt's
// translations folder, then the program's from translationsFolder(programFolder), each when there
// is one for `locale`. Returns those installed. Main thread, once the application exists.
std::vector<QTranslator*> installTranslations(const QLocale& locale, const QString& programFolder);

} // namespace quillomar::app
