// The root view: which screen it shows for each of the model's screens, when it keeps a screen
// and when it makes a new one, and the two alerts it keeps over the window.

#include "app/browse/browse_view.h"
#include "app/browse/thumbnail_loader.h"
#include "app/screens/cross_fade.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/message_box_sheets.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/root_view.h"
#include "app/screens/scanning_view.h"
#include "app/screens/status_screens.h"
#include "app/screens/status_texts.h"
#include "tests/app/model/model_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMessageBox>
#include <QVariantAnimation>
#include <QPushButton>
#include <QTest>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

class RootViewTest : public ModelHarness {
protected:
    void SetUp() override {
        // Fades are switched off before the view exists so the screen it shows first, and every
        // showScreen in most tests, swaps at once with no CrossFade overlay left to wait for. The
        // switch is static, so TearDown has to turn it back on or the next test would start with
        // fades off.
        RootView::setFadesEnabled(false);
        auto withServices = services();
        // The services' settings are held in a fixture field for the whole test, alongside the
        // root view that is built with them.
        settings = withServices.settings;
        makeModel(withServices);
        root = std::make_unique<RootView>(*model, *settings);
        root->resize(900, 600);
        root->show();
        settle();
    }
    void TearDown() override {
        // The root view is destroyed before the harness tears down the model it was built on.
        root.reset();
        RootView::setFadesEnabled(true);
        ModelHarness::TearDown();
    }

    // A browse screen with no month sections and an empty selection, three new files in all, and
    // `selected` of them counted as selected; the fade tests use both 0 and 1 so the two browse
    // screens differ.
    static Screen browseScreen(std::int64_t selected) {
        BrowseScreen browse;
        browse.deviceName = QStringLiteral("Pixel 7");
        browse.sections = std::make_shared<const std::vector<MonthSection>>();
        browse.selection = std::make_shared<const Selection>();
        browse.newCount = browse.totalCount = 3;
        browse.selectedCount = selected;
        return Screen::browse(browse);
    }
    // A crossing of three files of 1000 bytes each with `landed` of them marked landed, so
    // landedBytes is landed × 1000. For example, crossingScreen(2) gives 2000 of 3000 bytes and
    // the headline "2 of 3 landed".
    static Screen crossingScreen(int landed) {
        CrossingState crossing;
        crossing.deviceName = QStringLiteral("Pixel 7");
        crossing.total = 3;
        crossing.totalBytes = 3000;
        crossing.landedBytes = static_cast<std::uint64_t>(landed) * 1000;
        IdentitySet landedSet;
        // Each landed identity comes from a different name (IMG_0.jpg, IMG_1.jpg, …), so the set
        // holds exactly `landed` entries; equal names would collapse into one.
        for (int i = 0; i < landed; ++i) landedSet.insert(phoneFile("IMG_" + std::to_string(i) + ".jpg").identity());
        crossing.landed = std::make_shared<const IdentitySet>(std::move(landedSet));
        return Screen::crossing(crossing);
    }
    static Screen landedScreen() {
        LandedState landed;
        landed.deviceName = QStringLiteral("Pixel 7");
        landed.landed = std::make_shared<const std::vector<MediaFile>>(std::vector<MediaFile>{phoneFile("A.jpg")});
        return Screen::landed(landed);
    }

    std::shared_ptr<QSettings> settings;
    std::unique_ptr<RootView> root;
};

// Each kind of screen is matched to its view by the class name the meta-object reports, and
// shownKind must agree with the screen's own kind.
TEST_F(RootViewTest, EachKindOfScreenHasItsOwnView) {
    struct Case {
        Screen screen;
        const char* view;
    };
    const std::vector<Case> cases = {
        {Screen::empty(), "quillomar::app::EmptyStateView"},
        {Screen::busy(InterfaceHolder::cameraService()), "quillomar::app::PhoneBusyView"},
        {Screen::wrongUSBMode(), "quillomar::app::WrongUSBModeView"},
        {Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 12, 0}), "quillomar::app::ScanningView"},
        {browseScreen(0), "quillomar::app::BrowseView"},
        {crossingScreen(1), "quillomar::app::CrossingView"},
        {landedScreen(), "quillomar::app::LandedView"},
    };
    // All cases run on one root view in turn, so each showScreen is also a change of kind from the
    // case before it, and the view must still be replaced and visible.
    for (const auto& c : cases) {
        root->showScreen(c.screen);
        ASSERT_NE(root->currentScreen(), nullptr);
        EXPECT_STREQ(root->currentScreen()->metaObject()->className(), c.view);
        EXPECT_EQ(root->shownKind(), c.screen.kind());
        EXPECT_TRUE(root->currentScreen()->isVisible()) << c.view;
    }
}

