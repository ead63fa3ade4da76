// The model's tests run inside a QCoreApplication, so queued calls and timers work as in the app.

#include "app/model/english_texts.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillomarTests"));
    // Texts are checked in English, with its plural forms; tests of other locales pass theirs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    quillomar::app::installEnglishPluralForms();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
