/*
 * Tests the browse screen's bottom bar. A parameterised table feeds bottomBarContent with a
 * destination and the change flags under a fixed English locale, and compares the whole result.
 * Further tests check that barDestination carries a model Destination's path and free space into
 * the widget. The widget tests cover the change button's visibility, enabled state and signal,
 * middle elision of a long path, vertical centring in the one-row and two-row layouts, and
 * disposal of replaced trailing content.
 */
#include "app/browse/bottom_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// A fixed locale keeps the expected byte figures, such as "512 GB" and "2.5 GB", independent of
// the machine running the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);
// 512000000000 bytes is shown as "512 GB free", so the expected texts count gigabytes as 10^9
// bytes.
const BottomBarDestination pictures{"~/Pictures/Phone", 512000000000};
// Unknown free space makes the free-space text empty while the path is still shown.
const BottomBarDestination unknownFree{"/media/disk/Photos", std::nullopt};

// One row of the table: the name becomes the test's name suffix, and the two flags are the second
// and third arguments of bottomBarContent.
struct ContentCase {
    const char* name;
    std::optional<BottomBarDestination> destination;
    bool showsChange;
    bool canChange;
    BottomBarContent expected;
};

class BottomBarRule : public ::testing::TestWithParam<ContentCase> {};

// The whole content value is compared at once, so every field of each case is checked.
TEST_P(BottomBarRule, PathFreeSpaceAndChange) {
    EXPECT_EQ(bottomBarContent(GetParam().destination, GetParam().showsChange, GetParam().canChange, english),
              GetParam().expected);
}