TEST_F(RootViewTest, ANewPayloadOfTheSameKindKeepsTheScreenAndANewKindReplacesIt) {
    root->showScreen(Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 12, 0}));
    auto* scanning = qobject_cast<ScanningView*>(root->currentScreen());
    ASSERT_NE(scanning, nullptr);
    // A second scanning screen with a new count must reuse the same widget, and that widget must
    // show the new count rather than the one it was built with.
    root->showScreen(Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 40, 0}));
    EXPECT_EQ(root->currentScreen(), scanning);
    EXPECT_EQ(scanning->itemLineLabel()->text(), scanningItemLine(40, 0));

    root->showScreen(crossingScreen(1));
    auto* crossing = qobject_cast<CrossingView*>(root->currentScreen());
    ASSERT_NE(crossing, nullptr);
    root->showScreen(crossingScreen(2));
    EXPECT_EQ(root->currentScreen(), crossing);
    EXPECT_EQ(crossing->headline()->titleLabel()->text(), QStringLiteral("2 of 3 landed"));

    root->showScreen(landedScreen());
    EXPECT_NE(qobject_cast<LandedView*>(root->currentScreen()), nullptr);
}

// The first scanning screen is a change of kind from whatever setup showed, so it fades; the
// second is the same kind with a new payload, so it must not.
TEST_F(RootViewTest, OnlyAChangeOfKindFades) {
    RootView::setFadesEnabled(true);
    root->showScreen(Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 1, 0}));
    ASSERT_NE(root->fade(), nullptr);
    QPointer<CrossFade> first = root->fade();
    // Moving the animation to its full duration ends the fade; its removal arrives as a deferred
    // delete, so those events are delivered here before the QPointer is checked.
    first->animation()->setCurrentTime(first->animation()->duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    root->showScreen(Screen::scanning({QStringLiteral("Pixel 7"), std::nullopt, 2, 0}));
    EXPECT_EQ(root->fade(), nullptr);
}

TEST_F(RootViewTest, ANewKindFadesInAsTheOldOneFadesOutAndOnlyTheNewOneTakesInput) {
    root->showScreen(browseScreen(0));
    QPointer<QWidget> old = root->currentScreen();
    // Fades are enabled only after the browse screen is up, so only the change from browse to
    // empty fades.
    RootView::setFadesEnabled(true);
    root->showScreen(Screen::empty());
    QWidget* shown = root->currentScreen();
    ASSERT_NE(shown, old.data());
    // The old screen may already be deleted or merely hidden; either way it must no longer show.
    EXPECT_TRUE(old.isNull() || !old->isVisible());

    // A picture of the old screen over the new one's place for 200 ms, from full to nothing.
    CrossFade* fade = root->fade();
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(fade->geometry(), shown->geometry());
    EXPECT_EQ(fade->animation()->duration(), 200);
    // At time 0 the progress is 0, and at 100 of 200 ms it is 0.5. The picture must differ from
    // the start, so the blend really moves as time passes.
    EXPECT_EQ(fade->progress(), 0.0);
    const QImage start = fade->grab().toImage();
    fade->animation()->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(fade->progress(), 0.5);
    EXPECT_NE(fade->grab().toImage(), start);
    // Clicks and keys reach only the new screen.
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fade->focusPolicy(), Qt::NoFocus);
    // childAt skips widgets that are transparent for mouse events. The widget found at the centre
    // of the new screen must therefore be that screen or one of its children, not the overlay.
    QWidget* hit = root->childAt(shown->geometry().center());
    EXPECT_TRUE(hit == shown || shown->isAncestorOf(hit));

    QPointer<CrossFade> gone = fade;
    fade->animation()->setCurrentTime(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(root->fade(), nullptr);
}

