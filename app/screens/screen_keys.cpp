/*
 * Chooses which control a screen focuses first and decides what Return and Enter press on it, and
 * both rely on shownDefaultButton to find the screen's drawn default push button. firstControl
 * tries three things in order: the file view of the browse or crossing screen, then a drawn
 * default, then a fixed list of buttons for each screen. It keeps only widgets that Tab could
 * reach. pressForEnter presses the focused button inside the screen, and otherwise falls back to
 * that same drawn default.
 */
#include "app/screens/screen_keys.h"

#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/screens/crossing_view.h"
#include "app/screens/landed_view.h"
#include "app/screens/phone_busy_view.h"
#include "app/screens/scanning_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <initializer_list>

namespace quillomar::app {

namespace {

// Null is rejected here, so callers can pass buttons that may be absent. Visibility is judged
// relative to the screen, and the widget must accept Tab focus.
bool canTakeFocus(const QWidget* widget, const QWidget* screen) {
    return widget != nullptr && widget->isVisibleTo(screen) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The list's order is its priority. For example, {hidden A, shown B} gives B, and an empty or
// fully rejected list gives null.
QWidget* firstOf(std::initializer_list<QWidget*> widgets, const QWidget* screen) {
    for (QWidget* widget : widgets)
        if (canTakeFocus(widget, screen)) return widget;
    return nullptr;
}

} // namespace

QWidget* firstControl(QWidget* screen) {
    if (auto* browse = qobject_cast<BrowseView*>(screen)) {
        // List mode picks the list and any other mode picks the grid. The cast gives both branches
        // of the conditional one type.
        QWidget* files = browse->mode() == BrowseMode::list ? static_cast<QWidget*>(browse->list()) : browse->grid();
        return firstOf({files}, screen);
    }
    if (auto* crossing = qobject_cast<CrossingView*>(screen)) {
        QWidget* files =
            crossing->mode() == BrowseMode::list ? static_cast<QWidget*>(crossing->list()) : crossing->grid();
        return firstOf({files}, screen);
    }
    // A drawn default takes the first focus, so that Enter presses the button drawn to answer it.
    if (QPushButton* drawn = shownDefaultButton(screen); canTakeFocus(drawn, screen)) return drawn;
    // These lists are reached only when no default is drawn, and the first button in the list that
    // can take the focus wins.
    if (auto* landed = qobject_cast<LandedView*>(screen)) {
        return firstOf({landed->revealButton(), landed->failures()->toggle(), landed->failures()->tryAgainButton(),
                        landed->freeSpaceBox()->deleteButton(), landed->freeSpaceBox()->stopButton(),
                        landed->doneButton()},
                       screen);
    }
    if (auto* busy = qobject_cast<PhoneBusyView*>(screen)) {
        // Copy is asked for only when the command row exists; otherwise null, which firstOf skips.
        return firstOf({busy->tryAgainButton(), busy->commandRow() ? busy->commandRow()->copyButton() : nullptr}, screen);
    }
    if (auto* scanning = qobject_cast<ScanningView*>(screen))
        return firstOf({scanning->cancelButton(), scanning->tryAgainButton()}, screen);
    return nullptr;
}

bool pressForEnter(QWidget* screen, const QKeyEvent& event) {
    // Any other key returns false, so the caller lets the event go on.
    if (screen == nullptr || (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)) return false;
    // The keypad modifier is masked out so the keypad's Enter counts, while Shift, Ctrl or Alt
    // with Enter, and auto-repeats, press nothing.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || event.isAutoRepeat()) return false;
    QWidget* focused = QApplication::focusWidget();
    // The focus must be strictly inside the screen and enabled; otherwise the default button
    // answers.
    if (focused != nullptr && screen->isAncestorOf(focused) && focused->isEnabled()) {
        if (auto* tool = qobject_cast<QToolButton*>(focused)) {
            // A menu that pops up at once is opened, while a delayed-popup tool button is clicked
            // like a plain one.
            if (tool->menu() != nullptr && tool->popupMode() != QToolButton::DelayedPopup)
                tool->showMenu();
            else
                tool->click();
            return true;
        }
        if (auto* push = qobject_cast<QPushButton*>(focused)) {
            if (push->menu() != nullptr)
                push->showMenu();
            else
                push->click();
            return true;
        }
    }
    // Reached when the focus is outside the screen, on a disabled widget, or on something that is
    // not a button.
    if (QPushButton* drawn = shownDefaultButton(screen)) {
        drawn->click();
        return true;
    }
    return false;
}

QPushButton* shownDefaultButton(QWidget* screen) {
    if (screen == nullptr) return nullptr;
    // The search is recursive, and the first qualifying button in findChildren order wins.
    for (QPushButton* button : screen->findChildren<QPushButton*>())
        // A sheet's own buttons (a window of its own over the screen) are not the screen's.
        if (button->isDefault() && button->window() == screen->window() && button->isVisibleTo(screen) &&
            button->isEnabled())
            return button;
    return nullptr;
}

} // namespace quillomar::app
