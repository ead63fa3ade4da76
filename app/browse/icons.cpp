/*
 * Supplies the browse symbols as icons: the desktop icon theme's icon when it has one, otherwise a
 * built-in outline. themeName maps each glyph to a theme name, and glyphPath maps it to an outline
 * in a 16 by 16 box. glyphIcon tries the theme first and otherwise falls back to fallbackIcon,
 * which wraps the outline in PathEngine. PathEngine reads the application palette each time it
 * paints, so a changed palette recolours later paints without the icon being rebuilt.
 * turnedChevron reuses the chevron outline for painting, and addGlyphToolButton puts a glyph icon
 * on a checkable tool button.
 */
#include "app/browse/icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QTransform>

#include <algorithm>
#include <utility>

namespace quillomar::app {

const char* themeName(Glyph glyph) {
    switch (glyph) {
    case Glyph::folder: return "folder";
    case Glyph::phone: return "phone";
    case Glyph::chevronDown: return "pan-down";
    case Glyph::tick: return "emblem-ok";
    case Glyph::photo: return "image-x-generic";
    case Glyph::video: return "video-x-generic";
    case Glyph::grid: return "view-grid";
    case Glyph::list: return "view-list";
    case Glyph::filter: return "view-filter";
    }
    return "";
}

QPainterPath glyphPath(Glyph glyph) {
    QPainterPath path;
    // Odd-even filling turns a shape inside another into a hole: the folder's inner rectangle, the
    // phone's screen, the photo's frame, the filter's ring. A shape inside such a hole, like the
    // photo's hills and sun or the filter's bars, is filled again.
    path.setFillRule(Qt::OddEvenFill);
    switch (glyph) {
    case Glyph::folder:
        path.moveTo(1, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 4.5);
        path.lineTo(15, 4.5);
        path.lineTo(15, 14);
        path.lineTo(1, 14);
        path.closeSubpath();
        path.addRect(2.5, 6.5, 11, 6);
        break;
    case Glyph::phone:
        path.addRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
        path.addRect(QRectF(5, 2.5, 6, 10));
        // This dot lies below the screen, inside the body alone, so it is cut out as a hole.
        path.addEllipse(QPointF(8, 14), 0.7, 0.7);
        break;
    case Glyph::chevronDown:
        path.moveTo(2.5, 5);
        path.lineTo(8, 10.5);
        path.lineTo(13.5, 5);
        path.lineTo(15, 6.5);
        path.lineTo(8, 13.5);
        path.lineTo(1, 6.5);
        path.closeSubpath();
        break;
    case Glyph::tick:
        path.addEllipse(QRectF(0.5, 0.5, 15, 15));
        // The tick lies inside the disc, so it is cut out of it.
        path.moveTo(4, 8.2);
        path.lineTo(5.4, 6.8);
        path.lineTo(7, 8.4);
        path.lineTo(10.8, 4.6);
        path.lineTo(12.2, 6);
        path.lineTo(7, 11.2);
        path.closeSubpath();
        break;
    case Glyph::photo:
        path.addRect(QRectF(1, 2.5, 14, 11));
        path.addRect(QRectF(2.5, 4, 11, 8));
        path.moveTo(3, 11.5);
        path.lineTo(6.5, 7);
        path.lineTo(9, 10);
        path.lineTo(10.5, 8.5);
        path.lineTo(13, 11.5);
        path.closeSubpath();
        path.addEllipse(QPointF(11, 6), 1.1, 1.1);
        break;
    case Glyph::video:
        path.addRoundedRect(QRectF(1, 4, 10, 8), 1.5, 1.5);
        path.moveTo(11.5, 7);
        path.lineTo(15, 4.5);
        path.lineTo(15, 11.5);
        path.lineTo(11.5, 9);
        path.closeSubpath();
        break;
    case Glyph::grid:
        for (const qreal x : {1.5, 9.0})
            for (const qreal y : {1.5, 9.0}) path.addRoundedRect(QRectF(x, y, 5.5, 5.5), 1, 1);
        break;
    case Glyph::list:
        for (const qreal y : {2.5, 7.0, 11.5}) {
            path.addEllipse(QPointF(2.5, y + 1), 1.2, 1.2);
            path.addRect(QRectF(5.5, y, 9.5, 2));
        }
        break;
    case Glyph::filter:
        path.addEllipse(QRectF(0.5, 0.5, 15, 15));
        path.addEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
        path.addRect(QRectF(4, 5, 8, 1.4));
        path.addRect(QRectF(5.5, 7.4, 5, 1.4));
        path.addRect(QRectF(7, 9.8, 2, 1.4));
        break;
    }
    return path;
}

namespace {

// Fills a path drawn in a 16 by 16 box, scaled to the requested rectangle, in the palette colour of
// the mode.
class PathEngine : public QIconEngine {
public:
    explicit PathEngine(QPainterPath path) : path_(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QApplication::palette();
        // The normal and active modes both use window text.
        const QColor colour = mode == QIcon::Disabled   ? palette.color(QPalette::PlaceholderText)
                              : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                                        : palette.color(QPalette::WindowText);
        // The drawing is scaled to the shorter side and centred along the longer one. A 32 by 24
        // rectangle gives side 24, an offset of 4 across and a scale of 1.5.
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 16.0, side / 16.0);
        painter->fillPath(path_, colour);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A request without a ratio is painted at ratio 1, through the same path as scaledPixmap.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        // The pixmap keeps `size` device pixels and carries the ratio, so painting in logical
        // units fills it: size 48 at scale 2 paints into a 24 by 24 rectangle.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
        return pixmap;
    }

    // QIcon copies its engine through this, so each copy paints the same outline.
    QIconEngine* clone() const override { return new PathEngine(path_); }

private:
    QPainterPath path_;
};

} // namespace

QIcon pathIcon(const QPainterPath& path) { return QIcon(new PathEngine(path)); }

QIcon fallbackIcon(Glyph glyph) { return pathIcon(glyphPath(glyph)); }

QPainterPath turnedChevron(qreal side, qreal degrees) {
    QTransform transform;
    transform.rotate(degrees);
    transform.scale(side / 16.0, side / 16.0);
    // The steps compose so that each point is first moved by (-8, -8), centring the drawing on the
    // origin, then scaled to `side`, then rotated. The result stays centred on (0, 0), and the
    // caller translates it into place.
    transform.translate(-8, -8);
    return transform.map(glyphPath(Glyph::chevronDown));
}

void addGlyphToolButton(QToolBar* toolBar, QActionGroup* group, QToolButton* button, Glyph glyph, const QString& name,
                        QObject* context, std::function<void()> triggered) {
    // Parenting the action to the group also makes it a member of the group, and the group owns
    // it.
    auto* action = new QAction(glyphIcon(glyph), name, group);
    action->setCheckable(true);
    // The button takes its icon, text and checked state from the action.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    toolBar->addWidget(button);
    // The callback is moved into the lambda and runs on each trigger; the connection ends when
    // `context` is destroyed.
    QObject::connect(action, &QAction::triggered, context, [triggered = std::move(triggered)] { triggered(); });
}

QIcon glyphIcon(Glyph glyph) {
    const QString name = QString::fromLatin1(themeName(glyph));
    // The theme's icon wins whenever the theme has the name.
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return fallbackIcon(glyph);
}

} // namespace quillomar::app
