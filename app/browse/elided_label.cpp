#include "app/browse/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace quillomar::app {

void answerToolTip(const QHelpEvent& event, const QString& tip, QWidget* widget, const QRect& area) {
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event.globalPos(), tip, widget, area);
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ElidedLabel::setSteadyDigits(bool steady) {
    steadyDigits_ = steady;
    forgetWidths();
    updateGeometry();
}

void ElidedLabel::setSteadyTexts(const QStringList& samples) {
    if (samples == samples_) return;
    samples_ = samples;
    samplesWidth_ = -1;
    updateGeometry();
}

void ElidedLabel::forgetWidths() {
    textWidth_ = -1;
    samplesWidth_ = -1;
}

int ElidedLabel::wholeTextWidth() const {
    if (measuredFont_ != font()) {
        measuredFont_ = font();
        samplesWidth_ = -1;
        textWidth_ = -1;
    }
    if (textWidth_ < 0 || measuredText_ != text()) {
        measuredText_ = text();
        textWidth_ = textWidth(measuredText_);
    }
    return textWidth_;
}

int ElidedLabel::samplesWidth() const {
    wholeTextWidth(); // notices a change of font
    if (samplesWidth_ < 0) {
        samplesWidth_ = 0;
        for (const auto& sample : samples_) samplesWidth_ = std::max(samplesWidth_, textWidth(sample));
    }
    return samplesWidth_;
}

int ElidedLabel::textWidth(const QString& text) const {
    const QFontMetrics metrics = fontMetrics();
    QString measured = text;
    if (steadyDigits_) {
        QChar widest = QLatin1Char('0');
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
        for (auto& character : measured)
            if (character.isDigit()) character = widest;
    }
    // One pixel of slack: an advance rounded down would elide a text that fits.
    return std::max(metrics.horizontalAdvance(measured), metrics.horizontalAdvance(text)) + 1;
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

QString ElidedLabel::elidedToolTip() const { return shownText() == text() ? QString() : text(); }

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = std::max(wholeTextWidth(), samplesWidth());
    return {width + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
    return {std::min(ellipsis, wholeTextWidth()) + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        answerToolTip(*static_cast<QHelpEvent*>(event), elidedToolTip(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::changeEvent(QEvent* event) {
    // The same font may measure otherwise on another screen or in another style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) forgetWidths();
    QLabel::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn as plain text, whatever characters it holds.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace quillomar::app
