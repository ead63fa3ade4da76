// The browse tests run inside a QApplication on the offscreen platform unless the environment
// names another, so they need no display. Nothing is animated unless a test asks for it: every
// change shows its end at once.

#include "app/browse/animations.h"
#include "app/model/english_texts.h"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // Texts are checked in English; tests of other locales pass theirs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    quillomar::app::installEnglishPluralForms();
    QApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QApplication::setApplicationName(QStringLiteral("QuillomarTests"));
    quillomar::app::setAnimationsEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