// Read down the table: "crossing" keeps the change button shown but disabled, and "landed" hides
// it. With no destination, the trailing flags come out false even though both inputs are true. The
// unwritable, unplugged and not-answering cases replace the free-space text with a message, naming
// the drive where a name is given and saying "its drive" otherwise. A known figure such as
// 2'000'000 bytes is left out when the drive is not answering.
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
                    {true, "~/Shared", QString::fromUtf8("\u00B7 Quillomar can't write here"), false, false}},
        // An unplugged drive leaves an empty mount folder, which may well be writable: the drive
        // that is missing is what the bar says, by its name where it has one.
        ContentCase{"driveUnplugged",
                    BottomBarDestination{"/media/ann/Card/Photos", std::nullopt, true, false, QString("Card")},
                    true,
                    true,
                    {true, "/media/ann/Card/Photos", QString::fromUtf8("\u00B7 Card isn't available"), true, true}},
        ContentCase{"namelessDriveUnplugged",
                    BottomBarDestination{"/mnt/photos", std::nullopt, false, false, std::nullopt},
                    true,
                    false,
                    {true, "/mnt/photos", QString::fromUtf8("\u00B7 its drive isn't available"), true, false}},
        // Its last figures are not said while the drive does not answer.
        ContentCase{"driveNotAnswering",
                    BottomBarDestination{"/media/ann/Card/Photos", 2'000'000, true, true, QString("Card"), false},
                    true,
                    true,
                    {true, "/media/ann/Card/Photos", QString::fromUtf8("\u00B7 Card isn't answering"), true, true}},
        ContentCase{"namelessDriveNotAnswering",
                    BottomBarDestination{"/srv/photos", std::nullopt, true, true, std::nullopt, false},
                    true,
                    true,
                    {true, "/srv/photos", QString::fromUtf8("\u00B7 its drive isn't answering"), true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The trailing slash in "/srv/photos/" is absent from the display path, and 2500000000 bytes is
// shown as "2.5 GB free". An empty Destination then brings back the "No destination chosen" text.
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
    // isVisible is true only for a widget whose ancestors are shown too, so the bar is shown
    // before any visibility is checked.
    bar.show();
    QSignalSpy change(&bar, &BottomBar::changeClicked);
    bar.setDestination(pictures, true, true);
    EXPECT_TRUE(bar.changeButton()->isVisible());
    QTest::mouseClick(bar.changeButton(), Qt::LeftButton);
    EXPECT_EQ(change.count(), 1);

    // The rest of the test walks the button's three states: shown but disabled, hidden, and hidden
    // with no destination, where the free-space label is hidden as well.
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
    // The path repeats a folder name 8 times, far wider than the 520-pixel bar, so the label must
    // elide it.
    const QString path = "/media/someone/Backup Drive/" + QString("very long folder name/").repeated(8) + "Phone";
    bar.setDestination(BottomBarDestination{path, 1500000000}, true, true);
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();

    const QString shown = bar.pathLabel()->shownText();
    // The ellipsis U+2026 sits between the kept "/media" start and the kept "Phone" end, so the
    // middle was cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/media")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Phone")) << shown.toStdString();
    // Each other piece is at least as wide as its size hint, so only the path label gave up width.
    EXPECT_GE(bar.changeButton()->width(), bar.changeButton()->sizeHint().width());
    EXPECT_GE(trailing->width(), trailing->sizeHint().width());
    EXPECT_GE(bar.freeLabel()->width(), bar.freeLabel()->sizeHint().width());
    EXPECT_LE(trailing->geometry().right(), bar.width() - 20);
    // 53 is the 1-pixel divider plus one row of 52.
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

// The bar's pieces sit in the middle of their row, in one row and in two: none hugs the divider
// above with an empty band below it.
TEST(BottomBarWidget, EveryPieceSitsInTheMiddleOfItsRow) {
    BottomBar bar;
    // A composite trailing widget with zero margins, so the footnote and button centres follow
    // from the layout alone.
    auto* trailing = new QWidget;
    auto* footnote = new QLabel("All 25 items will cross · 4.9 MB", trailing);
    auto* start = new QPushButton("Start crossing", trailing);
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(footnote);
    layout->addWidget(start);
    bar.setTrailing(trailing);
    bar.setDestination(BottomBarDestination{"/media/someone/Backup Drive/Photos from the phone", 1500000000}, true,
                       true);
    bar.show();
    // The vertical centre of a piece in the bar's coordinates: its top-left corner mapped into the
    // bar, plus half its height.
    const auto middleInBar = [&bar](const QWidget* piece) {
        return piece->mapTo(&bar, QPoint(0, 0)).y() + piece->height() / 2.0;
    };
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "two rows" : "one row");
        bar.resize(narrow ? 360 : 1000, bar.height());
        QApplication::processEvents();
        // ASSERT ends the test if the layout mode is wrong, rather than checking centres against
        // the wrong rows.
        ASSERT_EQ(bar.hasTwoRows(), narrow);
        // Below the one-pixel divider: one row of 52, or two of 44.
        const double first = narrow ? 1 + 22 : 1 + 26;
        for (const QWidget* piece : {static_cast<QWidget*>(bar.pathLabel()), static_cast<QWidget*>(bar.freeLabel()),
                                     static_cast<QWidget*>(bar.changeButton())})
            EXPECT_NEAR(middleInBar(piece), first, 1.0) << piece->metaObject()->className();
        // In two rows the trailing content moves to the second row, centred at 67 (1 + 44 + 22);
        // in one row it shares the first row's centre of 27.
        EXPECT_NEAR(middleInBar(start), narrow ? 1 + 44 + 22 : first, 1.0);
        EXPECT_NEAR(middleInBar(footnote), narrow ? 1 + 44 + 22 : first, 1.0);
        // 89 is the divider plus two rows of 44.
        EXPECT_EQ(bar.height(), narrow ? 89 : 53);
    }
}

TEST(BottomBarWidget, ANewTrailingContentReplacesTheOld) {
    BottomBar bar;
    QPointer<QPushButton> first = new QPushButton("Cancel");
    bar.setTrailing(first);
    bar.setTrailing(new QPushButton("OK"));
    QApplication::processEvents();
    // Deletions posted with deleteLater run only when DeferredDelete events are delivered, so
    // flushing them lets the check pass whether the old content was deleted at once or deferred.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QPointer turns null once its object is destroyed.
    EXPECT_TRUE(first.isNull());
}

} // namespace
} // namespace quillomar::app
