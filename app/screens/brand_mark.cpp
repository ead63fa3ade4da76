/*
 * Draws the brand mark from one outline laid out in 96-unit design coordinates. peloxMarkPath
 * scales that outline into any rectangle; peloxMarkInk lays it out once at 1:1 to learn how far
 * the stroked ink reaches; peloxMarkGeometry turns that ink into a view size, a stroke width and a
 * shifted drawing square. PeloxMarkView asks for the geometry on every paint and strokes the path
 * in the highlight colour, moved right by its drift.
 */
#include "app/screens/brand_mark.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quillomar::app {

namespace {

constexpr double designSide = 96;
constexpr double designStroke = 6;

// One wave line: where it starts on its base line and how many 12-unit curves follow.
struct Wave {
    double startX;
    double baseY;
    int curves;
    // -1 when the first curve bulges upwards, +1 when downwards.
    double firstSide;
};

// The upper wave starts upwards, the lower one downwards; each curve spans 12 units, its control
// points 4 and 8 units along and 5 units off the base line, the side alternating.
constexpr Wave upperWave{10, 80, 6, -1};
constexpr Wave lowerWave{22, 90, 4, +1};

} // namespace

QPainterPath peloxMarkPath(const QRectF& rect) {
    // Uniform scale from the shorter side, centred through ox and oy: a 200 by 100 rectangle at
    // the origin gives s = 100/96 and ox = 50, so design x 0 lands at 50 and x 96 at 150.
    const double s = std::min(rect.width(), rect.height()) / designSide;
    const double ox = rect.center().x() - 48 * s;
    const double oy = rect.center().y() - 48 * s;
    const auto at = [&](double x, double y) { return QPointF(ox + x * s, oy + y * s); };

    QPainterPath path;
    path.moveTo(at(14, 50));
    path.lineTo(at(82, 50));
    path.lineTo(at(72, 68));
    path.lineTo(at(24, 68));
    path.closeSubpath();

    // Cabin and funnel stay open: their lower ends rest on the line above them (y 50 and y 36),
    // which the previous subpath already draws.
    path.moveTo(at(30, 50));
    path.lineTo(at(30, 36));
    path.lineTo(at(66, 36));
    path.lineTo(at(66, 50));

    path.moveTo(at(42, 36));
    path.lineTo(at(42, 28));
    path.lineTo(at(54, 28));
    path.lineTo(at(54, 36));

    for (const Wave& wave : {upperWave, lowerWave}) {
        path.moveTo(at(wave.startX, wave.baseY));
        double side = wave.firstSide;
        for (int i = 0; i < wave.curves; ++i) {
            // Curve i starts 12 × i units on: the upper wave runs from x 10 to 82, the lower from
            // 22 to 70.
            const double x = wave.startX + 12 * i;
            const double controlY = wave.baseY + 5 * side;
            path.cubicTo(at(x + 4, controlY), at(x + 8, controlY), at(x + 12, wave.baseY));
            side = -side;
        }
    }
    return path;
}

const QRectF& peloxMarkInk() {
    static const QRectF ink = [] {
        const double reach = designStroke / 2;
        return peloxMarkPath(QRectF(0, 0, designSide, designSide)).boundingRect().adjusted(-reach, -reach, reach, reach);
    }();
    return ink;
}

PeloxMarkGeometry peloxMarkGeometry(double size) {
    const QRectF& ink = peloxMarkInk();
    const double unit = size / designSide;
    PeloxMarkGeometry geometry;
    geometry.viewSize = QSizeF(ink.width() * unit, ink.height() * unit);
    geometry.lineWidth = designStroke * unit;
    // The square centred on the view, then moved by (48 − ink centre) so the ink's centre lands on
    // the view's centre.
    const QPointF squareOrigin((geometry.viewSize.width() - size) / 2 + (48 - ink.center().x()) * unit,
                               (geometry.viewSize.height() - size) / 2 + (48 - ink.center().y()) * unit);
    // Example at size 96: the ink spans x 7 to 85 (outline 10 to 82 plus 3), so the view is 78
    // wide, the ink centre is 46, and the square starts at −9 + 2 = −7, putting ink x 7 on view x
    // 0.
    geometry.drawingSquare = QRectF(squareOrigin, QSizeF(size, size));
    return geometry;
}

PeloxMarkView::PeloxMarkView(double size, QWidget* parent, double maximumDrift)
    : QWidget(parent), size_(size), maximumDrift_(std::max(0.0, maximumDrift)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PeloxMarkView::setDrift(double drift) {
    if (drift == drift_) return;
    drift_ = drift;
    update();
}

QSize PeloxMarkView::sizeHint() const {
    const QSizeF view = peloxMarkGeometry(size_).viewSize;
    // Only the width makes room for drift, on both sides; both dimensions are rounded up so the
    // ink is never cut.
    return QSize(static_cast<int>(std::ceil(view.width() + 2 * maximumDrift_)), static_cast<int>(std::ceil(view.height())));
}

void PeloxMarkView::paintEvent(QPaintEvent*) {
    const PeloxMarkGeometry geometry = peloxMarkGeometry(size_);
    // The ink-sized frame is centred in whatever size the layout gave the widget, then shifted
    // right by the drift.
    const QPointF frameOrigin((width() - geometry.viewSize.width()) / 2 + drift_,
                              (height() - geometry.viewSize.height()) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), geometry.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(peloxMarkPath(geometry.drawingSquare.translated(frameOrigin)));
}

} // namespace quillomar::app
