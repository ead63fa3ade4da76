/*
 * RubberBandSession follows one drag from the press to the current point and decides once whether
 * it has become a band. RubberBandLayer draws the band over the viewport. It shows itself for the
 * first band, repaints only the changed area afterwards, and hides when the band is cleared.
 */
#include "app/browse/rubber_band.h"

#include "app/browse/grid_geometry.h"

#include <QPainter>

#include <cmath>

namespace quillomar::app {

bool RubberBandSession::moveTo(QPointF current, Qt::KeyboardModifiers modifiers, const Selection& selection) {
    current_ = current;
    // The distance is a straight line: a move of (3, 3) is about 4.24 and makes a band, while (2,
    // 3) is about 3.6 and does not. Once set, isBand_ never goes back.
    if (!isBand_ && std::hypot(current.x() - start_.x(), current.y() - start_.y()) >= threshold) {
        isBand_ = true;
        // Without Ctrl, base_ stays empty for the whole drag.
        if (modifiers.testFlag(Qt::ControlModifier)) base_ = selection.included();
    }
    return isBand_;
}

QRectF RubberBandSession::rect() const { return bandRect(start_, current_); }

RubberBandLayer::RubberBandLayer(QWidget* viewport) : QWidget(viewport) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void RubberBandLayer::setBand(std::optional<QRectF> band) {
    // The same band again needs no repaint.
    if (band == band_) return;
    const QRectF before = band_.value_or(QRectF());
    band_ = std::move(band);
    if (!band_) {
        hide();
        return;
    }
    if (isHidden()) {
        show();
        // Showing paints the whole layer, so no partial update is needed. Raising keeps it above
        // sibling widgets added since it was made.
        raise();
        return;
    }
    // Repaints the union of the old and new rectangles with a 2-pixel margin, so the old border is
    // erased and the new one is drawn.
    update(before.united(*band_).adjusted(-2, -2, 2, 2).toAlignedRect());
}

void RubberBandLayer::paintEvent(QPaintEvent*) {
    if (!band_) return;
    QPainter painter(this);
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlphaF(0.2f);
    painter.fillRect(*band_, colour);
    colour.setAlphaF(1.0f);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band_->adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace quillomar::app