// Halfway through a change of screen each pixel is half the old screen's and half the new one's
// as it stands once everything has settled: the new screen is drawn at its place from the first
// frame, never a picture of it taken before its bars and header were laid out.
TEST_F(RootViewTest, HalfwayThroughAFadeTheNewScreenShowsAtItsFinalPlace) {
    const struct {
        const char* name;
        Screen from;
        Screen to;
    } cases[] = {
        {"landed to browse", landedScreen(), browseScreen(1)},
        {"empty to browse", Screen::empty(), browseScreen(0)},
        {"browse to landed", browseScreen(1), landedScreen()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fades are off while the starting screen is shown, and settle lets it finish laying out,
        // so `before` is a clean picture with no overlay.
        RootView::setFadesEnabled(false);
        root->showScreen(c.from);
        settle();
        const QImage before = root->grab().toImage();
        RootView::setFadesEnabled(true);
        root->showScreen(c.to);
        CrossFade* fade = root->fade();
        ASSERT_NE(fade, nullptr);
        // The animation is paused so its timer cannot move it on between setting the halfway time
        // and grabbing the picture.
        fade->animation()->pause();
        fade->animation()->setCurrentTime(fade->animation()->duration() / 2);
        const QImage halfway = root->grab().toImage();
        QPointer<CrossFade> gone = fade;
        // Finishing the fade and settling gives `after`, the new screen as it finally stands; the
        // halfway picture is then checked against the two ends.
        fade->animation()->setCurrentTime(fade->animation()->duration());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        ASSERT_TRUE(gone.isNull());
        const QImage after = root->grab().toImage();
        ASSERT_EQ(before.size(), halfway.size());
        ASSERT_EQ(after.size(), halfway.size());
        int wrong = 0;
        QPoint firstWrong;
        for (int y = 0; y < halfway.height(); ++y) {
            for (int x = 0; x < halfway.width(); ++x) {
                const QColor a = before.pixelColor(x, y);
                const QColor b = after.pixelColor(x, y);
                const QColor m = halfway.pixelColor(x, y);
                // Each channel of the halfway pixel must be within 4 of the integer mean of before
                // and after, which absorbs rounding in the blend. For example, with red 200 before
                // and 40 after the mean is 120: 117 passes and 110 counts as wrong.
                const auto off = [](int one, int other, int mixed) { return std::abs((one + other) / 2 - mixed) > 4; };
                if (off(a.red(), b.red(), m.red()) || off(a.green(), b.green(), m.green()) ||
                    off(a.blue(), b.blue(), m.blue())) {
                    // Only the first wrong pixel's position is kept for the failure message, since
                    // wrong++ == 0 holds once.
                    if (wrong++ == 0) firstWrong = QPoint(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << firstWrong.x() << "," << firstWrong.y();
    }
}

// A fake phone reported as connected brings the model to the browse screen. From there `arrived`
// follows whether the shown screen is told of arriving pictures: landed clears it and crossing
// sets it. With fades on, the outgoing screen still on show under the overlay must not keep it
// set.
TEST_F(RootViewTest, OnlyTheScreenOnShowHearsOfArrivingPictures) {
    model->lookForDevice();
    discovery->report(DeviceConnection::connected(fakePhone("A", 3)));
    ASSERT_TRUE(waitForKind(Kind::browse));
    settle();
    ASSERT_NE(root->pictures(), nullptr);
    EXPECT_TRUE(root->pictures()->arrived);
    // The landed screen shows no pictures: the screen before, gone, is told of none.
    root->showScreen(landedScreen());
    EXPECT_FALSE(root->pictures()->arrived);
    root->showScreen(crossingScreen(0));
    EXPECT_TRUE(root->pictures()->arrived);
    RootView::setFadesEnabled(true);
    root->showScreen(landedScreen());
    EXPECT_FALSE(root->pictures()->arrived);
}

TEST_F(RootViewTest, TheWindowCannotBeSmallerThan720By480) {
    EXPECT_EQ(root->minimumSize(), QSize(720, 480));
}

// The clipboard is seeded with other text first, so the check after the click proves that the copy
// wrote the command.
TEST_F(RootViewTest, TheBusyScreensCopyPutsTheCommandOnTheClipboard) {
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    root->showScreen(Screen::busy(InterfaceHolder::cameraService()));
    auto* busy = qobject_cast<PhoneBusyView*>(root->currentScreen());
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(busy->commandRow(), nullptr);
    busy->commandRow()->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("gio mount -s mtp"));
    EXPECT_EQ(busy->commandRow()->copyButton()->text(), QStringLiteral("Copied"));
    // The model's refresh of the same screen keeps "Copied".
    root->showScreen(Screen::busy(InterfaceHolder::cameraService()));
    EXPECT_EQ(busy->commandRow()->copyButton()->text(), QStringLiteral("Copied"));
}

TEST_F(RootViewTest, TheFailureAlertShowsTheTextAndOkClearsItForGood) {
    model->setFailure(QStringLiteral("The phone stopped answering."));
    settle();
    QMessageBox* alert = root->failureAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Could not look through the phone."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The phone stopped answering."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("OK"));

    // Clicking OK must both clear the failure in the model and drop the alert, so the same text
    // does not come back on the next settle.
    alert->buttons().front()->click();
    settle();
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(root->failureAlert(), nullptr);
}

TEST_F(RootViewTest, TheNoticeAlertShowsItsTitleAndTextAndOkClearsIt) {
    model->setNotice(AppNotice{QStringLiteral("The import log was damaged."), QStringLiteral("It was set aside.")});
    settle();
    QMessageBox* alert = root->noticeAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("The import log was damaged."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("It was set aside."));
    // A notice raises only the notice alert, and the failure alert stays null.
    EXPECT_EQ(root->failureAlert(), nullptr) << "a notice is no failure";
    ASSERT_EQ(alert->buttons().size(), 1);

    alert->buttons().front()->click();
    settle();
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(root->noticeAlert(), nullptr);
}

TEST_F(RootViewTest, AFailureTextReplacedWhileTheAlertIsUpIsShownAsGiven) {
    model->setFailure(QStringLiteral("The phone stopped answering."));
    settle();
    QMessageBox* alert = root->failureAlert();
    ASSERT_NE(alert, nullptr);
    // The new text carries markup and an entity. It must land in the same alert, and the
    // informative label, found by the object name QMessageBox gives it, must show it literally as
    // plain text.
    const QString replaced = QStringLiteral("<b>IMG_1.jpg</b> could not be read: &lt;gone&gt;");
    model->setFailure(replaced);
    settle();
    ASSERT_EQ(root->failureAlert(), alert);
    auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), replaced);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
}

TEST_F(RootViewTest, EscapeAnswersTheDestinationSheetWithCancelAndChoosesNothing) {
    // The chooser's request count is taken first, so the test can later prove that Cancel asked
    // for no folder.
    const auto asked = chooser->requests.size();
    model->setDestinationAlert(DestinationAlert{QStringLiteral("Card")});
    settle();
    QMessageBox* sheet = root->destinationPresenter()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->text(), q("Card isn't available"));
    // The Cancel button is both the default and the escape button, so Enter and Escape alike
    // dismiss the sheet without choosing.
    EXPECT_EQ(sheet->defaultButton(), sheet->escapeButton());
    EXPECT_EQ(sheet->escapeButton()->text(), QStringLiteral("Cancel"));

    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->destinationAlert());
    EXPECT_FALSE(root->destinationPresenter()->isShowing());
    EXPECT_EQ(chooser->requests.size(), asked);
}

