/*
 * Tests the title, message and choices of a ConfirmationAlert built for each destination problem,
 * and how a presenter takes turns with a view's binding. A request opens its sheet only after
 * FakeAlertPresenter::settle. A click closes the sheet and clears the binding at once, and the
 * answer arrives only after a later settle. Screen stands in for a view: it holds an optional
 * alert as its binding, hands it to the presenter, and records each answer and whether the binding
 * was already gone by then. The remaining tests cover a second alert while one is up, two requests
 * in one update, a missing window and a presenter destroyed with work queued.
 */
#include "app/model/confirmation_alert.h"

#include "tests/app/model/fake_alert_presenter.h"
#include "tests/app/model/model_test_files.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillomar::app {
namespace {

using testing::FakeAlertPresenter;
using testing::q;

// "Plug the drive back in" only where a drive is gone; a folder that refuses writes says so.
TEST(ConfirmationAlert, TheDestinationQuestionSaysWhatBecameOfTheDestination) {
    // The cases are: a drive gone, with and without a name; a folder gone; a folder that refuses
    // writes on a writable drive and on a read-only one; and a drive not answering, with and
    // without a name.
    struct Case {
        DestinationAlert alert;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {DestinationAlert{q("Archive")}, "Archive isn't available",
         "Plug the drive back in, or choose another destination."},
        {DestinationAlert{std::nullopt}, "The destination isn't available",
         "Plug the drive back in, or choose another destination."},
        {DestinationAlert::folderGone(), "The destination isn't available",
         "The destination folder was moved or removed. Choose another destination."},
        {DestinationAlert::notWritable(q("~/Shared/Photos"), false), "Quillomar can't write to this folder",
         "You don't have permission to write to ~/Shared/Photos. Choose another destination, or change the folder's "
         "permissions."},
        {DestinationAlert::notWritable(q("/media/ann/CARD/Photos"), true), "Quillomar can't write to this folder",
         "/media/ann/CARD/Photos is on a read-only drive. Choose another destination."},
        {DestinationAlert::notAnswering(q("CARD")), "CARD isn't answering",
         "Its drive does not answer, so nothing was started. Wait until it does, or choose another destination."},
        {DestinationAlert::notAnswering(std::nullopt), "The destination isn't answering",
         "Its drive does not answer, so nothing was started. Wait until it does, or choose another destination."},
    };
    // Whatever the problem, the alert offers the one choice of picking a destination and marks no
    // choice destructive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ConfirmationAlert alert(c.alert);
        EXPECT_EQ(alert.title, q(c.title));
        EXPECT_EQ(alert.message, q(c.message));
        EXPECT_EQ(alert.choices, QStringList{q("Choose destination\u2026")});
        EXPECT_TRUE(alert.destructiveChoices.empty());
    }
}

// The request used by the presenter tests: one choice, listed by its index 0 among the destructive
// choices.
const ConfirmationAlert deletion(q("Delete 3 landed items from Pixel 7?"), q("They are safe."), {q("Delete")}, {0});

// A screen's binding with the presenter that shows it, as a view holds them.
struct Screen {
    // The alert the screen wants shown. The presenter's dismiss callback resets it, as a view's
    // binding is cleared when its sheet closes.
    std::optional<ConfirmationAlert> binding;
    std::vector<std::optional<int>> answers;
    // One entry per answer: true where the dismiss callback had already cleared the binding when
    // the answer came.
    std::vector<bool> bindingWasClearedBeforeTheAnswer;
    FakeAlertPresenter presenter;

    // Sets the binding, then asks the presenter. The first callback clears the binding on
    // dismissal, and the second records the answer along with the binding's state at that moment.
    // Both callbacks capture this, so a Screen must outlive any work its presenter still has
    // queued.
    void ask(const ConfirmationAlert& alert) {
        binding = alert;
        presenter.present(
            alert, [this] { binding.reset(); },
            [this](std::optional<int> choice) {
                answers.push_back(choice);
                bindingWasClearedBeforeTheAnswer.push_back(!binding.has_value());
            });
    }
};

