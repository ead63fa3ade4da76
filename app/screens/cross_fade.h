#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace quillomar::app {

// A change of screen as it is seen for `milliseconds`: a picture of the old screen, laid over the
// new screen, fades from opaque to nothing, so the new screen shows through it more and more; then
// the widget deletes itself. What shows of the new screen is the screen itself, live and at its
// place, never a picture of it taken before it was laid out: it is drawn in place from the first
// frame on, and its own changes meanwhile (a picture arriving) show at once. The widget takes no
// clicks (they reach the new screen beneath) and no focus. Main thread.
class CrossFade : public QWidget {
    Q_OBJECT

public:
    CrossFade(QPixmap from, int milliseconds, QWidget* parent);

    // How far the fade has come, from 0 (the old screen) to 1 (the new one).
    double progress() const { return progress_; }
    QVariantAnimation* animation() const { return animation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap from_;
    double progress_ = 0;
    QVariantAnimation* animation_;
};

} // namespace quillomar::app
