// The crossing and landed screens: the bar, the marks, the buttons and the texts they compute, and
// what their buttons ask of the model.

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/device_header.h"
#include "app/browse/elided_label.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/text_styles.h"
#include "tests/app/browse/fake_store.h"
#include "tests/app/browse/paint_recorder.h"
#include "tests/app/model/fake_alert_presenter.h"
#include "tests/app/model/model_test_files.h"
#include "tests/app/screens/scratch_settings.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quillomar::app::testing {
namespace {

// Builds a crossing of two items from "Pixel 7" with only the byte counts varied; every other
// field keeps its default, so each test sets just what it checks.
CrossingState crossingOf(std::uint64_t landedBytes, std::uint64_t totalBytes) {
    CrossingState state;
    state.deviceName = QStringLiteral("Pixel 7");
    state.total = 2;
    state.totalBytes = totalBytes;
    state.landedBytes = landedBytes;
    return state;
}

// Settings of the test's own, in a temporary folder.
TEST(CrossingView, SwitchingToTheListHereShowsTheBrowseScreenInListModeToo) {
    // Removing the saved mode first makes the view fall back to its default, which the next line
    // expects to be the grid.
    settings().remove(browseModeKey);
    // The two empty callbacks stand for cancel and acknowledge; this test presses neither.
    CrossingView view(crossingOf(0, 10), std::nullopt, settings(), {}, {});
    EXPECT_EQ(view.mode(), BrowseMode::grid);
    view.listButton()->click();
    EXPECT_EQ(view.mode(), BrowseMode::list);
    // The click writes the choice to the shared settings as the string "list", and the second view
    // built on the same settings starts in that mode.
    EXPECT_EQ(settings().value(browseModeKey).toString(), QStringLiteral("list"));
    CrossingView next(crossingOf(0, 10), std::nullopt, settings(), {}, {});
    EXPECT_EQ(next.mode(), BrowseMode::list);
    next.gridButton()->click();
    EXPECT_EQ(settings().value(browseModeKey).toString(), QStringLiteral("grid"));
}

// The cases cover a zero total (the fraction is 0 even with 5 bytes landed, so there is no
// division by zero), an overrun (15 of 10 is held at 1) and an uneven split (1 of 3 must equal
// plain division exactly).
TEST(CrossingFraction, IsLandedOverTotalBytesEmptyForNothingAndNeverPastFull) {
    struct Case {
        std::uint64_t landed, total;
        double fraction;
    };
    for (const auto& c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{0, 10, 0}, Case{5, 10, 0.5}, Case{10, 10, 1},
                          Case{15, 10, 1}, Case{1, 3, 1.0 / 3}}) {
        // Streaming the pair names the failing case, since all cases run in one test.
        EXPECT_DOUBLE_EQ(crossingFraction(crossingOf(c.landed, c.total)), c.fraction) << c.landed << "/" << c.total;
    }
}

TEST(CrossingScreenRules, AnInterruptionDropsTheInFlightMarkAndOnlyALostPhoneShowsItDisconnected) {
    using Code = CrossingInterruption::Code;
    // One state serves every case: A has landed and B is in flight, so only the interruption and
    // the phone's return change the outcome.
    auto state = crossingOf(0, 10);
    const auto a = phoneFile("A.jpg"), b = phoneFile("B.jpg");
    state.landed = std::make_shared<const IdentitySet>(IdentitySet{a.identity()});
    state.inFlight = b.identity();

    struct Case {
        std::optional<Code> interruption;
        bool inFlightShown;
        bool connected;
        const char* action;
        // The default keeps the phone away in every case that does not name it; only the last case
        // brings it back.
        bool phoneBack = false;
    };
    for (const auto& c : {Case{std::nullopt, true, true, "Cancel"}, Case{Code::destinationUnavailable, false, true, "OK"},
                          Case{Code::deviceDisconnected, false, false, "OK"},
                          Case{Code::deviceDisconnected, false, true, "OK", true}}) {
        // Both fields are assigned on every pass, so nothing from the previous case carries over
        // into the next.
        state.interruption = c.interruption;
        state.phoneBack = c.phoneBack;
        const auto progress = crossingProgressOf(state);
        // A landed file stays landed whatever happens; only the in-flight mark drops to waiting
        // once any interruption is set.
        EXPECT_EQ(progress.state(a), CrossingItemState::landed);
        EXPECT_EQ(progress.state(b), c.inFlightShown ? CrossingItemState::inFlight : CrossingItemState::waiting);
        EXPECT_EQ(crossingPhoneConnected(state), c.connected);
        EXPECT_EQ(crossingActionTitle(state), QString::fromLatin1(c.action));
    }
}

