// The screens and the keyboard: each screen appears with the focus on its first control (its
// default button where it draws one and has no files), Return and Enter press the focused button or
// else the screen's default one (never a button that comes up under a held key), and the delete
// sheet answers Return with "Cancel" whatever has the focus.

#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/select_menu_button.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/root_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/screen_keys.h"
#include "tests/app/model/model_harness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

namespace quillomar::app::testing {
namespace {

// Builds a model through ModelHarness and shows a RootView in an active window with fades off;
// press sends a key to whatever has the focus, as the keyboard would.
class ScreenKeys : public ModelHarness {
protected:
    void SetUp() override {
        // With fades off, showScreen switches at once, so settle() sees the new screen. The switch
        // is static, so TearDown turns it back on for other tests.
        RootView::setFadesEnabled(false);
        auto withServices = services();
        // Revealing a folder only counts, so "Show in File Manager" pressed by a key opens no file
        // manager.
        withServices.revealFolder = [this](const std::filesystem::path&) { ++reveals; };
        // Kept so cases can write the browse mode key before a screen is shown.
        settings = withServices.settings;
        makeModel(withServices);
        root = std::make_unique<RootView>(*model, *settings);
        root->resize(900, 600);
        root->show();
        root->activateWindow();
        // Focus and key handling follow the active window; asserting here makes slow activation
        // fail at setup rather than in a focus check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        settle();
    }
    void TearDown() override {
        // The view goes before the harness tears down the model and services it was built on.
        root.reset();
        RootView::setFadesEnabled(true);
        ModelHarness::TearDown();
    }

    // One month of two phone files, A.jpg and B.jpg, used by both the browse and the crossing
    // screens.
    static std::shared_ptr<const std::vector<MonthSection>> months() {
        return std::make_shared<const std::vector<MonthSection>>(std::vector<MonthSection>{
            MonthSection(utc(2024, 3, 1), std::vector<MediaFile>{phoneFile("A.jpg"), phoneFile("B.jpg")})});
    }
    // oneSelected includes A.jpg only: 1 of 2 new files, 1000 of 2000 bytes. With nothing selected
    // the cases expect Return on the grid to press nothing.
    static Screen browseScreen(bool oneSelected) {
        BrowseScreen browse;
        browse.deviceName = QStringLiteral("Pixel 7");
        browse.sections = months();
        Selection selection;
        if (oneSelected) selection.setIncluded((*browse.sections)[0].files()[0], true);
        browse.selection = std::make_shared<const Selection>(selection);
        browse.newCount = browse.totalCount = 2;
        browse.newBytes = 2000;
        browse.selectedCount = oneSelected ? 1 : 0;
        browse.selectedBytes = oneSelected ? 1000 : 0;
        return Screen::browse(browse);
    }
    // An interrupted crossing draws OK as its default, while a running one draws no default, as
    // the cases below expect.
    static Screen crossingScreen(bool interrupted) {
        CrossingState crossing;
        crossing.deviceName = QStringLiteral("Pixel 7");
        crossing.sections = months();
        crossing.total = 2;
        crossing.totalBytes = 2000;
        crossing.landed = std::make_shared<const IdentitySet>();
        if (interrupted) crossing.interruption = CrossingInterruption::Code::destinationUnavailable;
        return Screen::crossing(crossing);
    }
    // The offered phase is the one that draws the "Delete … from phone" button that the cases
    // focus.
    static Screen landedScreen(LandedState::FreeSpacePhase freeSpace = LandedState::FreeSpacePhase::offered()) {
        LandedState landed;
        landed.deviceName = QStringLiteral("Pixel 7");
        landed.landed = std::make_shared<const std::vector<MediaFile>>(std::vector<MediaFile>{phoneFile("A.jpg")});
        landed.freeSpace = std::move(freeSpace);
        return Screen::landed(landed);
    }

