// The model's tests against real mounts. The process leaves the shared mount namespace for a
// private one before anything else runs (no other thread exists yet), so that its tests can mount
// small file systems, and even cover the system's /mnt, where nobody else sees them.

#include "tests/app/model/real_drives.h"

#include "app/model/english_texts.h"
#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace quillomar::app::testing {

std::string& mountsUnavailable() {
    static std::string reason;
    return reason;
}

} // namespace quillomar::app::testing

int main(int argc, char** argv) {
    quillomar::app::testing::mountsUnavailable() = quillomar::testing::enterPrivateMountNamespace();
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillomarTests"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    quillomar::app::installEnglishPluralForms();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