TEST(CrossingView, TheButtonCancelsWhileRunningAndAcknowledgesOnceInterrupted) {
    int cancels = 0, acknowledgements = 0;
    // The crossing needs one month with a file so the grid and list are built with something to
    // select.
    auto state = crossingOf(0, 10);
    state.sections = std::make_shared<const std::vector<MonthSection>>(
        std::vector<MonthSection>{MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{phoneFile("A.jpg")})});
    CrossingView view(
        state, std::nullopt, settings(), [&] { ++cancels; }, [&] { ++acknowledgements; });
    // Neither the grid nor the list offers selection while a crossing is on screen.
    EXPECT_FALSE(view.grid()->hasControl()); // nothing can be selected during a crossing
    EXPECT_FALSE(view.list()->control());
    // While running, the button's only effect is the cancel callback.
    view.actionButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(acknowledgements, 0);

    // Once "Cancel" was pressed the run is stopping: nothing more to press until it ends.
    state.stopping = true;
    // Stopping keeps the title "Cancel" but disables the button, so the second click below leaves
    // the count at 1.
    view.setState(state, std::nullopt);
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(view.actionButton()->isEnabled());
    view.actionButton()->click();
    EXPECT_EQ(cancels, 1);

    // A lost phone turns the button into "OK", enables it again and routes the click to the
    // acknowledgement instead of cancel.
    state.interruption = CrossingInterruption::Code::deviceDisconnected;
    view.setState(state, std::nullopt);
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(view.header()->storageLabel()->text(), QStringLiteral("Not connected"));
    EXPECT_TRUE(view.headline()->titleLabel()->text().startsWith(QStringLiteral("Phone disconnected \u00b7 ")));
    EXPECT_TRUE(view.actionButton()->isEnabled());
    view.actionButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(acknowledgements, 1);

    // Plugged back in: shown again, and "OK" goes on from there.
    state.phoneBack = true;
    // With 64,000,000,000 and 16,000,000,000 the label reads 48.0 GB used: the second figure is
    // taken from the first, and both are shown in decimal gigabytes.
    state.storage = DeviceStorage{64'000'000'000, 16'000'000'000};
    view.setState(state, std::nullopt);
    EXPECT_EQ(view.header()->storageLabel()->text(), QStringLiteral("48.0 GB of 64.0 GB used"));
    EXPECT_TRUE(view.headline()->titleLabel()->text().startsWith(QStringLiteral("Phone reconnected \u00b7 ")));
    EXPECT_EQ(view.headline()->footnoteLabel()->text(), QStringLiteral("Click OK to continue where you left off."));
    EXPECT_EQ(view.actionButton()->text(), QStringLiteral("OK"));
    // Even with the phone back, the bottom bar's change button stays disabled.
    EXPECT_FALSE(view.bottomBar()->changeButton()->isEnabled());
}

