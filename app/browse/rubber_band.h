#pragma once

#include "core/selection/identity_set.h"

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <optional>

namespace quillomar::app {

// One drag of the rubber band, in content coordinates (so it scrolls with the tiles). It becomes a
// band once the pointer has moved 4 units from the press; a press that moves less is a click.
// The modifiers of the move that makes it a band fix its base for the rest of the drag: with Ctrl
// held, the files included at that moment; otherwise none (Shift alone keeps nothing).
class RubberBandSession {
public:
    static constexpr qreal threshold = 4;

    explicit RubberBandSession(QPointF start) : start_(start), current_(start) {}

    // Moves the drag's end. Returns whether the drag is a band now; the first move past the
    // threshold fixes the base from `modifiers` and `included`, later ones ignore both.
    bool moveTo(QPointF current, Qt::KeyboardModifiers modifiers, const IdentitySet& included);

    bool isBand() const { return isBand_; }
    QPointF start() const { return start_; }
    QPointF current() const { return current_; }
    // The band's rectangle, whichever way the drag went.
    QRectF rect() const;
    // The set the band adds to: none unless Ctrl was held when the drag became a band.
    const std::optional<IdentitySet>& base() const { return base_; }

private:
    QPointF start_;
    QPointF current_;
    bool isBand_ = false;
    std::optional<IdentitySet> base_;
};

} // namespace quillomar::app
