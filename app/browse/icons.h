#pragma once

#include <QIcon>
#include <QPainterPath>
#include <QString>

#include <functional>

class QActionGroup;
class QObject;
class QToolBar;
class QToolButton;

namespace quillomar::app {

// The symbols the browse pieces show.
enum class Glyph { folder, phone, chevronDown, tick, photo, video, grid, list, filter };

// The freedesktop icon name of a glyph ("folder", "phone", "pan-down", "emblem-ok",
// "image-x-generic", "video-x-generic", "view-grid", "view-list", "view-filter").
const char* themeName(Glyph glyph);

// The glyph's outline in a 16 by 16 box, filled with the odd-even rule: what is drawn when the
// desktop has no icon theme.
QPainterPath glyphPath(Glyph glyph);

// The chevron glyph scaled to `side` by `side`, turned by `degrees` about its centre (0 points
// down, -90 right), and centred on (0, 0), for painting a disclosure or a menu's arrow.
QPainterPath turnedChevron(qreal side, qreal degrees);

// The theme's icon for the glyph, or, when the theme has none, an icon that draws glyphPath at any
// size and device-pixel ratio in the application palette's window text (placeholder text when
// disabled). Never blank.
QIcon glyphIcon(Glyph glyph);

// Makes `button` an icon-only, auto-raised button for a checkable action with the glyph's icon and
// `name` in the exclusive `group`, adds it to `toolBar`, and calls `triggered` (in `context`)
// whenever the action is triggered.
void addGlyphToolButton(QToolBar* toolBar, QActionGroup* group, QToolButton* button, Glyph glyph, const QString& name,
                        QObject* context, std::function<void()> triggered);

// The fallback drawing alone, whatever the theme has (for tests and for painting in a colour).
QIcon fallbackIcon(Glyph glyph);

// An icon that fills `path` (drawn in a 16 by 16 box) scaled to any size and device-pixel ratio, in
// the application palette's window text colour (placeholder text when disabled, highlighted text
// when selected).
QIcon pathIcon(const QPainterPath& path);

} // namespace quillomar::app