// The view starts with no landed set; the refreshed state adds one so the list has something new
// to take.
TEST(CrossingView, ARefreshHandsTheListTheCrossingsOwnLandedSetWithoutCopyingIt) {
    auto state = crossingOf(0, 10);
    const auto a = phoneFile("A.jpg");
    state.sections = std::make_shared<const std::vector<MonthSection>>(
        std::vector<MonthSection>{MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{a})});
    CrossingView view(state, std::nullopt, settings(), {}, {});
    state.landed = std::make_shared<const IdentitySet>(IdentitySet{a.identity()});
    state.now += std::chrono::milliseconds(100);
    view.setState(state, std::nullopt);
    ASSERT_NE(view.list()->crossingProgress(), nullptr);
    // Comparing the shared pointers, not their contents, proves the list holds the very set the
    // state owns.
    EXPECT_EQ(view.list()->crossingProgress()->landed, state.landed);
    // The sections pointer is likewise kept as given rather than rebuilt.
    EXPECT_EQ(view.state().sections, state.sections);
    EXPECT_EQ(view.list()->crossingProgress()->state(a), CrossingItemState::landed);
}

// Nothing to copy leaves the bar at 0, and 12 bytes landed of 10 fills it to its maximum instead
// of running past it, as crossingFraction holds it at 1.
TEST(CrossingView, AnEmptyCrossingShowsAnEmptyBarAndOneThatOverrunsAFullOne) {
    CrossingView view(crossingOf(0, 0), std::nullopt, settings(), {}, {});
    EXPECT_EQ(view.headline()->bar()->value(), 0);
    view.setState(crossingOf(12, 10), std::nullopt);
    EXPECT_EQ(view.headline()->bar()->value(), view.headline()->bar()->maximum());
}

// Two months of two files each.
CrossingState crossingWithFiles() {
    // April is listed first, so section 0 holds C and D and section 1 holds A and B; the tests
    // below index into them that way.
    auto state = crossingOf(0, 10);
    state.sections = std::make_shared<const std::vector<MonthSection>>(std::vector<MonthSection>{
        MonthSection(utc(2024, 4, 1), std::vector<MediaFile>{phoneFile("C.jpg"), phoneFile("D.jpg")}),
        MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{phoneFile("A.jpg"), phoneFile("B.jpg")})});
    return state;
}

TEST(CrossingView, TheViewOnScreenPaintsEveryThumbnailThatArrives) {
    // Starting from no saved mode puts the view in the grid first, which the grid checks below
    // rely on.
    settings().remove(browseModeKey);
    FakeStore store;
    ThumbnailLoader loader(store.request());
    const auto state = crossingWithFiles();
    // As the root view does: the browse screen held the loader, the crossing screen takes it, then
    // the browse screen lets go of it.
    BrowseView before(Calendar::utc(), settings());
    // The order of the next calls is the hand-over under test: the old screen holds the loader,
    // the new one takes it, and only then does the old one let go.
    before.setPictures(&loader);
    CrossingView view(state, std::nullopt, settings(), {}, {});
    view.resize(900, 600);
    view.show();
    view.setPictures(&loader);
    before.setPictures(nullptr);
    QApplication::processEvents();

    PaintRecorder grid;
    view.grid()->viewport()->installEventFilter(&grid);
    QApplication::processEvents();
    // Clearing what was recorded during the first paints leaves only repaints caused by the answer
    // below.
    grid.painted = {};
    // Section 0, file 1 is D, shown at row 0, column 1 of the grid; its tile's centre must be
    // among the repainted points.
    FakeStore::answer(store.last((*state.sections)[0].files()[1]), picture());
    QApplication::processEvents();
    EXPECT_TRUE(grid.painted.contains(view.grid()->tileViewportRect(0, 1).center().toPoint()));

    // A switch of mode hands the arrivals to the list.
    view.listButton()->click();
    QApplication::processEvents();
    PaintRecorder list;
    view.list()->viewport()->installEventFilter(&list);
    QApplication::processEvents();
    list.painted = {};
    FakeStore::answer(store.last((*state.sections)[1].files()[0]), picture());
    QApplication::processEvents();
    const QModelIndex row = view.list()->listModel()->fileIndex(1, 0, 0);
    EXPECT_TRUE(list.painted.contains(view.list()->visualRect(row).center()));
}

