#pragma once

#include <QFont>
#include <QtGlobal>

#include <algorithm>

namespace quillomar::app {

// The base font scaled by `factor` (title 1.4, title 2 1.25, footnote 0.85, …), in points where
// the font has a point size and in pixels otherwise.
inline QFont scaledFont(const QFont& base, double factor) {
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    return font;
}

} // namespace quillomar::app
