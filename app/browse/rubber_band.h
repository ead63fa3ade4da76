#pragma once

#include "core/selection/selection.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>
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
    // threshold fixes the base from `modifiers` and the files `selection` includes (their set is
    // asked for only then, with Ctrl held), later ones ignore both.
    bool moveTo(QPointF current, Qt::KeyboardModifiers modifiers, const Selection& selection);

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

// The band as drawn: the highlight colour at 0.2 opacity with a 1-unit border in the full colour.
// A transparent layer over the whole viewport, above the month headers (the pinned one too), that
// takes no clicks; shown only while there is a band.
class RubberBandLayer : public QWidget {
    Q_OBJECT

public:
    explicit RubberBandLayer(QWidget* viewport);

    // The band in the viewport's coordinates; none hides the layer. Repaints what changed.
    void setBand(std::optional<QRectF> band);
    const std::optional<QRectF>& band() const { return band_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRectF> band_;
};

} // namespace quillomar::app