TEST(CrossingView, AScreenThatLetGoOfTheLoaderAsksItNothingMoreAndHearsNothingMore) {
    settings().remove(browseModeKey);
    FakeStore store;
    ThumbnailLoader loader(store.request());
    // Held by a unique_ptr so the screen can be destroyed in the middle of the test while the
    // loader lives on.
    auto view = std::make_unique<CrossingView>(crossingWithFiles(), std::nullopt, settings(), std::function<void()>(),
                                               std::function<void()>());
    view->resize(900, 600);
    view->show();
    view->setPictures(&loader);
    QApplication::processEvents();
    // A request still open when the screen goes.
    const auto open = std::find_if(store.asked.begin(), store.asked.end(),
                                   [](const FakeStore::Asked& asked) { return !asked.stop.stop_requested(); });
    ASSERT_NE(open, store.asked.end());

    // The root view lets go of the screen before it goes (the crossing landed, say).
    view->setPictures(nullptr);
    EXPECT_TRUE(store.live().empty());
    view.reset();
    // Answering the old request after the screen is gone must reach nobody: the loader counts no
    // answer.
    FakeStore::answer(*open, picture());
    EXPECT_EQ(loader.answerCount(), 0u);
}

TEST(CrossingView, AMonthCollapsedInOneModeIsCollapsedInTheOther) {
    // The grid and list share one set of collapsed months, keyed by each section's id.
    CrossingView view(crossingWithFiles(), std::nullopt, settings(), {}, {});
    const auto& sections = *view.state().sections;
    // Collapsing month 0 in the grid shows up in the list, and collapsing month 1 in the list adds
    // to the grid's set rather than replacing it.
    view.grid()->setExpanded(0, false);
    EXPECT_EQ(view.list()->collapsed(), (std::set<std::string>{sections[0].id()}));
    view.list()->setMonthExpanded(1, false);
    EXPECT_EQ(view.grid()->collapsed(), (std::set<std::string>{sections[0].id(), sections[1].id()}));
}

TEST(CrossingView, TheListHasTheBrowseScreensPaddingSoItStaysPutWhenACrossingStarts) {
    // The list mode is forced through settings and removed at the end, so later tests start from
    // the default again.
    settings().setValue(browseModeKey, QStringLiteral("list"));
    CrossingView view(crossingWithFiles(), std::nullopt, settings(), {}, {});
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    const QRect list(view.list()->mapTo(&view, QPoint(0, 0)), view.list()->size());
    EXPECT_EQ(list.left(), 20);
    EXPECT_EQ(view.width() - (list.right() + 1), 20);
    // QRect's bottom is inclusive, hence the +1: the list starts on the first row below the
    // headline.
    EXPECT_EQ(list.top(), view.headline()->geometry().bottom() + 1);
    // The gap between the list and the bottom bar matches the 20-pixel side padding.
    EXPECT_EQ(view.bottomBar()->y() - (list.bottom() + 1), 20);
    settings().remove(browseModeKey);
}

TEST(LandedTexts, TheDeleteButtonAndTheDeletionCount) {
    const auto en = english();
    // One item is singular and zero takes the plural; in English 1234 is grouped with a comma.
    EXPECT_EQ(deleteFromPhoneTitle(1, en), q("Delete 1 item from phone…"));
    EXPECT_EQ(deleteFromPhoneTitle(0, en), q("Delete 0 items from phone…"));
    EXPECT_EQ(deleteFromPhoneTitle(1234, en), q("Delete 1,234 items from phone…"));
    // A count is written as the default locale writes it.
    const QLocale before;
    // The default locale is restored straight after the call, so German grouping cannot reach
    // later checks or tests; the words stay English while the digits follow German ("1.234").
    QLocale::setDefault(german());
    const QString inGerman = deleteFromPhoneTitle(1234, german());
    QLocale::setDefault(before);
    EXPECT_EQ(inGerman, q("Delete 1.234 items from phone…"));
    EXPECT_EQ(deletingCountText(0, 0, en), q("0 of 0"));
    EXPECT_EQ(deletingCountText(1200, 4000, en), q("1,200 of 4,000"));
    // A run with nothing to delete still gets a maximum of 1, so its bar has a non-zero range; any
    // other count is its own maximum.
    EXPECT_EQ(deletingBarMaximum(0), 1);
    EXPECT_EQ(deletingBarMaximum(7), 7);
}

