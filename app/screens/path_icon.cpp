#include "app/screens/path_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillomar::app {

QPainterPath gearPath() {
    constexpr int teeth = 8;
    constexpr double outer = 7.5;
    constexpr double root = 5.6;
    constexpr double hole = 2.4;
    const QPointF centre(8, 8);
    // Each tooth takes the middle third of its slice at the outer radius; the rest is the rim.
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const double slice = 2 * std::numbers::pi / teeth;
        const double start = i * slice;
        for (const auto& [fraction, radius] : {std::pair{0.0, root}, std::pair{0.3, root}, std::pair{0.38, outer},
                                               std::pair{0.62, outer}, std::pair{0.7, root}}) {
            const double angle = start + fraction * slice;
            outline << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    return path;
}

namespace {

class PathEngine : public QIconEngine {
public:
    explicit PathEngine(QPainterPath path) : path_(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QApplication::palette();
        const QColor colour = mode == QIcon::Disabled ? palette.color(QPalette::PlaceholderText)
                              : mode == QIcon::Selected ? palette.color(QPalette::HighlightedText)
                                                        : palette.color(QPalette::WindowText);
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 16.0, side / 16.0);
        painter->fillPath(path_, colour);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new PathEngine(path_); }

private:
    QPainterPath path_;
};

} // namespace

QIcon pathIcon(const QPainterPath& path) { return QIcon(new PathEngine(path)); }

QIcon themeIcon(const char* name, const QPainterPath& fallback) {
    const QString themeName = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return pathIcon(fallback);
}

} // namespace quillomar::app
