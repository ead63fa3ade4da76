#pragma once

#include <QCheckBox>
#include <QFont>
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

// The side of a checkbox's box beside text in `font`: the style's, or more with a large font (about
// three quarters of a line), so the box grows with the text it stands by.
int checkIndicatorSide(const QStyle* style, const QFont& font, const QWidget* widget = nullptr);

// A checkbox whose box is drawn by paintCheckIndicator; its text, if any, is the style's. It
// stands on a background of the window colour. With keyboard focus it shows the focus ring: around
// its text where it has one, else around its box, for which a checkbox without text keeps room on
// every side of the box. Without text its box grows with the font (checkIndicatorSide).
class CheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

    // Where the box is drawn, in the checkbox's coordinates.
    QRect indicatorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The room kept around a box without text for the focus ring: the ring and a gap of one pixel.
    int ringRoom() const;
};

} // namespace quillomar::app