TEST(LandedTexts, AFailedFileWithoutADateIsUndated) {
    // A file dated 14 March 2024 is named by month and year; one without a date shows "Undated",
    // and the reason is passed through verbatim.
    const auto calendar = Calendar::named("UTC");
    const CrossingFailure dated{phoneFile("A.jpg", 10, utc(2024, 3, 14)), CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")};
    const CrossingFailure undated{phoneFile("B.jpg", 10, std::nullopt), CrossingFailure::Kind::copy(), Sentence::verbatim("Gone.")};
    EXPECT_EQ(failedItemTexts(dated, calendar, english()), (FailedItemTexts{q("A.jpg"), q("March 2024"), q("Read error.")}));
    EXPECT_EQ(failedItemTexts(undated, calendar, english()), (FailedItemTexts{q("B.jpg"), q("Undated"), q("Gone.")}));
}

class LandedViewTest : public ::testing::Test {
protected:
    // Every test starts from two landed files, A and B, totalling 2000 bytes, with no failures
    // unless a test adds some.
    LandedViewTest() {
        state.deviceName = QStringLiteral("Pixel 7");
        state.landed = std::make_shared<const std::vector<MediaFile>>(
            std::vector<MediaFile>{phoneFile("A.jpg"), phoneFile("B.jpg")});
        state.landedBytes = 2000;
        state.destinationPath = QStringLiteral("~/Pictures");
    }
    LandedView::Actions actions() {
        // The callbacks come in the order reveal, free space, try again, done, each bumping its
        // own counter.
        return {[this] { ++reveals; }, [this] { ++frees; }, [this] { ++tries; }, [this] { ++dones; }};
    }

    LandedState state;
    const Destination destination{"/home/ann/Pictures", std::uint64_t{5'000'000}, QStringLiteral("Home")};
    FakeAlertPresenter presenter;
    int reveals = 0, frees = 0, tries = 0, dones = 0;
};

TEST_F(LandedViewTest, WithoutFailuresThereIsNoListAndRevealNeedsADestination) {
    // Without a destination the reveal button is disabled; setState with one enables it.
    LandedView view(state, std::nullopt, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    // A state with no failures hides the failure list entirely.
    EXPECT_FALSE(view.failures()->isVisible());
    EXPECT_FALSE(view.revealButton()->isEnabled());
    EXPECT_EQ(view.revealButton()->text(), QStringLiteral("Show in File Manager"));
    view.setState(state, destination);
    ASSERT_TRUE(view.revealButton()->isEnabled());
    view.revealButton()->click();
    view.doneButton()->click();
    EXPECT_EQ(reveals, 1);
    EXPECT_EQ(dones, 1);
}

TEST_F(LandedViewTest, FailuresStartCollapsedWithTryAgainBesideThem) {
    // One failed file makes the disclosure read "Show 1 item" and start closed, while "Try again"
    // can be pressed without opening it.
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
        {phoneFile("C.jpg", 10, std::nullopt), CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")}});
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(view.failures()->isVisible());
    EXPECT_EQ(view.failures()->toggle()->text(), QStringLiteral("Show 1 item"));
    EXPECT_FALSE(view.failures()->rows()->isVisible());
    view.failures()->tryAgainButton()->click();
    EXPECT_EQ(tries, 1);
    view.failures()->toggle()->click();
    EXPECT_TRUE(view.failures()->rows()->isVisible());
    // A refresh keeps the list open.
    view.setState(state, destination);
    EXPECT_TRUE(view.failures()->isExpanded());
}

// Tab goes down the column (with "Stop" while deleting from a phone that does not answer), then to
// "Done" in the bottom bar, and round again.
TEST_F(LandedViewTest, TabGoesDownTheColumnThenToDone) {
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
        {phoneFile("C.jpg", 10, std::nullopt), CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")}});
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    view.activateWindow();
    // Key presses only move focus in an active window, so the test waits for that before walking.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Each walk starts on the reveal button and presses Tab once per expected widget; the last
    // entry is the reveal button again, proving the order wraps round.
    const auto walk = [&view](const std::vector<QWidget*>& expected) {
        view.revealButton()->setFocus(Qt::TabFocusReason);
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next)
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        }
    };
    walk({view.failures()->toggle(), view.failures()->tryAgainButton(), view.freeSpaceBox()->deleteButton(),
          view.doneButton(), view.revealButton()});
    // Deleting from a phone that does not answer: "Stop" stands where "Delete…" stood.
    state.freeSpace = LandedState::FreeSpacePhase::deleting(3, -1, true);
    view.setState(state, destination);
    ASSERT_TRUE(view.freeSpaceBox()->stopButton()->isVisible());
    walk({view.failures()->toggle(), view.failures()->tryAgainButton(), view.freeSpaceBox()->stopButton(),
          view.doneButton(), view.revealButton()});
}

// The column is one leading-aligned stack: the disclosure's chevron starts on the edge where the
// headline, "Show in File Manager" and "Try again" start, closed or open.
// A destination path too long for a line keeps both its ends and loses its middle, the whole path in
// the tooltip, instead of wrapping over the screen; a short one is shown whole, on one line.
TEST_F(LandedViewTest, AVeryLongDestinationLosesItsMiddleAndKeepsItsEnds) {
    QString path = QStringLiteral("/media/ann/Backup Drive");
    // Twelve long folder names make the path far wider than the 900-pixel window.
    for (int i = 0; i < 12; ++i) path += QStringLiteral("/a folder with a long name %1").arg(i);
    path += QStringLiteral("/Phone");
    state.destinationPath = path;
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    PathSentenceLabel* footnote = view.footnoteLabel();
    EXPECT_EQ(footnote->text(), state.footnote());
    // The shown path keeps its start and its end and puts the U+2026 ellipsis in the middle; the
    // tooltip carries the whole path.
    const QString shown = footnote->shownPath();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/media/ann/"))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Phone"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_EQ(footnote->elidedToolTip(), path);
    // The sentence and its path take two lines at most.
    EXPECT_LE(footnote->height(), 2 * footnote->fontMetrics().lineSpacing() + 2);

    // A short path is shown unchanged with no tooltip and fits on a single line, allowing 2 pixels
    // of slack.
    state.destinationPath = QStringLiteral("~/Pictures/Phone photos");
    view.setState(state, destination);
    QApplication::processEvents();
    EXPECT_EQ(footnote->shownPath(), state.destinationPath);
    EXPECT_TRUE(footnote->elidedToolTip().isEmpty());
    EXPECT_LE(footnote->height(), footnote->fontMetrics().lineSpacing() + 2);
}

TEST_F(LandedViewTest, TheFailureDisclosureStartsOnTheColumnsLeftEdge) {
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
        {phoneFile("C.jpg", 10, std::nullopt), CrossingFailure::Kind::copy(), Sentence::verbatim("Read error.")}});
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    const auto left = [&view](const QWidget* widget) { return widget->mapTo(&view, QPoint(0, 0)).x(); };
    QToolButton* toggle = view.failures()->toggle();
    // The title's left edge is the reference that the reveal and "Try again" buttons must share.
    const int edge = left(view.titleLabel());
    EXPECT_EQ(left(view.revealButton()), edge);
    EXPECT_EQ(left(view.failures()->tryAgainButton()), edge);
    for (const bool open : {false, true}) {
        view.failures()->setExpanded(open);
        QApplication::processEvents();
        const QImage image = toggle->grab().toImage();
        // The top-right pixel of the toggle is taken as its background; the first column holding
        // any other colour is where the chevron begins.
        const QColor background = image.pixelColor(image.width() - 1, 0);
        int painted = image.width();
        // The inner break only leaves the row loop; the outer loop's condition stops once a
        // painted column has been found, and width means nothing was painted.
        for (int x = 0; x < image.width() && painted == image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background) {
                    painted = x;
                    break;
                }
        // The chevron may start at most one pixel right of the column's edge, both closed and
        // open.
        EXPECT_LE(left(toggle) + painted, edge + 1) << (open ? "open" : "closed");
    }
}

