#pragma once

#include <QObject>
#include <QRectF>

class QPainter;
class QPalette;
class QTimer;

namespace quillomar::app {

// The landed badge: a tick in the background colour on a highlight-coloured disc, on a
// background-coloured circle, filling the largest square centred in `rect`.
void paintLandedTick(QPainter& painter, const QRectF& rect, const QPalette& palette);

// The badge of the file in flight: an indeterminate spinner (an arc three quarters round, turned by
// `phase` of a full turn, 0 to 1) on a background-coloured circle.
void paintInFlightSpinner(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal phase);

// Turns every spinner of a view. The view connects advanced() to an update of the spinner's own
// rectangle only, so the rest of the view is not drawn again. Runs only while started.
class SpinnerClock : public QObject {
    Q_OBJECT

public:
    explicit SpinnerClock(QObject* parent = nullptr);

    // The current phase, 0 (inclusive) to 1 (exclusive).
    qreal phase() const { return static_cast<qreal>(step_) / steps; }
    void start();
    void stop();
    bool isRunning() const;
    // One step forward, as the timer does (tests step it by hand).
    void advance();

    static constexpr int steps = 12;

Q_SIGNALS:
    void advanced();

private:
    QTimer* timer_;
    int step_ = 0;
};

} // namespace quillomar::app
