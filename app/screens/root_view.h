#pragma once

#include "app/browse/selection_commands.h"
#include "app/browse/selection_control.h"
#include "app/model/app_model.h"
#include "app/screens/cross_fade.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QMessageBox>
class QVBoxLayout;

namespace quillomar::app {

class MessageBoxAlertPresenter;
class ThumbnailLoader;

// The selection operations of the browse screen, each ending in one operation of `model`.
SelectionControl selectionControl(AppModel& model, std::shared_ptr<const Selection> selection);

// The content of every main window: the one screen the model has chosen, with its actions wired to
// the model, and the model's two alerts over the window.
//
// A screen is kept while the kind of the model's screen stays the same and is handed each new
// payload (so the scan count, the crossing's ticks and a new selection keep the view's own state:
// collapsed months, a copied command, an open failure list); a new kind makes a new screen, laid
// out at its place before it is first drawn, which shows through a picture of the old one as that
// fades out (a CrossFade, animationMilliseconds), unless animations are switched off. The old
// screen itself goes at once: it takes no input and asks the thumbnail loader for nothing, which
// tells only the screen on show of the pictures that arrive.
// The failure alert ("Could not look through the phone.") is up exactly while the model has a failure and clears it when closed,
// and so is the alert of the model's notice, titled with the notice's title; the destination alert is
// asked through a window-modal sheet whose "Choose destination…" calls chooseAnotherDestination().
// The first time it is shown it asks the model to look for a phone (only the model's first such
// call starts anything).
//
// Each screen appears with the keyboard focus on its first control (firstControl()), and a screen
// that is refreshed with nothing of it focused (its focused button went away or was disabled), or
// that now draws a default button it starts on, gives it there again. Return and Enter press the focused button, or else the screen's default button
// (pressForEnter()); Space presses the focused button. Main thread.
class RootView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 480;
    // The failure alert's title, "Could not look through the phone.".
    static QString failureTitle();

    // Keeps references to both, which must outlive the view. `settings` holds the views' own
    // choices (the browse mode, the list's columns).
    RootView(AppModel& model, QSettings& settings, QWidget* parent = nullptr);
    ~RootView() override;

    // The views' one animation switch (animationsEnabled()): process-wide, on by default. Tests
    // switch it off so a new screen is shown at once and a collapsed month closes at once.
    static void setFadesEnabled(bool enabled);
    static bool fadesEnabled();

    // Shows `screen` the way the model's screen is shown: the same kind keeps the screen widget.
    // The model's own screen is shown this way whenever it changes.
    void showScreen(const Screen& screen);

    // The kind shown and its widget (EmptyStateView, PhoneBusyView, WrongUSBModeView, ScanningView,
    // BrowseView, CrossingView or LandedView).
    std::optional<Screen::Kind> shownKind() const { return kind_; }
    QWidget* currentScreen() const { return screen_; }
    // The change of screen while it fades; null once it has.
    CrossFade* fade() const { return fading_; }
    // The loader of the current phone's pictures; null while no phone is held.
    ThumbnailLoader* pictures() const { return pictures_.get(); }
    // The open failure alert; null while none is up.
    QMessageBox* failureAlert() const { return failureBox_; }
    // The open alert of the model's notice; null while none is up.
    QMessageBox* noticeAlert() const { return noticeBox_; }
    MessageBoxAlertPresenter* destinationPresenter() const { return destinationSheet_; }

    // Called with the browse screen's selection actions on every publish, and with none on any
    // other screen: what the Edit menu's Select All and Deselect All act on.
    void setSelectionActionsHandler(std::function<void(std::optional<BrowseSelectionActions>)> handler);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeScreen(const Screen& screen);
    void refreshScreen(const Screen& screen);
    void replaceScreen(QWidget* screen, Screen::Kind kind);
    void publishSelectionActions(const Screen& screen);
    // Gives the screen's first control the focus: always when it `appeared`, else when nothing in
    // the screen has it or the refresh took it from `focusedBefore` (the window's focus before).
    void focusScreen(bool appeared, const QWidget* focusedBefore);
    void followThumbnails();
    static void handPictures(QWidget* screen, ThumbnailLoader* pictures);
    void followFailure();
    void followNotice();
    void followDestinationAlert();

    AppModel& model_;
    QSettings& settings_;
    QVBoxLayout* layout_;
    std::optional<Screen::Kind> kind_;
    QWidget* screen_ = nullptr;
    QPointer<CrossFade> fading_;
    // The screen's default button as last shown (shownDefaultButton()): one newly drawn on a refresh
    // may take the focus.
    QPointer<QPushButton> drawnDefault_;
    std::unique_ptr<ThumbnailLoader> pictures_;
    QPointer<QMessageBox> failureBox_;
    QPointer<QMessageBox> noticeBox_;
    MessageBoxAlertPresenter* destinationSheet_;
    std::function<void(std::optional<BrowseSelectionActions>)> selectionActions_;
};

} // namespace quillomar::app
