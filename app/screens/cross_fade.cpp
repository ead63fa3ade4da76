#include "app/screens/cross_fade.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillomar::app {

CrossFade::CrossFade(QPixmap from, QPixmap to, int milliseconds, QWidget* parent)
    : QWidget(parent), from_(std::move(from)), to_(std::move(to)), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted here: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setOpacity(1 - progress_);
    painter.drawPixmap(0, 0, from_);
    painter.setOpacity(progress_);
    painter.drawPixmap(0, 0, to_);
}

} // namespace quillomar::app
