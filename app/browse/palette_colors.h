#pragma once

#include <QColor>
#include <QPalette>

namespace quillomar::app {

// `base` with `amount` (0 to 1) of `over` laid on it, channel by channel, opaque.
QColor mixedColor(const QColor& base, const QColor& over, qreal amount);

// A colour drawn over `background` (a role of `palette`) that stands apart from it in a light
// palette and a dark one alike: `amount` of the palette's text colour for that background laid
// on it (Text over Base, WindowText over Window and the rest).
QColor tintOver(const QPalette& palette, QPalette::ColorRole background, qreal amount,
                QPalette::ColorGroup group = QPalette::Active);

} // namespace quillomar::app