    // Per the cases, a scan stopped because the data folder is full draws Try again as its
    // default.
    static Screen stoppedScanningScreen() {
        ScanningScreen scanning{QStringLiteral("Pixel 7"), std::nullopt, 0, 0};
        scanning.dataFolderProblem =
            DataFolderProblem{"/media/ann/STICK/Quillomar", DataFolderProblem::Reason::full, {}};
        return Screen::scanning(scanning);
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // autoRepeat marks both events as repeats of a held key, the case the held Enter test checks.
    void press(Qt::Key key, bool autoRepeat = false) {
        QWidget* target = focused() != nullptr ? focused() : root.get();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        // The focus is looked up again for the release, because the press may have moved it to a
        // sheet or to a new screen.
        QApplication::sendEvent(focused() != nullptr ? focused() : root.get(), &up);
        // Lets clicks, queued screen changes and sheets run before the test reads its spies.
        settle();
    }

    std::shared_ptr<QSettings> settings;
    std::unique_ptr<RootView> root;
    int reveals = 0;
};

TEST_F(ScreenKeys, EachScreenAppearsWithTheFocusOnItsFirstControl) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Screen screen;
        std::function<QWidget*(QWidget*)> expected;
    };
    const Case cases[] = {
        {"browse, grid", [this] { settings->setValue(browseModeKey, QStringLiteral("grid")); }, browseScreen(true),
         [](QWidget* s) -> QWidget* { return static_cast<BrowseView*>(s)->grid(); }},
        {"browse, list", [this] { settings->setValue(browseModeKey, QStringLiteral("list")); }, browseScreen(true),
         [](QWidget* s) -> QWidget* { return static_cast<BrowseView*>(s)->list(); }},
        {"crossing", [this] { settings->setValue(browseModeKey, QStringLiteral("grid")); }, crossingScreen(false),
         [](QWidget* s) -> QWidget* { return static_cast<CrossingView*>(s)->grid(); }},
        {"landed: the default Done", {}, landedScreen(),
         [](QWidget* s) -> QWidget* { return static_cast<LandedView*>(s)->doneButton(); }},
        {"busy", {}, Screen::busy(InterfaceHolder::cameraService()),
         [](QWidget* s) -> QWidget* { return static_cast<PhoneBusyView*>(s)->tryAgainButton(); }},
        {"scanning", {}, Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 3, 0}),
         [](QWidget* s) -> QWidget* { return static_cast<ScanningView*>(s)->cancelButton(); }},
        {"scanning stopped by the data folder: the default Try again", {}, stoppedScanningScreen(),
         [](QWidget* s) -> QWidget* { return static_cast<ScanningView*>(s)->tryAgainButton(); }},
    };
    // Each case starts from the empty screen, so the screen under test is created anew and not
    // refreshed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->showScreen(Screen::empty());
        // The browse mode must be written before the screen is shown: it decides whether the grid
        // or the list is drawn and focused.
        if (c.prepare) c.prepare();
        root->showScreen(c.screen);
        settle();
        ASSERT_NE(focused(), nullptr);
        // The class name tells which widget took the focus when it is the wrong one.
        EXPECT_EQ(focused(), c.expected(root->currentScreen())) << focused()->metaObject()->className();
    }
    // A screen without controls leaves nothing of the screen before focused.
    root->showScreen(Screen::empty());
    settle();
    // Passes when nothing has the focus, the focused widget is hidden, or it lies outside the root
    // view.
    EXPECT_TRUE(focused() == nullptr || !focused()->isVisible() || root->isAncestorOf(focused()) == false);
}

