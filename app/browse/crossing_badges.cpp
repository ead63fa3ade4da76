/*
 * Paints the two badges a crossing puts on a file: a tick for a landed file and a spinner for the
 * one in flight. Each sits on a base-coloured disc that fills the largest square centred in the
 * given rectangle. SpinnerClock supplies the spinner's phase: its timer steps a counter through
 * twelve positions and signals each step, and a view passes phase() to paintInFlightSpinner when
 * it repaints.
 */
#include "app/browse/crossing_badges.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTimer>

#include <algorithm>

namespace quillomar::app {

namespace {

// The shorter side wins and the square keeps the rectangle's centre: a 40×20 rectangle at the
// origin gives the square at (10, 0) of side 20.
QRectF centredSquare(const QRectF& rect) {
    const qreal side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

} // namespace

void paintLandedTick(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    const QRectF square = centredSquare(rect);
    const qreal side = square.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawEllipse(square);
    painter.setBrush(palette.color(QPalette::Highlight));
    // Insetting the highlight disc by 8% of the side on every edge leaves a thin base-coloured
    // ring around it.
    painter.drawEllipse(square.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08));
    QPainterPath tick;
    // Tick points are fractions of the side, so the mark scales with the badge: at side 20 it runs
    // from (5.6, 10.4) through (8.8, 13.6) to (14.6, 7.2) within the square.
    tick.moveTo(square.left() + side * 0.28, square.top() + side * 0.52);
    tick.lineTo(square.left() + side * 0.44, square.top() + side * 0.68);
    tick.lineTo(square.left() + side * 0.73, square.top() + side * 0.36);
    painter.setBrush(Qt::NoBrush);
    // The stroke is 11% of the side but never below 1.5 pixels: side 10 gives 1.5, side 20 gives
    // 2.2.
    painter.setPen(QPen(palette.color(QPalette::Base), std::max<qreal>(1.5, side * 0.11), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(tick);
    painter.restore();
}

void paintInFlightSpinner(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal phase) {
    const QRectF square = centredSquare(rect);
    const qreal side = square.width();
    const qreal stroke = std::max<qreal>(1.5, side * 0.12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawEllipse(square);
    const QRectF ring = square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::PlaceholderText), stroke, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, counter-clockwise; the arc turns clockwise with the phase.
    const int start = static_cast<int>(-phase * 360.0 * 16.0);
    // Phase 0.25 gives start −1440, a quarter turn clockwise from three o'clock; the span of 4320
    // sixteenths covers 270 degrees.
    painter.drawArc(ring, start, 270 * 16);
    painter.restore();
}

SpinnerClock::SpinnerClock(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    // Integer division gives 83 ms, so twelve steps make one turn in about a second.
    timer_->setInterval(1000 / steps);
    connect(timer_, &QTimer::timeout, this, &SpinnerClock::advance);
}

void SpinnerClock::start() { timer_->start(); }
void SpinnerClock::stop() { timer_->stop(); }
bool SpinnerClock::isRunning() const { return timer_->isActive(); }

void SpinnerClock::advance() {
    // Wraps from 11 back to 0, keeping phase() below 1.
    step_ = (step_ + 1) % steps;
    Q_EMIT advanced();
}

} // namespace quillomar::app
