#pragma once

#include <QCheckBox>
#include <QPalette>
#include <QStyle>

class QPainter;

namespace quillomar::app {

// Paints a checkbox's box into `rect` over a background of the `background` role, in a light and
// a dark palette alike (a style may outline an empty box in a shade that a dark palette's
// background swallows):
// - unchecked: a box of the base colour outlined in a tint of the text over the background, so it
//   reads as a box wherever it stands;
// - checked and partially checked: a box of the highlight colour with a tick or a dash in the
//   highlighted-text colour.
// `state` carries State_Enabled and State_Sunken (pressed); a disabled box is drawn in grey tints.
void paintCheckIndicator(QPainter& painter, const QRectF& rect, Qt::CheckState check, const QPalette& palette,
                         QStyle::State state, QPalette::ColorRole background = QPalette::Window);

// A checkbox whose box is drawn by paintCheckIndicator; its text, if any, and its focus frame are
// the style's. It stands on a background of the window colour.
class CheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillomar::app