// Checks the order of events. Nothing is shown during the update. The sheet appears after one
// settle. The binding is cleared on the click. The answer comes only after a second settle, by
// which time the binding is already empty.
TEST(AlertPresenter, TheSheetOpensOnALaterTurnAndTheAnswerOnAnother) {
    Screen screen;
    screen.ask(deletion);
    EXPECT_TRUE(screen.presenter.shown.empty()) << "nothing is shown while the update runs";
    FakeAlertPresenter::settle();
    ASSERT_EQ(screen.presenter.current(), deletion);

    screen.presenter.click(0);
    EXPECT_FALSE(screen.binding) << "the binding is cleared as the sheet closes";
    EXPECT_TRUE(screen.answers.empty()) << "the answer waits for a later turn";
    EXPECT_FALSE(screen.presenter.isShowing());
    FakeAlertPresenter::settle();
    EXPECT_EQ(screen.answers, (std::vector<std::optional<int>>{0}));
    EXPECT_EQ(screen.bindingWasClearedBeforeTheAnswer, std::vector<bool>{true});
}

// While the first sheet is up, the second ask replaces the binding but opens nothing. Cancelling
// the first sheet then clears the binding, so the second alert is lost rather than queued. The
// only answer is nullopt, the cancel.
TEST(AlertPresenter, ASecondAlertWhileOneIsUpIsDropped) {
    Screen screen;
    screen.ask(deletion);
    FakeAlertPresenter::settle();
    const ConfirmationAlert other(DestinationAlert{q("Archive")});
    screen.ask(other);
    FakeAlertPresenter::settle();
    EXPECT_EQ(screen.presenter.shown.size(), 1u) << "the second sheet never opens";
    EXPECT_EQ(screen.binding, other);

    screen.presenter.cancel();
    EXPECT_FALSE(screen.binding) << "closing the first sheet clears the binding, dropping the second alert";
    FakeAlertPresenter::settle();
    EXPECT_EQ(screen.answers, (std::vector<std::optional<int>>{std::nullopt})) << "one answer, the first sheet's";
    EXPECT_EQ(screen.presenter.shown.size(), 1u);
}

// Two asks before one settle give a single sheet.
TEST(AlertPresenter, TwoRequestsInOneUpdateOpenOneSheet) {
    Screen screen;
    screen.ask(deletion);
    screen.ask(deletion);
    FakeAlertPresenter::settle();
    EXPECT_EQ(screen.presenter.shown.size(), 1u);
}

// With no window the request is dropped without either callback, so the binding still holds the
// alert. Asking again with it once a window exists shows it.
TEST(AlertPresenter, WithoutAWindowNothingIsShownAndTheBindingStays) {
    Screen screen;
    screen.presenter.hasWindow = false;
    screen.ask(deletion);
    FakeAlertPresenter::settle();
    EXPECT_FALSE(screen.presenter.isShowing());
    EXPECT_EQ(screen.binding, deletion) << "tried again at the next update";
    EXPECT_TRUE(screen.answers.empty());

    screen.presenter.hasWindow = true;
    screen.ask(*screen.binding);
    FakeAlertPresenter::settle();
    EXPECT_EQ(screen.presenter.current(), deletion);
}

// In the first half the presenter is destroyed after a click: the dismissal ran at the click, but
// the answer queued for later never arrives. In the second half it is destroyed before the sheet
// opened, so the following settle shows nothing and answers nothing.
TEST(AlertPresenter, APresenterThatIsGoneDeliversNothing) {
    bool dismissed = false;
    bool answered = false;
    {
        auto presenter = std::make_unique<FakeAlertPresenter>();
        presenter->present(
            deletion, [&] { dismissed = true; }, [&](std::optional<int>) { answered = true; });
        FakeAlertPresenter::settle();
        presenter->click(0);
        EXPECT_TRUE(dismissed);
    }
    FakeAlertPresenter::settle();
    EXPECT_FALSE(answered) << "the answer queued for a destroyed presenter is dropped";

    auto presenter = std::make_unique<FakeAlertPresenter>();
    presenter->present(
        deletion, [&] { dismissed = true; }, [&](std::optional<int>) { answered = true; });
    presenter.reset();
    FakeAlertPresenter::settle();
    EXPECT_FALSE(answered) << "a sheet asked for by a destroyed presenter never opens";
}

} // namespace
} // namespace quillomar::app
