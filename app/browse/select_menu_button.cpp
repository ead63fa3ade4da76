/*
 * The action area's "Select…" button and its "Newer than…" date popover. The button's menu is
 * rebuilt on each aboutToShow from the targets of the last setTargets call. Its newer-than entry
 * queues chooseDate, which opens the popover on a start date. The popover turns the picked day
 * into that day's first instant and passes an includeNewerThan narrowing back through the button's
 * current narrow function.
 */
#include "app/browse/select_menu_button.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar::app {

QDate calendarDate(Instant instant, const Calendar& calendar) {
    // An instant the calendar cannot place gives an invalid QDate, which popUp then ignores.
    if (!Calendar::places(instant)) return {};
    const auto day = calendar.day(instant);
    return QDate(day.year, static_cast<int>(day.month), static_cast<int>(day.day));
}

Instant startOfDay(const QDate& date, const Calendar& calendar) {
    return calendar.startOfDay(
        Calendar::Day{date.year(), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())});
}

NewerThanPopover::NewerThanPopover(NarrowFunction narrow, Calendar calendar, QWidget* parent)
    : QFrame(parent, Qt::Popup), narrow_(std::move(narrow)), zone_(std::move(calendar)),
      calendar_(new QCalendarWidget(this)), select_(new QPushButton(tr("Select"), this)) {
    setFrameShape(QFrame::StyledPanel);
    calendar_->setAccessibleName(tr("Newer than"));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    select_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(calendar_);
    layout->addWidget(select_, 0, Qt::AlignRight);
    connect(select_, &QPushButton::clicked, this, &NewerThanPopover::choose);
    // Activating a day (a double click, or Return in the calendar) picks it just as Select does.
    connect(calendar_, &QCalendarWidget::activated, this, &NewerThanPopover::choose);
}

void NewerThanPopover::popUp(QWidget* anchor, Instant date) {
    const QDate day = calendarDate(date, zone_);
    // With an invalid date, the calendar keeps whatever day it showed before.
    if (day.isValid()) calendar_->setSelectedDate(day);
    // Sized first, so the placement below works with the popover's final width and height.
    adjustSize();
    if (anchor != nullptr) {
        QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // Above the button when there is no room below it, as the action area sits at the bottom.
            if (at.y() + height() > area.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
            // Kept within the screen's left and right edges. The inner max keeps the range valid
            // when the popover is wider than the screen.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        }
        move(at);
    }
    show();
    // Focus goes to the calendar so arrow keys move the picked day at once.
    calendar_->setFocus();
}

void NewerThanPopover::keyPressEvent(QKeyEvent* event) {
    // Return or Enter that reaches the frame picks the selected day.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    QFrame::keyPressEvent(event);
}

void NewerThanPopover::choose() {
    const QDate day = calendar_->selectedDate();
    // Closes first, then narrows. An empty narrow function or an invalid day narrows nothing.
    close();
    if (narrow_ && day.isValid()) narrow_(SelectionNarrowing::includeNewerThan(startOfDay(day, zone_)));
}

SelectMenuButton::SelectMenuButton(Calendar calendar, QWidget* parent)
    : QToolButton(parent), popover_(new NewerThanPopover(
                               [this](const SelectionNarrowing& narrowing) {
                                   if (narrow_) narrow_(narrowing);
                               },
                               std::move(calendar), this)) {
    setText(tr("Select\u2026"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The style draws an instant popup's arrow over the end of the text; "…" already says a menu
    // follows.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    setMenu(new QMenu(this));
    // Rebuilding on every show picks up the newestMonth_ and narrow_ of the latest publish.
    connect(menu(), &QMenu::aboutToShow, this, &SelectMenuButton::rebuildMenu);
}

void SelectMenuButton::setTargets(std::optional<Instant> newestMonth, NarrowFunction narrow) {
    newestMonth_ = newestMonth;
    narrow_ = std::move(narrow);
}

// The popover opens on newerThanStartDate of the newest month and the present moment.
void SelectMenuButton::chooseDate() { popover_->popUp(this, newerThanStartDate(newestMonth_, now())); }

void SelectMenuButton::rebuildMenu() {
    // Drops the previous build's actions before the menu is filled again.
    menu()->clear();
    // The popover opens once the menu has closed, so the menu's own popup does not take its clicks.
    fillMenu(*menu(), selectMenu(narrow_, [this] {
        QMetaObject::invokeMethod(this, &SelectMenuButton::chooseDate, Qt::QueuedConnection);
    }));
}

} // namespace quillomar::app
