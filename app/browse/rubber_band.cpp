#include "app/browse/rubber_band.h"

#include "app/browse/grid_geometry.h"

#include <cmath>

namespace quillomar::app {

bool RubberBandSession::moveTo(QPointF current, Qt::KeyboardModifiers modifiers, const IdentitySet& included) {
    current_ = current;
    if (!isBand_ && std::hypot(current.x() - start_.x(), current.y() - start_.y()) >= threshold) {
        isBand_ = true;
        if (modifiers.testFlag(Qt::ControlModifier)) base_ = included;
    }
    return isBand_;
}

QRectF RubberBandSession::rect() const { return bandRect(start_, current_); }

} // namespace quillomar::app
