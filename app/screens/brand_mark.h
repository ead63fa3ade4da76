#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace quillomar::app {

// The brand mark: a boat with a hull, a cabin and a funnel above two wave lines, drawn in a
// 96-unit design square (origin top left, y growing downwards) and stroked 6 units wide.
//
// The outline fitted into `rect`: the design square scaled uniformly to the shorter side and
// centred. Five subpaths in this order: the closed hull, then the open cabin, funnel, upper wave
// (six curves) and lower wave (four curves). An empty rectangle puts every point at its centre.
QPainterPath peloxMarkPath(const QRectF& rect);

// The part of the design square the stroked mark covers: the bounds of the outline laid out 1:1,
// grown by half the stroke on every side for the round caps and joins. Computed once and kept.
const QRectF& peloxMarkInk();

// Where a mark of a given size is drawn. The view is exactly as large as the ink; the size-by-size
// drawing square is shifted so that the ink's centre falls on the view's centre, leaving the
// square's empty margins outside the view.
struct PeloxMarkGeometry {
    // The view's whole size: size × the ink's width and height over 96.
    QSizeF viewSize;
    // The stroke's width: size × 6 / 96.
    double lineWidth = 0;
    // The drawing square in the view's coordinates.
    QRectF drawingSquare;
};

PeloxMarkGeometry peloxMarkGeometry(double size);

// The mark stroked in the palette's highlight (accent) colour, round caps and joins, sized to its
// ink. It is decoration: it takes no focus and has no accessible name, the texts beside it carry
// the meaning. `drift` moves the drawing right by that many units without changing the layout;
// the widget is then `maximumDrift` wider on both sides so the moving mark is never clipped.
class PeloxMarkView : public QWidget {
    Q_OBJECT

public:
    explicit PeloxMarkView(double size, QWidget* parent = nullptr, double maximumDrift = 0);

    double markSize() const { return size_; }
    double drift() const { return drift_; }
    void setDrift(double drift);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    double maximumDrift_;
    double drift_ = 0;
};

} // namespace quillomar::app
