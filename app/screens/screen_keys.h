#pragma once

class QKeyEvent;
class QPushButton;
class QWidget;

namespace quillomar::app {

// The control a screen of the main window gives the keyboard focus to when it appears, so that
// Enter, Space and Tab start somewhere the user can see and Enter does what is drawn: the files of
// the browse and crossing screens (grid or list, whichever shows; they let Enter go by to the
// screen's default button); elsewhere the default button where one is drawn (the landed screen's
// "Done", the scanning screen's "Try again" once the data folder stopped it), else the first
// button that can be pressed (the busy screen's "Try again", else its "Copy"; the scanning screen's
// "Cancel"). None for a screen without controls, and none where that control cannot take the
// focus now (hidden or disabled).
QWidget* firstControl(QWidget* screen);

// The screen's default push button, drawn as such: shown and enabled, in the screen's window (not
// a sheet's). Null where there is none.
QPushButton* shownDefaultButton(QWidget* screen);

// What Return and Enter do on a screen, as in a desktop dialog: the focused button (a push button,
// or a tool button; one with a menu opens it) is pressed; where the focus is on anything else that
// lets the key go by (the files, a month's checkbox) or nowhere in the screen, the screen's
// default push button is pressed when it is shown and enabled. A key held down presses nothing
// again (its repeats are let go), so a button that appears under a held Enter is not pressed by it.
// Returns whether a button was pressed; the caller ignores the event otherwise. GUI thread.
bool pressForEnter(QWidget* screen, const QKeyEvent& event);

} // namespace quillomar::app
