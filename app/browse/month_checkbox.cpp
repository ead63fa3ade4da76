/*
 * Keeps the tristate checkbox from changing its own state and passes its clicks to the model
 * instead. Each mouse and key event stores its modifiers before the base class handles it. So when
 * the base class reaches nextCheckState during a click, the Alt flag of that same event is at
 * hand, and nextCheckState only emits toggleRequested.
 */
#include "app/browse/month_checkbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace quillomar::app {

Qt::CheckState checkState(SelectionState state) {
    switch (state) {
    case SelectionState::all: return Qt::Checked;
    case SelectionState::none: return Qt::Unchecked;
    case SelectionState::mixed: return Qt::PartiallyChecked;
    }
    // Only for a value outside the three states.
    return Qt::Unchecked;
}

MonthCheckbox::MonthCheckbox(QWidget* parent) : CheckBox(parent) {
    setTristate(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MonthCheckbox::setSelectionState(SelectionState state) { setCheckState(app::checkState(state)); }

void MonthCheckbox::nextCheckState() {
    // The state stays as the model last set it.
    Q_EMIT toggleRequested(modifiers_.testFlag(Qt::AltModifier));
}

void MonthCheckbox::mousePressEvent(QMouseEvent* event) {
    modifiers_ = event->modifiers();
    CheckBox::mousePressEvent(event);
}

void MonthCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    modifiers_ = event->modifiers();
    CheckBox::mouseReleaseEvent(event);
}

void MonthCheckbox::keyPressEvent(QKeyEvent* event) {
    modifiers_ = event->modifiers();
    CheckBox::keyPressEvent(event);
}

void MonthCheckbox::keyReleaseEvent(QKeyEvent* event) {
    modifiers_ = event->modifiers();
    CheckBox::keyReleaseEvent(event);
}

} // namespace quillomar::app