TEST_F(LandedViewTest, ALongFailedNameLosesItsMiddleAndNoRowRunsPastTheScreen) {
    // The name is 23 characters of prefix, 147 'x' and ".jpg": 23 + 147 + 4 = 174.
    const std::string name = "PXL_20240314_123456789_" + std::string(147, 'x') + ".jpg";
    ASSERT_EQ(name.size(), 174u);
    state.failures = std::make_shared<const std::vector<CrossingFailure>>(std::vector<CrossingFailure>{
        {phoneFile(name, 10, utc(2024, 3, 14)), CrossingFailure::Kind::copy(), Sentence::verbatim("Could not read " + name + ".")}});
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    view.failures()->setExpanded(true);
    QApplication::processEvents();

    const auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QWidget* viewport = scroll->viewport();
    // The scroll area's content must be no wider than its viewport, so no row can push a
    // horizontal scroll.
    EXPECT_LE(scroll->widget()->width(), viewport->width());
    // Takes each widget's top-right corner in viewport coordinates to test where its text ends.
    const auto right = [viewport](const QWidget* widget) { return widget->mapTo(viewport, widget->rect().topRight()).x(); };

    auto* shownName = view.failures()->rows()->findChild<ElidedLabel*>();
    ASSERT_NE(shownName, nullptr);
    EXPECT_EQ(shownName->text(), QString::fromStdString(name));
    // The name keeps its start and end around the ellipsis, with the whole name in the tooltip.
    EXPECT_TRUE(shownName->shownText().startsWith(QStringLiteral("PXL_2024"))) << qPrintable(shownName->shownText());
    EXPECT_TRUE(shownName->shownText().endsWith(QStringLiteral("x.jpg"))) << qPrintable(shownName->shownText());
    EXPECT_TRUE(shownName->shownText().contains(QChar(0x2026)));
    EXPECT_EQ(shownName->elidedToolTip(), QString::fromStdString(name));
    // Every text of the row ends inside the viewport; the month is whole and the reason, which
    // holds the name, wraps onto as many lines as it needs.
    for (const QLabel* label : view.failures()->rows()->findChildren<QLabel*>()) {
        EXPECT_LT(right(label), viewport->width()) << qPrintable(label->text());
        if (label->text() == QStringLiteral("March 2024")) {
            // The month label must get at least its hinted width so it is never cut, and any label
            // that wraps must be given the height its width needs.
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
        if (label->hasHeightForWidth()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->text());
        }
    }
}

