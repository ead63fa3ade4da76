#include "app/browse/bottom_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const BottomBarDestination pictures{"~/Pictures/Phone", 512000000000};
const BottomBarDestination unknownFree{"/media/disk/Photos", std::nullopt};

struct ContentCase {
    const char* name;
    std::optional<BottomBarDestination> destination;
    bool showsChange;
    bool canChange;
    BottomBarContent expected;
};

class BottomBarRule : public ::testing::TestWithParam<ContentCase> {};

TEST_P(BottomBarRule, PathFreeSpaceAndChange) {
    EXPECT_EQ(bottomBarContent(GetParam().destination, GetParam().showsChange, GetParam().canChange, english),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BottomBarRule,
    ::testing::Values(
        ContentCase{"browse",
                    pictures,
                    true,
                    true,
                    {true, "~/Pictures/Phone", QString::fromUtf8("\u00B7 512 GB free"), true, true}},
        ContentCase{"crossing",
                    pictures,
                    true,
                    false,
                    {true, "~/Pictures/Phone", QString::fromUtf8("\u00B7 512 GB free"), true, false}},
        ContentCase{"landed",
                    pictures,
                    false,
                    false,
                    {true, "~/Pictures/Phone", QString::fromUtf8("\u00B7 512 GB free"), false, false}},
        ContentCase{"unknownFreeSpace", unknownFree, true, true, {true, "/media/disk/Photos", "", true, true}},
        ContentCase{"noDestination", std::nullopt, true, true, {false, "No destination chosen", "", false, false}},
        ContentCase{"cannotWrite",
                    BottomBarDestination{"~/Shared", 512000000000, false},
                    false,
                    false,
                    {true, "~/Shared", QString::fromUtf8("\u00B7 Quillomar can't write here"), false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BottomBarDestinationTest, TheModelsDestinationShowsItsDisplayPathAndFreeSpace) {
    const Destination elsewhere(std::filesystem::path("/srv/photos/"), 2500000000, QString("Data"));
    const auto shown = barDestination(elsewhere);
    EXPECT_EQ(shown.displayPath, "/srv/photos");
    EXPECT_EQ(shown.freeBytes, 2500000000u);

    BottomBar bar;
    bar.setDestination(std::optional(elsewhere), true, true);
    EXPECT_EQ(bar.pathLabel()->text(), "/srv/photos");
    EXPECT_EQ(bar.freeLabel()->text(), QString::fromUtf8("\u00B7 2.5 GB free"));
    bar.setDestination(std::optional<Destination>(), true, true);
    EXPECT_EQ(bar.pathLabel()->text(), "No destination chosen");
}

TEST(BottomBarWidget, ChangeButtonFollowsTheScreenAndCallsChange) {
    BottomBar bar;
    bar.show();
    QSignalSpy change(&bar, &BottomBar::changeClicked);
    bar.setDestination(pictures, true, true);
    EXPECT_TRUE(bar.changeButton()->isVisible());
    QTest::mouseClick(bar.changeButton(), Qt::LeftButton);
    EXPECT_EQ(change.count(), 1);

    bar.setDestination(pictures, true, false);
    EXPECT_TRUE(bar.changeButton()->isVisible());
    EXPECT_FALSE(bar.changeButton()->isEnabled());

    bar.setDestination(pictures, false, false);
    EXPECT_FALSE(bar.changeButton()->isVisible());

    bar.setDestination(std::optional<BottomBarDestination>(), true, true);
    EXPECT_FALSE(bar.changeButton()->isVisible());
    EXPECT_EQ(bar.pathLabel()->text(), "No destination chosen");
    EXPECT_FALSE(bar.freeLabel()->isVisible());
}

TEST(BottomBarWidget, ALongPathLosesItsMiddleAndNothingElseShrinks) {
    BottomBar bar;
    auto* trailing = new QPushButton("Start crossing");
    bar.setTrailing(trailing);
    const QString path = "/media/someone/Backup Drive/" + QString("very long folder name/").repeated(8) + "Phone";
    bar.setDestination(BottomBarDestination{path, 1500000000}, true, true);
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();

    const QString shown = bar.pathLabel()->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/media")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Phone")) << shown.toStdString();
    EXPECT_GE(bar.changeButton()->width(), bar.changeButton()->sizeHint().width());
    EXPECT_GE(trailing->width(), trailing->sizeHint().width());
    EXPECT_GE(bar.freeLabel()->width(), bar.freeLabel()->sizeHint().width());
    EXPECT_LE(trailing->geometry().right(), bar.width() - 20);
    EXPECT_EQ(bar.height(), 53);
}

TEST(BottomBarWidget, AShortPathIsShownWhole) {
    BottomBar bar;
    bar.setDestination(pictures, true, true);
    bar.resize(800, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(bar.pathLabel()->shownText(), "~/Pictures/Phone");
}

TEST(BottomBarWidget, ANewTrailingContentReplacesTheOld) {
    BottomBar bar;
    QPointer<QPushButton> first = new QPushButton("Cancel");
    bar.setTrailing(first);
    bar.setTrailing(new QPushButton("OK"));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

} // namespace
} // namespace quillomar::app
