#pragma once

#include "app/browse/check_indicator.h"
#include "core/selection/selection.h"

namespace quillomar::app {

// The three-state checkbox of a month. It shows the state it is given and never changes it
// itself: a click only emits toggleRequested, with whether Alt was held (taken from the mouse or
// key event of the click), and the new state arrives with the model's next publish. Its box reads
// as a box in a dark palette too (CheckBox).
class MonthCheckbox : public CheckBox {
    Q_OBJECT

public:
    explicit MonthCheckbox(QWidget* parent = nullptr);

    void setSelectionState(SelectionState state);

Q_SIGNALS:
    void toggleRequested(bool alternate);

protected:
    void nextCheckState() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers modifiers_;
};

// The check state a month checkbox shows: checked for all, unchecked for none, partial for mixed.
Qt::CheckState checkState(SelectionState state);

} // namespace quillomar::app