// Which button a key presses: the focused one for Return, Enter and Space, else the screen's
// default one for Return and Enter, else none; never two.
TEST_F(ScreenKeys, ReturnPressesTheFocusedButtonOrElseTheDefaultOne) {
    using Pick = std::function<QWidget*(QWidget*)>;
    const auto browse = [](QWidget* s) { return static_cast<BrowseView*>(s); };
    const auto crossing = [](QWidget* s) { return static_cast<CrossingView*>(s); };
    const auto landed = [](QWidget* s) { return static_cast<LandedView*>(s); };
    struct Case {
        const char* name;
        Screen screen;
        Pick focusOn;
        Qt::Key key;
        Pick pressed; // none: no button
    };
    // Each case gives the widget to focus, the key, and the one button expected to click; an empty
    // pressed means none may.
    const Case cases[] = {
        {"Show in File Manager", landedScreen(), [&](QWidget* s) -> QWidget* { return landed(s)->revealButton(); },
         Qt::Key_Return, [&](QWidget* s) -> QWidget* { return landed(s)->revealButton(); }},
        {"Delete 1 item from phone…", landedScreen(),
         [&](QWidget* s) -> QWidget* { return landed(s)->freeSpaceBox()->deleteButton(); }, Qt::Key_Enter,
         [&](QWidget* s) -> QWidget* { return landed(s)->freeSpaceBox()->deleteButton(); }},
        {"Done, the default, focused", landedScreen(), [&](QWidget* s) -> QWidget* { return landed(s)->doneButton(); },
         Qt::Key_Return, [&](QWidget* s) -> QWidget* { return landed(s)->doneButton(); }},
        {"Change…", browseScreen(true), [&](QWidget* s) -> QWidget* { return browse(s)->bottomBar()->changeButton(); },
         Qt::Key_Return, [&](QWidget* s) -> QWidget* { return browse(s)->bottomBar()->changeButton(); }},
        {"Space on Change…", browseScreen(true),
         [&](QWidget* s) -> QWidget* { return browse(s)->bottomBar()->changeButton(); }, Qt::Key_Space,
         [&](QWidget* s) -> QWidget* { return browse(s)->bottomBar()->changeButton(); }},
        {"the crossing's Cancel", crossingScreen(false),
         [&](QWidget* s) -> QWidget* { return crossing(s)->actionButton(); }, Qt::Key_Return,
         [&](QWidget* s) -> QWidget* { return crossing(s)->actionButton(); }},
        {"the grid: the default Start crossing", browseScreen(true),
         [&](QWidget* s) -> QWidget* { return browse(s)->grid(); }, Qt::Key_Return,
         [&](QWidget* s) -> QWidget* { return browse(s)->startButton(); }},
        {"a month's checkbox: Start crossing", browseScreen(true),
         [&](QWidget* s) -> QWidget* { return browse(s)->grid()->header(0)->checkbox(); }, Qt::Key_Enter,
         [&](QWidget* s) -> QWidget* { return browse(s)->startButton(); }},
        {"the grid with nothing selected: nothing", browseScreen(false),
         [&](QWidget* s) -> QWidget* { return browse(s)->grid(); }, Qt::Key_Return, {}},
        {"the running crossing's files: nothing", crossingScreen(false),
         [&](QWidget* s) -> QWidget* { return crossing(s)->grid(); }, Qt::Key_Return, {}},
        {"the interrupted crossing's files: the default OK", crossingScreen(true),
         [&](QWidget* s) -> QWidget* { return crossing(s)->grid(); }, Qt::Key_Return,
         [&](QWidget* s) -> QWidget* { return crossing(s)->actionButton(); }},
        {"the List button", browseScreen(true), [&](QWidget* s) -> QWidget* { return browse(s)->listButton(); },
         Qt::Key_Return, [&](QWidget* s) -> QWidget* { return browse(s)->listButton(); }},
    };
    // "Change…" asks for a folder: the question is cancelled.
    for (int i = 0; i < 4; ++i) chooser->answers.push_back(std::nullopt);
    // Every case forces grid mode and rebuilds the screen from empty, so focus and default state
    // from the previous case cannot carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(browseModeKey, QStringLiteral("grid"));
        root->showScreen(Screen::empty());
        root->showScreen(c.screen);
        settle();
        QWidget* screen = root->currentScreen();
        QWidget* target = c.focusOn(screen);
        ASSERT_NE(target, nullptr);
        // TabFocusReason makes this a focus the user gave, as Tab would.
        target->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), target);
        // Every button of the screen is watched, so a second button clicking alongside the
        // expected one fails the case.
        std::vector<std::pair<QAbstractButton*, std::unique_ptr<QSignalSpy>>> spies;
        for (auto* button : screen->findChildren<QAbstractButton*>())
            spies.emplace_back(button, std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
        press(c.key);
        std::vector<QAbstractButton*> clicked;
        for (const auto& [button, spy] : spies)
            if (!spy->isEmpty()) clicked.push_back(button);
        if (c.pressed) {
            ASSERT_EQ(clicked.size(), 1u);
            EXPECT_EQ(clicked[0], c.pressed(screen)) << clicked[0]->text().toStdString();
        } else {
            // The button text is read only when the check fails, that is, when clicked holds a
            // button.
            EXPECT_TRUE(clicked.empty()) << clicked.front()->text().toStdString();
        }
        // A sheet the button raised goes before the next case.
        for (auto* box : root->findChildren<QMessageBox*>()) box->done(0);
        settle();
        // A closed sheet leaves activation elsewhere; the root window is made active again before
        // the next case sends keys.
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
}

