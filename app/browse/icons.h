#pragma once

#include <QIcon>
#include <QPainterPath>

namespace quillomar::app {

// The symbols the browse pieces show.
enum class Glyph { folder, phone, chevronDown, tick, photo, video, grid, list, filter };

// The freedesktop icon name of a glyph ("folder", "phone", "pan-down", "emblem-ok",
// "image-x-generic", "video-x-generic", "view-grid", "view-list", "view-filter").
const char* themeName(Glyph glyph);

// The glyph's outline in a 16 by 16 box, filled with the odd-even rule: what is drawn when the
// desktop has no icon theme.
QPainterPath glyphPath(Glyph glyph);

// The theme's icon for the glyph, or, when the theme has none, an icon that draws glyphPath at any
// size and device-pixel ratio in the application palette's window text (placeholder text when
// disabled). Never blank.
QIcon glyphIcon(Glyph glyph);

// The fallback drawing alone, whatever the theme has (for tests and for painting in a colour).
QIcon fallbackIcon(Glyph glyph);

} // namespace quillomar::app
