/*
 * Paints ProgressTrack itself. The size hints pin its height to `thickness`, and paintEvent draws
 * an outlined rounded track tinted from the background role, then lays the highlight fill inside
 * the same rounded shape.
 */
#include "app/browse/progress_track.h"

#include "app/browse/palette_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace quillomar::app {

ProgressTrack::ProgressTrack(QPalette::ColorRole background, QWidget* parent)
    : QProgressBar(parent), background_(background) {
    // The track is painted with no label, so the base class's text is turned off.
    setTextVisible(false);
}

QSize ProgressTrack::sizeHint() const {
    return {QProgressBar::sizeHint().width(), static_cast<int>(thickness)};
}

QSize ProgressTrack::minimumSizeHint() const {
    return {static_cast<int>(2 * thickness), static_cast<int>(thickness)};
}

void ProgressTrack::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget shorter than `thickness` gets a thinner bar rather than a clipped one.
    const qreal side = std::min<qreal>(thickness, height());
    // On whole pixels, so the outline is sharp.
    const QRectF bar(0, std::floor((height() - side) / 2), width(), side);
    const qreal radius = side / 2;

    // A little and some more of the text over the background.
    painter.setPen(QPen(tintOver(option.palette, background_, 0.32), 1));
    painter.setBrush(tintOver(option.palette, background_, 0.16));
    // Inset by half a pixel so the 1-pixel outline lands on pixel centres and stays inside the
    // bar.
    painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const int span = maximum() - minimum();
    // For example, range 0–200 at value 50 gives 0.25. An empty range (a busy bar) gives 0, and
    // only the track is drawn.
    const qreal fraction = span > 0 ? std::clamp(qreal(value() - minimum()) / span, 0.0, 1.0) : 0.0;
    if (fraction <= 0) return;
    QPainterPath shape;
    shape.addRoundedRect(bar, radius, radius);
    // The clip gives the square fill rectangle the track's rounded corners at its starting end.
    painter.setClipPath(shape);
    QRectF filled = bar;
    filled.setWidth(bar.width() * fraction);
    // In a right-to-left layout the fill grows from the right edge.
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(bar.right());
    painter.fillRect(filled, option.palette.color(QPalette::Highlight));
}

} // namespace quillomar::app