// Where a screen draws a default button, Return pressed as it comes up presses that one and no
// other, also where a refresh draws it; a refresh that draws the same default keeps the focus the
// user gave.
TEST_F(ScreenKeys, ReturnAsAScreenComesUpPressesTheDefaultItDraws) {
    using Pick = std::function<QWidget*(QWidget*)>;
    const Pick cancelScan = [](QWidget* s) -> QWidget* { return static_cast<ScanningView*>(s)->cancelButton(); };
    const Pick retryScan = [](QWidget* s) -> QWidget* { return static_cast<ScanningView*>(s)->tryAgainButton(); };
    struct Case {
        const char* name;
        std::optional<Screen> before; // shown first, of the same kind: the screen is refreshed
        Pick focusBefore;             // given the focus on the screen before, as Tab would
        Screen screen;
        Pick drawn;   // the default drawn
        Pick pressed; // what Return presses
    };
    const Case cases[] = {
        {"landed: Done", std::nullopt, {}, landedScreen(),
         [](QWidget* s) -> QWidget* { return static_cast<LandedView*>(s)->doneButton(); },
         [](QWidget* s) -> QWidget* { return static_cast<LandedView*>(s)->doneButton(); }},
        {"browse: Start crossing", std::nullopt, {}, browseScreen(true),
         [](QWidget* s) -> QWidget* { return static_cast<BrowseView*>(s)->startButton(); },
         [](QWidget* s) -> QWidget* { return static_cast<BrowseView*>(s)->startButton(); }},
        {"interrupted crossing: OK", std::nullopt, {}, crossingScreen(true),
         [](QWidget* s) -> QWidget* { return static_cast<CrossingView*>(s)->actionButton(); },
         [](QWidget* s) -> QWidget* { return static_cast<CrossingView*>(s)->actionButton(); }},
        {"scanning stopped by the data folder: Try again", std::nullopt, {}, stoppedScanningScreen(), retryScan,
         retryScan},
        {"a scan that stops while Cancel has the focus: Try again",
         Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 3, 0}), cancelScan, stoppedScanningScreen(),
         retryScan, retryScan},
        {"a stopped scan refreshed after Tab went to Cancel: Cancel", stoppedScanningScreen(), cancelScan,
         stoppedScanningScreen(), retryScan, cancelScan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(browseModeKey, QStringLiteral("grid"));
        root->showScreen(Screen::empty());
        // With a before screen of the same kind, the case screen is a refresh; the focus given
        // here checks whether the refresh keeps it or moves it to the drawn default.
        if (c.before) {
            root->showScreen(*c.before);
            settle();
            QWidget* target = c.focusBefore(root->currentScreen());
            target->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(focused(), target);
        }
        root->showScreen(c.screen);
        settle();
        QWidget* screen = root->currentScreen();
        // The drawn default is checked apart from what Return presses; in the last case they
        // differ, Try again drawn and Cancel pressed.
        EXPECT_EQ(shownDefaultButton(screen), c.drawn(screen));
        std::vector<std::pair<QAbstractButton*, std::unique_ptr<QSignalSpy>>> spies;
        for (auto* button : screen->findChildren<QAbstractButton*>())
            spies.emplace_back(button, std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
        press(Qt::Key_Return);
        std::vector<QAbstractButton*> clicked;
        for (const auto& [button, spy] : spies)
            if (!spy->isEmpty()) clicked.push_back(button);
        // Exactly one button of the screen must click.
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(clicked[0], c.pressed(screen)) << clicked[0]->text().toStdString();
        for (auto* box : root->findChildren<QMessageBox*>()) box->done(0);
        settle();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
}

// Delete, pressed by keyboard, goes while the phone's files are deleted: the focus it had is given
// to the default the screen draws, not to a neighbour the user never chose, so that Enter presses
// "Done" once they are deleted, not "Show in File Manager".
TEST_F(ScreenKeys, TheFocusOfAButtonThatGoesReturnsToTheDrawnDefault) {
    using Phase = LandedState::FreeSpacePhase;
    root->showScreen(landedScreen());
    settle();
    auto* landed = static_cast<LandedView*>(root->currentScreen());
    // The focus goes to Delete by keyboard, so the test sees where focus lands when that button
    // goes away.
    QPushButton* deleteButton = landed->freeSpaceBox()->deleteButton();
    deleteButton->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), deleteButton);
    // Answered in its sheet, as the user does.
    press(Qt::Key_Return);
    // The delete question opens as a sheet held by the view's presenter.
    QMessageBox* sheet = static_cast<MessageBoxAlertPresenter*>(landed->presenter())->sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Clicking every button but the escape button (Cancel) answers Delete.
    for (auto* button : sheet->buttons())
        if (button != sheet->escapeButton()) button->click();
    settle();
    root->activateWindow(); // as the window manager does once the sheet is gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // Each phase refreshes the same landed screen; the test keeps using landed, so it relies on
    // the refresh reusing that LandedView.
    for (const Phase& phase : {Phase::deleting(0, 1), Phase::finished(FreeSpaceOutcome(1, 0, {}, std::nullopt))}) {
        root->showScreen(landedScreen(phase));
        settle();
        EXPECT_EQ(focused(), landed->doneButton());
    }
    // A focus the user moved stays where it is.
    landed->revealButton()->setFocus(Qt::TabFocusReason);
    // After Tab moved the focus to reveal, a refresh must not pull it back to Done.
    root->showScreen(landedScreen(Phase::finished(FreeSpaceOutcome(1, 0, {}, std::nullopt))));
    settle();
    EXPECT_EQ(focused(), landed->revealButton());
}

