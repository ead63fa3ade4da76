// The model's tests run inside a QCoreApplication, so queued calls and timers work as in the app.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillomar"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillomarTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