TEST_F(RootViewTest, ChooseDestinationInTheSheetAsksForAnotherFolder) {
    const auto asked = chooser->requests.size();
    model->setDestinationAlert(DestinationAlert{std::nullopt});
    settle();
    QMessageBox* sheet = root->destinationPresenter()->sheet();
    ASSERT_NE(sheet, nullptr);
    QAbstractButton* choose = nullptr;
    for (auto* button : sheet->buttons()) {
        if (button->text() == q("Choose destination…")) choose = button;
    }
    ASSERT_NE(choose, nullptr);
    // An empty answer is queued before the click so the chooser's request finds a reply. The alert
    // must clear even though no folder comes back, and exactly one request is added.
    chooser->answers.push_back(std::nullopt);
    choose->click();
    settle();
    EXPECT_FALSE(model->destinationAlert());
    EXPECT_EQ(chooser->requests.size(), asked + 1);
}

TEST_F(RootViewTest, TheEditMenuActsOnTheBrowseScreenOnly) {
    std::vector<std::optional<BrowseSelectionActions>> published;
    // The handler records every value the root publishes. The browse screen publishes actions,
    // with hasSelection false when none are selected, and a crossing screen publishes an empty
    // optional.
    root->setSelectionActionsHandler([&](std::optional<BrowseSelectionActions> actions) { published.push_back(actions); });
    root->showScreen(browseScreen(0));
    ASSERT_TRUE(published.back());
    EXPECT_FALSE(published.back()->hasSelection);
    root->showScreen(crossingScreen(0));
    EXPECT_FALSE(published.back());
}

} // namespace
} // namespace quillomar::app::testing
