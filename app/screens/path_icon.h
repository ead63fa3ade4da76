#pragma once

#include "app/browse/icons.h"

#include <QIcon>
#include <QPainterPath>

namespace quillomar::app {

// A gear with eight teeth and a hole, in a 16 by 16 box, odd-even filled: the settings symbol
// where the desktop has no icon theme.
QPainterPath gearPath();

// The theme's icon of that freedesktop name, or pathIcon(fallback) where the theme has none.
QIcon themeIcon(const char* name, const QPainterPath& fallback);

} // namespace quillomar::app
