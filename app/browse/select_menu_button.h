#pragma once

#include "app/browse/selection_menus.h"
#include "platform/calendar.h"

#include <QFrame>
#include <QToolButton>

class QCalendarWidget;
class QPushButton;

namespace quillomar::app {

// The day a date picker shows for an instant, and the first instant of a picked day, in `calendar`.
QDate calendarDate(Instant instant, const Calendar& calendar);
Instant startOfDay(const QDate& date, const Calendar& calendar);

// The "Newer than…" popover: a calendar and a default "Select" button. Select (or Return, or a
// double click on a day) narrows to the files from the start of the picked day on and closes it;
// closing it any other way (Escape, a click outside) narrows nothing.
class NewerThanPopover : public QFrame {
    Q_OBJECT

public:
    NewerThanPopover(NarrowFunction narrow, Calendar calendar, QWidget* parent = nullptr);

    // Shows the popover below `anchor` with `date` picked.
    void popUp(QWidget* anchor, Instant date);

    QCalendarWidget* calendarWidget() const { return calendar_; }
    QPushButton* selectButton() const { return select_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose();

    NarrowFunction narrow_;
    Calendar zone_;
    QCalendarWidget* calendar_;
    QPushButton* select_;
};

// The "Select…" button of the browse screen's action area. Its menu is built anew each time it
// opens, from the newest month and the narrowing function it was last given.
class SelectMenuButton : public QToolButton {
    Q_OBJECT

public:
    explicit SelectMenuButton(Calendar calendar, QWidget* parent = nullptr);

    // The start of the newest month shown (none without sections, or when the first section is the
    // undated one), and the control's narrow. Called on every publish.
    void setTargets(std::optional<Instant> newestMonth, NarrowFunction narrow);

    NewerThanPopover* popover() const { return popover_; }
    // What "Newer than…" does: opens the popover on newerThanStartDate.
    void chooseDate();

private:
    void rebuildMenu();

    std::optional<Instant> newestMonth_;
    NarrowFunction narrow_;
    NewerThanPopover* popover_;
};

} // namespace quillomar::app
