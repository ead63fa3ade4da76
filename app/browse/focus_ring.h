#pragma once

#include <QPalette>
#include <QProxyStyle>

class QPainter;

namespace quillomar::app {

// How wide the keyboard focus ring is drawn.
inline constexpr qreal focusRingWidth = 2;

// Paints the keyboard focus ring just inside `rect`: a rounded line of the highlight colour, or of
// the highlighted-text colour over a background of the highlight colour (a selected row).
void paintFocusRing(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal radius = 4,
                    const QColor& background = QColor());

// The application's style with keyboard focus that can be seen in a light and a dark palette
// alike: wherever the style draws a focus frame, a ring of the highlight colour (paintFocusRing);
// around a focused push button the ring with a line of the highlighted-text colour inside it,
// apart from the highlight frame a style may give the default button; around a focused combo box
// the ring whenever it has the focus (a style shows a combo box's focus only once the keyboard
// moved it, so a window that opens with the focus on one would show none); a checkbox's box, a
// menu's among them, as paintCheckIndicator draws it, which reads in a dark palette too. A style
// alone may show a focused button just as it shows the default one, a focused checkbox as a faint
// tint, and an empty box in a menu in a shade a dark palette swallows. The rest is the wrapped
// style's.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of `base`; none: the application's default style.
    explicit FocusRingStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Wraps the application's current style in a FocusRingStyle, unless it is one already. GUI thread.
void useFocusRings();

} // namespace quillomar::app