TEST_F(LandedViewTest, TheDeleteButtonOnlyAsksAndOnlyDeleteFreesSpace) {
    LandedView view(state, destination, actions(), &presenter);
    // The button counts the two landed files, and its click only shows the confirmation; frees
    // stays 0.
    EXPECT_EQ(view.freeSpaceBox()->deleteButton()->text(), q("Delete 2 items from phone…"));

    view.freeSpaceBox()->deleteButton()->click();
    EXPECT_EQ(frees, 0);
    FakeAlertPresenter::settle();
    ASSERT_TRUE(presenter.current());
    // The alert shown is exactly the one the state builds for its confirmation.
    EXPECT_EQ(*presenter.current(), state.confirmation());
    // Escape dismisses the alert without deleting, clears the view's pending confirmation and
    // leaves the button visible to be pressed again.
    presenter.pressEscape();
    FakeAlertPresenter::settle();
    EXPECT_EQ(frees, 0);
    EXPECT_FALSE(view.confirmation());
    EXPECT_TRUE(view.freeSpaceBox()->deleteButton()->isVisibleTo(&view));

    view.freeSpaceBox()->deleteButton()->click();
    FakeAlertPresenter::settle();
    // Pressing the alert's first button is what calls the free-space action.
    presenter.click(0);
    FakeAlertPresenter::settle();
    EXPECT_EQ(frees, 1);
}

