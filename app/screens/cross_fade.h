#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace quillomar::app {

// A change of screen as it is seen for `milliseconds`: over the window's background, a picture of
// the old screen fades out as a picture of the new one fades in; then the widget deletes itself.
// It lies over the new screen, which is live beneath it: clicks pass through to it, and the widget
// takes no focus. Pictures are drawn rather than the screens themselves through an opacity effect,
// which leaves what lies under the screens' opaque parts (the phone header, the bottom bar)
// unpainted, so that they show black until something else paints there. Main thread.
class CrossFade : public QWidget {
    Q_OBJECT

public:
    CrossFade(QPixmap from, QPixmap to, int milliseconds, QWidget* parent);

    // How far the fade has come, from 0 (the old screen) to 1 (the new one).
    double progress() const { return progress_; }
    QVariantAnimation* animation() const { return animation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap from_;
    QPixmap to_;
    double progress_ = 0;
    QVariantAnimation* animation_;
};

} // namespace quillomar::app
