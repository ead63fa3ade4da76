#include "app/screens/cross_fade.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillomar::app {

CrossFade::CrossFade(QPixmap from, int milliseconds, QWidget* parent)
    : QWidget(parent), from_(std::move(from)), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The new screen beneath shows through: nothing here is opaque once the fade has begun.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    animation_->setDuration(milliseconds);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
    animation_->start();
}

void CrossFade::paintEvent(QPaintEvent*) {
    // Over the new screen, which the widgets beneath have drawn: the old one's share of each pixel.
    QPainter painter(this);
    painter.setOpacity(1 - progress_);
    painter.drawPixmap(0, 0, from_);
}

} // namespace quillomar::app