TEST_F(ScreenKeys, EnterOnTheSelectMenuOpensIt) {
    root->showScreen(browseScreen(true));
    settle();
    auto* select = static_cast<BrowseView*>(root->currentScreen())->selectMenuButton();
    select->setFocus(Qt::TabFocusReason);
    bool opened = false;
    // press may not return while the menu is open, so the check is queued to run once it is up,
    // and closing the menu lets press finish.
    QTimer::singleShot(0, [&opened, select] {
        opened = QApplication::activePopupWidget() == select->menu();
        select->menu()->close();
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(opened);
}

// Enter held from the screen before (its repeats) presses nothing that comes up under it.
TEST_F(ScreenKeys, TheRepeatsOfAHeldEnterPressNothing) {
    // false leaves the focus where the screen put it, so a press would reach the default Start
    // crossing; true focuses Change….
    for (const bool onButton : {false, true}) {
        SCOPED_TRACE(onButton ? "the focused Change…" : "the default Start crossing");
        root->showScreen(Screen::empty());
        root->showScreen(browseScreen(true));
        settle();
        auto* view = static_cast<BrowseView*>(root->currentScreen());
        QSignalSpy change(view->bottomBar()->changeButton(), &QAbstractButton::clicked);
        QSignalSpy start(view->startButton(), &QAbstractButton::clicked);
        if (onButton) view->bottomBar()->changeButton()->setFocus(Qt::TabFocusReason);
        // A press marked as a repeat comes from a key held since the screen before, so neither
        // button may click.
        press(Qt::Key_Return, true);
        EXPECT_TRUE(change.isEmpty());
        EXPECT_TRUE(start.isEmpty());
    }
}

// The delete question keeps Return for "Cancel", drawn as the default, also once "Delete" has the
// focus: only a click or Space on "Delete" deletes.
TEST_F(ScreenKeys, ReturnInTheDeleteSheetIsCancelWhateverHasTheFocus) {
    for (const bool deleteFocused : {false, true}) {
        SCOPED_TRACE(deleteFocused ? "Delete focused" : "as it opens");
        root->showScreen(Screen::empty());
        root->showScreen(landedScreen());
        settle();
        auto* landed = static_cast<LandedView*>(root->currentScreen());
        // A click opens the sheet, so the sheet's own initial focus is what the first run checks.
        landed->freeSpaceBox()->deleteButton()->click();
        settle();
        QMessageBox* sheet = static_cast<MessageBoxAlertPresenter*>(landed->presenter())->sheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        // The escape button must be a push button, so that its default state can be checked.
        auto* cancel = qobject_cast<QPushButton*>(sheet->escapeButton());
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(cancel->isDefault());
        QPushButton* remove = nullptr;
        // The remaining button is Delete.
        for (auto* button : sheet->buttons())
            if (button != cancel) remove = qobject_cast<QPushButton*>(button);
        ASSERT_NE(remove, nullptr);
        EXPECT_FALSE(remove->isDefault());
        if (deleteFocused) {
            remove->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), remove);
            // "Cancel" is drawn as the default still, and the focused "Delete" not as one.
            EXPECT_TRUE(cancel->isDefault());
            EXPECT_FALSE(remove->isDefault());
        }
        QString answered;
        // clickedButton is read on finished, since the sheet may be gone once settle() returns.
        QObject::connect(sheet, &QMessageBox::finished, [&answered, sheet] {
            answered = sheet->clickedButton() ? sheet->clickedButton()->text() : QString();
        });
        // Return goes to whatever the sheet focused, Delete itself in the second run.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(answered, QStringLiteral("Cancel"));
    }
}

} // namespace
} // namespace quillomar::app::testing