TEST_F(LandedViewTest, TheBoxFollowsThePhases) {
    LandedView view(state, destination, actions(), &presenter);
    auto* box = view.freeSpaceBox();

    // Deleting with nothing left shows the bar at 0 of a maximum of 1, matching
    // deletingBarMaximum(0) and "0 of 0".
    state.landed = std::make_shared<const std::vector<MediaFile>>();
    state.freeSpace = LandedState::FreeSpacePhase::deleting(0);
    view.setState(state, destination);
    EXPECT_FALSE(box->deleteButton()->isVisibleTo(&view));
    EXPECT_TRUE(box->bar()->isVisibleTo(&view));
    EXPECT_EQ(box->bar()->maximum(), 1);
    EXPECT_EQ(box->bar()->value(), 0);
    EXPECT_EQ(box->countLabel()->text(), QStringLiteral("0 of 0"));

    // A finished run that kept nothing hides the button, the bar and the kept label, leaving only
    // the body text.
    state.freeSpace = LandedState::FreeSpacePhase::finished(FreeSpaceOutcome(2, 0, {}, std::nullopt));
    view.setState(state, destination);
    EXPECT_FALSE(box->deleteButton()->isVisibleTo(&view));
    EXPECT_FALSE(box->bar()->isVisibleTo(&view));
    EXPECT_FALSE(box->keptLabel()->isVisibleTo(&view));
    EXPECT_EQ(box->bodyLabel()->text(), state.freeSpaceBody());

    // A run that kept something shows the kept label with the outcome's footnote.
    state.freeSpace = LandedState::FreeSpacePhase::finished(FreeSpaceOutcome(1, 1, {q("Refused.")}, std::nullopt));
    view.setState(state, destination);
    ASSERT_TRUE(box->keptLabel()->isVisibleTo(&view));
    EXPECT_EQ(box->keptLabel()->text(), *state.freeSpace.outcome()->keptFootnote());

    // Once a run has happened the box never offers the deletion again, and a click asks nothing.
    box->deleteButton()->click();
    FakeAlertPresenter::settle();
    EXPECT_TRUE(presenter.shown.empty());
}

// After a run that left files the phone would not delete (locked), the box offers those again,
// under what was kept, and asks before deleting them.
TEST_F(LandedViewTest, FilesThePhoneWouldNotDeleteAreOfferedAgain) {
    FreeSpaceOutcome outcome(0, 2, {q("The phone would not let 2 items be deleted.")}, std::nullopt);
    // Giving the outcome both landed files as still to delete brings the button back with a count
    // of 2, placed below the kept label.
    outcome.stillToDelete = *state.landed;
    state.freeSpace = LandedState::FreeSpacePhase::finished(outcome);
    LandedView view(state, destination, actions(), &presenter);
    view.resize(900, 600);
    view.show();
    auto* box = view.freeSpaceBox();
    ASSERT_TRUE(box->deleteButton()->isVisible());
    EXPECT_EQ(box->deleteButton()->text(), q("Delete 2 items from phone…"));
    EXPECT_GT(box->deleteButton()->y(), box->keptLabel()->y());

    box->deleteButton()->click();
    FakeAlertPresenter::settle();
    ASSERT_TRUE(presenter.current());
    // The confirmation names the count, the word "landed" and the device.
    EXPECT_EQ(presenter.current()->title, q("Delete 2 landed items from Pixel 7?"));
    presenter.click(0);
    FakeAlertPresenter::settle();
    EXPECT_EQ(frees, 1);
}

} // namespace
} // namespace quillomar::app::testing
