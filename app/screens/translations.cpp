/*
 * Finds and installs the translation catalogues for the interface language, first Qt's own and
 * then the program's. installTranslations tries each catalogue through installTranslation.
 * installTranslation parents each translator to the application object and deletes it again on
 * failure, so the returned list holds only translators that are installed.
 */
#include "app/screens/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillomar::app {

QString translationsFolder(const QString& programFolder) {
    // cleanPath folds the "..", so a program in <prefix>/bin yields
    // <prefix>/share/quillomar/translations.
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/quillomar/translations"));
}

QTranslator* installTranslation(const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The && means installation is attempted only after loading succeeds.
    if (translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}

std::vector<QTranslator*> installTranslations(const QLocale& locale, const QString& programFolder) {
    std::vector<QTranslator*> installed;
    // The one installed last is asked first: the program's own texts before Qt's.
    for (const auto& [name, folder] :
         {std::pair{QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)},
          std::pair{QStringLiteral("quillomar"), translationsFolder(programFolder)}}) {
        if (auto* translator = installTranslation(locale, name, folder)) installed.push_back(translator);
    }
    return installed;
}

} // namespace quillomar::app
